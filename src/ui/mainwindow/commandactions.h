#pragma once
// The commands of the main window: one QAction each, with caption, shortcut, tooltip, icon,
// the number of the ribbon control that shows it, whether it stays usable while the window is
// locked and the handler that runs it. The command bar, menus and the list's context menu only
// show these actions.
#include <QList>
#include <QString>

class QAction;
class QWidget;

namespace qg {

class MainWindow;

struct CommandActions {
    QAction *actionNew = nullptr;
    QAction *actionOpen = nullptr;
    QAction *actionSave = nullptr;
    QAction *actionSaveAs = nullptr;
    QAction *actionSetPassword = nullptr;
    QAction *actionRemovePassword = nullptr;
    QAction *actionExportCsv = nullptr;
    QAction *actionExportHtml = nullptr;
    QAction *actionImportCsv = nullptr;
    QAction *actionImportHtPassFile = nullptr;
    QAction *actionImportText = nullptr;
    QAction *actionPrint = nullptr;
    QAction *actionUndo = nullptr;
    QAction *actionRedo = nullptr;
    QAction *actionAddUser = nullptr;
    QAction *actionEditUser = nullptr;
    QAction *actionCloneUser = nullptr;
    QAction *actionDeleteUser = nullptr;
    QAction *actionSelectAll = nullptr;
    QAction *actionCopyUserName = nullptr;
    QAction *actionCopyPassword = nullptr;
    QAction *actionCopyName = nullptr;
    QAction *actionCopyEmail = nullptr;
    QAction *actionFind = nullptr;
    QAction *actionViewAllUsers = nullptr;
    QAction *actionEnabledUsers = nullptr;
    QAction *actionDisabledUsers = nullptr;
    QAction *actionHidePasswords = nullptr;
    QAction *actionViewStatusBar = nullptr;
    QAction *actionPreferences = nullptr;
    QAction *actionCreatePassFile = nullptr;
    QAction *actionUploadPassFile = nullptr;
    QAction *actionCheckDeployedFiles = nullptr;
    QAction *actionAddSite = nullptr;
    QAction *actionEditSite = nullptr;
    QAction *actionDeleteSite = nullptr;
    QAction *actionMoveSiteUp = nullptr;
    QAction *actionMoveSiteDown = nullptr;
    QAction *actionCollapseAll = nullptr;
    QAction *actionExpandAll = nullptr;
    QAction *actionHelp = nullptr;
    QAction *actionHelp2 = nullptr;
    QAction *actionQuillgateOnTheWeb = nullptr;
    QAction *actionCheckNewVersion = nullptr;
    QAction *actionAbout = nullptr;
    QAction *actionClose = nullptr;
    // The Copy drop-down has no action of its own; this one only carries its enabled state.
    QAction *actionCopy = nullptr;
    // Locks the window of a password-protected file at once (Ctrl+L).
    QAction *actionLock = nullptr;

    // One action per row of the table, owned by owner (the window, whose shortcuts they are).
    void create(QWidget *owner);
    // Each action runs its row's handler on the window's command classes.
    void connectHandlers(MainWindow *window) const;

    QList<QAction *> all() const;
    // What a locked window disables.
    QList<QAction *> lockList() const;
    QAction *byName(const QString &objectName) const;
};

// Ribbon number of a command (the "R" control that shows it), 0 when none.
int ribbonNumber(const QAction *action);

} // namespace qg
