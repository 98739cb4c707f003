// Check Deployed Files: compares the selected sites' deployed .htpasswd files (local folder and
// FTP server) with their active users, and on request rewrites the ones that differ.
#include "ui/mainwindow/mainwindow.h"

#include "model/clock.h"
#include "publish/publishjob.h"
#include "ui/dialogs/certificatetrust.h"
#include "ui/dialogs/connectionlogdialog.h"
#include "ui/dialogs/deploymentreportdialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/sshlogin.h"
#include "ui/dialogs/taskmessage.h"
#include "publish/deploymentrun.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace qg {

namespace {

constexpr QLatin1String kCheckCaption{"Checking the deployed .htpasswd files"};
constexpr QLatin1String kSyncCaption{"Bringing the deployed .htpasswd files in sync"};

// Pairs the per-file results with the cancel flag, because a list cut short by a cancel looks the
// same as a complete one.
struct Outcomes {
    QList<DeploymentOutcome> list;
    bool cancelled = false;
};

// Runs work on a worker thread behind the connection log window, as an upload runs.
Outcomes runInBackground(QWidget *owner, const QString &caption, QLabel *status,
                         std::function<QList<DeploymentOutcome>(const FtpLogFn &, const std::atomic_bool *)> work) {
    // PublishResult carries only the ok and cancelled flags here, so the list travels beside it:
    // the job's closure and this function share ownership, the closure fills it, and it is read
    // only after runWithLogWindow has returned.
    auto outcomes = std::make_shared<QList<DeploymentOutcome>>();
    ConnectionLogDialog log(owner, caption);
    std::unique_ptr<PublishJob> job(
        PublishJob::custom([outcomes, work = std::move(work)](const FtpLogFn &line, const std::atomic_bool *cancel) {
            *outcomes = work(line, cancel);
            PublishResult r;
            // The job itself always counts as successful; trouble with a single file is reported
            // in that outcome's error field instead.
            r.ok = true;
            // A null cancel pointer counts as not cancelled.
            r.cancelled = cancel && cancel->load();
            return r;
        }));
    const PublishResult r =
        runWithLogWindow(log, *job, [status](const QString &text) { status->setText(u' ' + text); });
    log.hide();
    status->setText(QString());
    return {*outcomes, r.cancelled};
}

QString withCancel(const QString &text, bool cancelled) {
    return cancelled ? MainWindow::tr("Cancelled: the files not listed were left alone.\n") + text : text;
}

// Decides whether the report has anything to sync. An outcome with an error does not count, so a
// list holding only errors and matching files gives false, as does an empty one.
bool anyDiffers(const QList<DeploymentOutcome> &outcomes) {
    for (const DeploymentOutcome &o : outcomes)
        if (o.error.isEmpty() && !o.inSync())
            return true;
    return false;
}

} // namespace

void MainWindow::checkDeployedFiles() {
    if (m_locked)
        return;
    // The site of every selected row, once each, in the list's order.
    QList<const Node *> chosen;
    for (Node *n : m_document->getSelectedNodes())
        if (const Node *site = Document::getSiteNode(n); site && !chosen.contains(site))
            chosen << site;
    if (chosen.isEmpty())
        return;
    // Walks the document rather than chosen, so the sites follow the document's order.
    QList<DeploymentSite> sites;
    for (int i = 0; i < m_document->siteCount(); ++i)
        if (chosen.contains(m_document->site(i)))
            sites << deploymentSite(m_document->site(i), serverFormFor(m_document->site(i)->data));

    // Sites that store no FTP password ask for it once; it serves the check and the sync. SFTP
    // sites log in with SSH keys and ask only if the server refuses them.
    for (DeploymentSite &site : sites) {
        if (site.site.ftpSettings)
            site.trustedCertificate = trustedCertificateFor(site.site.siteAddr, site.site.sitePort);
        // These sites need no login, but they stay in the list that goes to the check.
        if (!site.refusal.isEmpty() || !site.site.ftpSettings)
            continue;
        FtpOptions ssh;
        if (!prepareSshKey(this, sshKeyFileFor(site.site), ssh)) {
            // Declining the key step rules out this site's login only; the loop goes on with the
            // remaining sites.
            site.ftpPasswordRefused = true;
            continue;
        }
        site.sshKeyFile = ssh.sshKeyFile;
        site.sshKeyPassphrase = ssh.sshKeyPassphrase;
        site.askFtpPassword = passwordPromptAfterKeys(this, site.site);
        if (!needsFtpPasswordPrompt(site.site))
            continue;
        PasswordDialog prompt(this);
        prompt.m_expLabel->setText(ftpPasswordPromptText(site.site));
        // Accepting the dialog with an empty field still sets a password; any other way of closing
        // it marks the password as refused.
        if (prompt.showModal() == OkResult)
            site.ftpPassword = prompt.m_passEdit->text();
        else
            site.ftpPasswordRefused = true;
        prompt.m_passEdit->clear();
    }

    // Filled once for both runs, so they share one date: a check at 23:59 followed by a sync at
    // 00:05 still uses the earlier day.
    DeploymentOptions options;
    options.ftp.passive = m_settings.options.passiveMode;
    options.cost = m_settings.options.bcryptCost;
    options.today = Clock::today();

    const Outcomes checked = runInBackground(this, kCheckCaption, m_statusLabel,
                                             [sites, options](const FtpLogFn &log, const std::atomic_bool *cancel) {
                                                 // The lambda holds its own copies of sites and
                                                 // options, so the worker does not read this
                                                 // function's variables.
                                                 return checkDeployment(sites, options, log, cancel);
                                             });

    DeploymentReportDialog report(this);
    report.setReport(withCancel(deploymentReportText(checked.list), checked.cancelled), anyDiffers(checked.list));
    // Capturing by reference relies on exec() below blocking until the report closes, which keeps
    // sites, options and report alive for the handler.
    connect(&report, &DeploymentReportDialog::syncRequested, this, [&] {
        // Disabled before the run starts so that a second click cannot begin another sync while
        // the log window is open.
        report.m_syncButton->setEnabled(false);
        const Outcomes synced = runInBackground(&report, kSyncCaption, m_statusLabel,
                                                [sites, options](const FtpLogFn &log, const std::atomic_bool *cancel) {
                                                    // Receives every chosen site, not just those that
                                                    // differed, and nothing from the earlier check.
                                                    return syncDeployment(sites, options, log, cancel);
                                                });
        report.setSyncResult(withCancel(deploymentSyncText(synced.list), synced.cancelled));
    });
    report.exec();
    // The passwords and passphrases have to last until the report closes, since a sync requested
    // from it logs in with them.
    for (DeploymentSite &site : sites) {
        site.ftpPassword.reset();
        site.sshKeyPassphrase.clear();
    }
}

} // namespace qg
