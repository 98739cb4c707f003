#pragma once
// The commands of the main window: one QAction each, with caption, shortcut, tooltip, icon
// and the number of the ribbon control that shows it. The command bar, menus and the list's
// context menu only show these actions.
#include <QList>
#include <QString>

class QAction;

namespace qg {

struct TCommands {
    QAction *CmdNew = nullptr;
    QAction *CmdOpen = nullptr;
    QAction *CmdSave = nullptr;
    QAction *CmdSaveAs = nullptr;
    QAction *CmdSetPassword = nullptr;
    QAction *CmdRemovePassword = nullptr;
    QAction *CmdExportCSV = nullptr;
    QAction *CmdExportHTML = nullptr;
    QAction *CmdImportCSV = nullptr;
    QAction *CmdImportHtPassFile = nullptr;
    QAction *CmdImportText = nullptr;
    QAction *CmdPrint = nullptr;
    QAction *CmdAddUser = nullptr;
    QAction *CmdEditUser = nullptr;
    QAction *CmdCloneUser = nullptr;
    QAction *CmdDeleteUser = nullptr;
    QAction *CmdSelectAll = nullptr;
    QAction *CmdCopyUserName = nullptr;
    QAction *CmdCopyPassword = nullptr;
    QAction *CmdCopyName = nullptr;
    QAction *CmdCopyEmail = nullptr;
    QAction *CmdFind = nullptr;
    QAction *CmdViewAllUsers = nullptr;
    QAction *CmdEnabledUsers = nullptr;
    QAction *CmdDisabledUsers = nullptr;
    QAction *CmdHidePasswords = nullptr;
    QAction *CmdViewStatusBar = nullptr;
    QAction *CmdPreferences = nullptr;
    QAction *CmdCreatePassFile = nullptr;
    QAction *CmdUploadPassFile = nullptr;
    QAction *CmdAddSite = nullptr;
    QAction *CmdEditSite = nullptr;
    QAction *CmdDeleteSite = nullptr;
    QAction *CmdMoveSiteUp = nullptr;
    QAction *CmdMoveSiteDown = nullptr;
    QAction *CmdCollpaseAll = nullptr;
    QAction *CmdExpandAll = nullptr;
    QAction *CmdHelp = nullptr;
    QAction *CmdHelp2 = nullptr;
    QAction *CmdQuillgateOnTheWeb = nullptr;
    QAction *CmdCheckNewVersion = nullptr;
    QAction *CmdAbout = nullptr;
    QAction *CmdClose = nullptr;
    // The Copy drop-down has no action of its own; this one only carries its enabled state.
    QAction *CmdCopy = nullptr;

    QList<QAction *> All() const;
    // What a locked window disables.
    QList<QAction *> LockList() const;
    QAction *ByName(const QString &objectName) const;
};

// Ribbon number of a command (the "R" control that shows it), 0 when none.
int RibbonNumber(const QAction *action);

} // namespace qg
