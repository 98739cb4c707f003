#pragma once
// The project file's ZIP archive: one entry "UserFile.ctl", raw deflate, optionally encrypted
// with the traditional PKWARE cipher (ZipCrypto).
//
//   local file header   50 4B 03 04, version needed 20, flag 0x0800 (0x0801 encrypted), method 8,
//                       DOS time, DOS date, CRC-32, compressed size, uncompressed size,
//                       name length 12, extra length 0, "UserFile.ctl"
//   entry data          [12-byte encryption header] raw deflate data (all of it encrypted
//                       when the flag's bit 0 is set)
//   central directory   50 4B 01 02, made by 20 (MS-DOS), the same fields, comment length 0,
//                       disk 0, internal attributes 0, external attributes 0x20, offset 0, name
//   end record          50 4B 05 06, disks 0, one entry, directory size and offset, no comment
//
// No data descriptor, no extra fields, no comments, no ZIP64. The encryption header is 11 random
// bytes and the high byte of the CRC-32, so a wrong password is found before any data is taken.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct z_stream_s;

namespace qg {

inline constexpr char ProjectEntryName[] = "UserFile.ctl";

// Traditional PKWARE cipher state (APPNOTE 6.1).
class TCryptor {
public:
    void InitKeys(QByteArrayView password);
    uint8_t EncryptByte(uint8_t plain)
    {
        const uint8_t c = plain ^ keyByte();
        update(plain);
        return c;
    }
    uint8_t DecryptByte(uint8_t cipher)
    {
        const uint8_t p = cipher ^ keyByte();
        update(p);
        return p;
    }
    void Encrypt(char *data, qsizetype n);
    void Decrypt(char *data, qsizetype n);

private:
    uint8_t keyByte() const
    {
        const uint32_t t = (fKeys[2] | 2) & 0xFFFF; // unsigned: t * (t ^ 1) exceeds int
        return uint8_t((t * (t ^ 1)) >> 8);
    }
    void update(uint8_t plain);
    uint32_t fKeys[3] = {0x12345678, 0x23456789, 0x34567890};
};

// Errors of reading an entry; their texts are ErrorText's.
enum class TZipError {
    None,
    EZipNoPassword,      // "no password": the entry is encrypted and no password was given
    EZipInvalidPassword, // "invalid password": the check byte differs
    EZipReadError,       // "Error reading zip file": damaged data, inflate or CRC-32 failure
};
QString ZipErrorText(TZipError error);

struct TZipEntry {
    QByteArray Name; // as stored (UTF-8 when flag bit 11 is set)
    uint16_t VersionMadeBy = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flag = 0;
    uint16_t Method = 0;
    uint16_t ModTime = 0;
    uint16_t ModDate = 0;
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint32_t ExternalAttributes = 0;
    uint32_t LocalHeaderOffset = 0;
    bool Encrypted() const { return Flag & 0x0001; }
};

struct [[nodiscard]] TZipExtract {
    QByteArray Data;
    TZipError Error = TZipError::None;
    bool Ok() const { return Error == TZipError::None; }
};

// An entry's content, decrypted and inflated piece by piece while its CRC-32 is summed.
// Made by TEncryptedZipFile::OpenEntry, which has already checked the password.
class TZipEntryReader {
public:
    ~TZipEntryReader();
    TZipEntryReader(const TZipEntryReader &) = delete;
    TZipEntryReader &operator=(const TZipEntryReader &) = delete;

    // The uncompressed size the directory declares.
    qint64 Size() const { return fOutLen; }
    // Up to n next bytes of the content; fewer only at its end or when the data is damaged.
    qsizetype Read(char *buf, qsizetype n);
    // Reads what is left and checks that the content is complete, ends where declared and
    // matches its CRC-32. Only then may what was read be trusted.
    TZipError Finish();

    // Encrypted entries at least this large are decrypted ahead on a thread of their own: the
    // cipher is a serial chain that costs about as much as inflating, so it runs beside it.
    static constexpr qsizetype DecryptAheadSize = 256 * 1024;

private:
    friend class TEncryptedZipFile;
    TZipEntryReader();
    // The next block of entry data for inflate, decrypted; false when none is left.
    bool nextInput();
    void decryptAhead();

    QByteArray fArchive; // keeps the bytes fSrc points into alive
    const char *fSrc = nullptr;
    qsizetype fSrcLen = 0, fDone = 0;
    qint64 fOutLen = 0, fProduced = 0;
    uint32_t fCrc = 0, fCrcExpected = 0;
    bool fStored = false, fEncrypted = false, fEnded = false, fFailed = false;
    TCryptor fCryptor;
    QByteArray fBlock;
    std::unique_ptr<z_stream_s> fZ;

    // Decrypting ahead: the thread fills fBlock with the whole clear entry data and publishes
    // how much is done; the reader waits for what it needs.
    std::thread fDecryptThread;
    std::mutex fAheadMutex;
    std::condition_variable fAheadMoved;
    qsizetype fDecrypted = 0; // guarded by fAheadMutex
    bool fStopAhead = false;  // guarded by fAheadMutex
};

struct [[nodiscard]] TZipEntryOpen {
    TZipError Error = TZipError::None;
    std::unique_ptr<TZipEntryReader> Reader;
};

// Reader and writer of the archive, held in memory.
class TEncryptedZipFile {
public:
    explicit TEncryptedZipFile(const QString &APassword = {}) : Password(APassword) {}

    // Empty means no encryption when writing; must be given to read an encrypted entry.
    QString Password;

    // True when the bytes end with a well-formed end record and central directory.
    static bool IsValid(QByteArrayView archive);
    // True when HasPassword would encrypt what this archive writes.
    static bool HasPassword(const TEncryptedZipFile &zip) { return !zip.Password.isEmpty(); }

    // Reads the central directory; false when IsValid would be false.
    bool Open(const QByteArray &archive);
    int FileCount() const { return int(fEntries.size()); }
    const TZipEntry &GetFileInfo(int index) const { return fEntries[index]; }
    // Checks method, sizes and (for an encrypted entry) the password's check byte, and gives a
    // reader of the content; nothing of the content has been taken yet.
    TZipEntryOpen OpenEntry(int index) const;
    // The whole content of an entry: OpenEntry, Read and Finish.
    TZipExtract Extract(int index) const;

    // The whole archive of one entry "UserFile.ctl" holding data, encrypted when Password is set;
    // empty only if the compressor fails.
    QByteArray WriteArchive(QByteArrayView data, const QDateTime &modified) const;

private:
    QByteArray fArchive;
    QList<TZipEntry> fEntries;
};

// Builds the archive while the entry's data arrives in pieces: the data is deflated and its
// CRC-32 summed as it comes, and only the (small) compressed form is kept. When encrypting,
// the encryption header, which needs the CRC-32, is filled in and everything encrypted at the
// end. Used once: Write any number of times, then Finish.
class TZipArchiveWriter {
public:
    TZipArchiveWriter(const QString &password, const QDateTime &modified);
    ~TZipArchiveWriter();
    TZipArchiveWriter(const TZipArchiveWriter &) = delete;
    TZipArchiveWriter &operator=(const TZipArchiveWriter &) = delete;

    void Write(const char *data, qsizetype size);
    // The complete archive; empty when the compressor failed.
    QByteArray Finish();

private:
    bool deflateSome(int flush);

    QString fPassword;
    QDateTime fModified;
    std::unique_ptr<z_stream_s> fZ;
    QByteArray fOut;
    qsizetype fDataStart = 0;
    uint32_t fCrc = 0;
    qint64 fSize = 0;
    bool fFailed = false;
};

// MS-DOS time and date (local time, years clamped to 1980..2107).
uint16_t DosTime(const QDateTime &t);
uint16_t DosDate(const QDateTime &t);

} // namespace qg
