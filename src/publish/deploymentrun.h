#pragma once
// Checking deployed .htpasswd files and bringing them in sync, for the window's "Check Deployed
// Files" and the command line's verify and sync alike. Works on plain copies of the sites, so
// the window can run it on a worker thread while the document changes.
#include "interchange/deployment.h"
#include "model/users.h"
#include "publish/upload.h"

#include <QDate>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace qg {

class Node;

// Where one copy of a site's .htpasswd lies.
struct DeploymentTarget {
    bool remote = false;
    QString path;  // the local file
    QString shown; // as the report names it
};

// A site as it was when the command started, with its targets.
struct DeploymentSite {
    Record site;
    std::vector<Record> users;
    QList<DeploymentTarget> targets;
    std::optional<QString> ftpPassword; // typed at the prompt, for a site that stores none
    bool ftpPasswordRefused = false;    // the prompt was cancelled: the server is left alone
    QString refusal;                    // damaged passwords: nothing is read or written
    ServerForm form = ServerForm::Apache; // the form the site is deployed in: file name and content
    QByteArray trustedCertificate;      // the FTPS certificate the user trusts for its server
    QString sshKeyFile;                 // SFTP: the key file, and its passphrase when encrypted
    QString sshKeyPassphrase;
    // SFTP: asks for the password once the server refused the keys (see UploadRequest).
    std::function<std::optional<QString>()> askFtpPassword;
};
DeploymentSite deploymentSite(const Node *site, ServerForm form = ServerForm::Apache);
// How reports name the remote copy: "host[:port] folder/.htpasswd" (or the form's file name).
QString remoteDeploymentShown(const Record &site, ServerForm form = ServerForm::Apache);

struct DeploymentOutcome {
    QString site;
    QString shown;
    QString error;
    bool exists = true; // the deployed file was there
    DeploymentReport report;
    HtPasswdSync sync; // after a sync only
    bool downloaded = false;          // a remote file was read, so its server was trusted
    QByteArray untrustedCertificate;  // of a refused FTPS server, as in PublishResult
    QString log;                      // the FTP log of a failed transfer
    bool inSync() const { return error.isEmpty() && exists && report.inSync(); }
};

struct DeploymentOptions {
    FtpOptions ftp;
    int cost = kBCryptDefaultCost;
    QDate today;
    bool dryRun = false;        // sync: work out the changes, write nothing
    bool logLocalFiles = true;  // "Reading …"/"Writing …" lines for local files in the log
};

// One outcome per target (or per site that has none, or cannot be published).
QList<DeploymentOutcome> checkDeployment(const QList<DeploymentSite> &sites, const DeploymentOptions &options,
                                         const FtpLogFn &log = {}, const std::atomic_bool *cancel = nullptr);
// Rewrites every target that differs, keeping the lines that still verify.
QList<DeploymentOutcome> syncDeployment(const QList<DeploymentSite> &sites, const DeploymentOptions &options,
                                        const FtpLogFn &log = {}, const std::atomic_bool *cancel = nullptr);

// What a check found over all its outcomes: the headline names the worst of them.
struct DeploymentCheckSummary {
    bool differs = false;   // a file was read and is not what the site's active users give
    bool unchecked = false; // a file could not be read, a site could not be published, or the run was cancelled
};
DeploymentCheckSummary summarizeDeploymentCheck(const QList<DeploymentOutcome> &outcomes, bool cancelled);

QString deploymentReportText(const QList<DeploymentOutcome> &outcomes);
QString deploymentSyncText(const QList<DeploymentOutcome> &outcomes);

} // namespace qg
