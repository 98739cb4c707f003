#include "file/zipcontainer.h"
#include "crypto/random.h"
#include "file/cp1252.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace qg {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr int kLocalSize = 30;
constexpr int kCentralSize = 46;
constexpr int kEndSize = 22;
constexpr int kCryptHeader = 12;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint32_t kAttrArchive = 0x20;
// Deflate cannot expand data by more than this factor, so a larger uncompressed size than
// compressed size x factor is a lie of the header, not something worth allocating for.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr qsizetype kBlock = 64 * 1024;

uint16_t rd16(const char *p) { return qFromLittleEndian<uint16_t>(p); }
uint32_t rd32(const char *p) { return qFromLittleEndian<uint32_t>(p); }

class Out {
public:
    QByteArray &b;
    void u16(uint16_t v)
    {
        char x[2];
        qToLittleEndian(v, x);
        b.append(x, 2);
    }
    void u32(uint32_t v)
    {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
    }
};

// Parses the central directory; empty optional-like result through the bool.
bool parseDirectory(QByteArrayView a, QList<TZipEntry> *entries)
{
    const qsizetype size = a.size();
    if (size < kEndSize)
        return false;
    // The end record sits at the end, before a comment of at most 65535 bytes.
    const qsizetype lowest = std::max<qsizetype>(0, size - kEndSize - 0xFFFF);
    qsizetype end = -1;
    for (qsizetype p = size - kEndSize; p >= lowest; --p) {
        if (rd32(a.data() + p) == kEndSig && p + kEndSize + rd16(a.data() + p + 20) <= size) {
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
    if (disk != 0 || cdDisk != 0 || here != total)
        return false;
    if (uint64_t(cdOffset) + cdSize > uint64_t(end))
        return false;
    qsizetype p = cdOffset;
    const qsizetype cdEnd = qsizetype(cdOffset) + cdSize;
    for (int i = 0; i < total; ++i) {
        if (p + kCentralSize > cdEnd)
            return false;
        const char *c = a.data() + p;
        if (rd32(c) != kCentralSig)
            return false;
        const qsizetype nameLen = rd16(c + 28), extraLen = rd16(c + 30), commentLen = rd16(c + 32);
        if (p + kCentralSize + nameLen + extraLen + commentLen > cdEnd)
            return false;
        if (entries) {
            TZipEntry z;
            z.VersionMadeBy = rd16(c + 4);
            z.VersionNeeded = rd16(c + 6);
            z.Flag = rd16(c + 8);
            z.Method = rd16(c + 10);
            z.ModTime = rd16(c + 12);
            z.ModDate = rd16(c + 14);
            z.Crc32 = rd32(c + 16);
            z.CompressedSize = rd32(c + 20);
            z.UncompressedSize = rd32(c + 24);
            z.ExternalAttributes = rd32(c + 38);
            z.LocalHeaderOffset = rd32(c + 42);
            z.Name = QByteArray(c + kCentralSize, nameLen);
            entries->append(std::move(z));
        }
        p += kCentralSize + nameLen + extraLen + commentLen;
    }
    return true;
}

} // namespace

// ---- cipher ----

namespace {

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

void TCryptor::update(uint8_t plain)
{
    fKeys[0] = crcStep(fKeys[0], plain);
    fKeys[1] = (fKeys[1] + (fKeys[0] & 0xFF)) * 134775813u + 1;
    fKeys[2] = crcStep(fKeys[2], uint8_t(fKeys[1] >> 24));
}

void TCryptor::InitKeys(QByteArrayView password)
{
    fKeys[0] = 0x12345678;
    fKeys[1] = 0x23456789;
    fKeys[2] = 0x34567890;
    for (char c : password)
        update(uint8_t(c));
}

void TCryptor::Encrypt(char *data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        data[i] = char(EncryptByte(uint8_t(data[i])));
}

void TCryptor::Decrypt(char *data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        data[i] = char(DecryptByte(uint8_t(data[i])));
}

QString ZipErrorText(TZipError error)
{
    switch (error) {
    case TZipError::None:
        return {};
    case TZipError::EZipNoPassword:
        return QStringLiteral("no password");
    case TZipError::EZipInvalidPassword:
        return QStringLiteral("invalid password");
    case TZipError::EZipReadError:
        break;
    }
    return QStringLiteral("Error reading zip file");
}

uint16_t DosTime(const QDateTime &t)
{
    const QTime tm = t.toLocalTime().time();
    return uint16_t((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
}

uint16_t DosDate(const QDateTime &t)
{
    const QDate d = t.toLocalTime().date();
    if (d.year() < 1980)
        return uint16_t((0 << 9) | (1 << 5) | 1);
    if (d.year() > 2107)
        return uint16_t((127 << 9) | (12 << 5) | 31);
    return uint16_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
}

// ---- reading ----

bool TEncryptedZipFile::IsValid(QByteArrayView archive) { return parseDirectory(archive, nullptr); }

bool TEncryptedZipFile::Open(const QByteArray &archive)
{
    fEntries.clear();
    if (!parseDirectory(archive, &fEntries)) {
        fEntries.clear();
        fArchive.clear();
        return false;
    }
    fArchive = archive;
    return true;
}

TZipExtract TEncryptedZipFile::Extract(int index) const
{
    const TZipExtract readError{QByteArray(), TZipError::EZipReadError};
    if (index < 0 || index >= fEntries.size())
        return readError;
    const TZipEntry &z = fEntries[index];
    const qsizetype size = fArchive.size();
    const qsizetype at = z.LocalHeaderOffset;
    if (at > size - kLocalSize || rd32(fArchive.constData() + at) != kLocalSig)
        return readError;
    const char *l = fArchive.constData() + at;
    const qsizetype start = at + kLocalSize + rd16(l + 26) + rd16(l + 28);
    if (start > size || qsizetype(z.CompressedSize) > size - start)
        return readError;
    if (z.Method != kMethodStored && z.Method != kMethodDeflate)
        return readError;

    const char *src = fArchive.constData() + start;
    qsizetype srcLen = z.CompressedSize;
    TCryptor cryptor;
    const bool encrypted = z.Encrypted();
    if (encrypted) {
        if (Password.isEmpty())
            return {QByteArray(), TZipError::EZipNoPassword};
        if (srcLen < kCryptHeader)
            return readError;
        cryptor.InitKeys(ToCp1252(Password));
        char header[kCryptHeader];
        std::memcpy(header, src, kCryptHeader);
        cryptor.Decrypt(header, kCryptHeader);
        // Writers that stream (flag bit 3) check against the time's high byte instead.
        const uint8_t check = (z.Flag & kFlagDescriptor) ? uint8_t(z.ModTime >> 8) : uint8_t(z.Crc32 >> 24);
        if (uint8_t(header[kCryptHeader - 1]) != check)
            return {QByteArray(), TZipError::EZipInvalidPassword};
        src += kCryptHeader;
        srcLen -= kCryptHeader;
    }

    const qsizetype outLen = z.UncompressedSize;
    if (z.Method == kMethodStored ? srcLen != outLen
                                  : uint64_t(outLen) > uint64_t(srcLen) * kMaxInflateRatio + 1024)
        return readError;
    QByteArray out(outLen, Qt::Uninitialized);

    if (z.Method == kMethodStored) {
        std::memcpy(out.data(), src, size_t(srcLen));
        if (encrypted)
            cryptor.Decrypt(out.data(), outLen);
    } else {
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return readError;
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(outLen);
        QByteArray block;
        if (encrypted)
            block.resize(std::min(kBlock, std::max<qsizetype>(srcLen, 1)));
        qsizetype done = 0;
        int rc = Z_OK;
        uint8_t spare = 0; // inflate needs somewhere to write to notice output that is too long
        while (rc == Z_OK) {
            if (zs.avail_in == 0) {
                if (done == srcLen)
                    break;
                const qsizetype n = std::min(kBlock, srcLen - done);
                if (encrypted) {
                    std::memcpy(block.data(), src + done, size_t(n));
                    cryptor.Decrypt(block.data(), n);
                    zs.next_in = reinterpret_cast<Bytef *>(block.data());
                } else {
                    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(src + done));
                }
                zs.avail_in = uInt(n);
                done += n;
            }
            if (zs.avail_out == 0) {
                // The declared size is full: only the end of the stream may follow.
                zs.next_out = &spare;
                zs.avail_out = 1;
                rc = inflate(&zs, Z_NO_FLUSH);
                if (zs.avail_out == 0)
                    rc = Z_DATA_ERROR;
                continue;
            }
            rc = inflate(&zs, Z_NO_FLUSH);
        }
        const bool complete = rc == Z_STREAM_END && zs.total_out == uLong(outLen);
        inflateEnd(&zs);
        if (!complete)
            return readError;
    }
    if (uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(out.constData()), size_t(outLen))) != z.Crc32)
        return readError;
    return {std::move(out), TZipError::None};
}

// ---- writing ----

QByteArray TEncryptedZipFile::WriteArchive(QByteArrayView data, const QDateTime &modified) const
{
    const bool encrypt = HasPassword(*this);
    const uint16_t flag = kFlagUtf8 | (encrypt ? kFlagEncrypted : 0);
    const uint16_t time = DosTime(modified), date = DosDate(modified);
    const uint32_t crc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(data.data()), size_t(data.size())));
    const qsizetype nameLen = qsizetype(sizeof ProjectEntryName) - 1;
    const qsizetype dataStart = kLocalSize + nameLen;

    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const qsizetype bound = qsizetype(deflateBound(&zs, uLong(data.size())));
    QByteArray out;
    out.resize(dataStart + (encrypt ? kCryptHeader : 0) + bound);
    const qsizetype deflateAt = dataStart + (encrypt ? kCryptHeader : 0);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data() + deflateAt);
    zs.avail_out = uInt(bound);
    deflate(&zs, Z_FINISH);
    const qsizetype deflated = qsizetype(zs.total_out);
    deflateEnd(&zs);
    const qsizetype compressed = deflated + (encrypt ? kCryptHeader : 0);
    out.resize(dataStart + compressed);

    if (encrypt) {
        char *header = out.data() + dataStart;
        RandomBytes(header, kCryptHeader - 1);
        header[kCryptHeader - 1] = char(crc >> 24);
        TCryptor cryptor;
        cryptor.InitKeys(ToCp1252(Password));
        cryptor.Encrypt(header, compressed);
    }

    auto common = [&](Out &o) {
        o.u16(flag);
        o.u16(kMethodDeflate);
        o.u16(time);
        o.u16(date);
        o.u32(crc);
        o.u32(uint32_t(compressed));
        o.u32(uint32_t(data.size()));
        o.u16(uint16_t(nameLen));
        o.u16(0); // extra field length
    };

    QByteArray local;
    local.reserve(dataStart);
    Out lo{local};
    lo.u32(kLocalSig);
    lo.u16(kVersion);
    common(lo);
    local.append(ProjectEntryName, nameLen);
    std::memcpy(out.data(), local.constData(), size_t(dataStart));

    const qsizetype cdOffset = out.size();
    Out o{out};
    o.u32(kCentralSig);
    o.u16(kVersion); // made by: MS-DOS (0) in the high byte, 2.0
    o.u16(kVersion);
    common(o);
    o.u16(0); // comment length
    o.u16(0); // disk number start
    o.u16(0); // internal attributes
    o.u32(kAttrArchive);
    o.u32(0); // local header offset
    out.append(ProjectEntryName, nameLen);
    const qsizetype cdSize = out.size() - cdOffset;

    o.u32(kEndSig);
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
