// Project file commands: new, open, save, save as, recent files, close.
#include "ui/mainwindow.h"

namespace qg {

void TFrmMain::CmdNewExecute() {
    NewDocument();
}

void TFrmMain::CmdOpenExecute() {}
void TFrmMain::CmdSaveExecute() {}
void TFrmMain::CmdSaveAsExecute() {}

void TFrmMain::CmdCloseExecute() {
    close();
}

} // namespace qg
