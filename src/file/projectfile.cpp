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

// Moves the content of a freshly read document into the caller's one in a single reset.
// The records' texts are shared, not copied.
void takeOver(const TDocument &from, TDocument &to)
{
    to.BeginUpdate();
    to.Clear();
    for (int s = 0; s < from.SiteCount(); ++s) {
        const TNode *src = from.Site(s);
        TNode *site = to.AddSite(QString());
        site->Data = src->Data;
        for (int u = 0; u < src->ChildCount(); ++u) {
            const TNode *srcUser = src->Child(u);
            TNode *user = to.AddUserNode(site);
            user->Data = srcUser->Data;
            to.SetVisible(user, srcUser->Visible());
            to.SetSelected(user, srcUser->Selected());
        }
        to.SetExpanded(site, src->Expanded());
        to.SetVisible(site, src->Visible());
        to.SetSelected(site, src->Selected());
    }
    to.EndUpdate();
}

TLoadResult failed(const QString &text) { return {TLoadStatus::Failed, text, QString()}; }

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
        return failed(ZipErrorText(extracted.Error));
    if (!HasProjectHeader(extracted.Data))
        return {TLoadStatus::InvalidFile, QString(), QString()};

    TDocument fresh;
    const TInnerStreamRead read = ReadInnerStream(extracted.Data, fresh);
    if (!read.Ok())
        return failed(read.Error);
    extracted.Data.clear(); // the clear-text stream is not kept longer than needed
    takeOver(fresh, doc);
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
        return failed(file.errorString());
    const QByteArray archive = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    file.close();
    return LoadProjectData(archive, QFileInfo(path).fileName(), prompt, doc);
}

TProjectBytes BuildProjectFile(const TDocument &doc, const QString &password, uint32_t rowHeight)
{
    if (!IsStorableFilePassword(password))
        return {QByteArray(), QStringLiteral("The file password holds characters that cannot be stored.")};
    const TInnerStreamWrite inner = WriteInnerStream(doc, rowHeight);
    if (!inner.Ok())
        return {QByteArray(), inner.Error};
    const TEncryptedZipFile zip(password);
    return {zip.WriteArchive(inner.Data, QDateTime::currentDateTime()), QString()};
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
