#include "publish/upload.h"

#include "model/document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qg {

namespace {

bool IsUsableFolder(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    return QFileInfo(path).isDir();
}

// Collects the log while passing each line on.
struct LogCollector {
    QStringList *lines;
    TFtpLogFn forward;
    void operator()(TFtpLogKind kind, const QString &line) const {
        lines->append(line);
        if (forward)
            forward(kind, line);
    }
};

// Ends an operation: disconnects (so the log holds the goodbye too) and records the outcome.
TPublishResult &Finish(TPublishResult &result, TFtpClient &ftp, const TFtpResult &r, const std::atomic_bool *cancel) {
    ftp.Disconnect();
    result.Ok = r.Ok;
    if (!r.Ok) {
        result.Error = r.Error;
        result.Cancelled = cancel && cancel->load();
    }
    return result;
}

void Configure(TFtpClient &ftp, const TFtpOptions &options, const std::atomic_bool *cancel) {
    ftp.Passive = options.Passive;
    ftp.CaFile = options.CaFile;
    ftp.KnownHostsFile = options.KnownHostsFile;
    ftp.TimeoutSeconds = options.TimeoutSeconds;
    ftp.SetCancelFlag(cancel);
}

} // namespace

bool NeedsFtpPasswordPrompt(const TUsers &site) {
    return site.SitePassword.isEmpty();
}

QString FtpPasswordPromptText(const TUsers &site) {
    return QStringLiteral("Enter password for FTP connection (user ") + site.SiteUser + u')';
}

QString HtPasswdLocalCopyPath(const TUsers &site) {
    if (!IsUsableFolder(site.LocalDir))
        return {};
    QString dir = site.LocalDir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + HtPasswdRemoteName();
}

THtPasswdSource SiteHtPasswdSource(const TNode *node, int cost) {
    // Plain value copies: the tree is rebuilt on the thread that hashes.
    std::optional<TUsers> site;
    std::vector<TUsers> users;
    if (node && !node->IsRoot()) {
        const TNode *siteNode = node->IsSite() ? node : node->Parent();
        site = siteNode->Data;
        for (int i = 0; i < siteNode->ChildCount(); ++i)
            users.push_back(siteNode->Child(i)->Data);
    }
    return [site, users, cost](const std::atomic_bool *cancel) {
        THtPasswdOptions options;
        options.Cost = cost;
        options.Cancel = cancel;
        if (!site)
            return BuildHtPasswd(nullptr, options);
        TDocument copy;
        TNode *siteCopy = copy.AddSite(site->Username);
        siteCopy->Data = *site;
        for (const TUsers &user : users)
            copy.AddUserNode(siteCopy)->Data = user;
        return BuildHtPasswd(siteCopy, options);
    };
}

TPublishResult UploadHtPasswd(const TUploadRequest &request, const TFtpLogFn &log, const std::atomic_bool *cancel) {
    TPublishResult result;
    LogCollector collect{&result.Log, log};
    const TUsers &site = request.Site;
    if (!site.FTPSettings) {
        result.Error = QStringLiteral("The site has no FTP settings.");
        return result;
    }

    TFtpClient ftp;
    ftp.SetLog(collect);
    Configure(ftp, request.Options, cancel);
    ftp.Username = site.SiteUser;
    ftp.Password = request.Password.value_or(site.SitePassword);
    ftp.AsciiMode = true;
    if (ftp.Passive)
        collect(TFtpLogKind::Note, PublishText::PassiveModeLine);

    TFtpResult r = ftp.Connect(site.SiteAddr, site.SitePort);
    if (!r)
        return Finish(result, ftp, r, cancel);
    if (!ftp.Connected()) {
        result.NotConnected = true;
        return result;
    }
    r = ftp.ChangeDir(site.SiteRemoteDir);
    if (!r)
        return Finish(result, ftp, r, cancel);

    QByteArray content = request.Content;
    if (request.Source) {
        const THtPasswdResult made = request.Source(cancel);
        if (made.Cancelled)
            return Finish(result, ftp, TFtpResult::Failure(QStringLiteral("Operation cancelled.")), cancel);
        if (!made.ok())
            return Finish(result, ftp, TFtpResult::Failure(made.Error), cancel);
        content = made.Bytes;
    } else if (!request.ContentFile.isEmpty()) {
        QFile file(request.ContentFile);
        if (!file.open(QIODevice::ReadOnly))
            return Finish(result, ftp,
                          TFtpResult::Failure(
                              QStringLiteral("Could not read %1: %2").arg(request.ContentFile, file.errorString())),
                          cancel);
        content = file.readAll();
    }
    const QString copyPath = HtPasswdLocalCopyPath(site);
    if (!copyPath.isEmpty()) {
        QSaveFile copy(copyPath);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.flush() ||
            !copy.commit())
            return Finish(
                result, ftp,
                TFtpResult::Failure(QStringLiteral("Could not write %1: %2").arg(copyPath, copy.errorString())),
                cancel);
    }

    r = ftp.Put(content, HtPasswdRemoteName());
    Finish(result, ftp, r, cancel);
    if (result.Ok && !copyPath.isEmpty())
        result.LocalCopyFolder = QFileInfo(copyPath).absolutePath() + u'/';
    return result;
}

TPublishResult TestFtpConnection(const TConnectionTestRequest &request, const TFtpLogFn &log,
                                 const std::atomic_bool *cancel) {
    TPublishResult result;
    LogCollector collect{&result.Log, log};
    bool ok = false;
    const int port = request.Port.toInt(&ok);
    if (!ok) {
        result.Error = QStringLiteral("\"%1\" is not a valid port number.").arg(request.Port);
        return result;
    }

    TFtpClient ftp;
    ftp.SetLog(collect);
    Configure(ftp, request.Options, cancel);
    ftp.Username = request.User;
    ftp.Password = request.Password;

    TFtpResult r = ftp.Connect(request.Host, port);
    if (r && !ftp.Connected()) {
        result.NotConnected = true;
        return result;
    }
    if (r)
        r = ftp.ChangeDir(request.RemoteDir);
    return Finish(result, ftp, r, cancel);
}

QString UploadSuccessText(const TPublishResult &result) {
    if (result.LocalCopyFolder.isEmpty())
        return {};
    const QString folder = result.LocalCopyFolder.toHtmlEscaped();
    return QStringLiteral("A copy was also stored in <a href=\"%1\">%1</a>").arg(folder);
}

} // namespace qg
