#include "ui/mainwindow/mainwindow.h"

#include "ui/widgets/commandbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QActionGroup>

namespace qg {

namespace {

struct CommandDef {
    QAction *CommandActions::*Member;
    const char *name;
    const char *caption;
    const char *Shortcut;
    const char *tooltip;
    int m_commandBar;
    const char *icon;
};

// Captions, shortcuts, tooltips and ribbon numbers as the users know them.
const CommandDef kCommands[] = {
    {&CommandActions::cmdNew, "CmdNew", "&New", "Ctrl+N", "Create a new file empty file", 22, "document-new"},
    {&CommandActions::cmdOpen, "CmdOpen", "&Open", "Ctrl+O", "Open an existing file on disk", 14, "document-open"},
    {&CommandActions::cmdSave, "CmdSave", "&Save", "Ctrl+S", "Save current file", 11, "document-save"},
    {&CommandActions::cmdSaveAs, "CmdSaveAs", "Save &As", "", "Save current file under a new name", 12, "document-save-as"},
    {&CommandActions::cmdSetPassword, "CmdSetPassword", "Set password...", "", "Password protect this file", 15,
     "password-set"},
    {&CommandActions::cmdRemovePassword, "CmdRemovePassword", "&Remove Password", "", "Remo current Password ", 16,
     "password-remove"},
    {&CommandActions::cmdExportCsv, "CmdExportCSV", "To CS&V", "",
     "Export to a file with the CSV (Comma Separated Values) format", 13, "document-export"},
    {&CommandActions::cmdExportHtml, "CmdExportHTML", "To &HTML", "", "Export to a file with the HTML format", 54,
     "document-export"},
    {&CommandActions::cmdImportCsv, "CmdImportCSV", "Import From CSV File", "",
     "Import users from CVS file. Same format as exported", 67, "document-import"},
    {&CommandActions::cmdImportHtPassFile, "CmdImportHtPassFile", "From .&htpasswd File", "",
     "Import users from an existing .HTPasswd file. Only the username can be imported", 68, "document-import"},
    {&CommandActions::cmdImportText, "CmdImportText", "From &Text File", "",
     "Import users from text file. Each line is the user name.", 66, "document-import"},
    {&CommandActions::cmdPrint, "CmdPrint", "Print...", "Ctrl+P", "print the current set of sites", 34, "document-print"},
    {&CommandActions::cmdAddUser, "CmdAddUser", "&Add User", "Ctrl+U", "Add a new user to the current selected site", 18,
     "list-add-user"},
    {&CommandActions::cmdEditUser, "CmdEditUser", "&Edit User", "Ctrl+E", "Edit current selected user", 23, "user-edit"},
    {&CommandActions::cmdCloneUser, "CmdCloneUser", "Clone User", "", "Clone current user", 52, "user-clone"},
    {&CommandActions::cmdDeleteUser, "CmdDeleteUser", "&Delete Users", "Ctrl+D", "Delete current selected user(s)", 24,
     "list-remove-user"},
    {&CommandActions::cmdSelectAll, "CmdSelectAll", "&Select All", "Ctrl+A", "Select all users", 25, "edit-select-all"},
    {&CommandActions::cmdCopyUserName, "CmdCopyUserName", "Copy &Username", "", "Copy the Username from selected user(s)",
     46, "edit-copy"},
    {&CommandActions::cmdCopyPassword, "CmdCopyPassword", "Copy &Password", "", "Copy the Password from selected user(s)",
     47, "edit-copy"},
    {&CommandActions::cmdCopyName, "CmdCopyName", "Copy &Name", "", "Copy the Name from selected user(s)", 48, "edit-copy"},
    {&CommandActions::cmdCopyEmail, "CmdCopyEmail", "Copy &Email/URL", "", "Copy the Email from selected user(s)", 49,
     "edit-copy"},
    {&CommandActions::cmdFind, "CmdFind", "&Search", "", "Search Users (CTRL+F)", 17, "system-search"},
    {&CommandActions::cmdViewAllUsers, "CmdViewAllUsers", "&All Users", "", "View all users (in the current site)", 26,
     "view-all-users"},
    {&CommandActions::cmdEnabledUsers, "CmdEnabledUsers", "Enabled Users", "",
     "View only enabled users (in the current site)", 27, "view-enabled-users"},
    {&CommandActions::cmdDisabledUsers, "CmdDisabledUsers", "&Disabled Users", "",
     "View only disabled users (in the current site)", 28, "view-disabled-users"},
    {&CommandActions::cmdHidePasswords, "CmdHidePasswords", "Hide Passwords", "", "Hide passwords from the user list", 35,
     "view-hide-passwords"},
    {&CommandActions::cmdViewStatusBar, "CmdViewStatusBar", "&Status Bar", "", "Show or hide the Status Bar", 29,
     "view-statusbar"},
    {&CommandActions::cmdPreferences, "CmdPreferences", "&Preferences", "", "Open the Preferences dialog", 30,
     "preferences-system"},
    {&CommandActions::cmdCreatePassFile, "CmdCreatePassFile", "Create htpasswd", "",
     "Create the HTPasswd File of the current site", 31, "htpasswd-create"},
    {&CommandActions::cmdUploadPassFile, "CmdUploadPassFile", "Upload htpasswd", "",
     "Upload the HTPasswd File to the current site. If defined it will also be saved in the local folder", 53,
     "htpasswd-upload"},
    {&CommandActions::cmdAddSite, "CmdAddSite", "Add &Site...", "", "Add a new site", 36, "site-add"},
    {&CommandActions::cmdEditSite, "CmdEditSite", "Edit Sit&e...", "", "Edit current selected site", 38, "site-edit"},
    {&CommandActions::cmdDeleteSite, "CmdDeleteSite", "Delete Si&te...", "",
     "Delete Current Site. Note: Deleting the current site will delete all users in it", 37, "site-delete"},
    {&CommandActions::cmdMoveSiteUp, "CmdMoveSiteUp", "Move Up", "", "Move Site Up", 64, "go-up"},
    {&CommandActions::cmdMoveSiteDown, "CmdMoveSiteDown", "Move Down", "", "Move Site Down", 65, "go-down"},
    {&CommandActions::cmdCollpaseAll, "CmdCollpaseAll", "Collapse All", "", "Collapse all sites", 57,
     "view-list-tree-collapse"},
    {&CommandActions::cmdExpandAll, "CmdExpandAll", "Expand All", "", "Expand all Sites", 58, "view-list-tree-expand"},
    {&CommandActions::cmdHelp, "CmdHelp", "Help", "F1", "Show the Help file", 60, "help-contents"},
    {&CommandActions::cmdHelp2, "CmdHelp2", "Help", "", "Show the Help file", 70, "help-contents"},
    {&CommandActions::cmdQuillgateOnTheWeb, "CmdQuillgateOnTheWeb", "Quillgate On The Web", "",
     "More information on Quillgate On The Web", 71, "internet-web-browser"},
    {&CommandActions::cmdCheckNewVersion, "CmdCheckNewVersion", "Check for a new version of &Quillgate", "",
     "Check for a new version of Quillgate", 72, "system-software-update"},
    {&CommandActions::cmdAbout, "CmdAbout", "About...", "", "Show information about Quillgate", 21, "help-about"},
    {&CommandActions::cmdClose, "CmdClose", "&Close", "", "Close Quillgate", 20, "application-exit"},
    {&CommandActions::cmdCopy, "CmdCopy", "Copy", "", "", 50, "edit-copy"},
};

} // namespace

QList<QAction *> CommandActions::all() const {
    QList<QAction *> list;
    for (const CommandDef &d : kCommands)
        list.append(this->*d.Member);
    return list;
}

QList<QAction *> CommandActions::lockList() const {
    return {
        cmdSave,           cmdSaveAs,        cmdPrint,         cmdExportCsv,      cmdExportHtml,       cmdSetPassword,
        cmdRemovePassword, cmdAddUser,       cmdDeleteUser,    cmdEditUser,       cmdAddSite,          cmdDeleteSite,
        cmdEditSite,       cmdFind,          cmdHidePasswords, cmdSelectAll,      cmdViewAllUsers,     cmdEnabledUsers,
        cmdDisabledUsers,  cmdViewStatusBar, cmdPreferences,   cmdCreatePassFile, cmdCopyUserName,     cmdCopyPassword,
        cmdCopyName,       cmdCopyEmail,     cmdCloneUser,     cmdUploadPassFile, cmdCollpaseAll,      cmdExpandAll,
        cmdMoveSiteUp,     cmdMoveSiteDown,  cmdImportCsv,     cmdImportText,     cmdImportHtPassFile, cmdCopy};
}

QAction *CommandActions::byName(const QString &objectName) const {
    for (QAction *a : all())
        if (a && a->objectName() == objectName)
            return a;
    return nullptr;
}

int ribbonNumber(const QAction *action) {
    return action ? action->property("ribbon").toInt() : 0;
}

void MainWindow::createCommands() {
    for (const CommandDef &d : kCommands) {
        auto *a = new QAction(QString::fromLatin1(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setToolTip(QString::fromLatin1(d.tooltip));
        a->setProperty("ribbon", d.m_commandBar);
        a->setIcon(Theme::icon(QString::fromLatin1(d.icon)));
        if (*d.Shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(d.Shortcut)));
        // The menus show icons too; the list's shortcuts act wherever the window has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
        m_actions.*d.Member = a;
        addAction(a);
    }

    m_actions.cmdFind->setCheckable(true);
    m_actions.cmdHidePasswords->setCheckable(true);
    m_actions.cmdViewStatusBar->setCheckable(true);
    auto *views = new QActionGroup(this);
    for (QAction *a : {m_actions.cmdViewAllUsers, m_actions.cmdEnabledUsers, m_actions.cmdDisabledUsers}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    m_actions.cmdViewAllUsers->setChecked(true);
    // Help has F1 once; the second help command shows in the menu only.
    m_actions.cmdHelp2->setShortcut({});

    auto on = [this](QAction *a, void (MainWindow::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    auto onSender = [this](QAction *a, void (MainWindow::*handler)(QAction *)) {
        connect(a, &QAction::triggered, this, [this, a, handler] { (this->*handler)(a); });
    };
    on(m_actions.cmdNew, &MainWindow::newFile);
    on(m_actions.cmdOpen, &MainWindow::openFile);
    on(m_actions.cmdSave, &MainWindow::save);
    on(m_actions.cmdSaveAs, &MainWindow::saveAs);
    on(m_actions.cmdSetPassword, &MainWindow::setFilePassword);
    on(m_actions.cmdRemovePassword, &MainWindow::removeFilePassword);
    on(m_actions.cmdExportCsv, &MainWindow::exportCsv);
    on(m_actions.cmdExportHtml, &MainWindow::exportHtml);
    on(m_actions.cmdImportCsv, &MainWindow::importCsvFile);
    on(m_actions.cmdImportHtPassFile, &MainWindow::importHtpasswd);
    on(m_actions.cmdImportText, &MainWindow::importUserList);
    on(m_actions.cmdPrint, &MainWindow::printList);
    onSender(m_actions.cmdAddUser, &MainWindow::addOrEditUser);
    onSender(m_actions.cmdEditUser, &MainWindow::addOrEditUser);
    onSender(m_actions.cmdCloneUser, &MainWindow::addOrEditUser);
    on(m_actions.cmdDeleteUser, &MainWindow::deleteSelectedUsers);
    on(m_actions.cmdSelectAll, &MainWindow::selectAllUsers);
    for (QAction *a : {m_actions.cmdCopyUserName, m_actions.cmdCopyPassword, m_actions.cmdCopyName, m_actions.cmdCopyEmail})
        onSender(a, &MainWindow::copyUserField);
    on(m_actions.cmdFind, &MainWindow::toggleSearchBar);
    for (QAction *a : {m_actions.cmdViewAllUsers, m_actions.cmdEnabledUsers, m_actions.cmdDisabledUsers})
        onSender(a, &MainWindow::applyUserFilter);
    on(m_actions.cmdHidePasswords, &MainWindow::passwordHidingToggled);
    on(m_actions.cmdViewStatusBar, &MainWindow::toggleStatusBar);
    on(m_actions.cmdPreferences, &MainWindow::editPreferences);
    on(m_actions.cmdCreatePassFile, &MainWindow::createHtpasswd);
    on(m_actions.cmdUploadPassFile, &MainWindow::uploadHtpasswd);
    onSender(m_actions.cmdAddSite, &MainWindow::addOrEditSite);
    onSender(m_actions.cmdEditSite, &MainWindow::addOrEditSite);
    on(m_actions.cmdDeleteSite, &MainWindow::deleteSelectedSite);
    on(m_actions.cmdMoveSiteUp, &MainWindow::moveSiteUp);
    on(m_actions.cmdMoveSiteDown, &MainWindow::moveSiteDown);
    on(m_actions.cmdCollpaseAll, &MainWindow::collapseAllSites);
    on(m_actions.cmdExpandAll, &MainWindow::expandAllSites);
    on(m_actions.cmdHelp, &MainWindow::showHelp);
    on(m_actions.cmdHelp2, &MainWindow::showHelp);
    on(m_actions.cmdQuillgateOnTheWeb, &MainWindow::openWebPage);
    on(m_actions.cmdCheckNewVersion, &MainWindow::checkForNewVersion);
    on(m_actions.cmdAbout, &MainWindow::showAbout);
    on(m_actions.cmdClose, &MainWindow::closeWindow);
}

void MainWindow::updateActions() {
    if (m_locked)
        return;
    const bool firstTab = m_siteTabs && m_siteTabs->currentIndex() == 0;
    if (Node *n = m_document->getFirstSelected()) {
        const int count = m_document->selectedCount();
        const bool user = !n->isSite();
        const Node *s = Document::getSiteNode(n);
        m_actions.cmdDeleteUser->setEnabled(user);
        m_actions.cmdEditUser->setEnabled(user && count == 1);
        m_actions.cmdCloneUser->setEnabled(user && count == 1);
        for (QAction *a : {m_actions.cmdCopyUserName, m_actions.cmdCopyPassword, m_actions.cmdCopyName, m_actions.cmdCopyEmail, m_actions.cmdCopy})
            a->setEnabled(user);
        m_actions.cmdDeleteSite->setEnabled(!user && count == 1 && m_document->siteCount() > 1 && firstTab);
        m_actions.cmdEditSite->setEnabled(count == 1);
        m_actions.cmdUploadPassFile->setEnabled(s->data.ftpSettings && count == 1);
    }
    m_actions.cmdRemovePassword->setEnabled(!m_filePassword.isEmpty());
    m_actions.cmdSave->setEnabled(m_dirty);
    m_actions.cmdMoveSiteUp->setEnabled(firstTab);
    m_actions.cmdMoveSiteDown->setEnabled(firstTab);
}

void MainWindow::lockCommands(bool locked) {
    m_locked = locked;
    for (QAction *a : m_actions.lockList())
        a->setEnabled(!locked);
    if (!locked)
        updateActions();
}

} // namespace qg
