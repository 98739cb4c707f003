// The .htpasswd commands: write the site's file where the user picks, or upload it by FTP.
#include "ui/mainwindow/mainwindow.h"

#include "interchange/htpasswd.h"
#include "model/users.h"
#include "publish/publishjob.h"
#include "publish/upload.h"
#include "ui/dialogs/certificatetrust.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/sshlogin.h"
#include "ui/dialogs/connectionlogdialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/common/desktopshell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <atomic>

namespace qg {

void MainWindow::createHtpasswd() {
    Node *first = m_document->getFirstSelected();
    if (!first) {
        (void)taskMessage(tr("Please select a site or user from the site"))
            .text(tr("Only the current site will be exported"))
            .windowCaption(QStringLiteral("Quillgate"))
            .warning()
            .ok()
            .execute(this);
        return;
    }
    setDialogFileType(m_fileDialog, QStringLiteral("htpasswd"), QStringLiteral(".htpasswd"));
    m_fileDialog.fileName = serverFormFileName(serverFormFor(Document::getSiteNode(first)->data));
    const QString dir = Document::getSiteNode(first)->data.localDir;
    // Only an absolute folder that exists; anything else opens where the dialog usually does.
    m_fileDialog.directory = isExistingFolder(dir) ? dir : QString();
    const std::optional<QString> file = m_fileDialog.execSave(this);
    if (!file)
        return;
    QString error;
    if (!exportHtPasswdFile(*file, &error)) {
        if (!error.isEmpty())
            (void)taskMessage(error).error().ok().execute(this);
        return;
    }
    // The file holds only the active users: say how many went in and why the others did not.
    int written = 0, disabled = 0, expired = 0;
    const Node *site = Document::getSiteNode(first);
    for (int i = 0; i < site->childCount(); ++i) {
        const Record &user = site->child(i)->data;
        if (user.disabled)
            ++disabled;
        else if (isExpired(user))
            ++expired;
        else
            ++written;
    }
    const QString where = QDir::toNativeSeparators(*file);
    QString text = written == 1 ? tr("1 user written to %1").arg(where) : tr("%1 users written to %2").arg(written).arg(where);
    if (disabled + expired > 0)
        text += tr("; %1 left out (%2 disabled, %3 expired)").arg(disabled + expired).arg(disabled).arg(expired);
    showStatus(text);
}

bool MainWindow::exportHtPasswdFile(const QString &path, QString *error) {
    Node *first = m_document->getFirstSelected();
    if (!first)
        return false;
    // Hashing a large site takes a while: show how far it got, keep painting, allow a cancel.
    std::atomic_bool cancel(false);
    QProgressDialog progress(tr("Writing %1...").arg(QFileInfo(path).fileName()), tr("Cancel"),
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

    HtpasswdOptions options;
    options.cost = m_settings.options.bcryptCost; // as Upload and the command line
    options.form = serverFormFor(Document::getSiteNode(first)->data);
    options.cancel = &cancel;
    options.progress = [&](int done, int total) {
        if (sincePaint.elapsed() < 30 && done < total)
            return;
        sincePaint.restart();
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
        QApplication::processEvents();
    };
    const HtpasswdResult result = qg::exportHtPasswdFile(first, path, options);
    progress.close();
    if (error)
        *error = result.cancelled ? QString() : result.error;
    return result.ok() && !result.cancelled;
}

void MainWindow::uploadHtpasswd() {
    Node *first = m_document->getFirstSelected();
    if (!first) {
        (void)taskMessage(PublishText::NoSelection)
            .text(PublishText::NoSelectionText)
            .windowCaption(QStringLiteral("Quillgate"))
            .warning()
            .ok()
            .execute(this);
        return;
    }
    const Node *site = Document::getSiteNode(first);
    if (!site || !site->data.ftpSettings)
        return;
    // A user whose password did not load would be published without a working login: say so
    // before asking for anything or connecting.
    if (const QString refusal = htpasswdDamagedPasswordRefusal(site); !refusal.isEmpty()) {
        (void)taskMessage(PublishText::UploadFailed).text(refusal).error().ok().execute(this);
        return;
    }

    UploadRequest request;
    request.site = site->data;
    if (needsFtpPasswordPrompt(site->data)) {
        // Asked for each upload and never stored.
        PasswordDialog prompt(this);
        prompt.m_expLabel->setText(ftpPasswordPromptText(site->data));
        if (prompt.showModal() != OkResult)
            return;
        request.password = prompt.m_passEdit->text();
        prompt.m_passEdit->clear();
    }
    // SFTP: the agent's keys and the site's key file first; the password only if they are refused.
    if (!prepareSshKey(this, sshKeyFileFor(site->data), request.options))
        return;
    request.askPassword = passwordPromptAfterKeys(this, site->data);
    request.form = serverFormFor(site->data);
    request.source = siteHtPasswdSource(site, m_settings.options.bcryptCost, request.form);
    request.options.passive = m_settings.options.passiveMode;
    request.options.trustedFingerprint = trustedCertificateFor(site->data.siteAddr, site->data.sitePort);

    PublishResult r;
    for (;;) {
        ConnectionLogDialog log(this, PublishText::UploadCaption);
        PublishJob *job = PublishJob::upload(request, &log);
        r = runWithLogWindow(log, *job, [this](const QString &status) { m_statusLabel->setText(u' ' + status); });
        log.hide();
        // A certificate no CA vouches for: once the user trusts it, the upload starts again.
        if (r.untrustedCertificate.isEmpty() ||
            !askToTrustCertificate(this, site->data.siteAddr, site->data.sitePort, r.untrustedCertificate,
                                   !request.options.trustedFingerprint.isEmpty()))
            break;
        request.options.trustedFingerprint = r.untrustedCertificate;
    }
    request.password.reset();

    if (r.ok) {
        // Only the folder this upload wrote to may be opened from the message, whatever the log holds.
        const QString folder = r.localCopyFolder;
        (void)taskMessage(PublishText::Uploaded)
            .text(uploadSuccessText(r))
            .info()
            .details(r.logText(), DetailsInContent, PublishText::LogTitle)
            .hypertext([folder](const QString &address) {
                if (!folder.isEmpty() && address == folder)
                    shellOpen(address);
            })
            .ok()
            .execute(this);
    } else if (!r.cancelled && !r.notConnected) {
        (void)taskMessage(PublishText::UploadFailed)
            .text(r.error)
            .footer(PublishText::UploadFailedFooter, kIconInformation)
            .error()
            .details(r.logText(), DetailsInContent, PublishText::LogTitle)
            .ok()
            .execute(this);
    }
    m_statusLabel->setText(QString());
}

} // namespace qg
