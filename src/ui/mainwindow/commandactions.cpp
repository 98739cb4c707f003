#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/commandstates.h"
#include "ui/mainwindow/edithistory.h"
#include "app/update.h"

#include "ui/widgets/commandbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>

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
    {&CommandActions::actionNew, "CmdNew", QT_TRANSLATE_NOOP("qg::CommandActions", "&New"), "Ctrl+N",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Create a new empty file"), 22, "document-new"},
    {&CommandActions::actionOpen, "CmdOpen", QT_TRANSLATE_NOOP("qg::CommandActions", "&Open"), "Ctrl+O",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Open an existing file on disk"), 14, "document-open"},
    {&CommandActions::actionSave, "CmdSave", QT_TRANSLATE_NOOP("qg::CommandActions", "&Save"), "Ctrl+S",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Save current file"), 11, "document-save"},
    {&CommandActions::actionSaveAs, "CmdSaveAs", QT_TRANSLATE_NOOP("qg::CommandActions", "Save &As"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Save current file under a new name"), 12, "document-save-as"},
    {&CommandActions::actionSetPassword, "CmdSetPassword", QT_TRANSLATE_NOOP("qg::CommandActions", "Set password..."),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Password protect this file"), 15, "password-set"},
    {&CommandActions::actionRemovePassword, "CmdRemovePassword",
     QT_TRANSLATE_NOOP("qg::CommandActions", "&Remove Password"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Remove the current password"), 16, "password-remove"},
    {&CommandActions::actionExportCsv, "CmdExportCSV", QT_TRANSLATE_NOOP("qg::CommandActions", "To CS&V"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Export to a file with the CSV (Comma Separated Values) format"), 13,
     "document-export"},
    {&CommandActions::actionExportHtml, "CmdExportHTML", QT_TRANSLATE_NOOP("qg::CommandActions", "To &HTML"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Export to a file with the HTML format"), 54, "document-export"},
    {&CommandActions::actionImportCsv, "CmdImportCSV", QT_TRANSLATE_NOOP("qg::CommandActions", "Import From CSV File"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Import users from CSV file. Same format as exported"), 67,
     "document-import"},
    {&CommandActions::actionImportHtPassFile, "CmdImportHtPassFile",
     QT_TRANSLATE_NOOP("qg::CommandActions", "From .ht&passwd File"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions",
                       "Import users from an existing .HTPasswd file. Only the username can be imported"),
     68, "document-import"},
    {&CommandActions::actionImportText, "CmdImportText", QT_TRANSLATE_NOOP("qg::CommandActions", "From &Text File"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Import users from text file. Each line is the user name."), 66,
     "document-import"},
    {&CommandActions::actionPrint, "CmdPrint", QT_TRANSLATE_NOOP("qg::CommandActions", "Print..."), "Ctrl+P",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Print the current set of sites"), 34, "document-print"},
    {&CommandActions::actionUndo, "CmdUndo", QT_TRANSLATE_NOOP("qg::CommandActions", "&Undo"), "Ctrl+Z",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Undo the last change (Ctrl+Z)"), 80, "edit-undo"},
    {&CommandActions::actionRedo, "CmdRedo", QT_TRANSLATE_NOOP("qg::CommandActions", "&Redo"), "Ctrl+Y",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Redo the change undone last (Ctrl+Y)"), 81, "edit-redo"},
    {&CommandActions::actionAddUser, "CmdAddUser", QT_TRANSLATE_NOOP("qg::CommandActions", "&Add User"), "Ctrl+U",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Add a new user to the current selected site"), 18, "list-add-user"},
    {&CommandActions::actionEditUser, "CmdEditUser", QT_TRANSLATE_NOOP("qg::CommandActions", "&Edit User"), "Ctrl+E",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Edit current selected user"), 23, "user-edit"},
    {&CommandActions::actionCloneUser, "CmdCloneUser", QT_TRANSLATE_NOOP("qg::CommandActions", "Clone User"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Clone current user"), 52, "user-clone"},
    {&CommandActions::actionDeleteUser, "CmdDeleteUser", QT_TRANSLATE_NOOP("qg::CommandActions", "&Delete Users"),
     "Ctrl+D", QT_TRANSLATE_NOOP("qg::CommandActions", "Delete current selected user(s)"), 24, "list-remove-user"},
    {&CommandActions::actionSelectAll, "CmdSelectAll", QT_TRANSLATE_NOOP("qg::CommandActions", "&Select All"), "Ctrl+A",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Select all users"), 25, "edit-select-all"},
    {&CommandActions::actionCopyUserName, "CmdCopyUserName", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy &Username"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Username from selected user(s)"), 46, "edit-copy"},
    {&CommandActions::actionCopyPassword, "CmdCopyPassword", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy &Password"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Password from selected user(s)"), 47, "edit-copy"},
    {&CommandActions::actionCopyName, "CmdCopyName", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy &Name"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Name from selected user(s)"), 48, "edit-copy"},
    {&CommandActions::actionCopyEmail, "CmdCopyEmail", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy E&mail/URL"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Email from selected user(s)"), 49, "edit-copy"},
    {&CommandActions::actionFind, "CmdFind", QT_TRANSLATE_NOOP("qg::CommandActions", "&Search"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Search Users (CTRL+F)"), 17, "system-search"},
    {&CommandActions::actionViewAllUsers, "CmdViewAllUsers", QT_TRANSLATE_NOOP("qg::CommandActions", "&All Users"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "View all users (in the current site)"), 26, "view-all-users"},
    {&CommandActions::actionEnabledUsers, "CmdEnabledUsers", QT_TRANSLATE_NOOP("qg::CommandActions", "Enabled Users"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "View only enabled users (in the current site)"), 27,
     "view-enabled-users"},
    {&CommandActions::actionDisabledUsers, "CmdDisabledUsers",
     QT_TRANSLATE_NOOP("qg::CommandActions", "&Disabled Users"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "View only disabled users (in the current site)"), 28,
     "view-disabled-users"},
    {&CommandActions::actionHidePasswords, "CmdHidePasswords",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Hide Passwords"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Hide passwords from the user list"), 35, "view-hide-passwords"},
    {&CommandActions::actionViewStatusBar, "CmdViewStatusBar", QT_TRANSLATE_NOOP("qg::CommandActions", "&Status Bar"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Show or hide the Status Bar"), 29, "view-statusbar"},
    {&CommandActions::actionPreferences, "CmdPreferences", QT_TRANSLATE_NOOP("qg::CommandActions", "&Preferences"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Open the Preferences dialog"), 30, "preferences-system"},
    {&CommandActions::actionCreatePassFile, "CmdCreatePassFile",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Create htpasswd"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Create the HTPasswd File of the current site"), 31, "htpasswd-create"},
    {&CommandActions::actionUploadPassFile, "CmdUploadPassFile",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Upload htpasswd"), "",
     QT_TRANSLATE_NOOP(
         "qg::CommandActions",
         "Upload the HTPasswd File to the current site. If defined it will also be saved in the local folder"),
     53, "htpasswd-upload"},
    {&CommandActions::actionCheckDeployedFiles, "CmdCheckDeployedFiles",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Check Deployed Files"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions",
                       "Compare the deployed .htpasswd files of the selected sites with their active users"),
     91, "htpasswd-check"},
    {&CommandActions::actionAddSite, "CmdAddSite", QT_TRANSLATE_NOOP("qg::CommandActions", "Add &Site..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Add a new site"), 36, "site-add"},
    {&CommandActions::actionEditSite, "CmdEditSite", QT_TRANSLATE_NOOP("qg::CommandActions", "Edit Sit&e..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Edit current selected site"), 38, "site-edit"},
    {&CommandActions::actionDeleteSite, "CmdDeleteSite", QT_TRANSLATE_NOOP("qg::CommandActions", "Delete Si&te..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions",
                       "Delete Current Site. Note: Deleting the current site will delete all users in it"),
     37, "site-delete"},
    {&CommandActions::actionMoveSiteUp, "CmdMoveSiteUp", QT_TRANSLATE_NOOP("qg::CommandActions", "Move Up"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Move Site Up"), 64, "go-up"},
    {&CommandActions::actionMoveSiteDown, "CmdMoveSiteDown", QT_TRANSLATE_NOOP("qg::CommandActions", "Move Down"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Move Site Down"), 65, "go-down"},
    {&CommandActions::actionCollapseAll, "CmdCollpaseAll", QT_TRANSLATE_NOOP("qg::CommandActions", "Collapse All"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Collapse all sites"), 57, "view-list-tree-collapse"},
    {&CommandActions::actionExpandAll, "CmdExpandAll", QT_TRANSLATE_NOOP("qg::CommandActions", "Expand All"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Expand all sites"), 58, "view-list-tree-expand"},
    {&CommandActions::actionHelp, "CmdHelp", QT_TRANSLATE_NOOP("qg::CommandActions", "Help"), "F1",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Show the Help file"), 60, "help-contents"},
    {&CommandActions::actionHelp2, "CmdHelp2", QT_TRANSLATE_NOOP("qg::CommandActions", "Help"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Show the Help file"), 70, "help-contents"},
    {&CommandActions::actionQuillgateOnTheWeb, "CmdQuillgateOnTheWeb",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Quillgate On The Web"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "More information on Quillgate On The Web"), 71, "internet-web-browser"},
    {&CommandActions::actionCheckNewVersion, "CmdCheckNewVersion",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Check for a new version of &Quillgate"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Check for a new version of Quillgate"), 72, "system-software-update"},
    {&CommandActions::actionAbout, "CmdAbout", QT_TRANSLATE_NOOP("qg::CommandActions", "About..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Show information about Quillgate"), 21, "help-about"},
    {&CommandActions::actionClose, "CmdClose", QT_TRANSLATE_NOOP("qg::CommandActions", "&Close"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Close Quillgate"), 20, "application-exit"},
    {&CommandActions::actionCopy, "CmdCopy", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy"), "", "", 50, "edit-copy"},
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
        auto *a = new QAction(QCoreApplication::translate("qg::CommandActions", d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setToolTip(*d.tooltip ? QCoreApplication::translate("qg::CommandActions", d.tooltip) : QString());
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
    m_actions.actionCheckNewVersion->setVisible(kUpdateCheckBuilt);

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
    CommandContext context;
    context.tabIndex = m_siteTabs ? m_siteTabs->currentIndex() : 0;
    context.canUndo = m_history && m_history->canUndo();
    context.canRedo = m_history && m_history->canRedo();
    const CommandStates s = commandStates(*m_document, *m_project, context);
    const auto apply = [](QAction *a, std::optional<bool> enabled) {
        if (a && enabled)
            a->setEnabled(*enabled);
    };
    apply(m_actions.actionDeleteUser, s.deleteUser);
    apply(m_actions.actionEditUser, s.editUser);
    apply(m_actions.actionCloneUser, s.cloneUser);
    for (QAction *a : {m_actions.actionCopyUserName, m_actions.actionCopyPassword, m_actions.actionCopyName,
                       m_actions.actionCopyEmail, m_actions.actionCopy})
        apply(a, s.copyUserFields);
    apply(m_actions.actionDeleteSite, s.deleteSite);
    apply(m_actions.actionEditSite, s.editSite);
    apply(m_actions.actionUploadPassFile, s.uploadHtpasswd);
    apply(m_actions.actionCheckDeployedFiles, s.checkDeployedFiles);
    apply(m_actions.actionRemovePassword, s.removePassword);
    apply(m_actions.actionLock, s.removePassword);
    apply(m_actions.actionSave, s.save);
    apply(m_actions.actionMoveSiteUp, s.moveSite);
    apply(m_actions.actionMoveSiteDown, s.moveSite);
    if (m_history) {
        apply(m_actions.actionUndo, s.undo);
        apply(m_actions.actionRedo, s.redo);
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
