// Project file commands: new, open, save, save as, recent files, the save question, the lock.
#include "ui/mainwindow_file.h"

#include "file/filelock.h"
#include "file/projectfile.h"
#include "ui/commandbar.h"
#include "ui/frmpassword.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/searchbar.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <unistd.h>

namespace qg {

namespace {

const QChar Q = QLatin1Char('"');

// Used for names placed in messages: shop.qgf reads as "shop.qgf".
QString Quoted(const QString &s) {
    return Q + s + Q;
}

// Holds the wait cursor for one scope. Qt stacks override cursors, so each set needs its own
// restore; the destructor gives it on every way out.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

void ShowInvalidFile(QWidget *owner, const QString &path) {
    MsgBox(QStringLiteral("Invalid File"))
        .Text(Quoted(path) + QStringLiteral(" Is not a valid Quillgate file"))
        .Warning()
        .OK()
        .Execute(owner);
}

// Names the place of an issue from the most general case to the most specific. The file password
// belongs to no site, so it is tested first; an empty User means the value sits on the site
// itself. Site shop with field F and no user gives: site "shop" (F).
QString IssueWhere(const TStorageIssue &i) {
    if (i.Field == QLatin1String("FilePassword"))
        return QStringLiteral("the file password");
    if (i.User.isEmpty())
        return QStringLiteral("site %1 (%2)").arg(Quoted(i.Site), i.Field);
    // The texts go into one arg call, so a user named "%2" is not taken for the next placeholder.
    return QStringLiteral("user %1 of site %2 (%3)").arg(Quoted(i.User), Quoted(i.Site), i.Field);
}

// Warns before a save that would change values the file cannot hold, naming them; refuses the
// save when a secret could not be stored. True when the save may go on.
bool CheckStorable(TFrmMain &w) {
    const QList<TStorageIssue> issues = FindStorageIssues(*w.Document(), w.CurrentPassword);
    if (issues.isEmpty())
        return true;
    // Issues are split by severity. One blocking issue is enough to refuse the save, and then the
    // merely changing values are not listed.
    QStringList blocking, changing;
    for (const TStorageIssue &i : issues) {
        if (i.Blocking())
            blocking << IssueWhere(i);
        else
            changing << IssueWhere(i) + (i.Kind == TStorageIssueKind::TextTooLong
                                             ? QStringLiteral(": cut to 255 characters")
                                             : QStringLiteral(": characters the file cannot hold become \"?\""));
    }
    if (!blocking.isEmpty()) {
        MsgBox(QStringLiteral("The file cannot be saved"))
            .Text(QStringLiteral("These passwords cannot be stored in a project file (characters above U+00FF, "
                                 "or too long). Change them and save again:"))
            .Details(blocking.join(QLatin1Char('\n')), dpMain, QString(), true)
            .Error()
            .OK()
            .Execute(&w);
        return false;
    }
    // Only the Save button lets the save go on; any other answer counts as a refusal.
    return MsgBox(QStringLiteral("Some values will change when saved"))
               .Text(QStringLiteral("The project file cannot hold these values as they are:"))
               .Details(changing.join(QLatin1Char('\n')), dpMain, QString(), true)
               .AddButton(QStringLiteral("&Save"), mrOk, true)
               .AddButton(QStringLiteral("&Cancel"), mrCancel)
               .Warning()
               .Execute(&w) == mrOk;
}

// Asks for a name and saves under it; false when the dialog is cancelled or the save does not
// succeed. SaveFile calls this again after a failed write, so the two can alternate until a save
// works or the user gives up.
bool RunSaveAs(TFrmMain &w) {
    TFileDialog &d = w.OpenSaveDialog;
    SetDialogFileType(d, QStringLiteral("qgf"), QStringLiteral("Quillgate"));
    d.FileName.clear();
    // The dialog is shared with the other commands and SetDialogFileType leaves Directory alone,
    // so an earlier folder would otherwise carry over.
    d.Directory.clear();
    if (IsExistingFile(w.CurrentFileName)) {
        const QFileInfo fi(w.CurrentFileName);
        d.FileName = fi.fileName();
        d.Directory = fi.absolutePath();
    }
    const std::optional<QString> name = d.ExecSave(&w);
    if (!name)
        return false;
    // SaveFile takes its target from CurrentFileName, so the name must be set before the call.
    w.CurrentFileName = *name;
    return w.SaveFile();
}

} // namespace

// Judges by the permission bits without trying to write. The owner's bit counts for a file of the
// effective user, otherwise a group or other write bit is enough: an own file with mode 0444 gives
// true, someone else's with 0664 gives false, with 0644 true. An empty path or a missing file
// gives false.
bool IsReadOnlyFile(const QString &path) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return false;
    const QFile::Permissions p = fi.permissions();
    if (fi.ownerId() == ::geteuid())
        return !(p & QFileDevice::WriteOwner);
    return !(p & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

void TFrmMain::CmdNewExecute() {
    SetNewFile();
}

// LoadFile asks about unsaved changes only after a file was chosen, so cancelling the dialog
// leaves the document and its lock alone.
void TFrmMain::CmdOpenExecute() {
    SetDialogFileType(OpenSaveDialog, QStringLiteral("qgf"), QStringLiteral("Quillgate"));
    if (const std::optional<QString> name = OpenSaveDialog.ExecOpen(this))
        LoadFile(*name);
}

void TFrmMain::CmdSaveExecute() {
    (void)SaveCommand();
}

void TFrmMain::CmdSaveAsExecute() {
    (void)RunSaveAs(*this);
}

// Saves in place only when the file exists and is not read-only; an untitled document or a
// vanished file goes through Save As. The result tells ConfirmSave whether the changes really
// reached a file.
bool TFrmMain::SaveCommand() {
    if (!IsExistingFile(CurrentFileName) || IsReadOnlyFile(CurrentFileName))
        return RunSaveAs(*this);
    return SaveFile();
}

void TFrmMain::MruListClick(const QString &file) {
    LoadFile(file);
}

// The order matters: NewDocument may run only once ConfirmSave has agreed, or unsaved changes
// would be lost.
void TFrmMain::SetNewFile() {
    if (!ConfirmSave())
        return;
    NewDocument(); // also takes the lock screen away: the new document is not the protected one
    UpdateOurActions();
}

// True means the caller may replace the document. Besides asking, it gives up the lock on the
// current file, so a caller that then keeps the document must take the lock again, as LoadFile
// does when loading fails.
bool TFrmMain::ConfirmSave() {
    bool result = true;
    if (Dirty) {
        const QString name =
            CurrentFileName.isEmpty() ? QStringLiteral("untitled") : QFileInfo(CurrentFileName).fileName();
        const int answer = MsgBox(QStringLiteral("Do you want to save changes to %1?").arg(Quoted(name)))
                               .AddButton(QStringLiteral("&Save"), mrYes, true)
                               .AddButton(QStringLiteral("&Don't Save"), mrNo)
                               .AddButton(QStringLiteral("&Cancel"), mrCancel)
                               .Warning()
                               .Execute(this);
        if (answer == mrCancel)
            result = false;
        else if (answer == mrYes)
            // A save that failed (and was not saved elsewhere) must not let the changes go.
            result = SaveCommand();
    }
    // Runs for an unchanged document too. After Cancel or a failed save the lock stays; -1 marks
    // that none is held, so it is not released twice.
    if (result && !CurrentFileName.isEmpty() && fLockHandle >= 0) {
        UnlockProjectFile(fLockHandle);
        fLockHandle = -1;
    }
    return result;
}

// Replaces the document with the file at path. The lock and existence checks come before
// ConfirmSave, so a file that cannot be opened neither raises the save question nor costs the
// current file its lock. Caption, password and recent files change only after a successful load.
void TFrmMain::LoadFile(const QString &path) {
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const QString folder = fi.absolutePath();
    if (IsFileLocked(path)) {
        MsgBox(QStringLiteral("The file %1 is locked for editing").arg(Quoted(name)))
            .Text(QStringLiteral("The file %1 (%2) is locked for editing and cannot be opened").arg(Quoted(name), folder))
            .Warning()
            .OK()
            .Execute(this);
        return;
    }
    if (!IsExistingFile(path)) {
        MsgBox(QStringLiteral("The file %1 cannot be found").arg(Quoted(name)))
            .Text(QStringLiteral("The file %1 (%2) was either renamed, deleted or moved to another location")
                      .arg(Quoted(name), folder))
            .Warning()
            .OK()
            .Execute(this);
        return;
    }
    if (!ConfirmSave())
        return;

    // LoadProject calls this when it needs a password; Retry marks a repeated request after a
    // wrong one. Each request builds a new dialog, and nullopt tells the loader that the user gave
    // up.
    const TPasswordPrompt prompt = [this, name](const TPasswordRequest &req) -> std::optional<QString> {
        if (req.Retry)
            MsgBox(QStringLiteral("Invalid password"))
                .Text(QStringLiteral("Please try entering the password again. Passwords are case sensative."))
                .Warning()
                .OK()
                .Execute(this);
        TFrmPassword dlg(this);
        dlg.EditPass->clear();
        dlg.LblExp->setText(QStringLiteral("Enter password for ") + Quoted(name));
        if (dlg.ShowModal() != mrOk)
            return std::nullopt;
        return dlg.EditPass->text();
    };
    const TLoadResult r = LoadProject(path, prompt, *fDoc);
    if (!r.Ok()) {
        // A cancelled password prompt was the user's own choice and gets no message.
        switch (r.Status) {
        case TLoadStatus::Cancelled:
            break;
        case TLoadStatus::InvalidFile:
            ShowInvalidFile(this, path);
            break;
        default: // the reader's, the archive's or the system's own text
            MsgBox(r.ErrorText.isEmpty() ? QStringLiteral("The file could not be read") : r.ErrorText)
                .Error()
                .OK()
                .Execute(this);
            break;
        }
        // The document stays as it was; ConfirmSave may have let go of its lock, so take it back.
        if (Settings.Options.LockOpenedFiles && fLockHandle < 0 && IsExistingFile(CurrentFileName))
            fLockHandle = LockProjectFile(CurrentFileName);
        return;
    }

    // The lock screen goes only now, so a failed or cancelled load cannot lift it from the
    // protected document.
    if (Locked())
        LockCommands(false);
    AddMruFile(path);
    CurrentFileName = path;
    CurrentPassword = r.Password;
    // The new document takes over the order the list already shows. Sorting comes before the tabs
    // and the list are refreshed.
    fDoc->Sort(fSortColumn, fSortOrder, PasswordsHidden());
    Dirty = false;
    UpdateCaption();
    UpdateTabs(true);
    UpdateColumnColors();
    UpdateStatusBar();
    // The handle is replaced only with the option on, the old one being released before the new
    // file is locked.
    if (Settings.Options.LockOpenedFiles) {
        UnlockProjectFile(fLockHandle);
        fLockHandle = LockProjectFile(path);
    }
    EditSearchUsers->clear();
    UpdateOurActions();
}

// Writes the document to CurrentFileName; true only when it was saved, here or through Save As. A
// refusal by CheckStorable returns before anything is written and leaves Dirty as it was.
bool TFrmMain::SaveFile() {
    if (!CheckStorable(*this))
        return false;
    // The inner block ends the wait cursor before the failure question below can appear.
    bool saved = false;
    {
        TBusyCursor busy;
        const bool lock = Settings.Options.LockOpenedFiles;
        const TSaveResult r = SaveProject(CurrentFileName, *fDoc, CurrentPassword, lock);
        if (r.Ok) {
            // The saved file is a new one: the old lock no longer protects it.
            UnlockProjectFile(fLockHandle);
            // A handle that came with the save is kept. With the option on, a result of 7 stays 7
            // and -1 leads to a new lock attempt; with it off, -1 stays -1.
            fLockHandle = r.LockHandle >= 0 ? r.LockHandle : (lock ? LockProjectFile(CurrentFileName) : -1);
            saved = true;
        }
    }
    if (!saved) {
        const int answer =
            MsgBox(QStringLiteral("Failed to save %1").arg(Quoted(CurrentFileName)))
                .AddButton(QStringLiteral("&Save File As"), 1)
                .AddButton(QStringLiteral("&Cancel"), 2)
                .Text(QStringLiteral("This file is either in use by another application or you don't have "
                                     "permissions to save the file in the selected location"))
                .Warning()
                .Execute(this);
        // The nested SaveFile has already cleared Dirty and updated the caption and the recent
        // files, so nothing is left to do here.
        if (answer == 1 && RunSaveAs(*this))
            return true;
        // Set even when the document was unchanged before, so that ConfirmSave asks before it is
        // let go.
        Dirty = true;
        UpdateCaption();
        return false;
    }
    Dirty = false;
    UpdateCaption();
    AddMruFile(CurrentFileName);
    return true;
}

// Moves path to the front without a duplicate. Paths are compared in ASCII upper case and the
// newest spelling stays: adding b.qgf to A.qgf, B.qgf gives b.qgf, A.qgf.
void TFrmMain::AddMruFile(const QString &path) {
    const QString key = AsciiUpper(path);
    for (qsizetype i = 0; i < Settings.RecentFiles.size(); ++i) {
        if (AsciiUpper(Settings.RecentFiles.at(i)) == key) {
            Settings.RecentFiles.removeAt(i);
            break;
        }
    }
    Settings.RecentFiles.prepend(path);
    Ribbon->SetRecentFiles(Settings.RecentFiles);
}

QStringList TFrmMain::RecentFiles() const {
    return Settings.RecentFiles;
}

void TFrmMain::LoadRecentFiles() {
    Ribbon->SetRecentFiles(Settings.RecentFiles);
}

// Drops entries whose file no longer exists, keeping the order. It changes only the list in
// Settings; the ribbon is not refreshed.
void TFrmMain::SaveRecentFiles() {
    QStringList kept;
    for (const QString &f : std::as_const(Settings.RecentFiles))
        if (IsExistingFile(f))
            kept << f;
    Settings.RecentFiles = kept;
}

void TFrmMain::CmdCloseExecute() {
    close();
}

} // namespace qg
