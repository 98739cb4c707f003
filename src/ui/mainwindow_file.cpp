// File, help and application commands. Opening and saving project files, the file password,
// import, export and printing are filled in by their own work; here they are wired and enabled.
#include "ui/mainwindow.h"
#include "ui/ui_common_shell.h"

#include <QMessageBox>

namespace qg {

void TFrmMain::CmdNewExecute() {
    NewDocument();
}

void TFrmMain::CmdOpenExecute() {}
void TFrmMain::CmdSaveExecute() {}
void TFrmMain::CmdSaveAsExecute() {}
void TFrmMain::CmdSetPasswordExecute() {}
void TFrmMain::CmdRemovePasswordExecute() {}
void TFrmMain::CmdExportCSVExecute() {}
void TFrmMain::CmdExportHTMLExecute() {}
void TFrmMain::CmdImportCSVExecute() {}
void TFrmMain::CmdImportHtPassFileExecute() {}
void TFrmMain::CmdImportTextExecute() {}
void TFrmMain::CmdPrintExecute() {}
void TFrmMain::CmdPreferencesExecute() {}
void TFrmMain::CmdHelpExecute() {}
void TFrmMain::CmdCheckNewVersionExecute() {}

void TFrmMain::CmdQuillgateOnTheWebExecute() {
    ShellOpen(AppOptions.WebPageURL);
}

void TFrmMain::CmdAboutExecute() {
    QMessageBox::about(this, QStringLiteral("About Quillgate"),
                       QStringLiteral("<b>Quillgate</b> %1<br>Users and passwords for Apache basic "
                                      "authentication, per web site.")
                           .arg(QStringLiteral(QG_VERSION)));
}

void TFrmMain::CmdCloseExecute() {
    close();
}

} // namespace qg
