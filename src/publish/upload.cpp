#include "publish/upload.h"
#include "file/replacefile.h"
#include "interchange/deployment.h"

#include "model/document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qg {

namespace {

bool isUsableFolder(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    return QFileInfo(path).isDir();
}

// Collects the log while passing each line on.
struct LogCollector {
    QStringList *lines;
    FtpLogFn forward;
    void operator()(FtpLogKind kind, const QString &line) const {
        lines->append(line);
        if (forward)
            forward(kind, line);
    }
};

// Ends an operation: disconnects (so the log holds the goodbye too) and records the outcome.
PublishResult &finish(PublishResult &result, FtpClient &ftp, const FtpResult &r, const std::atomic_bool *cancel) {
    ftp.disconnect();
    result.ok = r.ok;
    if (!r.ok) {
        result.error = r.error;
        result.untrustedCertificate = r.untrustedCertificate;
        result.cancelled = cancel && cancel->load();
    }
    return result;
}

void configure(FtpClient &ftp, const FtpOptions &options, const std::atomic_bool *cancel) {
    ftp.passive = options.passive;
    ftp.caFile = options.caFile;
    ftp.trustedFingerprint = options.trustedFingerprint;
    ftp.knownHostsFile = options.knownHostsFile;
    ftp.sshKeyFile = options.sshKeyFile;
    ftp.sshKeyPassphrase = options.sshKeyPassphrase;
    ftp.timeoutSeconds = options.timeoutSeconds;
    ftp.setCancelFlag(cancel);
}

// A client for the site's server: options, login and log, with the passive-mode note first.
void prepareSiteClient(FtpClient &ftp, const UploadRequest &request, const LogCollector &collect,
                       const std::atomic_bool *cancel) {
    ftp.setLog(collect);
    configure(ftp, request.options, cancel);
    ftp.username = request.site.siteUser;
    ftp.password = request.password.value_or(request.site.sitePassword);
    if (ftp.passive)
        collect(FtpLogKind::Note, PublishText::PassiveModeLine);
}

// Connects to the site's server. When an SFTP server refused the keys, the password is asked
// for and the login tried once more with it.
FtpResult connectSite(FtpClient &ftp, const UploadRequest &request) {
    FtpResult r = ftp.connect(request.site.siteAddr, request.site.sitePort);
    if (r || !r.keysRefused || !request.askPassword)
        return r;
    const std::optional<QString> typed = request.askPassword();
    if (!typed || typed->isEmpty())
        return r;
    ftp.password = *typed;
    return ftp.connect(request.site.siteAddr, request.site.sitePort);
}

} // namespace

bool needsFtpPasswordPrompt(const Record &site) {
    const auto host = parseFtpHost(site.siteAddr);
    return site.sitePassword.isEmpty() && !(host && host->security == FtpSecurity::Sftp);
}

QString ftpPasswordPromptText(const Record &site) {
    return QStringLiteral("Enter password for FTP connection (user ") + site.siteUser + u')';
}

QString htPasswdLocalCopyPath(const Record &site, ServerForm form) {
    if (!isUsableFolder(site.localDir))
        return {};
    QString dir = site.localDir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + htPasswdRemoteName(form);
}

HtPasswdSource siteHtPasswdSource(const Node *node, int cost, ServerForm form) {
    // Plain value copies: the tree is rebuilt on the thread that hashes.
    std::optional<Record> site;
    std::vector<Record> users;
    if (node && !node->isRoot()) {
        const Node *siteNode = node->isSite() ? node : node->parent();
        site = siteNode->data;
        for (int i = 0; i < siteNode->childCount(); ++i)
            users.push_back(siteNode->child(i)->data);
    }
    return [site, users, cost, form](const std::atomic_bool *cancel) {
        HtpasswdOptions options;
        options.cost = cost;
        options.form = form;
        options.cancel = cancel;
        if (!site)
            return buildHtPasswd(nullptr, options);
        Document copy;
        Node *siteCopy = copy.addSite(site->username);
        siteCopy->data = *site;
        for (const Record &user : users)
            copy.addUserNode(siteCopy)->data = user;
        return buildHtPasswd(siteCopy, options);
    };
}

PublishResult uploadHtPasswd(const UploadRequest &request, const FtpLogFn &log, const std::atomic_bool *cancel) {
    PublishResult result;
    LogCollector collect{&result.log, log};
    const Record &site = request.site;
    if (!site.ftpSettings) {
        result.error = QStringLiteral("The site has no FTP settings.");
        return result;
    }

    FtpClient ftp;
    ftp.asciiMode = true;
    prepareSiteClient(ftp, request, collect, cancel);

    FtpResult r = connectSite(ftp, request);
    if (!r)
        return finish(result, ftp, r, cancel);
    if (!ftp.connected()) {
        result.notConnected = true;
        return result;
    }
    r = ftp.changeDir(site.siteRemoteDir);
    if (!r)
        return finish(result, ftp, r, cancel);

    QByteArray content = request.content;
    if (request.source) {
        const HtpasswdResult made = request.source(cancel);
        if (made.cancelled)
            return finish(result, ftp, FtpResult::failure(QStringLiteral("Operation cancelled.")), cancel);
        if (!made.ok())
            return finish(result, ftp, FtpResult::failure(made.error), cancel);
        content = made.bytes;
    } else if (!request.contentFile.isEmpty()) {
        QFile file(request.contentFile);
        if (!file.open(QIODevice::ReadOnly))
            return finish(result, ftp,
                          FtpResult::failure(
                              QStringLiteral("Could not read %1: %2").arg(request.contentFile, file.errorString())),
                          cancel);
        content = file.readAll();
    }
    const QString copyPath = request.localCopy ? htPasswdLocalCopyPath(site, request.form) : QString();
    if (!copyPath.isEmpty()) {
        const ReplaceFileResult copy = replaceFileNotLink(copyPath, content, NewFileAccess::Default);
        if (!copy.ok)
            return finish(result, ftp,
                          FtpResult::failure(copy.refusedLink
                                                 ? htPasswdLinkRefusal(copyPath)
                                                 : QStringLiteral("Could not write %1: %2").arg(copyPath, copy.error)),
                          cancel);
    }

    r = ftp.replace(content, htPasswdRemoteName(request.form));
    if (!r && r.targetUnchanged)
        r.error += u'\n' + QString(PublishText::RemoteUnchanged);
    finish(result, ftp, r, cancel);
    if (result.ok && !copyPath.isEmpty())
        result.localCopyFolder = QFileInfo(copyPath).absolutePath() + u'/';
    return result;
}

DownloadResult downloadHtPasswd(const UploadRequest &request, const FtpLogFn &log, const std::atomic_bool *cancel) {
    DownloadResult result;
    LogCollector collect{&result.log, log};
    const Record &site = request.site;
    if (!site.ftpSettings) {
        result.error = QStringLiteral("The site has no FTP settings.");
        return result;
    }
    FtpClient ftp;
    prepareSiteClient(ftp, request, collect, cancel);
    FtpResult r = connectSite(ftp, request);
    if (r && !ftp.connected())
        r = FtpResult::failure(QStringLiteral("The server did not keep the connection open."));
    if (r)
        r = ftp.changeDir(site.siteRemoteDir);
    if (r) {
        bool tooLarge = false;
        r = ftp.get(htPasswdRemoteName(request.form), result.bytes, &result.missing, kDeployedFileLimit, &tooLarge);
        if (tooLarge)
            r = FtpResult::failure(deployedFileTooLargeReason());
        // No file yet is a state to report, not a failure to read.
        if (!r && result.missing)
            r = FtpResult::success();
    }
    ftp.disconnect();
    result.ok = r.ok;
    result.error = r.error;
    result.untrustedCertificate = r.untrustedCertificate;
    return result;
}

PublishResult testFtpConnection(const ConnectionTestRequest &request, const FtpLogFn &log,
                                const std::atomic_bool *cancel) {
    PublishResult result;
    LogCollector collect{&result.log, log};
    bool ok = false;
    const int port = request.port.toInt(&ok);
    if (!ok) {
        result.error = QStringLiteral("\"%1\" is not a valid port number.").arg(request.port);
        return result;
    }

    FtpClient ftp;
    ftp.setLog(collect);
    configure(ftp, request.options, cancel);
    ftp.username = request.user;
    ftp.password = request.password;

    FtpResult r = ftp.connect(request.host, port);
    if (r && !ftp.connected()) {
        result.notConnected = true;
        return result;
    }
    if (r)
        r = ftp.changeDir(request.remoteDir);
    return finish(result, ftp, r, cancel);
}

QString uploadSuccessText(const PublishResult &result) {
    if (result.localCopyFolder.isEmpty())
        return {};
    const QString folder = result.localCopyFolder.toHtmlEscaped();
    return QStringLiteral("A copy was also stored in <a href=\"%1\">%1</a>").arg(folder);
}

} // namespace qg
