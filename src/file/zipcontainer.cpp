#include "file/zipcontainer.h"
#include "crypto/random.h"
#include "file/cp1252.h"
#include "file/crc32.h"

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
constexpr qsizetype kOutWindow = 256 * 1024;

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

// The bulk paths keep the keys in locals so the compiler can hold them in registers; the
// cipher is a serial chain through the keys, so this is what bounds its speed. Both directions
// update the keys with the clear byte.
template <bool Encrypting> void cryptBlock(uint32_t (&keys)[3], char *data, qsizetype n)
{
    uint32_t k0 = keys[0], k1 = keys[1], k2 = keys[2];
    for (qsizetype i = 0; i < n; ++i) {
        const uint32_t t = (k2 | 2) & 0xFFFF;
        const auto in = uint8_t(data[i]);
        const auto out = uint8_t(in ^ uint8_t((t * (t ^ 1)) >> 8));
        data[i] = char(out);
        const uint8_t plain = Encrypting ? in : out;
        k0 = crcStep(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = crcStep(k2, uint8_t(k1 >> 24));
    }
    keys[0] = k0;
    keys[1] = k1;
    keys[2] = k2;
}

void TCryptor::Encrypt(char *data, qsizetype n) { cryptBlock<true>(fKeys, data, n); }

void TCryptor::Decrypt(char *data, qsizetype n) { cryptBlock<false>(fKeys, data, n); }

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
    if (!t.isValid())
        return 0;
    const QTime tm = t.toLocalTime().time();
    return uint16_t((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
}

uint16_t DosDate(const QDateTime &t)
{
    const QDate d = t.toLocalTime().date();
    if (!t.isValid() || d.year() < 1980)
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

TZipEntryOpen TEncryptedZipFile::OpenEntry(int index) const
{
    const auto readError = [] { return TZipEntryOpen{TZipError::EZipReadError, nullptr}; };
    if (index < 0 || index >= fEntries.size())
        return readError();
    const TZipEntry &z = fEntries[index];
    const qsizetype size = fArchive.size();
    const qsizetype at = z.LocalHeaderOffset;
    if (at > size - kLocalSize || rd32(fArchive.constData() + at) != kLocalSig)
        return readError();
    const char *l = fArchive.constData() + at;
    const qsizetype start = at + kLocalSize + rd16(l + 26) + rd16(l + 28);
    if (start > size || qsizetype(z.CompressedSize) > size - start)
        return readError();
    if (z.Method != kMethodStored && z.Method != kMethodDeflate)
        return readError();

    auto reader = std::unique_ptr<TZipEntryReader>(new TZipEntryReader);
    TZipEntryReader &r = *reader;
    r.fArchive = fArchive; // shared, not copied
    r.fSrc = fArchive.constData() + start;
    r.fSrcLen = z.CompressedSize;
    r.fOutLen = z.UncompressedSize;
    r.fCrcExpected = z.Crc32;
    r.fStored = z.Method == kMethodStored;
    r.fEncrypted = z.Encrypted();
    if (r.fEncrypted) {
        if (Password.isEmpty())
            return {TZipError::EZipNoPassword, nullptr};
        if (r.fSrcLen < kCryptHeader)
            return readError();
        r.fCryptor.InitKeys(ToCp1252(Password));
        char header[kCryptHeader];
        std::memcpy(header, r.fSrc, kCryptHeader);
        r.fCryptor.Decrypt(header, kCryptHeader);
        // Writers that stream (flag bit 3) check against the time's high byte instead.
        const uint8_t check = (z.Flag & kFlagDescriptor) ? uint8_t(z.ModTime >> 8) : uint8_t(z.Crc32 >> 24);
        if (uint8_t(header[kCryptHeader - 1]) != check)
            return {TZipError::EZipInvalidPassword, nullptr};
        r.fSrc += kCryptHeader;
        r.fSrcLen -= kCryptHeader;
    }
    if (r.fStored ? r.fSrcLen != r.fOutLen : uint64_t(r.fOutLen) > uint64_t(r.fSrcLen) * kMaxInflateRatio + 1024)
        return readError();
    if (!r.fStored) {
        r.fZ = std::make_unique<z_stream_s>();
        *r.fZ = z_stream_s{};
        if (inflateInit2(r.fZ.get(), -MAX_WBITS) != Z_OK) {
            r.fZ.reset();
            return readError();
        }
        if (r.fEncrypted && r.fSrcLen >= TZipEntryReader::DecryptAheadSize) {
            r.fBlock.resize(r.fSrcLen);
            r.fDecryptThread = std::thread([&r] { r.decryptAhead(); });
        } else if (r.fEncrypted) {
            r.fBlock.resize(std::min(kBlock, std::max<qsizetype>(r.fSrcLen, 1)));
        }
    }
    return {TZipError::None, std::move(reader)};
}

TZipEntryReader::TZipEntryReader() = default;

TZipEntryReader::~TZipEntryReader()
{
    if (fDecryptThread.joinable()) {
        {
            std::lock_guard lock(fAheadMutex);
            fStopAhead = true;
        }
        fDecryptThread.join();
    }
    if (fZ)
        inflateEnd(fZ.get());
}

void TZipEntryReader::decryptAhead()
{
    TCryptor cryptor = fCryptor; // the state after the encryption header
    for (qsizetype at = 0; at < fSrcLen;) {
        const qsizetype take = std::min(kBlock, fSrcLen - at);
        std::memcpy(fBlock.data() + at, fSrc + at, size_t(take));
        cryptor.Decrypt(fBlock.data() + at, take);
        at += take;
        std::lock_guard lock(fAheadMutex);
        fDecrypted = at;
        fAheadMoved.notify_one();
        if (fStopAhead)
            return;
    }
}

bool TZipEntryReader::nextInput()
{
    if (fDone >= fSrcLen)
        return false;
    const qsizetype take = std::min(kBlock, fSrcLen - fDone);
    z_stream_s &zs = *fZ;
    if (fDecryptThread.joinable()) {
        std::unique_lock lock(fAheadMutex);
        fAheadMoved.wait(lock, [&] { return fDecrypted >= fDone + take; });
        zs.next_in = reinterpret_cast<Bytef *>(fBlock.data() + fDone);
    } else if (fEncrypted) {
        std::memcpy(fBlock.data(), fSrc + fDone, size_t(take));
        fCryptor.Decrypt(fBlock.data(), take);
        zs.next_in = reinterpret_cast<Bytef *>(fBlock.data());
    } else {
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(fSrc + fDone));
    }
    zs.avail_in = uInt(take);
    fDone += take;
    return true;
}

qsizetype TZipEntryReader::Read(char *buf, qsizetype n)
{
    n = std::min(n, fOutLen - fProduced);
    if (fFailed || n <= 0)
        return 0;
    qsizetype got = 0;
    if (fStored) {
        std::memcpy(buf, fSrc + fDone, size_t(n));
        if (fEncrypted)
            fCryptor.Decrypt(buf, n);
        fDone += n;
        got = n;
    } else {
        z_stream_s &zs = *fZ;
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = uInt(n);
        int stalls = 0;
        while (zs.avail_out > 0 && !fEnded) {
            if (zs.avail_in == 0)
                nextInput();
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                fEnded = true;
            } else if (rc == Z_BUF_ERROR) {
                // No progress possible: the data ended before the deflate stream did.
                if ((zs.avail_in == 0 && fDone == fSrcLen) || ++stalls > 1) {
                    fFailed = true;
                    break;
                }
            } else if (rc != Z_OK) {
                fFailed = true;
                break;
            } else {
                stalls = 0;
            }
        }
        got = n - qsizetype(zs.avail_out);
    }
    fCrc = Crc32(fCrc, buf, size_t(got));
    fProduced += got;
    return got;
}

TZipError TZipEntryReader::Finish()
{
    char scratch[16 * 1024];
    while (!fFailed && fProduced < fOutLen)
        if (Read(scratch, sizeof scratch) == 0)
            break;
    if (fFailed || fProduced != fOutLen)
        return TZipError::EZipReadError;
    if (!fStored && !fEnded) {
        // The declared size is full: only the end of the deflate stream may follow.
        uint8_t spare = 0;
        z_stream_s &zs = *fZ;
        for (int i = 0; i < 4 && !fEnded; ++i) {
            if (zs.avail_in == 0)
                nextInput();
            zs.next_out = &spare;
            zs.avail_out = 1;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (zs.avail_out == 0 || (rc != Z_OK && rc != Z_STREAM_END))
                return TZipError::EZipReadError;
            fEnded = rc == Z_STREAM_END;
        }
        if (!fEnded)
            return TZipError::EZipReadError;
    }
    return fCrc == fCrcExpected ? TZipError::None : TZipError::EZipReadError;
}

TZipExtract TEncryptedZipFile::Extract(int index) const
{
    TZipEntryOpen entry = OpenEntry(index);
    if (entry.Error != TZipError::None)
        return {QByteArray(), entry.Error};
    QByteArray out(entry.Reader->Size(), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < out.size()) {
        // Windows keep the CRC-32 summing over bytes still in the cache.
        const qsizetype got = entry.Reader->Read(out.data() + at, std::min(out.size() - at, kOutWindow));
        if (got == 0)
            break;
        at += got;
    }
    const TZipError error = entry.Reader->Finish();
    if (error != TZipError::None)
        return {QByteArray(), error};
    return {std::move(out), TZipError::None};
}

// ---- writing ----

QByteArray TEncryptedZipFile::WriteArchive(QByteArrayView data, const QDateTime &modified) const
{
    TZipArchiveWriter writer(Password, modified);
    writer.Write(data.data(), data.size());
    return writer.Finish();
}

namespace {
constexpr qsizetype kNameLen = qsizetype(sizeof ProjectEntryName) - 1;
}

TZipArchiveWriter::TZipArchiveWriter(const QString &password, const QDateTime &modified)
    : fPassword(password), fModified(modified), fZ(std::make_unique<z_stream_s>())
{
    *fZ = z_stream_s{};
    fFailed = deflateInit2(fZ.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK;
    // Local header and encryption header are filled in by Finish, when the CRC-32 is known.
    fDataStart = kLocalSize + kNameLen + (fPassword.isEmpty() ? 0 : kCryptHeader);
    fOut.resize(fDataStart + 64 * 1024);
    fZ->next_out = reinterpret_cast<Bytef *>(fOut.data() + fDataStart);
    fZ->avail_out = uInt(fOut.size() - fDataStart);
}

TZipArchiveWriter::~TZipArchiveWriter() { deflateEnd(fZ.get()); }

bool TZipArchiveWriter::deflateSome(int flush)
{
    for (;;) {
        if (fZ->avail_out == 0) {
            const qsizetype used = fOut.size();
            fOut.resize(used * 2);
            fZ->next_out = reinterpret_cast<Bytef *>(fOut.data() + used);
            fZ->avail_out = uInt(fOut.size() - used);
        }
        const int rc = deflate(fZ.get(), flush);
        if (rc == Z_STREAM_END)
            return true;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        // Done with this input once it is consumed and deflate left room in the output.
        if (flush == Z_NO_FLUSH && fZ->avail_in == 0 && fZ->avail_out != 0)
            return true;
    }
}

void TZipArchiveWriter::Write(const char *data, qsizetype size)
{
    while (!fFailed && size > 0) {
        const qsizetype n = std::min<qsizetype>(size, 1 << 30);
        fCrc = Crc32(fCrc, data, size_t(n));
        fSize += n;
        fZ->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        fZ->avail_in = uInt(n);
        fFailed = !deflateSome(Z_NO_FLUSH);
        data += n;
        size -= n;
    }
}

QByteArray TZipArchiveWriter::Finish()
{
    if (fFailed || !deflateSome(Z_FINISH) || fSize > 0xFFFFFFFELL) {
        fFailed = true;
        return {};
    }
    const bool encrypt = !fPassword.isEmpty();
    const uint16_t flag = kFlagUtf8 | (encrypt ? kFlagEncrypted : 0);
    const uint16_t time = DosTime(fModified), date = DosDate(fModified);
    const qsizetype headerEnd = kLocalSize + kNameLen;
    const qsizetype compressed = qsizetype(fZ->total_out) + (encrypt ? kCryptHeader : 0);
    if (compressed > 0xFFFFFFFELL) {
        fFailed = true;
        return {};
    }
    QByteArray out = std::move(fOut);
    out.resize(headerEnd + compressed);

    if (encrypt) {
        char *header = out.data() + headerEnd;
        RandomBytes(header, kCryptHeader - 1);
        header[kCryptHeader - 1] = char(fCrc >> 24);
        TCryptor cryptor;
        cryptor.InitKeys(ToCp1252(fPassword));
        cryptor.Encrypt(header, compressed);
    }

    auto common = [&](Out &o) {
        o.u16(flag);
        o.u16(kMethodDeflate);
        o.u16(time);
        o.u16(date);
        o.u32(fCrc);
        o.u32(uint32_t(compressed));
        o.u32(uint32_t(fSize));
        o.u16(uint16_t(kNameLen));
        o.u16(0); // extra field length
    };

    QByteArray local;
    local.reserve(headerEnd);
    Out lo{local};
    lo.u32(kLocalSig);
    lo.u16(kVersion);
    common(lo);
    local.append(ProjectEntryName, kNameLen);
    std::memcpy(out.data(), local.constData(), size_t(headerEnd));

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
    out.append(ProjectEntryName, kNameLen);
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
