// Import and export commands.
#include "ui/mainwindow.h"

namespace qg {

void TFrmMain::CmdExportCSVExecute() {}
void TFrmMain::CmdExportHTMLExecute() {}
void TFrmMain::CmdImportCSVExecute() {}
void TFrmMain::CmdImportHtPassFileExecute() {}
void TFrmMain::CmdImportTextExecute() {}

} // namespace qg
