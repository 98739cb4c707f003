#include "file/projectfile.h"
#include "file/crc32.h"
#include "file/filelock.h"
#include "file/outsidefile.h"
#include "file/projectformat.h"
#include "file/replacefile.h"
#include "file/zipcontainer.h"

#include <QStringList>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace qg {

QString wrongPasswordOrDamagedText()
{
    return QStringLiteral("The password is wrong, or the file is damaged: the password passed the file's check, "
                          "but the content does not open with it.");
}

namespace {

LoadResult failed(LoadStatus status, const QString &text)
{
    LoadResult r;
    r.status = status;
    r.errorText = text;
    return r;
}

SaveResult saveFailed(const QString &text)
{
    SaveResult r;
    r.errorText = text;
    return r;
}

// Only an entry of this name (ignoring ASCII case, as project files come from systems whose
// file names ignore case) holds the project stream; anything else is not a project file.
bool isProjectEntry(const QByteArray &name) { return name.compare(ProjectEntryName, Qt::CaseInsensitive) == 0; }

// The SHA-256 of bytes, taken at once or a piece at a time by whichever thread would otherwise
// wait. OpenSSL's uses the processor's SHA instructions, several times faster than Qt's own on
// the file read or written with every open and save.
class PiecewiseSha256 {
public:
    explicit PiecewiseSha256(QByteArrayView bytes) : m_bytes(bytes), m_ctx(EVP_MD_CTX_new())
    {
        m_ok = m_ctx && EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) == 1;
    }
    ~PiecewiseSha256() { EVP_MD_CTX_free(m_ctx); }
    PiecewiseSha256(const PiecewiseSha256 &) = delete;
    PiecewiseSha256 &operator=(const PiecewiseSha256 &) = delete;

    // Hashes the next piece unless all is hashed or another thread is at it; true if it did.
    bool tryStep()
    {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock() || m_at == m_bytes.size())
            return false;
        const qsizetype n = std::min<qsizetype>(64 * 1024, m_bytes.size() - m_at);
        m_ok = m_ok && EVP_DigestUpdate(m_ctx, m_bytes.data() + m_at, size_t(n)) == 1;
        m_at += n;
        return true;
    }
    // The digest of all the bytes (an empty one if OpenSSL failed).
    QByteArray result()
    {
        std::lock_guard lock(m_mutex);
        m_ok = m_ok && EVP_DigestUpdate(m_ctx, m_bytes.data() + m_at, size_t(m_bytes.size() - m_at)) == 1;
        m_at = m_bytes.size();
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int size = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_ctx, reinterpret_cast<unsigned char *>(digest.data()), &size) != 1)
            return {};
        m_ok = false; // finalised
        digest.resize(int(size));
        return digest;
    }

private:
    std::mutex m_mutex;
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    EVP_MD_CTX *m_ctx;
    bool m_ok = false;
};

QByteArray sha256Of(QByteArrayView bytes) { return PiecewiseSha256(bytes).result(); }

// Inflates an entry on a second thread while the caller parses what is ready: opening a large
// workspace then takes about as long as inflating it. The caller sums the CRC-32 of what it
// takes just before copying it, which leaves the inflating thread less to do. Whatever
// the caller reads, finish() reads the entry to its end and checks it. A thread that would
// wait for the other hashes a piece of the file for its stamp instead.
class InflatePipe {
public:
    // Entries declaring at least this much content are worth a thread.
    static constexpr qint64 minSize = 4 * 1024 * 1024;

    InflatePipe(ZipEntryReader &reader, QByteArrayView file) : m_reader(reader), m_hash(file)
    {
        m_reader.setSummingCrc(false);
        m_crc = m_reader.crc();
        for (Slot &slot : m_slots)
            slot.data.resize(kSlotSize);
        m_thread = std::thread([this] { produce(); });
    }
    ~InflatePipe() { (void)finish(); }
    InflatePipe(const InflatePipe &) = delete;
    InflatePipe &operator=(const InflatePipe &) = delete;

    qsizetype read(char *buf, qsizetype n)
    {
        qsizetype got = 0;
        while (got < n) {
            Slot &slot = m_slots[m_take % kSlots];
            if (m_offset == 0) {
                std::unique_lock lock(m_mutex);
                waitHashing(lock, [&] { return m_filled > m_take || m_producerDone; });
                if (m_filled <= m_take)
                    break; // the content ended (or is damaged): nothing more comes
            }
            const qsizetype part = std::min(n - got, slot.size - m_offset);
            const char *from = slot.data.constData() + m_offset;
            if (m_summing)
                m_crc = crc32(m_crc, from, size_t(part));
            std::memcpy(buf + got, from, size_t(part));
            got += part;
            m_offset += part;
            if (m_offset == slot.size) {
                m_offset = 0;
                std::lock_guard lock(m_mutex);
                ++m_take;
                m_moved.notify_all();
            }
        }
        return got;
    }

    // The file's SHA-256, once finish() returned.
    QByteArray fileHash() { return m_hash.result(); }

    // Stops handing over content, reads the rest, and returns the check of the whole entry.
    ZipError finish()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_draining = true;
                m_moved.notify_all();
            }
            m_thread.join();
            // Pieces handed over but never taken still count, in their order.
            for (qint64 i = m_take; m_summing && i < m_filled; ++i) {
                const Slot &slot = m_slots[i % kSlots];
                const qsizetype from = i == m_take ? m_offset : 0;
                m_crc = crc32(m_crc, slot.data.constData() + from, size_t(slot.size - from));
            }
            m_reader.setCrc(m_crc);
            m_reader.setSummingCrc(true);
            m_result = m_reader.finish();
        }
        return m_result;
    }

private:
    static constexpr int kSlots = 8;
    static constexpr qsizetype kSlotSize = 256 * 1024;
    struct Slot {
        QByteArray data;
        qsizetype size = 0;
    };

    // Waits until ready() holds, hashing a piece of the file whenever the hash is free.
    template <class Ready> void waitHashing(std::unique_lock<std::mutex> &lock, Ready ready)
    {
        while (!ready()) {
            lock.unlock();
            const bool hashed = m_hash.tryStep();
            lock.lock();
            if (!hashed)
                m_moved.wait(lock, ready);
        }
    }

    void produce()
    {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                waitHashing(lock, [&] { return m_filled - m_take < kSlots || m_draining; });
                if (m_draining)
                    break;
            }
            // The slot is the producer's alone until m_filled moves past it.
            Slot &slot = m_slots[m_filled % kSlots];
            slot.size = m_reader.read(slot.data.data(), kSlotSize);
            if (slot.size == 0)
                break;
            std::lock_guard lock(m_mutex);
            ++m_filled;
            m_moved.notify_all();
        }
        {
            std::lock_guard lock(m_mutex);
            m_producerDone = true;
            m_moved.notify_all();
        }
        while (m_hash.tryStep()) {
        }
    }

    ZipEntryReader &m_reader;
    PiecewiseSha256 m_hash;
    Slot m_slots[kSlots];
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_moved;
    // Guarded by m_mutex: slots handed over and taken back, and the producer's state.
    qint64 m_filled = 0, m_take = 0;
    bool m_draining = false, m_producerDone = false;
    // The consumer's: its place in slot m_take, the CRC-32 of all slots it took, the result.
    qsizetype m_offset = 0;
    uint32_t m_crc = 0;
    const bool m_summing = m_reader.checksCrc();
    ZipError m_result = ZipError::None;
};

} // namespace

namespace {

const QString kOutOfMemory = QStringLiteral("There is not enough memory to open the file.");

LoadResult loadArchive(const QByteArray &archive, const QString &fileName, const PasswordPrompt &prompt,
                        Document &doc)
{
    EncryptedZipFile zip;
    if (!zip.open(archive) || zip.fileCount() == 0 || !isProjectEntry(zip.getFileInfo(0).name))
        return failed(LoadStatus::InvalidFile, QString());
    QByteArray stampHash;

    // An encrypted entry's check value lets about one wrong password in 256 (legacy) or 65,536
    // (AES) through; the content then fails its CRC-32 or authentication code. That is a wrong
    // password as often as damage, so it is asked again as one, saying so. The same password
    // failing the same way again is no longer a question of the password: the file is damaged.
    const bool encrypted = zip.getFileInfo(0).encrypted();
    QStringList contentFailed; // passwords that passed the check value but not the content
    std::optional<InnerStreamRead> read;
    std::optional<Document> fresh;
    for (int attempt = 1;; ++attempt) {
        if (encrypted) {
            const bool wrongOrDamaged = !contentFailed.isEmpty() && attempt > 1;
            const std::optional<QString> candidate =
                prompt ? prompt({fileName, attempt > 1, attempt, wrongOrDamaged}) : std::optional<QString>();
            if (!candidate)
                return failed(LoadStatus::Cancelled, wrongOrDamaged ? wrongPasswordOrDamagedText() : QString());
            if (contentFailed.contains(*candidate))
                return failed(LoadStatus::DamagedData, wrongPasswordOrDamagedText());
            zip.password = *candidate;
        }
        ZipEntryOpen entry = zip.openEntry(0);
        if (encrypted && entry.error == ZipError::ZipInvalidPassword) {
            contentFailed.clear();
            continue;
        }
        if (encrypted && entry.error == ZipError::ZipAuthenticationFailed) {
            contentFailed = {zip.password};
            continue;
        }
        if (entry.error != ZipError::None)
            return failed(entry.error == ZipError::ZipNoPassword ? LoadStatus::NoPassword : LoadStatus::DamagedData,
                          zipErrorText(entry.error));

        // The stream is parsed as it is inflated. Whatever the parse says, the entry is read to
        // its end and its CRC-32 checked: damaged data is reported as such, and nothing of it is used.
        ZipEntryReader &reader = *entry.reader;
        std::optional<InflatePipe> pipe;
        if (reader.size() >= InflatePipe::minSize)
            pipe.emplace(reader, archive);
        const StreamSource source = [&](char *buf, qsizetype n) {
            return pipe ? pipe->read(buf, n) : reader.read(buf, n);
        };
        fresh.emplace();
        read = readInnerStream(source, reader.size(), *fresh);
        const ZipError finish = pipe ? pipe->finish() : reader.finish();
        if (finish != ZipError::None) {
            if (encrypted) {
                contentFailed = {zip.password};
                continue;
            }
            return failed(LoadStatus::DamagedData, zipErrorText(finish));
        }
        if (pipe)
            stampHash = pipe->fileHash();
        break;
    }
    if (read->status == InnerStreamStatus::InvalidHeader)
        return failed(LoadStatus::InvalidFile, QString());
    if (!read->ok())
        return failed(LoadStatus::CorruptStream, read->error);
    LoadResult ok;
    ok.password = zip.password;
    ok.protection = zip.getFileInfo(0).protection();
    ok.stamp.sha256 = stampHash;
    ok.damagedPasswords = findDamagedPasswords(*fresh);
    doc.takeTreeFrom(*fresh);
    return ok;
}

qint64 modifiedNsecs(const struct stat &st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

} // namespace

LoadResult loadProjectData(const QByteArray &archive, const QString &fileName, const PasswordPrompt &prompt,
                            Document &doc)
{
    // A crafted file can ask for more than the machine has; that ends the load, not the program.
    try {
        return loadArchive(archive, fileName, prompt, doc);
    } catch (const std::bad_alloc &) {
        return failed(LoadStatus::ReadError, kOutOfMemory);
    }
}

ProjectFileStamp projectFileStampFor(const QString &path, const QByteArray &bytes)
{
    ProjectFileStamp stamp;
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.size = bytes.size();
    stamp.modifiedNsecs = modifiedNsecs(st);
    stamp.sha256 = sha256Of(bytes);
    return stamp;
}

bool projectFileChangedSince(const QString &path, const ProjectFileStamp &stamp)
{
    if (!stamp.isValid())
        return false;
    const OutsideFileOpen f = openOutsideFile(path);
    if (!f.ok())
        return true;
    bool changed = f.size != stamp.size;
    if (!changed) {
        QByteArray bytes;
        changed = !readOutsideBytes(f.fd, 0, f.size, bytes).isEmpty() || sha256Of(bytes) != stamp.sha256;
    }
    ::close(f.fd);
    return changed;
}

LoadResult loadProjectFromDescriptor(int fd, const QString &path, const PasswordPrompt &prompt, Document &doc)
{
    const OutsideFileOpen f = checkOutsideDescriptor(fd);
    if (!f.ok())
        return failed(LoadStatus::ReadError, QStringLiteral("Cannot open the file. %1").arg(f.reason));
    // The end record lies in the last 64 KiB: a file without one is no project file, and is
    // refused before the rest of it is read.
    const qint64 tailSize = std::min<qint64>(f.size, ZipEndRecordSearchSize);
    QByteArray tail;
    if (const QString error = readOutsideBytes(fd, f.size - tailSize, tailSize, tail); !error.isEmpty())
        return failed(LoadStatus::ReadError, error);
    if (!hasZipEndRecord(tail, f.size - tailSize))
        return failed(LoadStatus::InvalidFile, QString());
    tail = QByteArray();

    QByteArray archive;
    if (const QString error = readOutsideBytes(fd, 0, f.size, archive); !error.isEmpty())
        return failed(LoadStatus::ReadError, error);
    LoadResult r = loadProjectData(archive, QFileInfo(path).fileName(), prompt, doc);
    if (r.ok()) {
        struct stat st = {};
        r.stamp.size = archive.size();
        r.stamp.modifiedNsecs = fstat(fd, &st) == 0 ? modifiedNsecs(st) : 0;
        if (r.stamp.sha256.isEmpty())
            r.stamp.sha256 = sha256Of(archive);
    }
    return r;
}

LoadResult loadProject(const QString &path, const PasswordPrompt &prompt, Document &doc)
{
    if (isFileLocked(path))
        return failed(LoadStatus::Locked, QString());
    if (!isExistingFile(path)) {
        // Something that is there but is no regular file (a FIFO, a device) is not "missing".
        if (path.startsWith(QLatin1Char('/')) && QFileInfo::exists(path) && !QFileInfo(path).isDir())
            return failed(LoadStatus::ReadError, QStringLiteral("Cannot open the file. It is not a regular file."));
        return failed(LoadStatus::Missing, QString());
    }
    const OutsideFileOpen f = openOutsideFile(path);
    if (!f.ok())
        return failed(LoadStatus::ReadError, QStringLiteral("Cannot open the file. %1").arg(f.reason));
    LoadResult r = loadProjectFromDescriptor(f.fd, path, prompt, doc);
    ::close(f.fd);
    return r;
}

ProjectBytes buildProjectFile(const Document &doc, const QString &password, uint32_t rowHeight, VisibleBits visible)
{
    return buildProjectFile(doc, password, FileProtection::Legacy, rowHeight, visible);
}

ProjectBytes buildProjectFile(const Document &doc, const QString &password, FileProtection protection,
                              uint32_t rowHeight, VisibleBits visible)
{
    if (!isStorableFilePassword(password, protection))
        return {QByteArray(), QStringLiteral("The file password holds characters that cannot be stored.")};
    // The stream is written straight into the compressor's segments and deflated a segment at
    // a time; it is never held whole.
    ZipArchiveWriter zip(password, QDateTime::currentDateTime(), protection);
    struct : StreamBuffer {
        ZipArchiveWriter *zip;
        char *lend(qsizetype &size) override { return zip->lend(size); }
        void commit(qsizetype n) override { zip->commit(n); }
    } target;
    target.zip = &zip;
    const QString error = writeInnerStream(doc, target, rowHeight, visible);
    if (!error.isEmpty())
        return {QByteArray(), error};
    QByteArray archive = zip.finish();
    if (archive.isEmpty())
        return {QByteArray(), QStringLiteral("The project could not be compressed.")};
    return {std::move(archive), QString()};
}

SaveResult saveProject(const QString &path, const Document &doc, const QString &password, bool lock,
                        uint32_t rowHeight, VisibleBits visible)
{
    return saveProject(path, doc, password, FileProtection::Legacy, lock, rowHeight, visible);
}

SaveResult saveProject(const QString &path, const Document &doc, const QString &password, FileProtection protection,
                        bool lock, uint32_t rowHeight, VisibleBits visible)
{
    ProjectBytes bytes = buildProjectFile(doc, password, protection, rowHeight, visible);
    if (!bytes.ok())
        return saveFailed(bytes.errorText);

    const ReplaceFileResult written = replaceFileWith(path, bytes.archive, NewFileAccess::OwnerOnly, lock);
    if (!written.ok)
        return saveFailed(written.error);
    SaveResult saved;
    saved.ok = true;
    saved.lockHandle = written.lockHandle;
    saved.stamp = projectFileStampFor(path, bytes.archive);
    return saved;
}

} // namespace qg
