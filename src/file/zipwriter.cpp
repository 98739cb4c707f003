// Writing the project file's archive; the layout is drawn in zipcontainer.h.
#include "crypto/random.h"
#include "file/cp1252.h"
#include "file/crc32.h"
#include "file/deflatesegments.h"
#include "file/zipaes.h"
#include "file/zipcontainer.h"
#include "file/zipcontainer_p.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <cstring>
#include <libdeflate.h>
#include <string.h>
#include <sys/mman.h>

namespace qg {

using namespace zip;

// ---- writing ----

QByteArray EncryptedZipFile::writeArchive(QByteArrayView data, const QDateTime &modified) const
{
    ZipArchiveWriter writer(password, modified, protection);
    writer.write(data.data(), data.size());
    return writer.finish();
}

namespace {
constexpr qsizetype kNameLen = qsizetype(sizeof ProjectEntryName) - 1;
}

ZipArchiveWriter::ZipArchiveWriter(const QString &password, const QDateTime &modified, FileProtection protection)
    : m_password(password), m_modified(modified), m_protection(protection), m_nextSeal(deflatesegments::SegmentSize)
{
}

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr qsizetype kSegment = deflatesegments::SegmentSize;

// libdeflate's level 6 compresses about as well as zlib's default and takes a fraction of its
// time; any valid deflate stream is read alike by every ZIP tool.
constexpr int kLevel = 6;

// Deflates n bytes into a stream of their own; one that more segments follow ends with the
// segment marker. Empty when the compressor fails.
QByteArray deflateSegment(libdeflate_compressor *compressor, const char *data, qsizetype n, bool last)
{
    // The stream is mostly padding and shrinks more than tenfold, so a room of an eighth is
    // tried first; only data that does not fit is compressed again into the worst-case room.
    const size_t bound = libdeflate_deflate_compress_bound(compressor, size_t(n));
    size_t room = std::min(bound, size_t(n) / 8 + 64 * 1024);
    QByteArray out(qsizetype(room), Qt::Uninitialized);
    size_t deflated = libdeflate_deflate_compress(compressor, data, size_t(n), out.data(), room);
    if (deflated == 0 && room < bound) {
        room = bound;
        out = QByteArray(qsizetype(room), Qt::Uninitialized);
        deflated = libdeflate_deflate_compress(compressor, data, size_t(n), out.data(), room);
    }
    if (deflated == 0)
        return {};
    out.resize(qsizetype(deflated));
    if (!last && !deflatesegments::endSegment(out))
        return {};
    return out;
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes = QByteArray();
}
} // namespace

// Segments complete while the data arrives are deflated by helper threads; the caller's own
// thread deflates the last one and helps with what is left when it finishes.
struct ZipArchiveWriter::Segments {
    explicit Segments(ZipArchiveWriter &w) : writer(w)
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        // Without helper threads (none could be started) Finish deflates every segment itself.
        try {
            for (unsigned i = 0; i + 1 < std::min(cores, 8u); ++i)
                threads.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
        }
    }
    ~Segments()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
            moved.notify_all();
        }
        for (std::thread &t : threads)
            t.join();
        for (QByteArray &bytes : out)
            wipe(bytes);
    }

    // A helper thread deflates segments with a compressor of its own until stopped; the
    // finishing thread lends its compressor and takes only what is left.
    void work(libdeflate_compressor *lent = nullptr)
    {
        libdeflate_compressor *compressor = lent ? lent : libdeflate_alloc_compressor(kLevel);
        std::unique_lock lock(mutex);
        for (;;) {
            moved.wait(lock, [&] { return taken < sealed || stop || lent; });
            if (taken >= sealed)
                break;
            const qsizetype k = taken++;
            const char *data = writer.m_data + k * kSegment;
            lock.unlock();
            QByteArray bytes = compressor ? deflateSegment(compressor, data, kSegment, false) : QByteArray();
            lock.lock();
            failed = failed || bytes.isEmpty();
            out[size_t(k)] = std::move(bytes);
            ++done;
            moved.notify_all();
        }
        lock.unlock();
        if (!lent)
            libdeflate_free_compressor(compressor);
    }

    // Waits until no thread reads the gathered data; the caller holds the lock.
    void waitIdle(std::unique_lock<std::mutex> &lock)
    {
        moved.wait(lock, [&] { return done == taken; });
    }

    ZipArchiveWriter &writer;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable moved;
    // Guarded by mutex (and the writer's m_data while a thread copies the pointer).
    std::vector<QByteArray> out;
    qsizetype sealed = 0, taken = 0, done = 0;
    bool failed = false, stop = false;
};

ZipArchiveWriter::~ZipArchiveWriter()
{
    m_segments.reset();
    release();
}

// The buffer grows by doubling, aligned to and rounded up to 2 MiB and marked for huge pages:
// a large workspace's stream then costs a handful of page faults rather than thousands, which
// on a virtual machine took longer than deflating it.
bool ZipArchiveWriter::reserve(qsizetype needed)
{
    if (needed <= m_capacity)
        return true;
    size_t capacity = std::max<size_t>(size_t(needed), size_t(m_capacity) * 2);
    capacity = (capacity + kHugePage - 1) & ~(kHugePage - 1);
    void *grown = nullptr;
    if (posix_memalign(&grown, kHugePage, capacity) != 0)
        return false;
    madvise(grown, capacity, MADV_HUGEPAGE);
    std::unique_lock<std::mutex> lock;
    if (m_segments) {
        // Helper threads read segments where the data is now.
        lock = std::unique_lock(m_segments->mutex);
        m_segments->waitIdle(lock);
    }
    const qsizetype size = m_size;
    if (size)
        std::memcpy(grown, m_data, size_t(size));
    release();
    m_data = static_cast<char *>(grown);
    m_size = size;
    m_capacity = qsizetype(capacity);
    return true;
}

// Hands every segment that more data follows to the helper threads.
void ZipArchiveWriter::seal()
{
    if (!m_segments)
        m_segments = std::make_unique<Segments>(*this);
    std::lock_guard lock(m_segments->mutex);
    while (m_size > (m_segments->sealed + 1) * kSegment) {
        ++m_segments->sealed;
        m_segments->out.emplace_back();
    }
    m_nextSeal = (m_segments->sealed + 1) * kSegment;
    m_segments->moved.notify_all();
}

// The gathered data may be a project's passwords in clear.
void ZipArchiveWriter::release()
{
    if (m_data) {
        explicit_bzero(m_data, size_t(m_size));
        std::free(m_data);
    }
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void ZipArchiveWriter::expect(qsizetype size)
{
    if (!m_failed && size > m_capacity && size <= 0xFFFFFFFELL && !reserve(size))
        m_failed = true;
}

void ZipArchiveWriter::write(const char *data, qsizetype size)
{
    if (m_failed || size <= 0)
        return;
    if (size > 0xFFFFFFFELL - m_size || !reserve(m_size + size)) {
        m_failed = true;
        return;
    }
    m_crc = crc32(m_crc, data, size_t(size));
    std::memcpy(m_data + m_size, data, size_t(size));
    m_size += size;
    if (m_size > m_nextSeal)
        seal();
}

// Deflates the gathered data into out from at on, with room for more bytes after it; false
// when the compressor fails.
bool ZipArchiveWriter::deflateInto(QByteArray &out, qsizetype at, qsizetype more)
{
    const qsizetype first = m_segments ? m_segments->sealed * kSegment : 0;
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(kLevel);
    QByteArray last = compressor ? deflateSegment(compressor, m_data + first, m_size - first, true) : QByteArray();
    qsizetype total = last.size();
    bool ok = !last.isEmpty();
    if (ok && m_segments) {
        Segments &s = *m_segments;
        s.work(compressor);
        std::unique_lock lock(s.mutex);
        s.moved.wait(lock, [&] { return s.done == s.sealed; });
        ok = !s.failed;
        for (const QByteArray &bytes : s.out)
            total += bytes.size();
    }
    libdeflate_free_compressor(compressor);
    if (ok) {
        out.reserve(at + total + more);
        out.resize(at + total);
        char *to = out.data() + at;
        if (m_segments)
            for (const QByteArray &bytes : m_segments->out) {
                std::memcpy(to, bytes.constData(), size_t(bytes.size()));
                to += bytes.size();
            }
        std::memcpy(to, last.constData(), size_t(last.size()));
    }
    wipe(last);
    m_segments.reset();
    return ok;
}

QByteArray ZipArchiveWriter::finish()
{
    if (m_failed)
        return {};
    const qsizetype size = m_size;
    const bool aes = !m_password.isEmpty() && m_protection == FileProtection::Aes256;
    const bool encrypt = !m_password.isEmpty() && !aes;
    const QByteArray extra = aes ? zipAesExtraField(MethodDeflate) : QByteArray();
    const qsizetype prefix = aes ? zipAesSaltSize(ZipAes256Strength) + ZipAesVerifierSize : encrypt ? CryptHeader : 0;
    const qsizetype suffix = aes ? ZipAesMacSize : 0;
    const qsizetype headerEnd = LocalSize + kNameLen + extra.size();
    const qsizetype dataStart = headerEnd + prefix;
    const qsizetype trailer = suffix + CentralSize + kNameLen + extra.size() + EndSize;

    QByteArray out;
    const bool deflatedOk = deflateInto(out, dataStart, trailer);
    release();
    if (!deflatedOk) {
        m_failed = true;
        return {};
    }
    const qsizetype deflated = out.size() - dataStart;
    const uint16_t flag = FlagUtf8 | (encrypt || aes ? FlagEncrypted : 0);
    const uint16_t time = dosTime(m_modified), date = dosDate(m_modified);
    const qsizetype compressed = prefix + qsizetype(deflated) + suffix;
    if (compressed > 0xFFFFFFFELL) {
        m_failed = true;
        return {};
    }

    if (encrypt) {
        char *header = out.data() + headerEnd;
        randomBytes(header, CryptHeader - 1);
        header[CryptHeader - 1] = char(m_crc >> 24);
        Cryptor cryptor;
        cryptor.initKeys(toCp1252(m_password));
        cryptor.encrypt(header, compressed);
    }
    if (aes) {
        const ZipAesSeal seal = zipAesEncrypt(m_password.toUtf8(), out.data() + dataStart, deflated);
        if (!seal.ok) {
            m_failed = true;
            return {};
        }
        std::memcpy(out.data() + headerEnd, seal.prefix.constData(), size_t(prefix));
        out.append(seal.mac);
    }
    // The authentication code stands in for the CRC-32 of an AES entry, which would tell
    // something about the clear content.
    const uint32_t crc = aes ? 0 : m_crc;
    const uint16_t version = aes ? ZipAesVersion : Version;

    auto common = [&](Out &o) {
        o.u16(flag);
        o.u16(aes ? ZipMethodAes : MethodDeflate);
        o.u16(time);
        o.u16(date);
        o.u32(crc);
        o.u32(uint32_t(compressed));
        o.u32(uint32_t(size));
        o.u16(uint16_t(kNameLen));
        o.u16(uint16_t(extra.size()));
    };

    QByteArray local;
    local.reserve(headerEnd);
    Out lo{local};
    lo.u32(LocalSig);
    lo.u16(version);
    common(lo);
    local.append(ProjectEntryName, kNameLen);
    local.append(extra);
    std::memcpy(out.data(), local.constData(), size_t(headerEnd));

    const qsizetype cdOffset = out.size();
    Out o{out};
    o.u32(CentralSig);
    o.u16(version); // made by: MS-DOS (0) in the high byte, then the version
    o.u16(version);
    common(o);
    o.u16(0); // comment length
    o.u16(0); // disk number start
    o.u16(0); // internal attributes
    o.u32(AttrArchive);
    o.u32(0); // local header offset
    out.append(ProjectEntryName, kNameLen);
    out.append(extra);
    const qsizetype cdSize = out.size() - cdOffset;

    o.u32(EndSig);
    o.u16(0);
    o.u16(0);
    o.u16(1);
    o.u16(1);
    o.u32(uint32_t(cdSize));
    o.u32(uint32_t(cdOffset));
    o.u16(0);
    return out;
}

} // namespace qg
