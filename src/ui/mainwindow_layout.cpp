// Column layout, window placement and the update check at start.
#include "ui/mainwindow.h"

namespace qg {

void TFrmMain::ApplyViewSettings() {}

void TFrmMain::StoreViewSettings() {}

void TFrmMain::StartAutomaticUpdateCheck() {}

} // namespace qg
