/*
 * Writes a site's active users to a local .htpasswd file, uploads that file, or compares and syncs
 * the deployed ones. The local export runs in the calling thread and stays responsive by handling
 * events from its progress callback. Network work runs as a PublishJob behind a connection log
 * window. Password prompts known to be needed and the SSH key preparation come before the job
 * starts, while callbacks cover a password needed only after the keys are refused. Typed passwords
 * are cleared once the last run that needs them is over.
 */
#include "ui/mainwindow/publishcommands.h"

#include "app/settings.h"
#include "model/clock.h"
#include "model/document.h"
#include "ui/dialogs/deploymentreportdialog.h"
#include "ui/dialogs/filedialog.h"
#include "publish/deploymentrun.h"
#include "ui/mainwindow/projectview.h"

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
#include <QPushButton>
#include <atomic>
#include <memory>

namespace qg {

namespace {

constexpr QLatin1String kCheckCaption{"Checking the deployed .htpasswd files"};
constexpr QLatin1String kSyncCaption{"Bringing the deployed .htpasswd files in sync"};

// The flag stands beside the list because a cancelled run can still have results to report.
struct Outcomes {
    QList<DeploymentOutcome> list;
    bool cancelled = false;
};

// Runs work on a worker thread behind the connection log window, as an upload runs.
Outcomes runInBackground(QWidget *owner, const QString &caption, const std::function<void(const QString &)> &status,
                         std::function<QList<DeploymentOutcome>(const FtpLogFn &, const std::atomic_bool *)> work) {
    // The job's own result has no place for a list, so the worker fills this one and it is read
    // after runWithLogWindow returns. Shared ownership keeps it alive as long as the job's
    // function holds it.
    auto outcomes = std::make_shared<QList<DeploymentOutcome>>();
    ConnectionLogDialog log(owner, caption);
    std::unique_ptr<PublishJob> job(
        PublishJob::custom([outcomes, work = std::move(work)](const FtpLogFn &line, const std::atomic_bool *cancel) {
            *outcomes = work(line, cancel);
            PublishResult r;
            // The job counts as successful even when single sites failed: their outcomes are in
            // the list. Only a cancel is passed on, and a null flag counts as not cancelled.
            r.ok = true;
            r.cancelled = cancel && cancel->load();
            return r;
        }));
    const PublishResult r =
        runWithLogWindow(log, *job, status);
    log.hide();
    // An empty text clears what the run left in the status line.
    status(QString());
    return {*outcomes, r.cancelled};
}

QString withCancel(const QString &text, bool cancelled) {
    return cancelled ? PublishCommands::tr("Cancelled: the files not listed were left alone.\n") + text : text;
}

} // namespace

PublishCommands::PublishCommands(const Workspace &workspace, QObject *parent) : WindowCommands(workspace, parent) {}

void PublishCommands::createHtpasswd() {
    Node *first = m_document->getFirstSelected();
    if (!first) {
        (void)taskMessage(tr("Please select a site or user from the site"))
            .text(tr("Only the current site will be exported"))
            .windowCaption(QStringLiteral("Quillgate"))
            .warning()
            .ok()
            .execute(owner());
        return;
    }
    // The dialog outlives this call, so type, name and folder are set each time rather than left
    // from its last use.
    setDialogFileType(m_fileDialog, QStringLiteral("htpasswd"), QStringLiteral(".htpasswd"));
    m_fileDialog.fileName = serverFormFileName(serverFormFor(Document::getSiteNode(first)->data));
    const QString dir = Document::getSiteNode(first)->data.localDir;
    // Only an absolute folder that exists; anything else opens where the dialog usually does.
    m_fileDialog.directory = isExistingFolder(dir) ? dir : QString();
    const std::optional<QString> file = m_fileDialog.execSave(owner());
    if (!file)
        return;
    QString error;
    // A false result with an empty error means the user cancelled, which needs no message.
    if (!exportHtPasswdFile(*file, &error)) {
        if (!error.isEmpty())
            (void)taskMessage(error).error().ok().execute(owner());
        return;
    }
    // The file holds only the active users: say how many went in and why the others did not.
    int written = 0, disabled = 0, expired = 0;
    const Node *site = Document::getSiteNode(first);
    // These counts are taken from the document, not from the export, so their rule for active
    // users has to match the export's. A disabled user who is also expired counts as disabled
    // only, so the three numbers add up to the site's users. With 10 users, 2 disabled (one of
    // them expired too) and 1 more expired, the text says 7 written and 3 left out (2 disabled, 1
    // expired).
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
    // Zero takes the plural form as well.
    QString text = written == 1 ? tr("1 user written to %1").arg(where) : tr("%1 users written to %2").arg(written).arg(where);
    if (disabled + expired > 0)
        text += tr("; %1 left out (%2 disabled, %3 expired)").arg(disabled + expired).arg(disabled).arg(expired);
    showStatus(text);
}

// With nothing selected it returns false and leaves error as the caller set it. A cancel also
// returns false, but empties error.
bool PublishCommands::exportHtPasswdFile(const QString &path, QString *error) {
    Node *first = m_document->getFirstSelected();
    if (!first)
        return false;
    // Hashing a large site takes a while: show how far it got, keep painting, allow a cancel.
    std::atomic_bool cancel(false);
    QProgressDialog progress(tr("Writing %1...").arg(QFileInfo(path).fileName()), tr("Cancel"),
                             0, 100, owner());
    progress.setWindowTitle(QStringLiteral("Quillgate"));
    progress.setWindowModality(Qt::WindowModal);
    // An export that is done within 400 ms shows no dialog at all.
    progress.setMinimumDuration(400);
    // By default the dialog resets and hides itself on reaching its maximum. It has to stay until
    // the export returns, so both habits are turned off.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    // The click is delivered only while the progress callback handles events, and the export then
    // sees the flag through options.cancel. The flag is declared before the dialog and so outlives
    // it, which this captured reference relies on.
    connect(&progress, &QProgressDialog::canceled, this, [&cancel] { cancel = true; });
    QElapsedTimer sincePaint;
    sincePaint.start();

    HtpasswdOptions options;
    options.cost = m_settings.options.bcryptCost; // as Upload and the command line
    options.form = serverFormFor(Document::getSiteNode(first)->data);
    options.cancel = &cancel;
    options.progress = [&](int done, int total) {
        // Repaints at most about every 30 ms, so that painting does not slow the hashing: with a
        // call every 10 ms, two are skipped and the third paints. The last call passes regardless,
        // so the bar gets to its end.
        if (sincePaint.elapsed() < 30 && done < total)
            return;
        sincePaint.restart();
        // A maximum of 0 would turn the bar into a busy indicator, so an empty site gets 1.
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
        // Paints the dialog and lets Cancel through. As the dialog is window-modal, the owner
        // window takes no user input meanwhile.
        QApplication::processEvents();
    };
    // The qg:: is needed: the member function of the same name hides the free one.
    const HtpasswdResult result = qg::exportHtPasswdFile(first, path, options);
    // Closing a progress dialog can itself emit canceled. That no longer matters here, because the
    // outcome is read from result and not from the flag.
    progress.close();
    if (error)
        *error = result.cancelled ? QString() : result.error;
    return result.ok() && !result.cancelled;
}

void PublishCommands::uploadHtpasswd() {
    Node *first = m_document->getFirstSelected();
    if (!first) {
        (void)taskMessage(PublishText::NoSelection)
            .text(PublishText::NoSelectionText)
            .windowCaption(QStringLiteral("Quillgate"))
            .warning()
            .ok()
            .execute(owner());
        return;
    }
    const Node *site = Document::getSiteNode(first);
    if (!site || !site->data.ftpSettings)
        return;
    // A user whose password did not load would be published without a working login: say so
    // before asking for anything or connecting.
    if (const QString refusal = htpasswdDamagedPasswordRefusal(site); !refusal.isEmpty()) {
        (void)taskMessage(PublishText::UploadFailed).text(refusal).error().ok().execute(owner());
        return;
    }

    UploadRequest request;
    request.site = site->data;
    if (needsFtpPasswordPrompt(site->data)) {
        // Asked for each upload and never stored.
        PasswordDialog prompt(owner());
        prompt.setPrompt(ftpPasswordPromptText(site->data));
        const std::optional<PasswordDialog::Answer> answer = prompt.ask();
        if (!answer)
            return;
        // Stays unset for a site that needs no prompt. Cancelling the prompt gives up the whole
        // upload.
        request.password = answer->password;
    }
    // SFTP: the agent's keys and the site's key file first; the password only if they are refused.
    if (!prepareSshKey(owner(), sshKeyFileFor(site->data), request.options))
        return;
    request.askPassword = passwordPromptAfterKeys(owner(), site->data);
    request.form = serverFormFor(site->data);
    // The file's content and the request use the same server form, and the cost is the one
    // createHtpasswd uses.
    request.source = siteHtPasswdSource(site, m_settings.options.bcryptCost, request.form);
    request.options.passive = m_settings.options.passiveMode;
    request.options.trustedFingerprint = trustedCertificateFor(site->data.siteAddr, site->data.sitePort);

    PublishResult r;
    // Each pass is a complete upload with its own log window. The loop ends when no untrusted
    // certificate was reported or when the user declines to trust it.
    for (;;) {
        ConnectionLogDialog log(owner(), PublishText::UploadCaption);
        PublishJob *job = PublishJob::upload(request, &log);
        r = runWithLogWindow(log, *job, [this](const QString &status) { showStatus(status); });
        log.hide();
        // A certificate no CA vouches for: once the user trusts it, the upload starts again.
        if (r.untrustedCertificate.isEmpty() ||
            !askToTrustCertificate(owner(), site->data.siteAddr, site->data.sitePort, r.untrustedCertificate,
                                   !request.options.trustedFingerprint.isEmpty()))
            break;
        // Without this the next pass would meet the same certificate and ask again. A different
        // certificate on that pass leads to a new question.
        request.options.trustedFingerprint = r.untrustedCertificate;
    }
    // Cleared only after the loop, since a repeated upload needs the password again.
    request.password.reset();

    // A cancelled upload and one that never connected end without a message here; other failures
    // show the error with the log.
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
            .execute(owner());
    } else if (!r.cancelled && !r.notConnected) {
        (void)taskMessage(PublishText::UploadFailed)
            .text(r.error)
            .footer(PublishText::UploadFailedFooter, kIconInformation)
            .error()
            .details(r.logText(), DetailsInContent, PublishText::LogTitle)
            .ok()
            .execute(owner());
    }
    showStatus(QString());
}

void PublishCommands::checkDeployedFiles() {
    if (locked())
        return;
    // The site of every selected row, once each, in the list's order.
    QList<const Node *> chosen;
    // Selecting three users of one site and one of another gives two sites.
    for (Node *n : m_document->getSelectedNodes())
        if (const Node *site = Document::getSiteNode(n); site && !chosen.contains(site))
            chosen << site;
    if (chosen.isEmpty())
        return;
    QList<DeploymentSite> sites;
    // Walking the document's sites, rather than the chosen ones, gives the document's order.
    for (int i = 0; i < m_document->siteCount(); ++i)
        if (chosen.contains(m_document->site(i)))
            sites << deploymentSite(m_document->site(i), serverFormFor(m_document->site(i)->data));

    // Sites that store no FTP password ask for it once; it serves the check and the sync. SFTP
    // sites log in with SSH keys and ask only if the server refuses them.
    for (DeploymentSite &site : sites) {
        if (site.site.ftpSettings)
            site.trustedCertificate = trustedCertificateFor(site.site.siteAddr, site.site.sitePort);
        // Nothing is asked for a site that is already refused or has no FTP settings, but it stays
        // in the list handed to the check.
        if (!site.refusal.isEmpty() || !site.site.ftpSettings)
            continue;
        // Serves only to carry the key file and its passphrase out of prepareSshKey.
        FtpOptions ssh;
        if (!prepareSshKey(owner(), sshKeyFileFor(site.site), ssh)) {
            // Unlike in uploadHtpasswd, declining does not end the command: this site is marked
            // and the next one gets its turn.
            site.ftpPasswordRefused = true;
            continue;
        }
        site.sshKeyFile = ssh.sshKeyFile;
        site.sshKeyPassphrase = ssh.sshKeyPassphrase;
        site.askFtpPassword = passwordPromptAfterKeys(owner(), site.site);
        if (!needsFtpPasswordPrompt(site.site))
            continue;
        PasswordDialog prompt(owner());
        prompt.setPrompt(ftpPasswordPromptText(site.site));
        if (const std::optional<PasswordDialog::Answer> answer = prompt.ask())
            site.ftpPassword = answer->password;
        else
            site.ftpPasswordRefused = true;
    }

    const auto status = [this](const QString &text) { showStatus(text); };
    DeploymentOptions options;
    options.ftp.passive = m_settings.options.passiveMode;
    options.cost = m_settings.options.bcryptCost;
    // Read once for both runs, so the check and a later sync judge expiry by the same day even if
    // midnight passes while the report is open.
    options.today = Clock::today();

    // The sites and options are captured by value, so the worker has its own and does not depend
    // on this function's variables.
    const Outcomes checked = runInBackground(owner(), kCheckCaption, status,
                                             [sites, options](const FtpLogFn &log, const std::atomic_bool *cancel) {
                                                 return checkDeployment(sites, options, log, cancel);
                                             });

    DeploymentReportDialog report(owner());
    const DeploymentCheckSummary summary = summarizeDeploymentCheck(checked.list, checked.cancelled);
    report.setReport(withCancel(deploymentReportText(checked.list), checked.cancelled), summary.differs,
                     summary.unchecked);
    // Capturing the local variables by reference works because exec() below keeps this function
    // running while the report can send the signal.
    connect(&report, &DeploymentReportDialog::syncRequested, this, [&] {
        // Disabled before the run starts, so a second click cannot begin another sync while the
        // first is under way.
        report.m_syncButton->setEnabled(false);
        const Outcomes synced = runInBackground(&report, kSyncCaption, status,
                                                [sites, options](const FtpLogFn &log, const std::atomic_bool *cancel) {
                                                    return syncDeployment(sites, options, log, cancel);
                                                });
        report.setSyncResult(withCancel(deploymentSyncText(synced.list), synced.cancelled));
    });
    report.exec();
    // Done only after exec() returns, because a sync started from the report still logs in with
    // these.
    for (DeploymentSite &site : sites) {
        site.ftpPassword.reset();
        site.sshKeyPassphrase.clear();
    }
}

} // namespace qg
