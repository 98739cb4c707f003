#include "file/projectfile.h"
#include "file/filelock.h"
#include "file/projectformat.h"
#include "file/zipcontainer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qg {

namespace {

TLoadResult failed(TLoadStatus status, const QString &text) { return {status, text, QString()}; }

// Only an entry of this name (ignoring ASCII case, as project files come from systems whose
// file names ignore case) holds the project stream; anything else is not a project file.
bool isProjectEntry(const QByteArray &name) { return name.compare(ProjectEntryName, Qt::CaseInsensitive) == 0; }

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
    const TStreamSource source = [&reader](char *buf, qsizetype n) { return reader.Read(buf, n); };
    TDocument fresh;
    const TInnerStreamRead read = ReadInnerStream(source, reader.Size(), fresh);
    const TZipError finish = reader.Finish();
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
