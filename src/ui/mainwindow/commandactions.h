#pragma once
// The commands of the main window: one QAction each, with caption, shortcut, tooltip, icon
// and the number of the ribbon control that shows it. The command bar, menus and the list's
// context menu only show these actions.
#include <QList>
#include <QString>

class QAction;

namespace qg {

struct CommandActions {
    QAction *cmdNew = nullptr;
    QAction *cmdOpen = nullptr;
    QAction *cmdSave = nullptr;
    QAction *cmdSaveAs = nullptr;
    QAction *cmdSetPassword = nullptr;
    QAction *cmdRemovePassword = nullptr;
    QAction *cmdExportCsv = nullptr;
    QAction *cmdExportHtml = nullptr;
    QAction *cmdImportCsv = nullptr;
    QAction *cmdImportHtPassFile = nullptr;
    QAction *cmdImportText = nullptr;
    QAction *cmdPrint = nullptr;
    QAction *cmdAddUser = nullptr;
    QAction *cmdEditUser = nullptr;
    QAction *cmdCloneUser = nullptr;
    QAction *cmdDeleteUser = nullptr;
    QAction *cmdSelectAll = nullptr;
    QAction *cmdCopyUserName = nullptr;
    QAction *cmdCopyPassword = nullptr;
    QAction *cmdCopyName = nullptr;
    QAction *cmdCopyEmail = nullptr;
    QAction *cmdFind = nullptr;
    QAction *cmdViewAllUsers = nullptr;
    QAction *cmdEnabledUsers = nullptr;
    QAction *cmdDisabledUsers = nullptr;
    QAction *cmdHidePasswords = nullptr;
    QAction *cmdViewStatusBar = nullptr;
    QAction *cmdPreferences = nullptr;
    QAction *cmdCreatePassFile = nullptr;
    QAction *cmdUploadPassFile = nullptr;
    QAction *cmdAddSite = nullptr;
    QAction *cmdEditSite = nullptr;
    QAction *cmdDeleteSite = nullptr;
    QAction *cmdMoveSiteUp = nullptr;
    QAction *cmdMoveSiteDown = nullptr;
    QAction *cmdCollpaseAll = nullptr;
    QAction *cmdExpandAll = nullptr;
    QAction *cmdHelp = nullptr;
    QAction *cmdHelp2 = nullptr;
    QAction *cmdQuillgateOnTheWeb = nullptr;
    QAction *cmdCheckNewVersion = nullptr;
    QAction *cmdAbout = nullptr;
    QAction *cmdClose = nullptr;
    // The Copy drop-down has no action of its own; this one only carries its enabled state.
    QAction *cmdCopy = nullptr;

    QList<QAction *> all() const;
    // What a locked window disables.
    QList<QAction *> lockList() const;
    QAction *byName(const QString &objectName) const;
};

// Ribbon number of a command (the "R" control that shows it), 0 when none.
int ribbonNumber(const QAction *action);

} // namespace qg
