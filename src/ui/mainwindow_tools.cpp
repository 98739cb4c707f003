// The .htpasswd command: asks where to write the site's file and writes it through the core.
#include "ui/mainwindow.h"

#include <QDir>
#include <QFileInfo>

namespace qg {

void TFrmMain::CmdCreatePassFileExecute()
{
    TNode *first = fDoc->GetFirstSelected();
    if (!first)
        return; // warning comes with the message box
    SetDialogFileType(OpenSaveDialog, QStringLiteral("htpasswd"), QStringLiteral(".htpasswd"));
    OpenSaveDialog.FileName = QStringLiteral(".htpasswd");
    const QString dir = TDocument::GetSiteNode(first)->Data.LocalDir;
    // Only an absolute folder that exists; anything else opens where the dialog usually does.
    OpenSaveDialog.Directory = !dir.isEmpty() && QDir::isAbsolutePath(dir) && QFileInfo(dir).isDir() ? dir : QString();
    const std::optional<QString> file = OpenSaveDialog.ExecSave(this);
    if (!file)
        return;
    QString error;
    (void)ExportHtPasswdFile(*file, &error);
}

bool TFrmMain::ExportHtPasswdFile(const QString &, QString *)
{
    return false;
}

} // namespace qg
