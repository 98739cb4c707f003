#include "publish/ftpclient.h"
#include "publish/servercertificate.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qg {

namespace {

enum Stage { StageConnect, StageChangeDir, StagePut, StageGet, StageQuit, StageCommand };

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// CR, LF or NUL in anything that reaches the control connection would end the command early
// and let the rest be read as a new command.
bool hasLineBreak(const QString &s) {
    for (QChar c : s)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    return false;
}

QString schemeOf(FtpSecurity security) {
    switch (security) {
    case FtpSecurity::ImplicitTls:
        return QStringLiteral("ftps");
    case FtpSecurity::Sftp:
        return QStringLiteral("sftp");
    default:
        return QStringLiteral("ftp");
    }
}

// Random letters and digits that make a file name beside the target unique.
QString randomSuffix() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return s;
}

QByteArray encodePath(const QString &path) {
    return QUrl::toPercentEncoding(path, "/");
}

QString addressText(const sockaddr *addr) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, buf, sizeof buf);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

} // namespace

std::optional<FtpHost> parseFtpHost(const QString &field, QString *error) {
    auto fail = [error](const QString &text) -> std::optional<FtpHost> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    FtpHost result;
    QString host = field.trimmed();
    static const struct {
        const char *prefix;
        FtpSecurity security;
    } schemes[] = {{"ftpes://", FtpSecurity::ExplicitTls},
                   {"ftps://", FtpSecurity::ImplicitTls},
                   {"sftp://", FtpSecurity::Sftp},
                   {"ftp://", FtpSecurity::Plain}};
    bool known = false;
    for (const auto &s : schemes) {
        if (host.startsWith(QLatin1String(s.prefix), Qt::CaseInsensitive)) {
            result.security = s.security;
            host = host.mid(qsizetype(qstrlen(s.prefix)));
            known = true;
            break;
        }
    }
    if (!known && host.contains(QLatin1String("://")))
        return fail(
            QStringLiteral("The host \"%1\" names an unknown protocol; use ftp://, ftpes://, ftps:// or sftp://.")
                .arg(field));
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return fail(QStringLiteral("The FTP host is empty."));
    // Only a bare name or address: user info, a port or a path would change where we connect.
    for (QChar c : host) {
        if (c.unicode() < 0x21 || c == u'/' || c == u'\\' || c == u'@' || c == u'?' || c == u'#' || c == u'%' ||
            c == u'[' || c == u']' || c.unicode() == 0x7F)
            return fail(QStringLiteral("The FTP host \"%1\" is not a valid host name.").arg(field));
    }
    QUrl check;
    check.setScheme(QStringLiteral("ftp"));
    check.setHost(host, QUrl::StrictMode);
    if (!check.isValid() || check.host().isEmpty())
        return fail(QStringLiteral("The FTP host \"%1\" is not a valid host name.").arg(field));
    result.host = host;
    return result;
}

int defaultFtpPort(FtpSecurity security) {
    switch (security) {
    case FtpSecurity::ImplicitTls:
        return 990;
    case FtpSecurity::Sftp:
        return 22;
    default:
        return 21;
    }
}

struct FtpClient::Curl {
    FtpClient *owner = nullptr;
    CURL *h = nullptr;
    char err[CURL_ERROR_SIZE] = {};
    int stage = StageConnect;
    bool connectedShown = false;
    QString lastReply; // the server's last reply line of the running operation
    CURLcode lastCode = CURLE_OK;
    QByteArray upload;
    qsizetype uploadPos = 0;
    QByteArray download;
    qint64 downloadLimit = -1; // the most download may hold; -1 for no limit
    bool downloadTooLarge = false;
    QByteArray partial[2]; // unfinished incoming/outgoing line
    QByteArray trusted;    // the fingerprint accepted without a CA, for this operation
    QByteArray hostName;   // the bare host, for the name check of a CA-signed certificate
    QByteArray seen;       // the fingerprint of the certificate the server showed
    QList<QByteArray> postQuote; // commands sent after the operation, on success only
    bool renameSent = false;     // RNTO went out, so the rename may have happened
    QString shownName;           // the file a transfer stands for, when it goes by another name

    ~Curl() {
        if (h)
            curl_easy_cleanup(h);
    }

    static int Debug(CURL *, curl_infotype type, char *data, size_t size, void *user) {
        auto *self = static_cast<Curl *>(user);
        switch (type) {
        case CURLINFO_HEADER_IN:
            self->showConnected();
            self->lines(0, data, size);
            break;
        case CURLINFO_HEADER_OUT:
            self->lines(1, data, size);
            break;
        case CURLINFO_SSL_DATA_IN:
        case CURLINFO_SSL_DATA_OUT:
            // The first TLS record means the TCP connection is up.
            self->showConnected();
            break;
        case CURLINFO_TEXT:
            // SSH shows no conversation; libcurl's own note marks the connection.
            if (size >= 13 && memcmp(data, "Connected to ", 13) == 0)
                self->showConnected();
            break;
        default:
            break;
        }
        return 0;
    }

    void showConnected() {
        if (stage == StageConnect && !connectedShown) {
            connectedShown = true;
            owner->emitLog(FtpLogKind::Status, QStringLiteral("Connected."));
        }
    }

    void lines(int dir, const char *data, size_t size) {
        QByteArray &buf = partial[dir];
        buf.append(data, qsizetype(size));
        qsizetype eol;
        while ((eol = buf.indexOf('\n')) >= 0) {
            QByteArray line = buf.left(eol);
            buf.remove(0, eol + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                continue;
            QString text = QString::fromUtf8(line);
            if (dir == 0) {
                lastReply = text;
                owner->emitLog(FtpLogKind::Received, text);
            } else {
                // The password never reaches the log, not even its length.
                if (text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive) ||
                    text.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0)
                    text = QStringLiteral("PASS ********");
                if (text.startsWith(QLatin1String("RNTO "), Qt::CaseInsensitive))
                    renameSent = true;
                owner->emitLog(FtpLogKind::Sent, text);
            }
        }
    }

    static int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto *self = static_cast<Curl *>(user);
        return self->owner->m_cancel && self->owner->m_cancel->load() ? 1 : 0;
    }

    static curl_socket_t openSocket(void *user, curlsocktype purpose, curl_sockaddr *address) {
        auto *self = static_cast<Curl *>(user);
        // Saying goodbye never opens a new connection to a server that already dropped us.
        if (self->stage == StageQuit)
            return CURL_SOCKET_BAD;
        if (purpose == CURLSOCKTYPE_IPCXN && self->stage == StageConnect && !self->connectedShown)
            self->owner->emitLog(FtpLogKind::Status,
                              QStringLiteral("Connecting to %1.").arg(addressText(&address->addr)));
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static size_t read(char *buffer, size_t size, size_t nitems, void *user) {
        auto *self = static_cast<Curl *>(user);
        const qsizetype n = qMin(qsizetype(size * nitems), self->upload.size() - self->uploadPos);
        memcpy(buffer, self->upload.constData() + self->uploadPos, size_t(n));
        self->uploadPos += n;
        return size_t(n);
    }

    static size_t Discard(char *, size_t size, size_t nitems, void *) { return size * nitems; }

    static size_t write(char *data, size_t size, size_t nitems, void *user) {
        auto *self = static_cast<Curl *>(user);
        // Past the limit a short count makes libcurl end the transfer, so a huge file is never held.
        if (self->downloadLimit >= 0 && self->download.size() + qint64(size * nitems) > self->downloadLimit) {
            self->downloadTooLarge = true;
            return 0;
        }
        // Room for the whole file at once when the server told its size: growing a large buffer
        // step by step would hold two copies at a time.
        curl_off_t announced = -1;
        if (self->download.isEmpty() && curl_easy_getinfo(self->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && (self->downloadLimit < 0 || announced <= self->downloadLimit))
            self->download.reserve(qsizetype(announced));
        self->download.append(data, qsizetype(size * nitems));
        return size * nitems;
    }

    static CURLcode sslContext(CURL *, void *sslctx, void *user) {
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX *>(sslctx), &Curl::verifyChain, user);
        return CURLE_OK;
    }

    static int verifyChain(X509_STORE_CTX *store, void *user) {
        auto *self = static_cast<Curl *>(user);
        return verifyServerCertificate(store, self->trusted, self->hostName, &self->seen);
    }

    // Only a host key already listed as this host's is accepted.
    static int hostKey(CURL *, const curl_khkey *, const curl_khkey *, curl_khmatch match, void *) {
        return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    }
};

FtpClient::FtpClient() : m_curl(std::make_unique<Curl>()) {
    globalInit();
    m_curl->owner = this;
}

FtpClient::~FtpClient() {
    disconnect();
}

QByteArray FtpClient::peerFingerprint() const {
    return m_curl->seen;
}

void FtpClient::emitLog(FtpLogKind kind, const QString &line) {
    if (m_log)
        m_log(kind, line);
}

QString FtpClient::url(const QString &dir, const QString &file) const {
    QUrl base;
    base.setScheme(schemeOf(m_host.security));
    base.setHost(m_host.host);
    base.setPort(m_port);
    QByteArray target = base.toEncoded(QUrl::RemovePath);
    QByteArray path;
    if (m_host.security == FtpSecurity::Sftp) {
        // SFTP paths are absolute; "/~/" marks one relative to the login folder.
        path = dir.startsWith(u'/') ? encodePath(dir) : "/~/" + encodePath(dir);
        if (!path.endsWith('/'))
            path += '/';
    } else {
        // The client sends the whole folder in one CWD, as typed; the first "/" only separates
        // the path from the host.
        path = "/";
        if (!dir.isEmpty())
            path += encodePath(dir) + '/';
    }
    path += encodePath(file);
    return QString::fromLatin1(target + path);
}

FtpResult FtpClient::connect(const QString &host, int port) {
    disconnect();
    QString error;
    const auto parsed = parseFtpHost(host, &error);
    if (!parsed)
        return FtpResult::failure(error);
    if (port < 0 || port > 65535)
        return FtpResult::failure(QStringLiteral("The port %1 is not a valid port number.").arg(port));
    if (hasLineBreak(username) || hasLineBreak(password))
        return FtpResult::failure(
            QStringLiteral("The FTP user name or password contains a line break, which cannot be sent."));
    if (parsed->security == FtpSecurity::Sftp && !sshKeyFile.isEmpty() && !QFileInfo(sshKeyFile).isReadable())
        return FtpResult::failure(QStringLiteral("The SSH key file %1 cannot be read.").arg(sshKeyFile));
    m_host = *parsed;
    m_hostField = host;
    m_port = port == 0 ? defaultFtpPort(m_host.security) : port;
    m_dir.clear();
    if (!passive && usesPassive())
        emitLog(FtpLogKind::Note, QStringLiteral("Secure FTP uses passive mode."));
    emitLog(FtpLogKind::Status, QStringLiteral("Resolving hostname %1.").arg(m_host.host));
    FtpResult r = perform(StageConnect, {});
    m_connected = r.ok;
    if (!r && m_host.security == FtpSecurity::Sftp && m_curl->lastCode == CURLE_LOGIN_DENIED && password.isEmpty()) {
        r.keysRefused = true;
        // Say which keys were offered, so a missing agent or key file shows at once.
        const bool agent = !qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK");
        const QString offered =
            agent && !sshKeyFile.isEmpty() ? QStringLiteral("the SSH agent's and %1").arg(sshKeyFile)
            : agent                        ? QStringLiteral("the SSH agent's")
            : !sshKeyFile.isEmpty()        ? sshKeyFile
                                           : QStringLiteral("none: no SSH agent is running and the site names no key file");
        r.error = QStringLiteral("The server refused the login with the SSH keys (%1), and no password was given.")
                      .arg(offered);
    }
    return r;
}

bool FtpClient::connected() const {
    return m_connected && hasLiveConnection();
}

FtpResult FtpClient::changeDir(const QString &dir) {
    if (!m_connected)
        return FtpResult::failure(QStringLiteral("Not connected."));
    if (hasLineBreak(dir))
        return FtpResult::failure(QStringLiteral("The remote folder contains a line break, which cannot be sent."));
    const QString previous = m_dir;
    m_dir = dir;
    FtpResult r = perform(StageChangeDir, dir);
    if (!r)
        m_dir = previous;
    return r;
}

FtpResult FtpClient::put(const QByteArray &data, const QString &remoteName) {
    if (!m_connected)
        return FtpResult::failure(QStringLiteral("Not connected."));
    if (remoteName.isEmpty() || remoteName == QLatin1String(".") || remoteName == QLatin1String("..") ||
        remoteName.contains(u'/') || hasLineBreak(remoteName))
        return FtpResult::failure(QStringLiteral("\"%1\" is not a valid remote file name.").arg(remoteName));
    // In ASCII mode libcurl turns every LF into CR LF on the wire, so the text is handed over
    // with LF line ends; otherwise a CR LF file would arrive with doubled CRs.
    m_curl->upload = data;
    if (asciiMode && m_host.security != FtpSecurity::Sftp)
        m_curl->upload.replace("\r\n", "\n");
    m_curl->uploadPos = 0;
    FtpResult r = perform(StagePut, remoteName);
    m_curl->upload.clear();
    return r;
}

FtpResult FtpClient::replace(const QByteArray &data, const QString &remoteName) {
    if (!m_connected)
        return FtpResult::failure(QStringLiteral("Not connected."));
    if (remoteName.isEmpty() || remoteName == QLatin1String(".") || remoteName == QLatin1String("..") ||
        remoteName.contains(u'/') || hasLineBreak(remoteName))
        return FtpResult::failure(QStringLiteral("\"%1\" is not a valid remote file name.").arg(remoteName));
    const bool sftp = m_host.security == FtpSecurity::Sftp;
    // The temporary keeps the name's start, so a web server that hides ".ht*" hides it too.
    const QString temporary = remoteName + QStringLiteral(".qgtmp-") + randomSuffix();
    Curl &c = *m_curl;
    if (sftp)
        c.postQuote = {"rename " + commandPath(temporary) + ' ' + commandPath(remoteName)};
    else
        c.postQuote = {"RNFR " + temporary.toUtf8(), "RNTO " + remoteName.toUtf8()};
    c.renameSent = false;
    c.shownName = remoteName;
    FtpResult r = put(data, temporary);
    c.postQuote.clear();
    c.shownName.clear();
    if (r)
        return r;
    const bool renameRefused = c.lastCode == CURLE_QUOTE_ERROR;
    const bool cancelled = m_cancel && m_cancel->load();
    // An SFTP version 3 server (OpenSSH) renames only onto a free name.
    if (sftp && renameRefused && !cancelled && m_connected)
        return swapInWithoutOverwrite(temporary, remoteName, r) ? FtpResult::success() : r;
    // Until the rename was asked for, only the temporary file was written.
    r.targetUnchanged = renameRefused || !c.renameSent;
    // After a failed transfer a reply may still be on its way, so only a refused rename
    // leaves the connection fit for the clean-up.
    removeTemporary(temporary, renameRefused);
    return r;
}

QByteArray FtpClient::commandPath(const QString &name) const {
    if (m_host.security != FtpSecurity::Sftp)
        return name.toUtf8();
    // SFTP commands take paths, relative ones from the login folder; quoted, since the
    // folder may hold spaces.
    QString path = m_dir;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    path += name;
    QByteArray quoted = path.toUtf8();
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + quoted + '"';
}

FtpResult FtpClient::command(const QList<QByteArray> &commands) {
    if (!m_connected)
        return FtpResult::failure(QStringLiteral("Not connected."));
    m_curl->postQuote = commands;
    FtpResult r = perform(StageCommand, {});
    m_curl->postQuote.clear();
    return r;
}

bool FtpClient::swapInWithoutOverwrite(const QString &temporary, const QString &remoteName, FtpResult &r) {
    // The old file steps aside for the new one and is removed once the new one is in place;
    // the moment without a file under remoteName lasts one exchange with the server.
    const QString previous = remoteName + QStringLiteral(".qgold-") + randomSuffix();
    const auto rename = [this](const QString &from, const QString &to) {
        return command({"rename " + commandPath(from) + ' ' + commandPath(to)});
    };
    emitLog(FtpLogKind::Note, QStringLiteral("Moving the old %1 aside as %2.").arg(remoteName, previous));
    FtpResult step = rename(remoteName, previous);
    if (!step) {
        r = step;
        r.targetUnchanged = true;
        removeTemporary(temporary, true);
        return false;
    }
    step = rename(temporary, remoteName);
    if (step) {
        if (!command({"rm " + commandPath(previous)}))
            emitLog(FtpLogKind::Note, QStringLiteral("The old file %1 could not be removed.").arg(previous));
        return true;
    }
    // Put back on this connection, or on a fresh one when this one is gone.
    const QByteArray putBack = "rename " + commandPath(previous) + ' ' + commandPath(remoteName);
    if (command({putBack}) || (!m_connected && onSecondConnection({putBack}))) {
        r = step;
        r.targetUnchanged = true;
        removeTemporary(temporary, true);
        return false;
    }
    r = FtpResult::failure(QStringLiteral("%1\nThe previous %2 could not be put back; it is kept on the server as %3.")
                               .arg(step.error, remoteName, previous));
    return false;
}

void FtpClient::removeTemporary(const QString &temporary, bool sameConnection) {
    const QByteArray remove = (m_host.security == FtpSecurity::Sftp ? "rm " : "DELE ") + commandPath(temporary);
    // The user may have cancelled; the clean-up still runs, bounded by a short timeout.
    const std::atomic_bool *cancel = m_cancel;
    m_cancel = nullptr;
    const int timeout = timeoutSeconds;
    timeoutSeconds = qMin(timeoutSeconds, 10);
    emitLog(FtpLogKind::Note, QStringLiteral("Removing the temporary file %1.").arg(temporary));
    if (sameConnection && m_connected && hasLiveConnection())
        (void)command({remove});
    else // the first connection is gone or may be out of step
        (void)onSecondConnection({remove});
    timeoutSeconds = timeout;
    m_cancel = cancel;
}

bool FtpClient::onSecondConnection(const QList<QByteArray> &commands) {
    FtpClient second;
    second.username = username;
    second.password = password;
    second.passive = passive;
    second.asciiMode = asciiMode;
    second.caFile = caFile;
    second.trustedFingerprint = trustedFingerprint;
    second.knownHostsFile = knownHostsFile;
    second.sshKeyFile = sshKeyFile;
    second.sshKeyPassphrase = sshKeyPassphrase;
    second.timeoutSeconds = qMin(timeoutSeconds, 10);
    second.setLog(m_log);
    return second.connect(m_hostField, m_port) && second.changeDir(m_dir) && second.command(commands);
}

FtpResult FtpClient::get(const QString &remoteName, QByteArray &data, bool *missing, qint64 maxSize,
                         bool *tooLarge) {
    data.clear();
    if (missing)
        *missing = false;
    if (tooLarge)
        *tooLarge = false;
    if (!m_connected)
        return FtpResult::failure(QStringLiteral("Not connected."));
    if (remoteName.isEmpty() || remoteName == QLatin1String(".") || remoteName == QLatin1String("..") ||
        remoteName.contains(u'/') || hasLineBreak(remoteName))
        return FtpResult::failure(QStringLiteral("\"%1\" is not a valid remote file name.").arg(remoteName));
    m_curl->download.clear();
    m_curl->downloadLimit = maxSize;
    m_curl->downloadTooLarge = false;
    FtpResult r = perform(StageGet, remoteName);
    m_curl->downloadLimit = -1;
    const bool exceeded = m_curl->downloadTooLarge || m_curl->lastCode == CURLE_FILESIZE_EXCEEDED;
    data = exceeded ? QByteArray() : m_curl->download;
    m_curl->download = QByteArray(); // frees the buffer, which may have been large
    if (!r && missing)
        *missing = m_curl->lastCode == CURLE_REMOTE_FILE_NOT_FOUND;
    if (!r && exceeded) {
        r = FtpResult::failure(QStringLiteral("\"%1\" is larger than %2 bytes.").arg(remoteName).arg(maxSize));
        if (tooLarge)
            *tooLarge = true;
    }
    return r;
}

FtpResult FtpClient::putFile(const QString &localPath, const QString &remoteName) {
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return FtpResult::failure(QStringLiteral("Could not read %1: %2").arg(localPath, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FtpResult::failure(QStringLiteral("Could not read %1: %2").arg(localPath, file.errorString()));
    return put(data, remoteName.isEmpty() ? QFileInfo(localPath).fileName() : remoteName);
}

bool FtpClient::usesPassive() const {
    // libcurl's active mode skips TLS on the data connection it accepts and sends the file in
    // the clear while reporting success, so secure FTP always opens the data connection itself.
    return passive || m_host.security == FtpSecurity::ExplicitTls || m_host.security == FtpSecurity::ImplicitTls;
}

bool FtpClient::hasLiveConnection() const {
    curl_socket_t sock = CURL_SOCKET_BAD;
    return m_curl->h && curl_easy_getinfo(m_curl->h, CURLINFO_ACTIVESOCKET, &sock) == CURLE_OK && sock != CURL_SOCKET_BAD;
}

void FtpClient::disconnect() {
    if (!m_curl->h)
        return;
    const bool wasConnected = m_connected;
    if (wasConnected) {
        emitLog(FtpLogKind::Status, QStringLiteral("Disconnecting."));
        // A last call that may not keep the connection makes libcurl say QUIT on our handle,
        // so the goodbye shows in the log; cleanup alone would close it silently.
        if (hasLiveConnection())
            (void)perform(StageQuit, {});
    }
    curl_easy_cleanup(m_curl->h);
    m_curl->h = nullptr;
    m_connected = false;
    if (wasConnected)
        emitLog(FtpLogKind::Status, QStringLiteral("Disconnected."));
}

FtpResult FtpClient::perform(int stage, const QString &what) {
    Curl &c = *m_curl;
    if (!c.h) {
        c.h = curl_easy_init();
        if (!c.h)
            return FtpResult::failure(QStringLiteral("The FTP client could not be started."));
    }
    CURL *h = c.h;
    // Reset keeps the open connection, so each operation continues the same session.
    curl_easy_reset(h);
    c.stage = stage;
    c.lastReply.clear();
    c.err[0] = 0;
    c.partial[0].clear();
    c.partial[1].clear();
    if (stage == StageConnect) {
        c.connectedShown = false;
        c.seen.clear();
    }
    c.trusted = trustedFingerprint;
    c.hostName = m_host.host.toUtf8();

    const bool sftp = m_host.security == FtpSecurity::Sftp;
    QString target;
    switch (stage) {
    case StageConnect:
        target = url({}, {});
        break;
    case StageChangeDir:
        target = url(what, {});
        break;
    case StageQuit:
    case StageCommand:
        target = url(m_dir, {});
        break;
    default:
        target = url(m_dir, what);
        break;
    }
    const QByteArray urlBytes = target.toLatin1();
    const QByteArray user = username.toUtf8();
    const QByteArray pass = password.toUtf8();
    const QByteArray caFileBytes = caFile.toUtf8();
    const QByteArray keyFile = QFile::encodeName(sshKeyFile);
    const QByteArray passphrase = sshKeyPassphrase.toUtf8();
    QByteArray knownHosts = knownHostsFile.toUtf8();
    if (knownHosts.isEmpty())
        knownHosts = qgetenv("HOME") + "/.ssh/known_hosts";

    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp,ftps,sftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(h, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, c.err);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Curl::Debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &c);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Curl::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &c);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Curl::openSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &c);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(timeoutSeconds) * 1000L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    if (usesPassive()) {
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr);
        // PASV, not EPSV: when an EPSV data connection fails (a TLS one still in its handshake,
        // say), libcurl falls back to PASV while the reply to its TYPE is still on the way, reads
        // that "200" as the PASV reply and fails with "Bad PASV/EPSV response", leaving the
        // control connection one reply behind. libcurl still uses EPSV for IPv6.
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 0L);
    } else {
        // Active: the server connects back to the address of our control connection.
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPRT, 0L);
    }
    if (m_host.security == FtpSecurity::ExplicitTls || m_host.security == FtpSecurity::ImplicitTls) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS)); // the RFC 4217 name first
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // With a trusted fingerprint the name is checked in verifyServerCertificate, for CA-signed certificates.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, trustedFingerprint.isEmpty() ? 2L : 0L);
    if (m_host.security == FtpSecurity::ExplicitTls || m_host.security == FtpSecurity::ImplicitTls) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &Curl::sslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &c);
    }
    if (!caFileBytes.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFileBytes.constData());
    if (sftp) {
        // The agent's keys always, the key file when one is named (libcurl would otherwise guess
        // ~/.ssh/id_rsa), and the password only when there is one: an empty one is never sent.
        long auth = CURLSSH_AUTH_AGENT;
        if (!keyFile.isEmpty()) {
            auth |= CURLSSH_AUTH_PUBLICKEY;
            curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, keyFile.constData());
            // libssh2 takes the public key from the private key file.
            curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, "");
            if (!passphrase.isEmpty())
                curl_easy_setopt(h, CURLOPT_KEYPASSWD, passphrase.constData());
        }
        if (!pass.isEmpty())
            auth |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, auth);
        curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, knownHosts.constData());
        curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &Curl::hostKey);
    }
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, asciiMode && !sftp ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Curl::Discard);

    switch (stage) {
    case StageConnect:
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        break;
    case StageChangeDir:
        // An FTP folder is checked by changing into it; SFTP has no current folder, so the
        // folder is listed instead.
        if (sftp)
            curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
        else
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        break;
    case StagePut:
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Curl::read);
        curl_easy_setopt(h, CURLOPT_READDATA, &c);
        break;
    case StageGet:
        // Always binary: the bytes as they lie on the server are what a check compares.
        curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Curl::write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
        // A server that announces the size lets a file above the limit be refused before it comes.
        if (c.downloadLimit >= 0)
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(c.downloadLimit));
        break;
    case StageQuit:
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        break;
    case StageCommand:
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        break;
    }
    curl_slist *postQuote = nullptr;
    for (const QByteArray &command : std::as_const(c.postQuote))
        postQuote = curl_slist_append(postQuote, command.constData());
    if (postQuote)
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, postQuote);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(postQuote);
    c.lastCode = code;
    if (code == CURLE_OK)
        return FtpResult::success();

    // Explain the failure in the user's terms, with the server's own words when it gave any.
    const QString detail = c.err[0] ? QString::fromUtf8(c.err) : QString::fromUtf8(curl_easy_strerror(code));
    const QString reply = c.lastReply;
    const QString withReply = reply.isEmpty() ? detail : reply;
    QString text;
    QByteArray untrusted;
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        text = QStringLiteral("Operation cancelled.");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        text = QStringLiteral("Could not resolve host name %1.").arg(m_host.host);
        break;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
        text = QStringLiteral("Could not connect to %1 on port %2: %3.")
                   .arg(m_host.host)
                   .arg(m_port)
                   .arg(osError ? QString::fromLocal8Bit(strerror(int(osError))) : detail);
        break;
    }
    case CURLE_OPERATION_TIMEDOUT:
        text = stage == StageConnect && !c.connectedShown
                   ? QStringLiteral("Connection to %1 timed out after %2 seconds.").arg(m_host.host).arg(timeoutSeconds)
                   : QStringLiteral("The server did not answer within %1 seconds.").arg(timeoutSeconds);
        break;
    case CURLE_LOGIN_DENIED:
        text = QStringLiteral("The server refused the login: %1").arg(withReply);
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
        text = stage == StageChangeDir
                   ? QStringLiteral("The server refused the remote folder \"%1\": %2").arg(what, withReply)
                   : QStringLiteral("The server refused access: %1").arg(withReply);
        break;
    case CURLE_UPLOAD_FAILED:
        text = QStringLiteral("The server refused the upload: %1").arg(withReply);
        break;
    case CURLE_USE_SSL_FAILED:
        text = QStringLiteral("The server does not offer a secure connection: %1").arg(withReply);
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        if (sftp) {
            text = QStringLiteral("The server's host key is not known or has changed, so it could not be "
                                  "verified (add it to %1): %2")
                       .arg(QString::fromUtf8(knownHosts), detail);
        } else if (!c.seen.isEmpty() && c.seen != trustedFingerprint) {
            text = trustedFingerprint.isEmpty()
                       ? QStringLiteral("The server's certificate could not be verified: %1. Its SHA-256 "
                                        "fingerprint is %2.")
                             .arg(detail, formatFingerprint(c.seen))
                       : QStringLiteral("The server's certificate could not be verified: it is not the "
                                        "certificate trusted for this server, which may mean someone is in "
                                        "between. Its SHA-256 fingerprint is now %1.")
                             .arg(formatFingerprint(c.seen));
            untrusted = c.seen;
        } else {
            text = QStringLiteral("The server's certificate could not be verified: %1").arg(detail);
        }
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = QStringLiteral("The secure connection could not be set up: %1").arg(detail);
        break;
    case CURLE_QUOTE_ERROR:
        text = QStringLiteral("The server refused to rename or remove a file: %1").arg(withReply);
        break;
    default:
        text = reply.isEmpty() ? detail : QStringLiteral("%1: %2").arg(detail, reply);
        break;
    }
    // A failure that closed the control connection leaves us disconnected.
    // A failed read or write of the control connection means it is gone, even where the socket
    // has not yet been seen closed.
    const bool broken = code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR;
    if (broken || !hasLiveConnection()) {
        m_connected = false;
        // The server went away mid-transfer: the last reply it gave ("150 Opening data
        // connection") is not the reason, so it is not quoted.
        const bool refusedByReply = reply.startsWith(u'4') || reply.startsWith(u'5');
        if ((stage == StagePut || stage == StageGet) && !refusedByReply && code != CURLE_ABORTED_BY_CALLBACK &&
            code != CURLE_OPERATION_TIMEDOUT && code != CURLE_PEER_FAILED_VERIFICATION &&
            code != CURLE_SSL_CONNECT_ERROR && code != CURLE_COULDNT_CONNECT && code != CURLE_COULDNT_RESOLVE_HOST)
            text = QStringLiteral("The connection to the server was lost during the transfer of \"%1\".")
                       .arg(c.shownName.isEmpty() ? what : c.shownName);
    }
    FtpResult failed = FtpResult::failure(text);
    failed.untrustedCertificate = untrusted;
    return failed;
}

} // namespace qg
