// The .htpasswd commands: write the site's file where the user picks, or upload it by FTP.
#include "ui/mainwindow.h"

#include "interchange/htpasswd.h"
#include "publish/publishjob.h"
#include "publish/upload.h"
#include "ui/frmpassword.h"
#include "ui/frmstatus.h"
#include "ui/msgbox.h"
#include "ui/ui_common_shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <atomic>

namespace qg {

// Asks for the target file and leaves the work to ExportHtPasswdFile below, which looks up the
// selection again for itself. Leaving the file dialog without a choice ends the command.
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
    // A cancelled export comes back as false with an empty text, so it passes here without a
    // message.
    if (!ExportHtPasswdFile(*file, &error) && !error.isEmpty())
        (void)MsgBox(error).Error().OK().Execute(this);
}

// Blocks until the export is over, while the progress callback keeps the dialog alive. True needs
// both an ok result and no cancel. Without a selection it returns false and leaves *error
// untouched; error itself may be null.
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
        // Calls less than 30 ms after the last paint are dropped, except one where done has
        // reached total. With calls at 10, 20 and 35 ms only the third paints, and the next 30 ms
        // count from there.
        if (sincePaint.elapsed() < 30 && done < total)
            return;
        sincePaint.restart();
        // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 becomes 1.
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
        // Delivers a click on Cancel while the export is still on the stack; the lambda above then
        // sets the flag that options.Cancel points to.
        QApplication::processEvents();
    };
    const THtPasswdResult result = qg::ExportHtPasswdFile(first, aFile, options);
    // Closing the dialog emits canceled too and so sets the flag, but the outcome is read from
    // result, which is already fixed.
    progress.close();
    if (error)
        *error = result.Cancelled ? QString() : result.Error;
    return result.ok() && !result.Cancelled;
}

// Collects the request, runs it as a job with a log window and reports the outcome. A cancelled or
// unconnected run gets no message box here; success and other failures do.
void TFrmMain::CmdUploadPassFileExecute() {
    TNode *first = fDoc->GetFirstSelected();
    if (!first) {
        (void)MsgBox(PublishText::NoSelection)
            .Text(PublishText::NoSelectionText)
            .WindowCaption(QStringLiteral("Quillgate"))
            .Warning()
            .OK()
            .Execute(this);
        return;
    }
    const TNode *site = TDocument::GetSiteNode(first);
    if (!site || !site->Data.FTPSettings)
        return;

    TUploadRequest request;
    request.Site = site->Data;
    if (NeedsFtpPasswordPrompt(site->Data)) {
        // Asked for each upload and never stored.
        TFrmPassword prompt(this);
        prompt.LblExp->setText(FtpPasswordPromptText(site->Data));
        if (prompt.ShowModal() != mrOk)
            return;
        request.Password = prompt.EditPass->text();
        prompt.EditPass->clear();
    }
    request.Source = SiteHtPasswdSource(site, Settings.Options.BcryptCost);
    request.Options.Passive = Settings.Options.PassiveMode;

    TFrmStatus log(this, PublishText::UploadCaption);
    TPublishJob *job = TPublishJob::Upload(request, &log);
    // The request lives until this method returns, so its password is dropped as soon as the job
    // has been made from it.
    request.Password.reset();
    const TPublishResult r =
        RunWithLogWindow(log, *job, [this](const QString &status) { PanelStatus->setText(u' ' + status); });
    log.hide();

    if (r.Ok) {
        // Only the folder this upload wrote to may be opened from the message, whatever the log holds.
        const QString folder = r.LocalCopyFolder;
        (void)MsgBox(PublishText::Uploaded)
            .Text(UploadSuccessText(r))
            .Info()
            .Details(r.LogText(), dpMain, PublishText::LogTitle)
            .Hypertext([folder](const QString &address) {
                if (!folder.isEmpty() && address == folder)
                    ShellOpen(address);
            })
            .OK()
            .Execute(this);
    } else if (!r.Cancelled && !r.NotConnected) {
        (void)MsgBox(PublishText::UploadFailed)
            .Text(r.Error)
            .Footer(PublishText::UploadFailedFooter, kIconInformation)
            .Error()
            .Details(r.LogText(), dpMain, PublishText::LogTitle)
            .OK()
            .Execute(this);
    }
    // Reached after success, failure and cancel alike, so no status text of the job stays in the
    // panel.
    PanelStatus->setText(QString());
}

} // namespace qg
