// The .htpasswd command: asks where to write the site's file and writes it through the core.
#include "ui/mainwindow.h"

#include "interchange/htpasswd.h"
#include "ui/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <atomic>

namespace qg {

void TFrmMain::CmdCreatePassFileExecute() {
    TNode *first = fDoc->GetFirstSelected();
    if (!first) {
        (void)MsgBox(QStringLiteral("Please select a site or user from the site"))
            .Text(QStringLiteral("Only the current site will be exported"))
            .WindowCaption(QStringLiteral("Quillgate"))
            .Warning()
            .OK()
            .Execute(this);
        return;
    }
    SetDialogFileType(OpenSaveDialog, QStringLiteral("htpasswd"), QStringLiteral(".htpasswd"));
    OpenSaveDialog.FileName = QStringLiteral(".htpasswd");
    const QString dir = TDocument::GetSiteNode(first)->Data.LocalDir;
    // Only an absolute folder that exists; anything else opens where the dialog usually does.
    OpenSaveDialog.Directory = IsExistingFolder(dir) ? dir : QString();
    const std::optional<QString> file = OpenSaveDialog.ExecSave(this);
    if (!file)
        return;
    QString error;
    if (!ExportHtPasswdFile(*file, &error) && !error.isEmpty())
        (void)MsgBox(error).Error().OK().Execute(this);
}

bool TFrmMain::ExportHtPasswdFile(const QString &aFile, QString *error) {
    TNode *first = fDoc->GetFirstSelected();
    if (!first)
        return false;
    // Hashing a large site takes a while: show how far it got, keep painting, allow a cancel.
    std::atomic_bool cancel(false);
    QProgressDialog progress(QStringLiteral("Writing %1...").arg(QFileInfo(aFile).fileName()), QStringLiteral("Cancel"),
                             0, 100, this);
    progress.setWindowTitle(QStringLiteral("Quillgate"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    connect(&progress, &QProgressDialog::canceled, this, [&cancel] { cancel = true; });
    QElapsedTimer sincePaint;
    sincePaint.start();

    THtPasswdOptions options;
    options.Cancel = &cancel;
    options.Progress = [&](int done, int total) {
        if (sincePaint.elapsed() < 30 && done < total)
            return;
        sincePaint.restart();
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
        QApplication::processEvents();
    };
    const THtPasswdResult result = qg::ExportHtPasswdFile(first, aFile, options);
    progress.close();
    if (error)
        *error = result.Cancelled ? QString() : result.Error;
    return result.ok() && !result.Cancelled;
}

void TFrmMain::CmdUploadPassFileExecute() {}

} // namespace qg
