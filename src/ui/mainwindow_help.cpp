// Help, the web page, About and Print.
#include "ui/mainwindow.h"
#include "ui/ui_common_shell.h"

#include <QMessageBox>

namespace qg {

void TFrmMain::CmdHelpExecute() {}

void TFrmMain::CmdPrintExecute() {}

void TFrmMain::CmdQuillgateOnTheWebExecute() {
    ShellOpen(AppOptions.WebPageURL);
}

void TFrmMain::CmdAboutExecute() {
    // The tags make Qt show the text as rich text. QStringLiteral takes only a literal, so
    // QG_VERSION must expand to a quoted string; it replaces %1.
    QMessageBox::about(this, QStringLiteral("About Quillgate"),
                       QStringLiteral("<b>Quillgate</b> %1<br>Users and passwords for Apache basic "
                                      "authentication, per web site.")
                           .arg(QStringLiteral(QG_VERSION)));
}

} // namespace qg
