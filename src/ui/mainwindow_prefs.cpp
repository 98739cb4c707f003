// Preferences and the update check.
#include "ui/mainwindow.h"

namespace qg {

void TFrmMain::CmdPreferencesExecute() {}
void TFrmMain::CmdCheckNewVersionExecute() {}

} // namespace qg
