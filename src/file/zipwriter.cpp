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
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <cstring>
#include <libdeflate.h>
#include <string.h>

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
    : m_password(password), m_modified(modified), m_protection(protection)
{
}

namespace {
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

// A segment buffer may hold a project's passwords in clear.
void freeSegmentBuffer(char *buffer)
{
    if (buffer) {
        explicit_bzero(buffer, size_t(kSegment));
        std::free(buffer);
    }
}
} // namespace

// Full segments are deflated by helper threads as they are handed over. The buffers go round:
// a deflated segment's buffer takes the next one's data, and only a few exist at a time, so
// the data is never held whole. When every buffer waits, the caller's thread deflates one
// itself; it deflates the last segment and helps with what is left in Finish.
struct ZipArchiveWriter::Segments {
    Segments()
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        // Without helper threads (none could be started) the caller deflates every segment.
        try {
            for (unsigned i = 0; i + 1 < std::min(cores, 8u); ++i)
                threads.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
        }
        // One buffer being filled, one being deflated by each helper, one waiting for a helper.
        bufferLimit = qsizetype(threads.size()) + 2;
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
        for (const Job &job : pending)
            freeSegmentBuffer(job.data);
        for (char *buffer : spare)
            freeSegmentBuffer(buffer);
        libdeflate_free_compressor(own);
    }

    struct Job {
        qsizetype index;
        char *data;
    };

    // Deflates the oldest waiting segment; the caller holds the lock, which is released while
    // deflating.
    void deflateOne(std::unique_lock<std::mutex> &lock, libdeflate_compressor *compressor)
    {
        const Job job = pending.front();
        pending.pop_front();
        lock.unlock();
        QByteArray bytes = compressor ? deflateSegment(compressor, job.data, kSegment, false) : QByteArray();
        lock.lock();
        failed = failed || bytes.isEmpty();
        out[size_t(job.index)] = std::move(bytes);
        spare.push_back(job.data);
        ++done;
        moved.notify_all();
    }

    // A helper thread deflates segments with a compressor of its own until stopped.
    void work()
    {
        libdeflate_compressor *compressor = libdeflate_alloc_compressor(kLevel);
        std::unique_lock lock(mutex);
        for (;;) {
            moved.wait(lock, [&] { return !pending.empty() || stop; });
            if (pending.empty())
                break;
            deflateOne(lock, compressor);
        }
        lock.unlock();
        libdeflate_free_compressor(compressor);
    }

    libdeflate_compressor *ownCompressor()
    {
        if (!own)
            own = libdeflate_alloc_compressor(kLevel);
        return own;
    }

    // Takes a full segment's buffer and gives one for the next segment; null when no memory
    // is left for it.
    char *handOver(char *full)
    {
        std::unique_lock lock(mutex);
        out.emplace_back();
        pending.push_back({sealed++, full});
        moved.notify_all();
        for (;;) {
            if (!spare.empty()) {
                char *buffer = spare.back();
                spare.pop_back();
                return buffer;
            }
            if (buffers < bufferLimit) {
                ++buffers;
                lock.unlock();
                return static_cast<char *>(std::malloc(size_t(kSegment)));
            }
            if (!pending.empty())
                deflateOne(lock, ownCompressor());
            else
                moved.wait(lock, [&] { return !spare.empty() || !pending.empty(); });
        }
    }

    // Deflates what is still waiting on the caller's thread too, then waits for the helpers.
    bool finish()
    {
        std::unique_lock lock(mutex);
        while (!pending.empty())
            deflateOne(lock, ownCompressor());
        moved.wait(lock, [&] { return done == sealed; });
        return !failed;
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable moved;
    // Guarded by mutex.
    std::deque<Job> pending;
    std::vector<char *> spare;
    std::vector<QByteArray> out;
    qsizetype sealed = 0, done = 0;
    qsizetype buffers = 1, bufferLimit = 3; // the one being filled counts
    bool failed = false, stop = false;
    libdeflate_compressor *own = nullptr; // the caller's, made when it first deflates
};

ZipArchiveWriter::~ZipArchiveWriter()
{
    m_segments.reset();
    release();
}

// The first segment's buffer grows by doubling up to a segment's size, so a small entry takes
// little memory; a full one is handed over and the next comes from the segments' buffers.
bool ZipArchiveWriter::reserve(qsizetype needed)
{
    if (needed <= m_capacity)
        return true;
    const qsizetype capacity = std::min(kSegment, std::max({needed, m_capacity * 2, qsizetype(64 * 1024)}));
    // A full segment's buffer is freed as any other (freeSegmentBuffer wipes kSegment bytes).
    char *grown = static_cast<char *>(std::malloc(size_t(capacity)));
    if (!grown)
        return false;
    const qsizetype used = m_used;
    if (used)
        std::memcpy(grown, m_data, size_t(used));
    release();
    m_data = grown;
    m_used = used;
    m_capacity = capacity;
    return true;
}

// Hands the full segment to the helper threads and starts the next one.
bool ZipArchiveWriter::seal()
{
    if (!m_segments)
        m_segments = std::make_unique<Segments>();
    m_data = m_segments->handOver(m_data);
    m_used = 0;
    m_capacity = m_data ? kSegment : 0;
    return m_data != nullptr;
}

// The buffer may hold a project's passwords in clear, of this segment or an earlier one.
void ZipArchiveWriter::release()
{
    if (m_data) {
        explicit_bzero(m_data, size_t(m_capacity));
        std::free(m_data);
    }
    m_data = nullptr;
    m_used = m_capacity = 0;
}

void ZipArchiveWriter::expect(qsizetype size)
{
    if (!m_failed && size > m_capacity && !reserve(std::min(size, kSegment)))
        m_failed = true;
}

void ZipArchiveWriter::write(const char *data, qsizetype size)
{
    if (m_failed || size <= 0)
        return;
    if (size > 0xFFFFFFFELL - m_size) {
        m_failed = true;
        return;
    }
    m_crc = crc32(m_crc, data, size_t(size));
    m_size += size;
    while (size > 0) {
        // A full segment is sealed only once more data comes, so the last one is never empty.
        if (m_used == kSegment && !seal()) {
            m_failed = true;
            return;
        }
        if (m_used + size > m_capacity && !reserve(std::min(kSegment, m_used + size))) {
            m_failed = true;
            return;
        }
        const qsizetype take = std::min(size, m_capacity - m_used);
        std::memcpy(m_data + m_used, data, size_t(take));
        m_used += take;
        data += take;
        size -= take;
    }
}

char *ZipArchiveWriter::lend(qsizetype &size)
{
    constexpr qsizetype least = qsizetype(sizeof m_scratch);
    if (!m_failed && m_used < kSegment && m_capacity - m_used < least && m_capacity < kSegment &&
        !reserve(std::min(kSegment, m_used + least)))
        m_failed = true;
    if (!m_failed && m_capacity - m_used >= least) {
        m_lentScratch = false;
        size = m_capacity - m_used;
        return m_data + m_used;
    }
    // A segment ends at its exact size and a piece written in place cannot be split, so the
    // last bytes before its end (and anything after a failure) go through write().
    m_lentScratch = true;
    size = least;
    return m_scratch;
}

void ZipArchiveWriter::commit(qsizetype n)
{
    if (n <= 0)
        return;
    if (m_lentScratch) {
        write(m_scratch, n);
        explicit_bzero(m_scratch, size_t(n));
        return;
    }
    if (m_failed)
        return;
    if (n > 0xFFFFFFFELL - m_size) {
        m_failed = true;
        return;
    }
    m_crc = crc32(m_crc, m_data + m_used, size_t(n));
    m_used += n;
    m_size += n;
}

// Deflates the gathered data into out from at on, with room for more bytes after it; false
// when the compressor fails.
bool ZipArchiveWriter::deflateInto(QByteArray &out, qsizetype at, qsizetype more)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(kLevel);
    QByteArray last = compressor ? deflateSegment(compressor, m_data, m_used, true) : QByteArray();
    libdeflate_free_compressor(compressor);
    release();
    qsizetype total = last.size();
    bool ok = !last.isEmpty();
    if (ok && m_segments) {
        ok = m_segments->finish();
        for (const QByteArray &bytes : m_segments->out)
            total += bytes.size();
    }
    if (ok) {
        out.reserve(at + total + more);
        out.resize(at + total);
        char *to = out.data() + at;
        if (m_segments)
            for (QByteArray &bytes : m_segments->out) {
                std::memcpy(to, bytes.constData(), size_t(bytes.size()));
                to += bytes.size();
                wipe(bytes);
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
