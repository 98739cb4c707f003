// The site dialog's connection test: connect, change to the remote folder, disconnect, with the
// log window showing the conversation and the dialog kept painting meanwhile.
#include "ui/dialogs/connectiontest.h"

#include "publish/publishjob.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/certificatetrust.h"
#include "ui/dialogs/connectionlogdialog.h"
#include "ui/dialogs/sshlogin.h"
#include "ui/dialogs/taskmessage.h"

#include <QLabel>
#include <QLineEdit>

namespace qg {

namespace {

void runConnectionTest(SiteDialog &dialog, const FtpOptions &options, const StatusFn &showStatus) {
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
    PublishResult r;
    for (;;) {
        PublishJob *job = PublishJob::connectionTest(request, log);
        r = runWithLogWindow(*log, *job, [&showStatus](const QString &status) {
            if (showStatus)
                showStatus(status);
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

void installConnectionTest(SiteDialog &dialog, const FtpOptions &options, StatusFn showStatus) {
    dialog.onTestConnection = [options, showStatus](SiteDialog &d) { runConnectionTest(d, options, showStatus); };
}

} // namespace qg
