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

// Extraction writes an entry under its own name, so only an entry of exactly this name (file
// names compared as the original platform does, ignoring ASCII case) is the project stream.
bool isProjectEntry(const QByteArray &name) { return name.compare(ProjectEntryName, Qt::CaseInsensitive) == 0; }

} // namespace

TLoadResult LoadProjectData(const QByteArray &archive, const QString &fileName, const TPasswordPrompt &prompt,
                            TDocument &doc)
{
    TEncryptedZipFile zip;
    if (!zip.Open(archive) || zip.FileCount() == 0 || !isProjectEntry(zip.GetFileInfo(0).Name))
        return {TLoadStatus::InvalidFile, QString(), QString()};

    TZipExtract extracted;
    if (zip.GetFileInfo(0).Encrypted()) {
        for (int attempt = 1;; ++attempt) {
            const std::optional<QString> candidate =
                prompt ? prompt({fileName, attempt > 1, attempt}) : std::optional<QString>();
            if (!candidate)
                return {TLoadStatus::Cancelled, QString(), QString()};
            zip.Password = *candidate;
            extracted = zip.Extract(0);
            if (extracted.Error != TZipError::EZipInvalidPassword)
                break;
        }
    } else {
        extracted = zip.Extract(0);
    }
    if (!extracted.Ok())
        return failed(extracted.Error == TZipError::EZipNoPassword ? TLoadStatus::NoPassword : TLoadStatus::DamagedData,
                      ZipErrorText(extracted.Error));
    if (!HasProjectHeader(extracted.Data))
        return {TLoadStatus::InvalidFile, QString(), QString()};

    TDocument fresh;
    const TInnerStreamRead read = ReadInnerStream(extracted.Data, fresh);
    if (!read.Ok())
        return failed(TLoadStatus::CorruptStream, read.Error);
    extracted.Data.clear(); // the clear-text stream is not kept longer than needed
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
