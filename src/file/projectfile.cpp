#include "file/projectfile.h"
#include "file/filelock.h"
#include "file/projectformat.h"
#include "file/zipcontainer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace qg {

namespace {

TLoadResult failed(TLoadStatus status, const QString &text) { return {status, text, QString()}; }

// Only an entry of this name (ignoring ASCII case, as project files come from systems whose
// file names ignore case) holds the project stream; anything else is not a project file.
bool isProjectEntry(const QByteArray &name) { return name.compare(ProjectEntryName, Qt::CaseInsensitive) == 0; }

// Inflates an entry on a second thread while the caller parses what is ready: opening a large
// workspace then takes about as long as inflating it. Whatever the caller reads, the thread
// reads the entry to its end and checks it (TZipEntryReader::Finish).
class TInflatePipe {
public:
    // Entries declaring at least this much content are worth a thread.
    static constexpr qint64 MinSize = 4 * 1024 * 1024;

    explicit TInflatePipe(TZipEntryReader &reader) : fReader(reader)
    {
        for (Slot &slot : fSlots)
            slot.Data.resize(kSlotSize);
        fThread = std::thread([this] { produce(); });
    }
    ~TInflatePipe() { (void)Finish(); }
    TInflatePipe(const TInflatePipe &) = delete;
    TInflatePipe &operator=(const TInflatePipe &) = delete;

    qsizetype Read(char *buf, qsizetype n)
    {
        qsizetype got = 0;
        while (got < n) {
            Slot &slot = fSlots[fTake % kSlots];
            if (fOffset == 0) {
                std::unique_lock lock(fMutex);
                fMoved.wait(lock, [&] { return fFilled > fTake || fProducerDone; });
                if (fFilled <= fTake)
                    break; // the content ended (or is damaged): nothing more comes
            }
            const qsizetype part = std::min(n - got, slot.Size - fOffset);
            std::memcpy(buf + got, slot.Data.constData() + fOffset, size_t(part));
            got += part;
            fOffset += part;
            if (fOffset == slot.Size) {
                fOffset = 0;
                std::lock_guard lock(fMutex);
                ++fTake;
                fMoved.notify_all();
            }
        }
        return got;
    }

    // Stops handing over content, lets the thread finish reading and checking, and returns
    // the check's result.
    TZipError Finish()
    {
        if (fThread.joinable()) {
            {
                std::lock_guard lock(fMutex);
                fDraining = true;
                fMoved.notify_all();
            }
            fThread.join();
        }
        return fResult;
    }

private:
    static constexpr int kSlots = 4;
    static constexpr qsizetype kSlotSize = 256 * 1024;
    struct Slot {
        QByteArray Data;
        qsizetype Size = 0;
    };

    void produce()
    {
        for (;;) {
            {
                std::unique_lock lock(fMutex);
                fMoved.wait(lock, [&] { return fFilled - fTake < kSlots || fDraining; });
                if (fDraining)
                    break;
            }
            // The slot is the producer's alone until fFilled moves past it.
            Slot &slot = fSlots[fFilled % kSlots];
            slot.Size = fReader.Read(slot.Data.data(), kSlotSize);
            if (slot.Size == 0)
                break;
            std::lock_guard lock(fMutex);
            ++fFilled;
            fMoved.notify_all();
        }
        const TZipError result = fReader.Finish();
        std::lock_guard lock(fMutex);
        fResult = result;
        fProducerDone = true;
        fMoved.notify_all();
    }

    TZipEntryReader &fReader;
    Slot fSlots[kSlots];
    std::thread fThread;
    std::mutex fMutex;
    std::condition_variable fMoved;
    // Guarded by fMutex: slots handed over and taken back, and the producer's state.
    qint64 fFilled = 0, fTake = 0;
    bool fDraining = false, fProducerDone = false;
    TZipError fResult = TZipError::None;
    qsizetype fOffset = 0; // the consumer's place in slot fTake
};

} // namespace

TLoadResult LoadProjectData(const QByteArray &archive, const QString &fileName, const TPasswordPrompt &prompt,
                            TDocument &doc)
{
    TEncryptedZipFile zip;
    if (!zip.Open(archive) || zip.FileCount() == 0 || !isProjectEntry(zip.GetFileInfo(0).Name))
        return {TLoadStatus::InvalidFile, QString(), QString()};

    TZipEntryOpen entry;
    if (zip.GetFileInfo(0).Encrypted()) {
        for (int attempt = 1;; ++attempt) {
            const std::optional<QString> candidate =
                prompt ? prompt({fileName, attempt > 1, attempt}) : std::optional<QString>();
            if (!candidate)
                return {TLoadStatus::Cancelled, QString(), QString()};
            zip.Password = *candidate;
            entry = zip.OpenEntry(0);
            if (entry.Error != TZipError::EZipInvalidPassword)
                break;
        }
    } else {
        entry = zip.OpenEntry(0);
    }
    if (entry.Error != TZipError::None)
        return failed(entry.Error == TZipError::EZipNoPassword ? TLoadStatus::NoPassword : TLoadStatus::DamagedData,
                      ZipErrorText(entry.Error));

    // The stream is parsed as it is inflated. Whatever the parse says, the entry is read to its
    // end and its CRC-32 checked: damaged data is reported as such, and nothing of it is used.
    TZipEntryReader &reader = *entry.Reader;
    std::optional<TInflatePipe> pipe;
    if (reader.Size() >= TInflatePipe::MinSize)
        pipe.emplace(reader);
    const TStreamSource source = [&](char *buf, qsizetype n) { return pipe ? pipe->Read(buf, n) : reader.Read(buf, n); };
    TDocument fresh;
    const TInnerStreamRead read = ReadInnerStream(source, reader.Size(), fresh);
    const TZipError finish = pipe ? pipe->Finish() : reader.Finish();
    if (finish != TZipError::None)
        return failed(TLoadStatus::DamagedData, ZipErrorText(finish));
    if (read.Status == TInnerStreamStatus::InvalidHeader)
        return {TLoadStatus::InvalidFile, QString(), QString()};
    if (!read.Ok())
        return failed(TLoadStatus::CorruptStream, read.Error);
    doc.TakeTreeFrom(fresh);
    return {TLoadStatus::Ok, QString(), zip.Password};
}

TLoadResult LoadProject(const QString &path, const TPasswordPrompt &prompt, TDocument &doc)
{
    if (IsFileLocked(path))
        return {TLoadStatus::Locked, QString(), QString()};
    if (!IsExistingFile(path))
        return {TLoadStatus::Missing, QString(), QString()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(TLoadStatus::ReadError, file.errorString());
    const QByteArray archive = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(TLoadStatus::ReadError, file.errorString());
    file.close();
    return LoadProjectData(archive, QFileInfo(path).fileName(), prompt, doc);
}

TProjectBytes BuildProjectFile(const TDocument &doc, const QString &password, uint32_t rowHeight)
{
    if (!IsStorableFilePassword(password))
        return {QByteArray(), QStringLiteral("The file password holds characters that cannot be stored.")};
    TZipArchiveWriter zip(password, QDateTime::currentDateTime());
    const QString error = WriteInnerStream(
        doc, [&zip](const char *data, qsizetype size) { zip.Write(data, size); }, rowHeight);
    if (!error.isEmpty())
        return {QByteArray(), error};
    QByteArray archive = zip.Finish();
    if (archive.isEmpty())
        return {QByteArray(), QStringLiteral("The project could not be compressed.")};
    return {std::move(archive), QString()};
}

TSaveResult SaveProject(const QString &path, const TDocument &doc, const QString &password, bool lock,
                        uint32_t rowHeight)
{
    TProjectBytes bytes = BuildProjectFile(doc, password, rowHeight);
    if (!bytes.Ok())
        return {false, bytes.ErrorText, -1};

    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString(), -1};
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes.Archive) != bytes.Archive.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return {false, error, -1};
    }
    int handle = -1;
    if (lock)
        handle = LockOpenDescriptor(int(file.handle()), bytes.Archive.size());
    if (!file.commit()) {
        UnlockProjectFile(handle);
        return {false, file.errorString(), -1};
    }
    return {true, QString(), handle};
}

} // namespace qg
