/*
 * Reads ZIP archives held in memory and provides the traditional ZIP cipher, DOS time stamps and
 * error texts. Opening an archive turns its central directory into a list of entries; opening an
 * entry gives a reader that decrypts, inflates and sums the CRC-32 as its caller reads. What has
 * been read counts as good only once finish returns None, and extract does the whole sequence in
 * one call. Large entries under the traditional cipher are decrypted ahead by a second thread,
 * which shares its progress with the reader under a mutex. Data made of independent deflate
 * segments goes through libdeflate, the rest through zlib.
 */
#include "file/zipcontainer.h"
#include "file/cp1252.h"
#include "file/crc32.h"
#include "file/deflatesegments.h"
#include "file/zipaes.h"
#include "file/zipcontainer_p.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <string.h>
#include <zlib.h>

namespace qg {

using namespace zip;

namespace {

// Deflate cannot expand data by more than this factor, so a larger uncompressed size than
// compressed size x factor is a lie of the header, not something worth allocating for.
constexpr uint64_t kMaxInflateRatio = 1032;
// The step in which entry data is decrypted and handed to zlib.
constexpr qsizetype kBlock = 64 * 1024;
constexpr qsizetype kOutWindow = 256 * 1024;

// Parses the central directory; empty optional-like result through the bool.
bool parseDirectory(QByteArrayView a, QList<ZipEntry> *entries)
{
    const qsizetype size = a.size();
    if (size < EndSize)
        return false;
    // The end record sits at the end, before a comment of at most 65535 bytes.
    const qsizetype lowest = std::max<qsizetype>(0, size - EndSize - 0xFFFF);
    qsizetype end = -1;
    // Searched backwards, so the last fitting record wins. The signature may also occur by chance,
    // so a candidate counts only if the comment length it states fits into the data.
    for (qsizetype p = size - EndSize; p >= lowest; --p) {
        if (rd32(a.data() + p) == EndSig && p + EndSize + rd16(a.data() + p + 20) <= size) {
            end = p;
            break;
        }
    }
    if (end < 0)
        return false;
    const char *e = a.data() + end;
    const uint16_t disk = rd16(e + 4), cdDisk = rd16(e + 6);
    const uint16_t here = rd16(e + 8), total = rd16(e + 10);
    const uint32_t cdSize = rd32(e + 12), cdOffset = rd32(e + 16);
    // Archives split over several disks are refused.
    if (disk != 0 || cdDisk != 0 || here != total)
        return false;
    // Added in 64 bits, since two 32-bit values could wrap round and pass. The directory must end
    // at or before the end record.
    if (uint64_t(cdOffset) + cdSize > uint64_t(end))
        return false;
    qsizetype p = cdOffset;
    const qsizetype cdEnd = qsizetype(cdOffset) + cdSize;
    for (int i = 0; i < total; ++i) {
        // Two checks per entry: the fixed part must lie inside the directory before its lengths
        // are read, then the name, extra field and comment with those lengths.
        if (p + CentralSize > cdEnd)
            return false;
        const char *c = a.data() + p;
        if (rd32(c) != CentralSig)
            return false;
        const qsizetype nameLen = rd16(c + 28), extraLen = rd16(c + 30), commentLen = rd16(c + 32);
        if (p + CentralSize + nameLen + extraLen + commentLen > cdEnd)
            return false;
        // Without a list the same checks run and nothing is stored, which is what isValid uses.
        // With one, a false result can leave the entries read so far in it.
        if (entries) {
            ZipEntry z;
            z.versionMadeBy = rd16(c + 4);
            z.versionNeeded = rd16(c + 6);
            z.flag = rd16(c + 8);
            z.method = rd16(c + 10);
            z.modTime = rd16(c + 12);
            z.modDate = rd16(c + 14);
            z.crc32 = rd32(c + 16);
            z.compressedSize = rd32(c + 20);
            z.uncompressedSize = rd32(c + 24);
            z.externalAttributes = rd32(c + 38);
            z.localHeaderOffset = rd32(c + 42);
            z.name = QByteArray(c + CentralSize, nameLen);
            z.extra = QByteArray(c + CentralSize + nameLen, extraLen);
            entries->append(std::move(z));
        }
        p += CentralSize + nameLen + extraLen + commentLen;
    }
    return true;
}

} // namespace

// ---- cipher ----

namespace {

// Built at compile time. Entry n is what eight single-bit steps make of n, so that crcStep handles
// a whole byte with one lookup.
struct CrcTable {
    uint32_t v[256];
    constexpr CrcTable() : v()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[n] = c;
        }
    }
};
constexpr CrcTable kCrc;

// One CRC-32 step without the usual pre- and post-inversion, as the cipher's key update wants it.
inline uint32_t crcStep(uint32_t crc, uint8_t b) { return kCrc.v[(crc ^ b) & 0xFF] ^ (crc >> 8); }

} // namespace

// The three steps must stay in this order, as each key takes in the new value of the one before
// it.
void Cryptor::update(uint8_t plain)
{
    m_keys[0] = crcStep(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = crcStep(m_keys[2], uint8_t(m_keys[1] >> 24));
}

// Starts from the fixed keys each time, so a Cryptor can be set up again for another entry. The
// password comes as bytes, and the caller picks the encoding.
void Cryptor::initKeys(QByteArrayView password)
{
    m_keys[0] = 0x12345678;
    m_keys[1] = 0x23456789;
    m_keys[2] = 0x34567890;
    for (char c : password)
        update(uint8_t(c));
}

// The bulk paths keep the keys in locals so the compiler can hold them in registers; the
// cipher is a serial chain through the keys, so this is what bounds its speed. Both directions
// update the keys with the clear byte.
template <bool Encrypting> void cryptBlock(uint32_t (&keys)[3], char *data, qsizetype n)
{
    uint32_t k0 = keys[0], k1 = keys[1], k2 = keys[2];
    for (qsizetype i = 0; i < n; ++i) {
        // Masked to 16 bits, the product stays within 32: at most 65535 * 65534 = 4294770690. Its
        // second byte is the keystream byte.
        const uint32_t t = (k2 | 2) & 0xFFFF;
        const auto in = uint8_t(data[i]);
        const auto out = uint8_t(in ^ uint8_t((t * (t ^ 1)) >> 8));
        data[i] = char(out);
        const uint8_t plain = Encrypting ? in : out;
        k0 = crcStep(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = crcStep(k2, uint8_t(k1 >> 24));
    }
    // Stored back so that the next call carries on the stream: data crypted in pieces comes out
    // the same as in one run, as long as the pieces go in order.
    keys[0] = k0;
    keys[1] = k1;
    keys[2] = k2;
}

void Cryptor::encrypt(char *data, qsizetype n) { cryptBlock<true>(m_keys, data, n); }

void Cryptor::decrypt(char *data, qsizetype n) { cryptBlock<false>(m_keys, data, n); }

QString zipErrorText(ZipError error)
{
    switch (error) {
    case ZipError::None:
        return {};
    case ZipError::ZipNoPassword:
        return QStringLiteral("no password");
    case ZipError::ZipInvalidPassword:
        return QStringLiteral("invalid password");
    case ZipError::ZipAuthenticationFailed:
        return QStringLiteral("The file is damaged: its content does not match its authentication code.");
    // Leaves the switch for the general text below, which also serves a value outside the
    // enumeration.
    case ZipError::ZipReadError:
        break;
    }
    return QStringLiteral("Error reading zip file");
}

// Local time packed as hour, minute and half seconds, so odd seconds are rounded down: 13:45:31
// gives 13 << 11 | 45 << 5 | 15 = 28079. An invalid time gives 0, midnight.
uint16_t dosTime(const QDateTime &t)
{
    if (!t.isValid())
        return 0;
    const QTime tm = t.toLocalTime().time();
    return uint16_t((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
}

// The year takes 7 bits counted from 1980, so dates are held to 1980-01-01 up to 2107-12-31, and
// an invalid one becomes the first of these. For example, 2024-03-15 gives 44 << 9 | 3 << 5 | 15 =
// 22639.
uint16_t dosDate(const QDateTime &t)
{
    const QDate d = t.toLocalTime().date();
    if (!t.isValid() || d.year() < 1980)
        return uint16_t((0 << 9) | (1 << 5) | 1);
    if (d.year() > 2107)
        return uint16_t((127 << 9) | (12 << 5) | 31);
    return uint16_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
}

// ---- reading ----

bool hasZipEndRecord(QByteArrayView tail, qint64 tailOffset)
{
    // The tail must reach to the end of the file, since the comment length is measured against it.
    // To find a record before the longest comment it needs EndSize + 65535 bytes.
    const qsizetype size = tail.size();
    if (size < EndSize)
        return false;
    const qsizetype lowest = std::max<qsizetype>(0, size - EndSize - 0xFFFF);
    for (qsizetype p = size - EndSize; p >= lowest; --p) {
        if (rd32(tail.data() + p) != EndSig || p + EndSize + rd16(tail.data() + p + 20) > size)
            continue;
        // The first candidate is the one the directory parser takes.
        const uint32_t cdSize = rd32(tail.data() + p + 12), cdOffset = rd32(tail.data() + p + 16);
        // Directory offsets count from the start of the file, so the record's place in the tail is
        // moved by tailOffset: with an offset of 1000 and p = 50 the directory must end by 1050.
        // The directory itself is not looked at.
        return uint64_t(cdOffset) + cdSize <= uint64_t(tailOffset + p);
    }
    return false;
}

FileProtection ZipEntry::protection() const
{
    if (!encrypted())
        return FileProtection::None;
    // The AES method stands in the place of the compression method; any other encrypted entry uses
    // the traditional cipher.
    return method == ZipMethodAes ? FileProtection::Aes256 : FileProtection::Legacy;
}

// Checks the end record and the directory. Local headers and entry data are checked when an entry
// is opened.
bool EncryptedZipFile::isValid(QByteArrayView archive) { return parseDirectory(archive, nullptr); }

// On failure the object ends up empty, with neither the entries parsed before the fault nor an
// archive opened earlier.
bool EncryptedZipFile::open(const QByteArray &archive)
{
    m_entries.clear();
    if (!parseDirectory(archive, &m_entries)) {
        m_entries.clear();
        m_archive.clear();
        return false;
    }
    m_archive = archive;
    return true;
}

// Checks the entry and the password and sets up the reader without inflating anything yet. Sizes
// and CRC-32 come from the central directory, since a streaming writer may leave them zero in the
// local header.
ZipEntryOpen EncryptedZipFile::openEntry(int index) const
{
    const auto readError = [] { return ZipEntryOpen{ZipError::ZipReadError, nullptr}; };
    if (index < 0 || index >= m_entries.size())
        return readError();
    const ZipEntry &z = m_entries[index];
    const qsizetype size = m_archive.size();
    const qsizetype at = z.localHeaderOffset;
    // Compared by subtraction, so an archive shorter than a local header gives a negative bound
    // and is refused before anything is read.
    if (at > size - LocalSize || rd32(m_archive.constData() + at) != LocalSig)
        return readError();
    const char *l = m_archive.constData() + at;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data's start must be worked out from these.
    const qsizetype start = at + LocalSize + rd16(l + 26) + rd16(l + 28);
    if (start > size || qsizetype(z.compressedSize) > size - start)
        return readError();

    // The reader lives on the heap and stays at its address when the pointer is moved out, which
    // the decrypting thread relies on as it holds a reference.
    auto reader = std::unique_ptr<ZipEntryReader>(new ZipEntryReader);
    ZipEntryReader &r = *reader;
    r.m_archive = m_archive; // shared, not copied
    r.m_src = m_archive.constData() + start;
    r.m_srcLen = z.compressedSize;
    r.m_outLen = z.uncompressedSize;
    r.m_crcExpected = z.crc32;
    r.m_encrypted = z.encrypted();
    uint16_t method = z.method;
    if (method == ZipMethodAes) {
        // Decrypted whole up front: the authentication code covers all of it and must match
        // before any of it is used.
        const std::optional<ZipAesExtra> aes = findZipAesExtra(z.extra);
        if (!aes || zipAesSaltSize(aes->strength) == 0)
            return readError();
        if (password.isEmpty())
            return {ZipError::ZipNoPassword, nullptr};
        ZipAesOpen clear = zipAesDecrypt(password.toUtf8(), aes->strength, QByteArrayView(r.m_src, r.m_srcLen));
        if (clear.error != ZipError::None)
            return {clear.error, nullptr};
        // The reader now owns the decrypted bytes, so m_src has to point into them and no longer
        // into the archive.
        r.m_archive = std::move(clear.clear);
        r.m_src = r.m_archive.constData();
        r.m_srcLen = r.m_archive.size();
        // From here on the entry is handled like an unencrypted one.
        r.m_encrypted = false;
        // Set only here, where m_archive is the reader's own clear copy; otherwise it is the
        // shared archive, which the destructor must leave alone.
        r.m_wipe = true;
        // AE-2 entries carry no CRC-32, and the authentication code has already vouched for the
        // data.
        r.m_checkCrc = aes->vendorVersion != 2;
        method = aes->actualMethod;
    }
    // Comes after the AES branch so that the method found under the encryption is tested too.
    if (method != MethodStored && method != MethodDeflate)
        return readError();
    r.m_stored = method == MethodStored;
    if (r.m_encrypted) {
        if (password.isEmpty())
            return {ZipError::ZipNoPassword, nullptr};
        if (r.m_srcLen < CryptHeader)
            return readError();
        r.m_cryptor.initKeys(toCp1252(password));
        char header[CryptHeader];
        // Decrypted in a copy, as the archive is shared. The step is needed beyond the check
        // below: it brings the keys to the state in which the first data byte was encrypted.
        std::memcpy(header, r.m_src, CryptHeader);
        r.m_cryptor.decrypt(header, CryptHeader);
        // Writers that stream (flag bit 3) check against the time's high byte instead.
        const uint8_t check = (z.flag & FlagDescriptor) ? uint8_t(z.modTime >> 8) : uint8_t(z.crc32 >> 24);
        // One byte is compared, so about one wrong password in 256 gets past here and shows up
        // later as damaged data, in inflating or in finish.
        if (uint8_t(header[CryptHeader - 1]) != check)
            return {ZipError::ZipInvalidPassword, nullptr};
        r.m_src += CryptHeader;
        r.m_srcLen -= CryptHeader;
    }
    // Stored data must have exactly the declared size. For deflate, 1000 compressed bytes allow at
    // most 1000 * 1032 + 1024 = 1033024, so the size can be used for allocating afterwards.
    if (r.m_stored ? r.m_srcLen != r.m_outLen : uint64_t(r.m_outLen) > uint64_t(r.m_srcLen) * kMaxInflateRatio + 1024)
        return readError();
    if (!r.m_stored) {
        r.m_z = std::make_unique<z_stream_s>();
        *r.m_z = z_stream_s{};
        // Negative window bits mean raw deflate, as ZIP entries have no zlib header or trailer.
        if (inflateInit2(r.m_z.get(), -MAX_WBITS) != Z_OK) {
            // The destructor calls inflateEnd whenever m_z is set, so a stream that failed to
            // start must not stay.
            r.m_z.reset();
            return readError();
        }
        if (r.m_encrypted && r.m_srcLen >= ZipEntryReader::decryptAheadSize) {
            // Sized in full before the thread starts, because the thread writes into it while the
            // reader reads; it must not be resized after that.
            r.m_block.resize(r.m_srcLen);
            r.m_decryptThread = std::thread([&r] { r.decryptAhead(); });
        } else if (r.m_encrypted) {
            // Smaller entries are decrypted by the reader itself, one block at a time in this
            // buffer.
            r.m_block.resize(std::min(kBlock, std::max<qsizetype>(r.m_srcLen, 1)));
        }
        // Segments need the entry data in clear and whole, as it is unencrypted or decrypted ahead.
        if (r.m_outLen > deflatesegments::SegmentSize && (!r.m_encrypted || r.m_decryptThread.joinable())) {
            r.m_inflater = libdeflate_alloc_decompressor();
            // Without a decompressor the reader simply uses zlib for everything.
            r.m_segmented = r.m_inflater != nullptr;
        }
    }
    return {ZipError::None, std::move(reader)};
}

ZipEntryReader::ZipEntryReader() = default;

ZipEntryReader::~ZipEntryReader()
{
    // The thread uses the reader's members, so it must have ended before any of them goes. It
    // looks at the flag after each block, so the wait is short.
    if (m_decryptThread.joinable()) {
        {
            std::lock_guard lock(m_aheadMutex);
            m_stopAhead = true;
        }
        m_decryptThread.join();
    }
    if (m_z)
        inflateEnd(m_z.get());
    libdeflate_free_decompressor(m_inflater);
    // These buffers can hold clear content. explicit_bzero is used because a plain memset before
    // freeing may be optimised away.
    for (QByteArray *clear : {&m_segIn, &m_segOut})
        if (!clear->isEmpty())
            explicit_bzero(clear->data(), size_t(clear->size()));
    if (m_wipe)
        explicit_bzero(m_archive.data(), size_t(m_archive.size()));
}

// Runs on the second thread. It works on a block outside the lock and then publishes the new end
// in m_decrypted; bytes below that mark are not written again, so the reader may use them without
// the lock.
void ZipEntryReader::decryptAhead()
{
    Cryptor cryptor = m_cryptor; // the state after the encryption header
    for (qsizetype at = 0; at < m_srcLen;) {
        const qsizetype take = std::min(kBlock, m_srcLen - at);
        std::memcpy(m_block.data() + at, m_src + at, size_t(take));
        cryptor.decrypt(m_block.data() + at, take);
        at += take;
        // Held to the end of the round, so it covers the new mark as well as the look at
        // m_stopAhead.
        std::lock_guard lock(m_aheadMutex);
        m_decrypted = at;
        m_aheadMoved.notify_one();
        if (m_stopAhead)
            return;
    }
}

// Gives zlib the next block in clear, or returns false when all data has been handed over. Call it
// only when zlib has used up its input, since the block buffer is overwritten. An entry of 150000
// bytes arrives as 65536, 65536 and 18928.
bool ZipEntryReader::nextInput()
{
    if (m_done >= m_srcLen)
        return false;
    const qsizetype take = std::min(kBlock, m_srcLen - m_done);
    z_stream_s &zs = *m_z;
    // The thread is joined only in the destructor, so joinable() tells for the reader's whole life
    // whether the data is decrypted ahead.
    if (m_decryptThread.joinable()) {
        std::unique_lock lock(m_aheadMutex);
        m_aheadMoved.wait(lock, [&] { return m_decrypted >= m_done + take; });
        zs.next_in = reinterpret_cast<Bytef *>(m_block.data() + m_done);
    } else if (m_encrypted) {
        // Copied first because the archive is shared. Each block goes through m_cryptor once and
        // in order, or the keys would no longer fit the data.
        std::memcpy(m_block.data(), m_src + m_done, size_t(take));
        m_cryptor.decrypt(m_block.data(), take);
        zs.next_in = reinterpret_cast<Bytef *>(m_block.data());
    } else {
        // next_in may be declared without const, but inflate does not write to its input.
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_src + m_done));
    }
    zs.avail_in = uInt(take);
    // Counts what zlib has been given, not what it has used.
    m_done += take;
    return true;
}

// The end of the segment that starts at from, or -1 when it runs to the data's end. Either way
// the entry data up to there is in clear when it returns.
qsizetype ZipEntryReader::nextSegmentEnd(qsizetype from)
{
    using deflatesegments::MarkerSize;
    if (!m_decryptThread.joinable())
        return deflatesegments::findSegmentEnd(m_src, from, m_srcLen);
    // Searched as the decryption moves on.
    for (qsizetype scanned = from;;) {
        qsizetype ready;
        {
            std::unique_lock lock(m_aheadMutex);
            // Waits for a further block or the end of the data, so each round has new bytes to
            // search.
            m_aheadMoved.wait(lock, [&] { return m_decrypted >= std::min(m_srcLen, scanned + kBlock); });
            ready = m_decrypted;
        }
        const qsizetype end = deflatesegments::findSegmentEnd(m_block.constData(), scanned, ready);
        if (end >= 0 || ready == m_srcLen)
            return end;
        // Steps back a little less than one marker, so a marker that lies across the end of the
        // decrypted part is found in the next round.
        scanned = std::max(from, ready - MarkerSize + 1);
    }
}

// Inflates the segment at m_segStart into m_segOut. The position members change only on success,
// so after a failure the caller can still go back to m_segStart.
bool ZipEntryReader::inflateSegment(qint64 produced)
{
    const qsizetype end = nextSegmentEnd(m_segStart);
    const bool last = end < 0;
    const qsizetype stop = last ? m_srcLen : end;
    const char *in = (m_decryptThread.joinable() ? m_block.constData() : m_src) + m_segStart;
    const qsizetype len = stop - m_segStart;
    if (!last) {
        // Its last empty block made final, the segment alone is a whole deflate stream.
        m_segIn.resize(len);
        // Changed in a copy: the source is the archive or the decrypted block, which zlib must
        // find unaltered if it has to take over.
        std::memcpy(m_segIn.data(), in, size_t(len));
        m_segIn[len - deflatesegments::FinalByteFromEnd] = 1;
        in = m_segIn.constData();
    }
    if (m_segOut.isEmpty())
        m_segOut.resize(deflatesegments::SegmentSize);
    // Limited to what the declared size still allows, so a segment that yields more fails here and
    // is left to zlib.
    const qsizetype room = std::min<qint64>(m_segOut.size(), m_outLen - produced);
    size_t used = 0, made = 0;
    const libdeflate_result rc =
        libdeflate_deflate_decompress_ex(m_inflater, in, size_t(len), m_segOut.data(), size_t(room), &used, &made);
    // A segment between others must be used up to its last byte, or its end was not a real
    // boundary. The last one may leave bytes over.
    if (rc != LIBDEFLATE_SUCCESS || (!last && qsizetype(used) != len))
        return false;
    m_segOutLen = qsizetype(made);
    m_segOutPos = 0;
    m_segStart = stop;
    m_done = stop;
    m_ended = last;
    return true;
}

// Returns less than n in two cases: the data has ended, or m_segmented was switched off and read
// must fill the rest through zlib.
qsizetype ZipEntryReader::readSegments(char *buf, qsizetype n)
{
    qsizetype got = 0;
    while (got < n) {
        if (m_segOutPos == m_segOutLen) {
            if (m_ended)
                break;
            // m_produced is brought up to date when read finishes, so the bytes copied in this
            // call are added.
            if (!inflateSegment(m_produced + got)) {
                // Not a segment after all: zlib goes on from where it starts.
                m_segmented = false;
                m_done = m_segStart;
                // zlib starts with an empty window, and with avail_in at 0 it fetches its input
                // anew from m_segStart.
                inflateReset(m_z.get());
                m_z->avail_in = 0;
                break;
            }
            // Goes back to the test above, since a segment may also yield no bytes.
            continue;
        }
        const qsizetype part = std::min(n - got, m_segOutLen - m_segOutPos);
        std::memcpy(buf + got, m_segOut.constData() + m_segOutPos, size_t(part));
        m_segOutPos += part;
        got += part;
    }
    return got;
}

// Returns up to n clear bytes. A 0 stands for the end as well as for a failure, and finish tells
// which it was. No more than the declared size is ever written.
qsizetype ZipEntryReader::read(char *buf, qsizetype n)
{
    n = std::min(n, m_outLen - m_produced);
    if (m_failed || n <= 0)
        return 0;
    qsizetype got = 0;
    if (m_stored) {
        // Stays inside the entry because openEntry has made sure that stored data is as long as
        // the declared size.
        std::memcpy(buf, m_src + m_done, size_t(n));
        if (m_encrypted)
            m_cryptor.decrypt(buf, n);
        m_done += n;
        got = n;
    } else {
        if (m_segmented)
            got = readSegments(buf, n);
        z_stream_s &zs = *m_z;
        zs.next_out = reinterpret_cast<Bytef *>(buf + got);
        // When the segments have filled the buffer this is 0 and the loop below does not run.
        zs.avail_out = uInt(n - got);
        int stalls = 0;
        while (zs.avail_out > 0 && !m_ended) {
            // The result can be ignored: with no input left, inflate reports Z_BUF_ERROR, which is
            // dealt with below.
            if (zs.avail_in == 0)
                nextInput();
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                m_ended = true;
            } else if (rc == Z_BUF_ERROR) {
                // No progress possible: the data ended before the deflate stream did.
                if ((zs.avail_in == 0 && m_done == m_srcLen) || ++stalls > 1) {
                    m_failed = true;
                    break;
                }
            } else if (rc != Z_OK) {
                m_failed = true;
                break;
            } else {
                stalls = 0;
            }
        }
        // Includes the bytes from segments: with n = 1000, 600 from segments and 100 places left
        // free, this gives 900.
        got = n - qsizetype(zs.avail_out);
    }
    if (m_sumCrc)
        m_crc = crc32(m_crc, buf, size_t(got));
    m_produced += got;
    return got;
}

// Reads whatever the caller has left, so it may be called early, and then judges the entry as a
// whole.
ZipError ZipEntryReader::finish()
{
    char scratch[16 * 1024];
    while (!m_failed && m_produced < m_outLen)
        if (read(scratch, sizeof scratch) == 0)
            break;
    // Inflated content beyond the declared size is damage too.
    if (m_failed || m_produced != m_outLen || m_segOutPos < m_segOutLen)
        return ZipError::ZipReadError;
    // read stops as soon as the declared size is reached, which can be before zlib has seen the
    // end mark of the stream.
    if (!m_stored && !m_ended) {
        // The declared size is full: only the end of the deflate stream may follow.
        uint8_t spare = 0;
        z_stream_s &zs = *m_z;
        // One spare byte of output shows whether content goes on past the declared size. A few
        // rounds are allowed because the end mark may lie in the next input block.
        for (int i = 0; i < 4 && !m_ended; ++i) {
            if (zs.avail_in == 0)
                nextInput();
            zs.next_out = &spare;
            zs.avail_out = 1;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (zs.avail_out == 0 || (rc != Z_OK && rc != Z_STREAM_END))
                return ZipError::ZipReadError;
            m_ended = rc == Z_STREAM_END;
        }
        if (!m_ended)
            return ZipError::ZipReadError;
    }
    return !m_checkCrc || m_crc == m_crcExpected ? ZipError::None : ZipError::ZipReadError;
}

// Gives either the complete, checked content or an empty array with the error, but no partial
// content.
ZipExtract EncryptedZipFile::extract(int index) const
{
    ZipEntryOpen entry = openEntry(index);
    if (entry.error != ZipError::None)
        return {QByteArray(), entry.error};
    // openEntry has already held the declared size against the compressed one, so a false header
    // cannot ask for any amount of memory.
    QByteArray out(entry.reader->size(), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < out.size()) {
        // Windows keep the CRC-32 summing over bytes still in the cache.
        const qsizetype got = entry.reader->read(out.data() + at, std::min(out.size() - at, kOutWindow));
        if (got == 0)
            break;
        at += got;
    }
    // Also needed for an empty entry, where the loop above does not run at all.
    const ZipError error = entry.reader->finish();
    if (error != ZipError::None)
        return {QByteArray(), error};
    return {std::move(out), ZipError::None};
}

} // namespace qg
