// Editing commands on users and sites; the dialogs that fill them come with the editing work.
#include "ui/mainwindow.h"

namespace qg {

void TFrmMain::CmdAddUserExecute(QAction *) {}
void TFrmMain::CmdDeleteUserExecute() {}
void TFrmMain::CmdCopyUserNameExecute(QAction *) {}
void TFrmMain::CmdAddSiteExecute(QAction *) {}
void TFrmMain::CmdDeleteSiteExecute() {}
void TFrmMain::CmdMoveSiteUpExecute() {}
void TFrmMain::CmdMoveSiteDownExecute() {}

} // namespace qg
