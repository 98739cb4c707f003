// The site dialog's connection test: connect, change to the remote folder, disconnect, with the
// log window showing the conversation and the dialog kept painting meanwhile.
#include "ui/connectiontest.h"

#include "publish/publishjob.h"
#include "ui/frmaddsite.h"
#include "ui/frmstatus.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QLabel>
#include <QLineEdit>

namespace qg {

namespace {

// The main window whose status text follows the client's status texts, when the dialog has one.
TFrmMain *OwningMainWindow(QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *main = qobject_cast<TFrmMain *>(w))
            return main;
    return nullptr;
}

void RunConnectionTest(TFrmAddSite &dialog, const TFtpOptions &options) {
    TConnectionTestRequest request;
    request.Host = dialog.txtSiteAddress->text();
    request.Port = dialog.TxtPort->text();
    request.User = dialog.TxtFtpUsername->text();
    request.Password = dialog.TxtPassword->text();
    request.RemoteDir = dialog.TxtRemoteDir->text();
    request.Options = options;

    // Owned by the dialog, so it goes with it at the latest.
    auto *log = new TFrmStatus(&dialog, PublishText::TestCaption);
    TPublishJob *job = TPublishJob::ConnectionTest(request, log);
    QPointer<TFrmMain> main = OwningMainWindow(dialog.parentWidget());
    const TPublishResult r = RunWithLogWindow(*log, *job, [main](const QString &status) {
        if (main)
            main->PanelStatus->setText(u' ' + status);
    });
    log->hide();

    if (r.Ok) {
        (void)MsgBox(PublishText::TestSucceeded).Info().OK().Execute(&dialog);
    } else if (!r.Cancelled && !r.NotConnected) {
        (void)MsgBox(PublishText::TestFailed)
            .Text(r.Error)
            .Footer(PublishText::TestFailedFooter, kIconInformation)
            .Error()
            .Details(r.LogText(), dpMain, PublishText::LogTitle)
            .OK()
            .Execute(&dialog);
    }
    log->deleteLater();
}

} // namespace

void InstallConnectionTest(TFrmAddSite &dialog, const TFtpOptions &options) {
    dialog.OnTestConnection = [options](TFrmAddSite &d) { RunConnectionTest(d, options); };
}

} // namespace qg
