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
// The deflate data of an entry over 1 MiB is a run of segments deflated on their own
// (deflatesegments.h), still one ordinary deflate stream.
// An AES-protected entry differs as zipaes.h draws it (method 99, an extra field, version 51).
#include "file/fileprotection.h"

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
struct libdeflate_decompressor;

namespace qg {

inline constexpr char ProjectEntryName[] = "UserFile.ctl";

// Traditional PKWARE cipher state (APPNOTE 6.1).
class Cryptor {
public:
    void initKeys(QByteArrayView password);
    uint8_t encryptByte(uint8_t plain)
    {
        const uint8_t c = plain ^ keyByte();
        update(plain);
        return c;
    }
    uint8_t decryptByte(uint8_t cipher)
    {
        const uint8_t p = cipher ^ keyByte();
        update(p);
        return p;
    }
    void encrypt(char *data, qsizetype n);
    void decrypt(char *data, qsizetype n);

private:
    uint8_t keyByte() const
    {
        const uint32_t t = (m_keys[2] | 2) & 0xFFFF; // unsigned: t * (t ^ 1) exceeds int
        return uint8_t((t * (t ^ 1)) >> 8);
    }
    void update(uint8_t plain);
    uint32_t m_keys[3] = {0x12345678, 0x23456789, 0x34567890};
};

// Errors of reading an entry; their texts are errorText's.
enum class ZipError {
    None,
    ZipNoPassword,      // "no password": the entry is encrypted and no password was given
    ZipInvalidPassword, // "invalid password": the check byte differs
    ZipReadError,       // "Error reading zip file": damaged data, inflate or CRC-32 failure
    ZipAuthenticationFailed, // an AES entry's data does not match its authentication code
};
QString zipErrorText(ZipError error);

// The end record and the longest comment it may carry fit in this many bytes at the file's end.
inline constexpr qint64 ZipEndRecordSearchSize = 22 + 0xFFFF;
// True when tail (the last bytes of a file, starting at tailOffset in it) holds an end record
// whose central directory lies before it in the file, as EncryptedZipFile::Open would find.
bool hasZipEndRecord(QByteArrayView tail, qint64 tailOffset);

struct ZipEntry {
    QByteArray name; // as stored (UTF-8 when flag bit 11 is set)
    QByteArray extra; // the extra fields of the central directory entry
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flag = 0;
    uint16_t method = 0;
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    bool encrypted() const { return flag & 0x0001; }
    FileProtection protection() const;
};

struct [[nodiscard]] ZipExtract {
    QByteArray data;
    ZipError error = ZipError::None;
    bool ok() const { return error == ZipError::None; }
};

// An entry's content, decrypted and inflated piece by piece while its CRC-32 is summed.
// Made by EncryptedZipFile::openEntry, which has already checked the password.
class ZipEntryReader {
public:
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader &) = delete;
    ZipEntryReader &operator=(const ZipEntryReader &) = delete;

    // The uncompressed size the directory declares.
    qint64 size() const { return m_outLen; }
    // Up to n next bytes of the content; fewer only at its end or when the data is damaged.
    qsizetype read(char *buf, qsizetype n);
    // Reads what is left and checks that the content is complete, ends where declared and
    // matches its CRC-32. Only then may what was read be trusted.
    ZipError finish();

    // While off, read() leaves the CRC-32 to the caller, who sums what it got in order and
    // hands the running sum back with setCrc() before summing is turned on again or finish()
    // is called. It lets the thread that takes the bytes sum them, leaving this one less to do.
    // Entries whose CRC-32 goes unchecked (AE-2) need no summing at all.
    void setSummingCrc(bool on) { m_sumCrc = on; }
    bool checksCrc() const { return m_checkCrc; }
    void setCrc(uint32_t crc) { m_crc = crc; }
    uint32_t crc() const { return m_crc; }

    // Encrypted entries at least this large are decrypted ahead on a thread of their own: the
    // cipher is a serial chain that costs about as much as inflating, so it runs beside it.
    static constexpr qsizetype decryptAheadSize = 256 * 1024;

private:
    friend class EncryptedZipFile;
    ZipEntryReader();
    // The next block of entry data for inflate, decrypted; false when none is left.
    bool nextInput();
    void decryptAhead();
    // Inflating segment by segment (deflatesegments.h); on a failure, zlib inflates on from
    // the failed segment's start.
    qsizetype readSegments(char *buf, qsizetype n);
    bool inflateSegment(qint64 produced);
    qsizetype nextSegmentEnd(qsizetype from);

    QByteArray m_archive; // keeps the bytes m_src points into alive
    const char *m_src = nullptr;
    qsizetype m_srcLen = 0, m_done = 0;
    qint64 m_outLen = 0, m_produced = 0;
    uint32_t m_crc = 0, m_crcExpected = 0;
    bool m_stored = false, m_encrypted = false, m_ended = false, m_failed = false;
    bool m_checkCrc = true; // AE-2 entries carry no CRC-32; their code was checked instead
    bool m_sumCrc = true;
    bool m_wipe = false;    // m_archive is decrypted data of our own
    Cryptor m_cryptor;
    QByteArray m_block;
    std::unique_ptr<z_stream_s> m_z;

    bool m_segmented = false;
    qsizetype m_segStart = 0; // where in the entry data the next segment starts
    QByteArray m_segIn, m_segOut;
    qsizetype m_segOutLen = 0, m_segOutPos = 0;
    libdeflate_decompressor *m_inflater = nullptr;

    // Decrypting ahead: the thread fills m_block with the whole clear entry data and publishes
    // how much is done; the reader waits for what it needs.
    std::thread m_decryptThread;
    std::mutex m_aheadMutex;
    std::condition_variable m_aheadMoved;
    qsizetype m_decrypted = 0; // guarded by m_aheadMutex
    bool m_stopAhead = false;  // guarded by m_aheadMutex
};

struct [[nodiscard]] ZipEntryOpen {
    ZipError error = ZipError::None;
    std::unique_ptr<ZipEntryReader> reader;
};

// Reader and writer of the archive, held in memory.
class EncryptedZipFile {
public:
    explicit EncryptedZipFile(const QString &filePassword = {},
                              FileProtection writeProtection = FileProtection::Legacy)
        : password(filePassword), protection(writeProtection) {}

    // Empty means no encryption when writing; must be given to read an encrypted entry.
    QString password;
    // How writeArchive encrypts when there is a password (None counts as Legacy).
    FileProtection protection;

    // True when the bytes end with a well-formed end record and central directory.
    static bool isValid(QByteArrayView archive);
    // True when hasPassword would encrypt what this archive writes.
    static bool hasPassword(const EncryptedZipFile &zip) { return !zip.password.isEmpty(); }

    // Reads the central directory; false when isValid would be false.
    bool open(const QByteArray &archive);
    int fileCount() const { return int(m_entries.size()); }
    const ZipEntry &getFileInfo(int index) const { return m_entries[index]; }
    // Checks method, sizes and (for an encrypted entry) the password's check byte, and gives a
    // reader of the content; nothing of the content has been taken yet.
    ZipEntryOpen openEntry(int index) const;
    // The whole content of an entry: openEntry, Read and Finish.
    ZipExtract extract(int index) const;

    // The whole archive of one entry "UserFile.ctl" holding data, encrypted when Password is set;
    // empty only if the compressor fails.
    QByteArray writeArchive(QByteArrayView data, const QDateTime &modified) const;

private:
    QByteArray m_archive;
    QList<ZipEntry> m_entries;
};

// Builds the archive while the entry's data arrives in pieces: the pieces are gathered a segment
// at a time (their CRC-32 summed while they are still in the cache) and each full segment is
// deflated by a whole-buffer compressor on a helper thread (deflatesegments.h), several times
// faster than a streaming compressor. Only a few segments of the data are held at once; the last
// one is deflated by Finish. When encrypting, the encryption header, which needs the CRC-32, is
// filled in and everything encrypted at the end.
// Used once: Write any number of times, then Finish.
class ZipArchiveWriter {
public:
    // With a password the entry is encrypted, with AES-256 when protection asks for it and
    // with the traditional cipher otherwise.
    ZipArchiveWriter(const QString &password, const QDateTime &modified,
                     FileProtection protection = FileProtection::Legacy);
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter &) = delete;
    ZipArchiveWriter &operator=(const ZipArchiveWriter &) = delete;

    // Takes room for size bytes of entry data at once (up to a segment); the data may still be longer.
    void expect(qsizetype size);
    void write(const char *data, qsizetype size);
    // Lends room for the next entry data to be written in place, at least 4 KiB: the rest of
    // the segment being gathered, or near its end a scratch block that commit hands to write.
    // commit takes the first n bytes written there; nothing else may come between the two.
    char *lend(qsizetype &size);
    void commit(qsizetype n);
    // The complete archive; empty when the compressor failed.
    QByteArray finish();

private:
    QString m_password;
    QDateTime m_modified;
    FileProtection m_protection;
    // The segment being gathered, in memory of our own: see reserve().
    char *m_data = nullptr;
    qsizetype m_used = 0, m_capacity = 0;
    qsizetype m_size = 0; // all the entry data so far
    uint32_t m_crc = 0;
    bool m_failed = false;
    bool m_lentScratch = false;
    char m_scratch[4096];

    // Full segments are deflated by helper threads while more data arrives.
    struct Segments;
    std::unique_ptr<Segments> m_segments;

    bool reserve(qsizetype needed);
    void release();
    bool seal();
    bool deflateInto(QByteArray &out, qsizetype at, qsizetype more);
};

// MS-DOS time and date (local time, years clamped to 1980..2107).
uint16_t dosTime(const QDateTime &t);
uint16_t dosDate(const QDateTime &t);

} // namespace qg
