// The file password, the lock screen and hiding passwords.
#include "ui/mainwindow.h"

namespace qg {

void TFrmMain::CmdSetPasswordExecute() {}
void TFrmMain::CmdRemovePasswordExecute() {}

} // namespace qg
