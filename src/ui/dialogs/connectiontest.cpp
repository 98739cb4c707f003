// The site dialog's connection test: connect, change to the remote folder, disconnect, with the
// log window showing the conversation and the dialog kept painting meanwhile.
#include "ui/dialogs/connectiontest.h"

#include "publish/publishjob.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/certificatetrust.h"
#include "ui/dialogs/connectionlogdialog.h"
#include "ui/dialogs/sshlogin.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/dialogs/taskmessage.h"

#include <QLabel>
#include <QLineEdit>

namespace qg {

namespace {

// The main window whose status text follows the client's status texts, when the dialog has one.
MainWindow *owningMainWindow(QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *main = qobject_cast<MainWindow *>(w))
            return main;
    return nullptr;
}

void runConnectionTest(SiteDialog &dialog, const FtpOptions &options) {
    ConnectionTestRequest request;
    request.host = dialog.txtSiteAddress->text();
    request.port = dialog.m_portEdit->text();
    request.user = dialog.m_ftpUsernameEdit->text();
    request.password = dialog.m_passwordEdit->text();
    request.remoteDir = dialog.m_remoteDirEdit->text();
    request.options = options;
    const int port = request.port.toInt();
    request.options.trustedFingerprint = trustedCertificateFor(request.host, port);
    if (!prepareSshKey(&dialog, dialog.sshKeyFile(), request.options))
        return;

    // Owned by the dialog, so it goes with it at the latest.
    auto *log = new ConnectionLogDialog(&dialog, PublishText::TestCaption);
    QPointer<MainWindow> main = owningMainWindow(dialog.parentWidget());
    PublishResult r;
    for (;;) {
        PublishJob *job = PublishJob::connectionTest(request, log);
        r = runWithLogWindow(*log, *job, [main](const QString &status) {
            if (main)
                main->showStatus(status);
        });
        log->hide();
        // A certificate no CA vouches for: once the user trusts it, the test runs again.
        if (r.untrustedCertificate.isEmpty() ||
            !askToTrustCertificate(&dialog, request.host, port, r.untrustedCertificate,
                                   !request.options.trustedFingerprint.isEmpty()))
            break;
        request.options.trustedFingerprint = r.untrustedCertificate;
    }

    if (r.ok) {
        (void)taskMessage(PublishText::TestSucceeded).info().ok().execute(&dialog);
    } else if (!r.cancelled && !r.notConnected) {
        (void)taskMessage(PublishText::TestFailed)
            .text(r.error)
            .footer(PublishText::TestFailedFooter, kIconInformation)
            .error()
            .details(r.logText(), DetailsInContent, PublishText::LogTitle)
            .ok()
            .execute(&dialog);
    }
    log->deleteLater();
}

} // namespace

void installConnectionTest(SiteDialog &dialog, const FtpOptions &options) {
    dialog.onTestConnection = [options](SiteDialog &d) { runConnectionTest(d, options); };
}

} // namespace qg
