/*
 * Builds the main window's actions from one table and decides when they are enabled.
 * createCommands turns each row into a QAction owned by the window, stores it in the matching
 * TCommands member and connects it to its handler, so it must run before anything uses those
 * members. After that, LockCommands switches a fixed list of commands on or off, and
 * UpdateOurActions refines the result from the selection, the shown tab, the password and the
 * dirty flag. fLocked ties the two together: while it is set, the refinement does nothing.
 */
#include "ui/mainwindow.h"

#include "ui/commandbar.h"
#include "ui/sitetabs.h"
#include "ui/theme.h"

#include <QAction>
#include <QActionGroup>

namespace qg {

namespace {

// One row of the command table. A new command needs a member in TCommands and a row here; without
// the row its member stays null, and connecting it in createCommands would dereference that null.
struct TCommandDef {
    // Pointer to the TCommands member that receives the action. It lets the loops below fill and
    // read the members without naming each one.
    QAction *TCommands::*Member;
    const char *Name;
    const char *Caption;
    // An empty string, not null, means no shortcut; createCommands reads the first character.
    const char *Shortcut;
    const char *Tooltip;
    // Kept on the action as its "ribbon" property, where RibbonNumber finds it.
    int Ribbon;
    const char *Icon;
};

// Captions, shortcuts, tooltips and ribbon numbers as the users know them.
const TCommandDef kCommands[] = {
    {&TCommands::CmdNew, "CmdNew", "&New", "Ctrl+N", "Create a new file empty file", 22, "document-new"},
    {&TCommands::CmdOpen, "CmdOpen", "&Open", "Ctrl+O", "Open an existing file on disk", 14, "document-open"},
    {&TCommands::CmdSave, "CmdSave", "&Save", "Ctrl+S", "Save current file", 11, "document-save"},
    {&TCommands::CmdSaveAs, "CmdSaveAs", "Save &As", "", "Save current file under a new name", 12, "document-save-as"},
    {&TCommands::CmdSetPassword, "CmdSetPassword", "Set password...", "", "Password protect this file", 15,
     "password-set"},
    {&TCommands::CmdRemovePassword, "CmdRemovePassword", "&Remove Password", "", "Remo current Password ", 16,
     "password-remove"},
    {&TCommands::CmdExportCSV, "CmdExportCSV", "To CS&V", "",
     "Export to a file with the CSV (Comma Separated Values) format", 13, "document-export"},
    {&TCommands::CmdExportHTML, "CmdExportHTML", "To &HTML", "", "Export to a file with the HTML format", 54,
     "document-export"},
    {&TCommands::CmdImportCSV, "CmdImportCSV", "Import From CSV File", "",
     "Import users from CVS file. Same format as exported", 67, "document-import"},
    {&TCommands::CmdImportHtPassFile, "CmdImportHtPassFile", "From .&htpasswd File", "",
     "Import users from an existing .HTPasswd file. Only the username can be imported", 68, "document-import"},
    {&TCommands::CmdImportText, "CmdImportText", "From &Text File", "",
     "Import users from text file. Each line is the user name.", 66, "document-import"},
    {&TCommands::CmdPrint, "CmdPrint", "Print...", "Ctrl+P", "print the current set of sites", 34, "document-print"},
    {&TCommands::CmdAddUser, "CmdAddUser", "&Add User", "Ctrl+U", "Add a new user to the current selected site", 18,
     "list-add-user"},
    {&TCommands::CmdEditUser, "CmdEditUser", "&Edit User", "Ctrl+E", "Edit current selected user", 23, "user-edit"},
    {&TCommands::CmdCloneUser, "CmdCloneUser", "Clone User", "", "Clone current user", 52, "user-clone"},
    {&TCommands::CmdDeleteUser, "CmdDeleteUser", "&Delete Users", "Ctrl+D", "Delete current selected user(s)", 24,
     "list-remove-user"},
    {&TCommands::CmdSelectAll, "CmdSelectAll", "&Select All", "Ctrl+A", "Select all users", 25, "edit-select-all"},
    {&TCommands::CmdCopyUserName, "CmdCopyUserName", "Copy &Username", "", "Copy the Username from selected user(s)",
     46, "edit-copy"},
    {&TCommands::CmdCopyPassword, "CmdCopyPassword", "Copy &Password", "", "Copy the Password from selected user(s)",
     47, "edit-copy"},
    {&TCommands::CmdCopyName, "CmdCopyName", "Copy &Name", "", "Copy the Name from selected user(s)", 48, "edit-copy"},
    {&TCommands::CmdCopyEmail, "CmdCopyEmail", "Copy &Email/URL", "", "Copy the Email from selected user(s)", 49,
     "edit-copy"},
    {&TCommands::CmdFind, "CmdFind", "&Search", "", "Search Users (CTRL+F)", 17, "system-search"},
    {&TCommands::CmdViewAllUsers, "CmdViewAllUsers", "&All Users", "", "View all users (in the current site)", 26,
     "view-all-users"},
    {&TCommands::CmdEnabledUsers, "CmdEnabledUsers", "Enabled Users", "",
     "View only enabled users (in the current site)", 27, "view-enabled-users"},
    {&TCommands::CmdDisabledUsers, "CmdDisabledUsers", "&Disabled Users", "",
     "View only disabled users (in the current site)", 28, "view-disabled-users"},
    {&TCommands::CmdHidePasswords, "CmdHidePasswords", "Hide Passwords", "", "Hide passwords from the user list", 35,
     "view-hide-passwords"},
    {&TCommands::CmdViewStatusBar, "CmdViewStatusBar", "&Status Bar", "", "Show or hide the Status Bar", 29,
     "view-statusbar"},
    {&TCommands::CmdPreferences, "CmdPreferences", "&Preferences", "", "Open the Preferences dialog", 30,
     "preferences-system"},
    {&TCommands::CmdCreatePassFile, "CmdCreatePassFile", "Create htpasswd", "",
     "Create the HTPasswd File of the current site", 31, "htpasswd-create"},
    {&TCommands::CmdUploadPassFile, "CmdUploadPassFile", "Upload htpasswd", "",
     "Upload the HTPasswd File to the current site. If defined it will also be saved in the local folder", 53,
     "htpasswd-upload"},
    {&TCommands::CmdAddSite, "CmdAddSite", "Add &Site...", "", "Add a new site", 36, "site-add"},
    {&TCommands::CmdEditSite, "CmdEditSite", "Edit Sit&e...", "", "Edit current selected site", 38, "site-edit"},
    {&TCommands::CmdDeleteSite, "CmdDeleteSite", "Delete Si&te...", "",
     "Delete Current Site. Note: Deleting the current site will delete all users in it", 37, "site-delete"},
    {&TCommands::CmdMoveSiteUp, "CmdMoveSiteUp", "Move Up", "", "Move Site Up", 64, "go-up"},
    {&TCommands::CmdMoveSiteDown, "CmdMoveSiteDown", "Move Down", "", "Move Site Down", 65, "go-down"},
    {&TCommands::CmdCollpaseAll, "CmdCollpaseAll", "Collapse All", "", "Collapse all sites", 57,
     "view-list-tree-collapse"},
    {&TCommands::CmdExpandAll, "CmdExpandAll", "Expand All", "", "Expand all Sites", 58, "view-list-tree-expand"},
    {&TCommands::CmdHelp, "CmdHelp", "Help", "F1", "Show the Help file", 60, "help-contents"},
    {&TCommands::CmdHelp2, "CmdHelp2", "Help", "", "Show the Help file", 70, "help-contents"},
    {&TCommands::CmdQuillgateOnTheWeb, "CmdQuillgateOnTheWeb", "Quillgate On The Web", "",
     "More information on Quillgate On The Web", 71, "internet-web-browser"},
    {&TCommands::CmdCheckNewVersion, "CmdCheckNewVersion", "Check for a new version of &Quillgate", "",
     "Check for a new version of Quillgate", 72, "system-software-update"},
    {&TCommands::CmdAbout, "CmdAbout", "About...", "", "Show information about Quillgate", 21, "help-about"},
    {&TCommands::CmdClose, "CmdClose", "&Close", "", "Close Quillgate", 20, "application-exit"},
    {&TCommands::CmdCopy, "CmdCopy", "Copy", "", "", 50, "edit-copy"},
};

} // namespace

// Reads the members through the table, so the list has the table's order and one entry per row.
// Before createCommands has run, the entries are null.
QList<QAction *> TCommands::All() const {
    QList<QAction *> list;
    for (const TCommandDef &d : kCommands)
        list.append(this->*d.Member);
    return list;
}

// The list is kept by hand, so a new command stays usable in a locked window until it is added
// here. Left out are New, Open, both Help commands, the web page, the version check, About and
// Close.
QList<QAction *> TCommands::LockList() const {
    return {
        CmdSave,           CmdSaveAs,        CmdPrint,         CmdExportCSV,      CmdExportHTML,       CmdSetPassword,
        CmdRemovePassword, CmdAddUser,       CmdDeleteUser,    CmdEditUser,       CmdAddSite,          CmdDeleteSite,
        CmdEditSite,       CmdFind,          CmdHidePasswords, CmdSelectAll,      CmdViewAllUsers,     CmdEnabledUsers,
        CmdDisabledUsers,  CmdViewStatusBar, CmdPreferences,   CmdCreatePassFile, CmdCopyUserName,     CmdCopyPassword,
        CmdCopyName,       CmdCopyEmail,     CmdCloneUser,     CmdUploadPassFile, CmdCollpaseAll,      CmdExpandAll,
        CmdMoveSiteUp,     CmdMoveSiteDown,  CmdImportCSV,     CmdImportText,     CmdImportHtPassFile, CmdCopy};
}

// Compares with the object name createCommands took from the table, for example "CmdSave", and is
// case-sensitive. The null test covers a call made before the actions exist; an unknown name gives
// null.
QAction *TCommands::ByName(const QString &objectName) const {
    for (QAction *a : All())
        if (a && a->objectName() == objectName)
            return a;
    return nullptr;
}

// For CmdSave this gives 11, its number in the table. An action without the property also gives 0,
// because an invalid QVariant converts to 0.
int RibbonNumber(const QAction *action) {
    return action ? action->property("ribbon").toInt() : 0;
}

void TFrmMain::createCommands() {
    for (const TCommandDef &d : kCommands) {
        auto *a = new QAction(QString::fromLatin1(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setToolTip(QString::fromLatin1(d.Tooltip));
        a->setProperty("ribbon", d.Ribbon);
        a->setIcon(TTheme::Icon(QString::fromLatin1(d.Icon)));
        // Tests for the terminating zero: "" is skipped, while "Ctrl+N" is parsed into a key
        // sequence.
        if (*d.Shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(d.Shortcut)));
        // The menus show icons too; the list's shortcuts act wherever the window has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
        // Stores the action in the member the row names; for the first row this is Cmd.CmdNew = a.
        // Everything after the loop relies on these members being set.
        Cmd.*d.Member = a;
        // A shortcut works only if its action belongs to a widget, so the window itself takes each
        // action, whether or not a menu shows it.
        addAction(a);
    }

    Cmd.CmdFind->setCheckable(true);
    Cmd.CmdHidePasswords->setCheckable(true);
    Cmd.CmdViewStatusBar->setCheckable(true);
    // An action group is exclusive by default: checking one of the three views unchecks the other
    // two, so exactly one filter stays chosen.
    auto *views = new QActionGroup(this);
    for (QAction *a : {Cmd.CmdViewAllUsers, Cmd.CmdEnabledUsers, Cmd.CmdDisabledUsers}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    // setChecked emits toggled but not triggered, and the handlers are connected further down, so
    // choosing the initial view runs no handler.
    Cmd.CmdViewAllUsers->setChecked(true);
    // Help has F1 once; the second help command shows in the menu only.
    Cmd.CmdHelp2->setShortcut({});

    // For handlers that serve a command without needing to know which action fired. The checked
    // argument of triggered is dropped; a handler of a checkable command has to ask the action for
    // its state.
    auto on = [this](QAction *a, void (TFrmMain::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    // For handlers shared by several commands: the action is captured and passed on, so the
    // handler can tell them apart by comparing pointers.
    auto onSender = [this](QAction *a, void (TFrmMain::*handler)(QAction *)) {
        connect(a, &QAction::triggered, this, [this, a, handler] { (this->*handler)(a); });
    };
    on(Cmd.CmdNew, &TFrmMain::CmdNewExecute);
    on(Cmd.CmdOpen, &TFrmMain::CmdOpenExecute);
    on(Cmd.CmdSave, &TFrmMain::CmdSaveExecute);
    on(Cmd.CmdSaveAs, &TFrmMain::CmdSaveAsExecute);
    on(Cmd.CmdSetPassword, &TFrmMain::CmdSetPasswordExecute);
    on(Cmd.CmdRemovePassword, &TFrmMain::CmdRemovePasswordExecute);
    on(Cmd.CmdExportCSV, &TFrmMain::CmdExportCSVExecute);
    on(Cmd.CmdExportHTML, &TFrmMain::CmdExportHTMLExecute);
    on(Cmd.CmdImportCSV, &TFrmMain::CmdImportCSVExecute);
    on(Cmd.CmdImportHtPassFile, &TFrmMain::CmdImportHtPassFileExecute);
    on(Cmd.CmdImportText, &TFrmMain::CmdImportTextExecute);
    on(Cmd.CmdPrint, &TFrmMain::CmdPrintExecute);
    // Add, edit and clone share one handler, which compares the sender with CmdEditUser and
    // CmdCloneUser and treats anything else as an add.
    onSender(Cmd.CmdAddUser, &TFrmMain::CmdAddUserExecute);
    onSender(Cmd.CmdEditUser, &TFrmMain::CmdAddUserExecute);
    onSender(Cmd.CmdCloneUser, &TFrmMain::CmdAddUserExecute);
    on(Cmd.CmdDeleteUser, &TFrmMain::CmdDeleteUserExecute);
    on(Cmd.CmdSelectAll, &TFrmMain::CmdSelectAllExecute);
    for (QAction *a : {Cmd.CmdCopyUserName, Cmd.CmdCopyPassword, Cmd.CmdCopyName, Cmd.CmdCopyEmail})
        onSender(a, &TFrmMain::CmdCopyUserNameExecute);
    on(Cmd.CmdFind, &TFrmMain::CmdFindExecute);
    for (QAction *a : {Cmd.CmdViewAllUsers, Cmd.CmdEnabledUsers, Cmd.CmdDisabledUsers})
        onSender(a, &TFrmMain::CmdEnabledUsersExecute);
    on(Cmd.CmdHidePasswords, &TFrmMain::CmdHidePasswordsExecute);
    on(Cmd.CmdViewStatusBar, &TFrmMain::CmdViewStatusBarExecute);
    on(Cmd.CmdPreferences, &TFrmMain::CmdPreferencesExecute);
    on(Cmd.CmdCreatePassFile, &TFrmMain::CmdCreatePassFileExecute);
    on(Cmd.CmdUploadPassFile, &TFrmMain::CmdUploadPassFileExecute);
    // Here only CmdEditSite is recognised by the handler; another sender means a new site.
    onSender(Cmd.CmdAddSite, &TFrmMain::CmdAddSiteExecute);
    onSender(Cmd.CmdEditSite, &TFrmMain::CmdAddSiteExecute);
    on(Cmd.CmdDeleteSite, &TFrmMain::CmdDeleteSiteExecute);
    on(Cmd.CmdMoveSiteUp, &TFrmMain::CmdMoveSiteUpExecute);
    on(Cmd.CmdMoveSiteDown, &TFrmMain::CmdMoveSiteDownExecute);
    on(Cmd.CmdCollpaseAll, &TFrmMain::CmdCollpaseAllExecute);
    on(Cmd.CmdExpandAll, &TFrmMain::CmdExpandAllExecute);
    on(Cmd.CmdHelp, &TFrmMain::CmdHelpExecute);
    on(Cmd.CmdHelp2, &TFrmMain::CmdHelpExecute);
    on(Cmd.CmdQuillgateOnTheWeb, &TFrmMain::CmdQuillgateOnTheWebExecute);
    on(Cmd.CmdCheckNewVersion, &TFrmMain::CmdCheckNewVersionExecute);
    on(Cmd.CmdAbout, &TFrmMain::CmdAboutExecute);
    on(Cmd.CmdClose, &TFrmMain::CmdCloseExecute);
}

// Call this after a change of selection, tab, password or dirty flag. It sets only the commands
// that depend on those; the others keep the state LockCommands gave them.
void TFrmMain::UpdateOurActions() {
    // Without this return, a selection change in a locked window would enable commands again.
    if (fLocked)
        return;
    // Index 0 is the tab that is not limited to one site; higher indexes show a single site.
    // Without a tab bar this is false, which turns off deleting and moving sites.
    const bool firstTab = Taskbar && Taskbar->currentIndex() == 0;
    if (TNode *n = fDoc->GetFirstSelected()) {
        const int count = fDoc->SelectedCount();
        // The first selected node decides for the whole selection: if it is a site, the user
        // commands are off even when users are selected after it.
        const bool user = !n->IsSite();
        const TNode *s = TDocument::GetSiteNode(n);
        Cmd.CmdDeleteUser->setEnabled(user);
        Cmd.CmdEditUser->setEnabled(user && count == 1);
        Cmd.CmdCloneUser->setEnabled(user && count == 1);
        for (QAction *a : {Cmd.CmdCopyUserName, Cmd.CmdCopyPassword, Cmd.CmdCopyName, Cmd.CmdCopyEmail, Cmd.CmdCopy})
            a->setEnabled(user);
        // The last remaining site cannot be deleted: with two sites SiteCount() > 1 holds, with
        // one it does not.
        Cmd.CmdDeleteSite->setEnabled(!user && count == 1 && fDoc->SiteCount() > 1 && firstTab);
        // Also enabled when a user is selected, because the handler goes from that user to its
        // site.
        Cmd.CmdEditSite->setEnabled(count == 1);
        // Looks at the site the selected node belongs to, so the upload works from a user as well,
        // provided that site has FTP settings.
        Cmd.CmdUploadPassFile->setEnabled(s->Data.FTPSettings && count == 1);
    }
    Cmd.CmdRemovePassword->setEnabled(!CurrentPassword.isEmpty());
    Cmd.CmdSave->setEnabled(Dirty);
    Cmd.CmdMoveSiteUp->setEnabled(firstTab);
    Cmd.CmdMoveSiteDown->setEnabled(firstTab);
}

void TFrmMain::LockCommands(bool locked) {
    // Must be set before UpdateOurActions is called below, which returns at once while the flag is
    // true.
    fLocked = locked;
    for (QAction *a : Cmd.LockList())
        a->setEnabled(!locked);
    // The loop has just enabled the whole list, including commands that do not fit the present
    // state. With an unchanged file, for example, Save is switched on by the loop and off again
    // here, since Dirty is false.
    if (!locked)
        UpdateOurActions();
}

} // namespace qg
