#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/edithistory.h"

#include "ui/widgets/commandbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QActionGroup>

namespace qg {

namespace {

struct CommandDef {
    QAction *CommandActions::*member;
    const char *name;
    const char *caption;
    const char *shortcut;
    const char *tooltip;
    int m_commandBar;
    const char *icon;
};

// Captions, shortcuts, tooltips and ribbon numbers as the users know them.
const CommandDef kCommands[] = {
    {&CommandActions::actionNew, "CmdNew", "&New", "Ctrl+N", "Create a new file empty file", 22, "document-new"},
    {&CommandActions::actionOpen, "CmdOpen", "&Open", "Ctrl+O", "Open an existing file on disk", 14, "document-open"},
    {&CommandActions::actionSave, "CmdSave", "&Save", "Ctrl+S", "Save current file", 11, "document-save"},
    {&CommandActions::actionSaveAs, "CmdSaveAs", "Save &As", "", "Save current file under a new name", 12, "document-save-as"},
    {&CommandActions::actionSetPassword, "CmdSetPassword", "Set password...", "", "Password protect this file", 15,
     "password-set"},
    {&CommandActions::actionRemovePassword, "CmdRemovePassword", "&Remove Password", "", "Remo current Password ", 16,
     "password-remove"},
    {&CommandActions::actionExportCsv, "CmdExportCSV", "To CS&V", "",
     "Export to a file with the CSV (Comma Separated Values) format", 13, "document-export"},
    {&CommandActions::actionExportHtml, "CmdExportHTML", "To &HTML", "", "Export to a file with the HTML format", 54,
     "document-export"},
    {&CommandActions::actionImportCsv, "CmdImportCSV", "Import From CSV File", "",
     "Import users from CVS file. Same format as exported", 67, "document-import"},
    {&CommandActions::actionImportHtPassFile, "CmdImportHtPassFile", "From .&htpasswd File", "",
     "Import users from an existing .HTPasswd file. Only the username can be imported", 68, "document-import"},
    {&CommandActions::actionImportText, "CmdImportText", "From &Text File", "",
     "Import users from text file. Each line is the user name.", 66, "document-import"},
    {&CommandActions::actionPrint, "CmdPrint", "Print...", "Ctrl+P", "print the current set of sites", 34, "document-print"},
    {&CommandActions::actionUndo, "CmdUndo", "&Undo", "Ctrl+Z", "Undo the last change (Ctrl+Z)", 80, "edit-undo"},
    {&CommandActions::actionRedo, "CmdRedo", "&Redo", "Ctrl+Y", "Redo the change undone last (Ctrl+Y)", 81, "edit-redo"},
    {&CommandActions::actionAddUser, "CmdAddUser", "&Add User", "Ctrl+U", "Add a new user to the current selected site", 18,
     "list-add-user"},
    {&CommandActions::actionEditUser, "CmdEditUser", "&Edit User", "Ctrl+E", "Edit current selected user", 23, "user-edit"},
    {&CommandActions::actionCloneUser, "CmdCloneUser", "Clone User", "", "Clone current user", 52, "user-clone"},
    {&CommandActions::actionDeleteUser, "CmdDeleteUser", "&Delete Users", "Ctrl+D", "Delete current selected user(s)", 24,
     "list-remove-user"},
    {&CommandActions::actionSelectAll, "CmdSelectAll", "&Select All", "Ctrl+A", "Select all users", 25, "edit-select-all"},
    {&CommandActions::actionCopyUserName, "CmdCopyUserName", "Copy &Username", "", "Copy the Username from selected user(s)",
     46, "edit-copy"},
    {&CommandActions::actionCopyPassword, "CmdCopyPassword", "Copy &Password", "", "Copy the Password from selected user(s)",
     47, "edit-copy"},
    {&CommandActions::actionCopyName, "CmdCopyName", "Copy &Name", "", "Copy the Name from selected user(s)", 48, "edit-copy"},
    {&CommandActions::actionCopyEmail, "CmdCopyEmail", "Copy &Email/URL", "", "Copy the Email from selected user(s)", 49,
     "edit-copy"},
    {&CommandActions::actionFind, "CmdFind", "&Search", "", "Search Users (CTRL+F)", 17, "system-search"},
    {&CommandActions::actionViewAllUsers, "CmdViewAllUsers", "&All Users", "", "View all users (in the current site)", 26,
     "view-all-users"},
    {&CommandActions::actionEnabledUsers, "CmdEnabledUsers", "Enabled Users", "",
     "View only enabled users (in the current site)", 27, "view-enabled-users"},
    {&CommandActions::actionDisabledUsers, "CmdDisabledUsers", "&Disabled Users", "",
     "View only disabled users (in the current site)", 28, "view-disabled-users"},
    {&CommandActions::actionHidePasswords, "CmdHidePasswords", "Hide Passwords", "", "Hide passwords from the user list", 35,
     "view-hide-passwords"},
    {&CommandActions::actionViewStatusBar, "CmdViewStatusBar", "&Status Bar", "", "Show or hide the Status Bar", 29,
     "view-statusbar"},
    {&CommandActions::actionPreferences, "CmdPreferences", "&Preferences", "", "Open the Preferences dialog", 30,
     "preferences-system"},
    {&CommandActions::actionCreatePassFile, "CmdCreatePassFile", "Create htpasswd", "",
     "Create the HTPasswd File of the current site", 31, "htpasswd-create"},
    {&CommandActions::actionUploadPassFile, "CmdUploadPassFile", "Upload htpasswd", "",
     "Upload the HTPasswd File to the current site. If defined it will also be saved in the local folder", 53,
     "htpasswd-upload"},
    {&CommandActions::actionCheckDeployedFiles, "CmdCheckDeployedFiles", "Check Deployed Files", "",
     "Compare the deployed .htpasswd files of the selected sites with their active users", 91, "htpasswd-check"},
    {&CommandActions::actionAddSite, "CmdAddSite", "Add &Site...", "", "Add a new site", 36, "site-add"},
    {&CommandActions::actionEditSite, "CmdEditSite", "Edit Sit&e...", "", "Edit current selected site", 38, "site-edit"},
    {&CommandActions::actionDeleteSite, "CmdDeleteSite", "Delete Si&te...", "",
     "Delete Current Site. Note: Deleting the current site will delete all users in it", 37, "site-delete"},
    {&CommandActions::actionMoveSiteUp, "CmdMoveSiteUp", "Move Up", "", "Move Site Up", 64, "go-up"},
    {&CommandActions::actionMoveSiteDown, "CmdMoveSiteDown", "Move Down", "", "Move Site Down", 65, "go-down"},
    {&CommandActions::actionCollapseAll, "CmdCollpaseAll", "Collapse All", "", "Collapse all sites", 57,
     "view-list-tree-collapse"},
    {&CommandActions::actionExpandAll, "CmdExpandAll", "Expand All", "", "Expand all Sites", 58, "view-list-tree-expand"},
    {&CommandActions::actionHelp, "CmdHelp", "Help", "F1", "Show the Help file", 60, "help-contents"},
    {&CommandActions::actionHelp2, "CmdHelp2", "Help", "", "Show the Help file", 70, "help-contents"},
    {&CommandActions::actionQuillgateOnTheWeb, "CmdQuillgateOnTheWeb", "Quillgate On The Web", "",
     "More information on Quillgate On The Web", 71, "internet-web-browser"},
    {&CommandActions::actionCheckNewVersion, "CmdCheckNewVersion", "Check for a new version of &Quillgate", "",
     "Check for a new version of Quillgate", 72, "system-software-update"},
    {&CommandActions::actionAbout, "CmdAbout", "About...", "", "Show information about Quillgate", 21, "help-about"},
    {&CommandActions::actionClose, "CmdClose", "&Close", "", "Close Quillgate", 20, "application-exit"},
    {&CommandActions::actionCopy, "CmdCopy", "Copy", "", "", 50, "edit-copy"},
};

} // namespace

QList<QAction *> CommandActions::all() const {
    QList<QAction *> list;
    for (const CommandDef &d : kCommands)
        list.append(this->*d.member);
    return list;
}

QList<QAction *> CommandActions::lockList() const {
    return {
        actionSave,           actionSaveAs,        actionPrint,         actionExportCsv,      actionExportHtml,       actionSetPassword,
        actionRemovePassword, actionAddUser,       actionDeleteUser,    actionEditUser,       actionAddSite,          actionDeleteSite,
        actionEditSite,       actionFind,          actionHidePasswords, actionSelectAll,      actionViewAllUsers,     actionEnabledUsers,
        actionDisabledUsers,  actionViewStatusBar, actionPreferences,   actionCreatePassFile, actionCopyUserName,     actionCopyPassword,
        actionCopyName,       actionCopyEmail,     actionCloneUser,     actionUploadPassFile, actionCollapseAll,      actionExpandAll,
        actionMoveSiteUp,     actionMoveSiteDown,  actionImportCsv,     actionImportText,     actionImportHtPassFile, actionCopy,
        actionUndo,           actionRedo,          actionCheckDeployedFiles};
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
        if (*d.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
        // The menus show icons too; the list's shortcuts act wherever the window has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
        m_actions.*d.member = a;
        addAction(a);
    }

    m_actions.actionFind->setCheckable(true);
    m_actions.actionHidePasswords->setCheckable(true);
    m_actions.actionViewStatusBar->setCheckable(true);
    auto *views = new QActionGroup(this);
    for (QAction *a : {m_actions.actionViewAllUsers, m_actions.actionEnabledUsers, m_actions.actionDisabledUsers}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    m_actions.actionViewAllUsers->setChecked(true);
    // Both redo keys of the desktops: Ctrl+Y, and Ctrl+Shift+Z beside Ctrl+Z.
    m_actions.actionRedo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    // Help has F1 once; the second help command shows in the menu only.
    m_actions.actionHelp2->setShortcut({});

    auto on = [this](QAction *a, void (MainWindow::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    auto onSender = [this](QAction *a, void (MainWindow::*handler)(QAction *)) {
        connect(a, &QAction::triggered, this, [this, a, handler] { (this->*handler)(a); });
    };
    on(m_actions.actionNew, &MainWindow::newFile);
    on(m_actions.actionOpen, &MainWindow::openFile);
    on(m_actions.actionSave, &MainWindow::save);
    on(m_actions.actionSaveAs, &MainWindow::saveAs);
    on(m_actions.actionSetPassword, &MainWindow::setFilePassword);
    on(m_actions.actionRemovePassword, &MainWindow::removeFilePassword);
    on(m_actions.actionExportCsv, &MainWindow::exportCsv);
    on(m_actions.actionExportHtml, &MainWindow::exportHtml);
    on(m_actions.actionImportCsv, &MainWindow::importCsvFile);
    on(m_actions.actionImportHtPassFile, &MainWindow::importHtpasswd);
    on(m_actions.actionImportText, &MainWindow::importUserList);
    on(m_actions.actionPrint, &MainWindow::printList);
    on(m_actions.actionUndo, &MainWindow::undo);
    on(m_actions.actionRedo, &MainWindow::redo);
    onSender(m_actions.actionAddUser, &MainWindow::addOrEditUser);
    onSender(m_actions.actionEditUser, &MainWindow::addOrEditUser);
    onSender(m_actions.actionCloneUser, &MainWindow::addOrEditUser);
    on(m_actions.actionDeleteUser, &MainWindow::deleteSelectedUsers);
    on(m_actions.actionSelectAll, &MainWindow::selectAllUsers);
    for (QAction *a : {m_actions.actionCopyUserName, m_actions.actionCopyPassword, m_actions.actionCopyName, m_actions.actionCopyEmail})
        onSender(a, &MainWindow::copyUserField);
    on(m_actions.actionFind, &MainWindow::toggleSearchBar);
    for (QAction *a : {m_actions.actionViewAllUsers, m_actions.actionEnabledUsers, m_actions.actionDisabledUsers})
        onSender(a, &MainWindow::applyUserFilter);
    on(m_actions.actionHidePasswords, &MainWindow::passwordHidingToggled);
    on(m_actions.actionViewStatusBar, &MainWindow::toggleStatusBar);
    on(m_actions.actionPreferences, &MainWindow::editPreferences);
    on(m_actions.actionCreatePassFile, &MainWindow::createHtpasswd);
    on(m_actions.actionUploadPassFile, &MainWindow::uploadHtpasswd);
    on(m_actions.actionCheckDeployedFiles, &MainWindow::checkDeployedFiles);
    onSender(m_actions.actionAddSite, &MainWindow::addOrEditSite);
    onSender(m_actions.actionEditSite, &MainWindow::addOrEditSite);
    on(m_actions.actionDeleteSite, &MainWindow::deleteSelectedSite);
    on(m_actions.actionMoveSiteUp, &MainWindow::moveSiteUp);
    on(m_actions.actionMoveSiteDown, &MainWindow::moveSiteDown);
    on(m_actions.actionCollapseAll, &MainWindow::collapseAllSites);
    on(m_actions.actionExpandAll, &MainWindow::expandAllSites);
    on(m_actions.actionHelp, &MainWindow::showHelp);
    on(m_actions.actionHelp2, &MainWindow::showHelp);
    on(m_actions.actionQuillgateOnTheWeb, &MainWindow::openWebPage);
    on(m_actions.actionCheckNewVersion, &MainWindow::checkForNewVersion);
    on(m_actions.actionAbout, &MainWindow::showAbout);
    on(m_actions.actionClose, &MainWindow::closeWindow);
}

void MainWindow::updateActions() {
    if (m_locked)
        return;
    const bool firstTab = m_siteTabs && m_siteTabs->currentIndex() == 0;
    if (Node *n = m_document->getFirstSelected()) {
        const int count = m_document->selectedCount();
        const bool user = !n->isSite();
        const Node *s = Document::getSiteNode(n);
        m_actions.actionDeleteUser->setEnabled(user);
        m_actions.actionEditUser->setEnabled(user && count == 1);
        m_actions.actionCloneUser->setEnabled(user && count == 1);
        for (QAction *a : {m_actions.actionCopyUserName, m_actions.actionCopyPassword, m_actions.actionCopyName, m_actions.actionCopyEmail, m_actions.actionCopy})
            a->setEnabled(user);
        m_actions.actionDeleteSite->setEnabled(!user && count == 1 && m_document->siteCount() > 1 && firstTab);
        m_actions.actionEditSite->setEnabled(count == 1);
        m_actions.actionUploadPassFile->setEnabled(s->data.ftpSettings && count == 1);
    }
    m_actions.actionCheckDeployedFiles->setEnabled(m_document->getFirstSelected() != nullptr);
    m_actions.actionRemovePassword->setEnabled(!m_filePassword.isEmpty());
    if (m_actions.actionLock)
        m_actions.actionLock->setEnabled(!m_filePassword.isEmpty());
    m_actions.actionSave->setEnabled(m_dirty);
    m_actions.actionMoveSiteUp->setEnabled(firstTab);
    m_actions.actionMoveSiteDown->setEnabled(firstTab);
    if (m_history) {
        m_actions.actionUndo->setEnabled(m_history->canUndo());
        m_actions.actionRedo->setEnabled(m_history->canRedo());
    }
}

void MainWindow::lockCommands(bool locked) {
    m_locked = locked;
    for (QAction *a : m_actions.lockList())
        a->setEnabled(!locked);
    if (!locked)
        updateActions();
}

} // namespace qg
