#include "ui/mainwindow/filecommands.h"

#include "app/settings.h"
#include "file/filelock.h"
#include "file/project.h"
#include "file/projectfile.h"
#include "file/storageissues.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/edithistory.h"
#include "ui/mainwindow/projectview.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <unistd.h>

namespace qg {

namespace {

const QChar Q = QLatin1Char('"');

QString quoted(const QString &s) {
    return Q + s + Q;
}

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// One message after opening for every password that did not unscramble: those users were
// loaded with an empty password and their sites stay unpublished until it is set again.
void showDamagedPasswords(QWidget *owner, const QList<DamagedPasswordEntry> &entries) {
    QStringList lines;
    for (const DamagedPasswordEntry &e : entries)
        lines << (e.user.isEmpty() ? FileCommands::tr("site %1 (FTP password)").arg(quoted(e.site))
                                   : FileCommands::tr("user %1 of site %2").arg(quoted(e.user), quoted(e.site)));
    (void)taskMessage(FileCommands::tr("Some passwords could not be read"))
        .text(FileCommands::tr("These passwords are damaged in the file. Set them again before the .htpasswd of "
                             "their sites is written or uploaded:"))
        .details(lines.join(QLatin1Char('\n')), DetailsInContent, QString(), true)
        .warning()
        .ok()
        .execute(owner);
}

void showInvalidFile(QWidget *owner, const QString &path) {
    taskMessage(FileCommands::tr("Invalid File"))
        .text(FileCommands::tr("%1 Is not a valid Quillgate file").arg(quoted(path)))
        .warning()
        .ok()
        .execute(owner);
}

// Warns before a save that would change values the file cannot hold, naming them; refuses the
// save when a secret could not be stored. True when the save may go on.
bool checkStorable(QWidget *owner, const Document &doc, const QString &filePassword, FileProtection protection) {
    const QList<StorageIssue> issues = findStorageIssues(doc, filePassword, protection);
    if (issues.isEmpty())
        return true;
    QStringList blocking, changing;
    for (const StorageIssue &i : issues)
        (i.blocking() ? blocking : changing) << storageIssueText(i);
    if (!blocking.isEmpty()) {
        taskMessage(FileCommands::tr("The file cannot be saved"))
            .text(FileCommands::tr("These passwords cannot be stored in a project file (characters above U+00FF, "
                                 "or too long). Change them and save again:"))
            .details(blocking.join(QLatin1Char('\n')), DetailsInContent, QString(), true)
            .error()
            .ok()
            .execute(owner);
        return false;
    }
    return taskMessage(FileCommands::tr("Some values will change when saved"))
               .text(FileCommands::tr("The project file cannot hold these values as they are:"))
               .details(changing.join(QLatin1Char('\n')), DetailsInContent, QString(), true)
               .addButton(FileCommands::tr("&Save"), OkResult, true)
               .addButton(FileCommands::tr("&Cancel"), CancelResult)
               .warning()
               .execute(owner) == OkResult;
}

} // namespace

FileCommands::FileCommands(const Workspace &workspace, QObject *parent) : WindowCommands(workspace, parent) {}

bool FileCommands::runSaveAs() {
    FileDialog &d = m_fileDialog;
    setDialogFileType(d, QStringLiteral("qgf"), QStringLiteral("Quillgate"));
    d.fileName.clear();
    d.directory.clear();
    if (isExistingFile(m_project->path())) {
        const QFileInfo fi(m_project->path());
        d.fileName = fi.fileName();
        d.directory = fi.absolutePath();
    }
    const std::optional<QString> name = d.execSave(owner());
    if (!name)
        return false;
    return saveTo(*name);
}


bool isReadOnlyFile(const QString &path) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return false;
    const QFile::Permissions p = fi.permissions();
    if (fi.ownerId() == ::geteuid())
        return !(p & QFileDevice::WriteOwner);
    return !(p & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

void FileCommands::newFile() {
    setNewFile();
}

void FileCommands::openFile() {
    setDialogFileType(m_fileDialog, QStringLiteral("qgf"), QStringLiteral("Quillgate"));
    if (const std::optional<QString> name = m_fileDialog.execOpen(owner()))
        loadFile(*name);
}

void FileCommands::save() {
    (void)saveOrSaveAs();
}

void FileCommands::saveAs() {
    (void)runSaveAs();
}

bool FileCommands::saveOrSaveAs() {
    if (!isExistingFile(m_project->path()) || isReadOnlyFile(m_project->path()))
        return runSaveAs();
    return saveFile();
}

void FileCommands::openRecentFile(const QString &file) {
    loadFile(file);
}

void FileCommands::setNewFile() {
    if (!confirmSave())
        return;
    m_frame->newDocument(); // also takes the lock screen away: the new document is not the protected one
    updateActions();
}

bool FileCommands::confirmSave() {
    bool result = true;
    if (m_project->isModified()) {
        const QString name =
            m_project->path().isEmpty() ? tr("Untitled") : QFileInfo(m_project->path()).fileName();
        const int answer = taskMessage(tr("Do you want to save changes to %1?").arg(quoted(name)))
                               .addButton(tr("&Save"), YesResult, true)
                               .addButton(tr("&Don't Save"), NoResult)
                               .addButton(tr("&Cancel"), CancelResult)
                               .warning()
                               .execute(owner());
        if (answer == CancelResult)
            result = false;
        else if (answer == YesResult)
            // A save that failed (and was not saved elsewhere) must not let the changes go.
            result = saveOrSaveAs();
    }
    return result;
}

bool FileCommands::loadFile(const QString &path) {
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const QString folder = fi.absolutePath();
    // The window's own lock on the file it reopens is no other program's.
    const bool ownLock = m_project->holdsLock() && QFileInfo(path) == QFileInfo(m_project->path());
    const auto showLocked = [&] {
        taskMessage(tr("The file %1 is locked for editing").arg(quoted(name)))
            .text(tr("The file %1 (%2) is locked for editing and cannot be opened").arg(quoted(name), folder))
            .warning()
            .ok()
            .execute(owner());
    };
    if (!ownLock && isFileLocked(path)) {
        showLocked();
        return false;
    }
    if (!isExistingFile(path)) {
        taskMessage(tr("The file %1 cannot be found").arg(quoted(name)))
            .text(tr("The file %1 (%2) was either renamed, deleted or moved to another location")
                      .arg(quoted(name), folder))
            .warning()
            .ok()
            .execute(owner());
        return false;
    }
    if (!confirmSave())
        return false;

    const PasswordPrompt prompt = [this, name](const PasswordRequest &req) -> std::optional<QString> {
        if (req.retry)
            taskMessage(tr("Invalid password"))
                .text(req.wrongOrDamaged ? wrongPasswordOrDamagedText()
                                         : tr("Please try entering the password again. Passwords are case sensitive."))
                .warning()
                .ok()
                .execute(owner());
        PasswordDialog dlg(owner());
        dlg.setPrompt(tr("Enter password for %1").arg(quoted(name)));
        const std::optional<PasswordDialog::Answer> answer = dlg.ask();
        if (!answer)
            return std::nullopt;
        return answer->password;
    };
    applyLockPolicy();
    const LoadResult r = m_project->open(path, prompt);
    if (!r.ok()) {
        switch (r.status) {
        case LoadStatus::Cancelled:
            break;
        case LoadStatus::Locked: // another program held the file past the wait
            showLocked();
            break;
        case LoadStatus::InvalidFile:
            showInvalidFile(owner(), path);
            break;
        default: // the reader's, the archive's or the system's own text
            taskMessage(r.errorText.isEmpty() ? tr("The file could not be read") : r.errorText)
                .error()
                .ok()
                .execute(owner());
            break;
        }
        return false; // the document and the open file stay as they were, lock included
    }

    // The project took the lock before anything here can retitle the window (clearing the
    // history does): once the window shows the file as open, no one else can open it for editing.
    if (locked())
        m_frame->lockCommands(false);
    addRecentFile(path);
    m_document->sort(m_view->sortColumn(), m_view->sortDirection(), m_view->passwordsHidden());
    m_history->clear(); // a new file starts a new history
    m_project->setModified(false);
    updateCaption();
    m_view->updateSiteTabs(true);
    m_view->updateColumnColors();
    updateStatusBar();
    m_view->searchEdit()->clear();
    // Users a file holds as hidden show as the empty search and the view filter say; the
    // box may have been empty already, so no change of its text refreshes the list.
    m_view->refresh();
    updateActions();
    if (!r.damagedPasswords.isEmpty())
        showDamagedPasswords(owner(), r.damagedPasswords);
    return true;
}

void FileCommands::applyLockPolicy() {
    (void)m_project->setLockPolicy(m_settings.options.lockOpenedFiles ? Project::LockPolicy::WhileOpen
                                                                       : Project::LockPolicy::WhileSaving);
}

bool FileCommands::saveFile() {
    return saveTo(m_project->path());
}

bool FileCommands::saveTo(const QString &path) {
    if (!checkStorable(owner(), *m_document, m_project->password(), m_project->protection()))
        return false;
    applyLockPolicy();
    const bool samePath = path == m_project->path();
    // What the search and the filter hide now is not hidden in the file.
    const auto write = [&](Project::OutsideChange outside) {
        BusyCursor busy;
        return samePath ? m_project->save(outside, VisibleBits::AllShown)
                        : m_project->saveAs(path, VisibleBits::AllShown);
    };
    // The project checks for another program's save (quillgate-cli, a second copy) under the
    // file's lock, right before it writes: writing over it would throw those changes away.
    Project::SaveOutcome r = write(Project::OutsideChange::Refuse);
    if (r.status == Project::SaveStatus::ChangedOnDisk) {
        const int answer =
            taskMessage(tr("%1 was changed by another program").arg(quoted(QFileInfo(path).fileName())))
                .text(tr("The file on disk changed since it was opened or last saved here."))
                .addButton(tr("&Reload (lose the changes made here)"), 1)
                .addButton(tr("&Overwrite"), 2)
                .addButton(tr("&Cancel"), 3, true)
                .warning()
                .execute(owner());
        if (answer == 1) {
            m_project->setModified(false); // the reload must not ask to save what it is told to drop
            if (loadFile(path))
                return true;
            m_project->markChanged();
            updateCaption();
            return false;
        }
        if (answer != 2)
            return false;
        r = write(Project::OutsideChange::Overwrite);
    }
    if (!r.saved()) {
        const int answer =
            taskMessage(tr("Failed to save %1").arg(quoted(path)))
                .addButton(tr("&Save File As"), 1)
                .addButton(tr("&Cancel"), 2)
                .text(tr("This file is either in use by another application or you don't have "
                                     "permissions to save the file in the selected location") +
                      (r.errorText.isEmpty() ? QString() : QStringLiteral("\n\n") + r.errorText))
                .warning()
                .execute(owner());
        if (answer == 1 && runSaveAs())
            return true;
        updateCaption();
        return false;
    }
    setDirty(false); // the history keeps its steps; this is where they are saved
    addRecentFile(path);
    updateStatusBar(); // a first save gives the window a file: the line counts users from now on
    return true;
}

void FileCommands::addRecentFile(const QString &path) {
    const QString key = asciiUpper(path);
    for (qsizetype i = 0; i < m_settings.recentFiles.size(); ++i) {
        if (asciiUpper(m_settings.recentFiles.at(i)) == key) {
            m_settings.recentFiles.removeAt(i);
            break;
        }
    }
    m_settings.recentFiles.prepend(path);
    emit recentFilesChanged(m_settings.recentFiles);
}

QStringList FileCommands::recentFiles() const {
    return m_settings.recentFiles;
}

void FileCommands::saveRecentFiles() {
    QStringList kept;
    for (const QString &f : std::as_const(m_settings.recentFiles))
        if (isExistingFile(f))
            kept << f;
    m_settings.recentFiles = kept;
}

QString FileCommands::reopenMarkerPath() const {
    return QDir(getSettingsFolder()).filePath(QStringLiteral("Quillgate.reopening"));
}

bool FileCommands::reopenFailedLastTime(const QString &path) const {
    QFile marker(reopenMarkerPath());
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    const bool same = QString::fromUtf8(marker.readAll()) == path;
    marker.close();
    marker.remove(); // skipped once; a later start may try again
    return same;
}

void FileCommands::openAtStart(const QString &commandLineFile) {
    if (!commandLineFile.isEmpty() && isExistingFile(commandLineFile)) {
        loadFile(commandLineFile);
    } else if (m_settings.options.reopenLastFile && isExistingFile(m_settings.lastLoadedFile) &&
               !reopenFailedLastTime(m_settings.lastLoadedFile)) {
        QApplication::processEvents();
        // A marker names the file while it loads: if this process dies in the load, the next
        // start does not open the same file again and die with it.
        QFile marker(reopenMarkerPath());
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            marker.write(m_settings.lastLoadedFile.toUtf8());
            marker.close();
        }
        loadFile(m_settings.lastLoadedFile);
        QFile::remove(reopenMarkerPath());
        // The index belongs to that file: apply it only when the file is what opened.
        if (m_project->path() == m_settings.lastLoadedFile && m_settings.lastTabIndex >= 0 &&
            m_settings.lastTabIndex < m_view->siteTabs()->count())
            m_view->setCurrentSiteTab(m_settings.lastTabIndex);
    }
}

void FileCommands::openHandedOverFile(const QString &path) {
    owner()->activateWindow();
    m_pendingHandOver = path;
    // Opening here could ask a question, and the second start would wait for its answer.
    if (!m_handOverQueued) {
        m_handOverQueued = true;
        QTimer::singleShot(0, this, &FileCommands::openPendingHandOver);
    }
}

void FileCommands::resumeHandOver() {
    if (!m_pendingHandOver.isEmpty() && !m_handOverQueued) {
        m_handOverQueued = true;
        QTimer::singleShot(0, this, &FileCommands::openPendingHandOver);
    }
}

void FileCommands::openPendingHandOver() {
    m_handOverQueued = false;
    if (m_pendingHandOver.isEmpty())
        return;
    // Nothing may ask or show over the lock panel (a save question names the file): the file
    // waits for the unlock, which resumes it.
    if (locked()) {
        emit handOverWaiting(m_pendingHandOver);
        return;
    }
    // A dialog or an import, export or upload runs an event loop of its own; opening the file
    // there would replace the document under it.
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget()) {
        m_handOverQueued = true;
        QTimer::singleShot(250, this, &FileCommands::openPendingHandOver);
        emit handOverWaiting(m_pendingHandOver);
        return;
    }
    const QString path = std::exchange(m_pendingHandOver, {});
    // A plain existence test, as the second start does not check the path itself.
    if (QFileInfo(path).isFile())
        loadFile(QFileInfo(path).absoluteFilePath());
}

} // namespace qg
