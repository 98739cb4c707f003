#include "publish/ftpclient.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qg {

namespace {

enum Stage { StageConnect, StageChangeDir, StagePut, StageQuit };

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// CR, LF or NUL in anything that reaches the control connection would end the command early
// and let the rest be read as a new command.
bool HasLineBreak(const QString &s) {
    for (QChar c : s)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    return false;
}

QString SchemeOf(TFtpSecurity security) {
    switch (security) {
    case TFtpSecurity::ImplicitTls:
        return QStringLiteral("ftps");
    case TFtpSecurity::Sftp:
        return QStringLiteral("sftp");
    default:
        return QStringLiteral("ftp");
    }
}

QByteArray EncodePath(const QString &path) {
    return QUrl::toPercentEncoding(path, "/");
}

QString AddressText(const sockaddr *addr) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, buf, sizeof buf);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

} // namespace

std::optional<TFtpHost> ParseFtpHost(const QString &field, QString *error) {
    auto fail = [error](const QString &text) -> std::optional<TFtpHost> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    TFtpHost result;
    QString host = field.trimmed();
    static const struct {
        const char *prefix;
        TFtpSecurity security;
    } schemes[] = {{"ftpes://", TFtpSecurity::ExplicitTls},
                   {"ftps://", TFtpSecurity::ImplicitTls},
                   {"sftp://", TFtpSecurity::Sftp},
                   {"ftp://", TFtpSecurity::Plain}};
    bool known = false;
    for (const auto &s : schemes) {
        if (host.startsWith(QLatin1String(s.prefix), Qt::CaseInsensitive)) {
            result.Security = s.security;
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
    result.Host = host;
    return result;
}

int DefaultFtpPort(TFtpSecurity security) {
    switch (security) {
    case TFtpSecurity::ImplicitTls:
        return 990;
    case TFtpSecurity::Sftp:
        return 22;
    default:
        return 21;
    }
}

struct TFtpClient::Curl {
    TFtpClient *owner = nullptr;
    CURL *h = nullptr;
    char err[CURL_ERROR_SIZE] = {};
    int stage = StageConnect;
    bool connectedShown = false;
    QString lastReply; // the server's last reply line of the running operation
    QByteArray upload;
    qsizetype uploadPos = 0;
    QByteArray partial[2]; // unfinished incoming/outgoing line

    ~Curl() {
        if (h)
            curl_easy_cleanup(h);
    }

    static int Debug(CURL *, curl_infotype type, char *data, size_t size, void *user) {
        auto *self = static_cast<Curl *>(user);
        switch (type) {
        case CURLINFO_HEADER_IN:
            self->ShowConnected();
            self->Lines(0, data, size);
            break;
        case CURLINFO_HEADER_OUT:
            self->Lines(1, data, size);
            break;
        case CURLINFO_SSL_DATA_IN:
        case CURLINFO_SSL_DATA_OUT:
            // The first TLS record means the TCP connection is up.
            self->ShowConnected();
            break;
        case CURLINFO_TEXT:
            // SSH shows no conversation; libcurl's own note marks the connection.
            if (size >= 13 && memcmp(data, "Connected to ", 13) == 0)
                self->ShowConnected();
            break;
        default:
            break;
        }
        return 0;
    }

    void ShowConnected() {
        if (stage == StageConnect && !connectedShown) {
            connectedShown = true;
            owner->Emit(TFtpLogKind::Status, QStringLiteral("Connected."));
        }
    }

    void Lines(int dir, const char *data, size_t size) {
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
                owner->Emit(TFtpLogKind::Received, text);
            } else {
                // The password never reaches the log, not even its length.
                if (text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive) ||
                    text.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0)
                    text = QStringLiteral("PASS ********");
                owner->Emit(TFtpLogKind::Sent, text);
            }
        }
    }

    static int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto *self = static_cast<Curl *>(user);
        return self->owner->fCancel && self->owner->fCancel->load() ? 1 : 0;
    }

    static curl_socket_t OpenSocket(void *user, curlsocktype purpose, curl_sockaddr *address) {
        auto *self = static_cast<Curl *>(user);
        // Saying goodbye never opens a new connection to a server that already dropped us.
        if (self->stage == StageQuit)
            return CURL_SOCKET_BAD;
        if (purpose == CURLSOCKTYPE_IPCXN && self->stage == StageConnect && !self->connectedShown)
            self->owner->Emit(TFtpLogKind::Status,
                              QStringLiteral("Connecting to %1.").arg(AddressText(&address->addr)));
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static size_t Read(char *buffer, size_t size, size_t nitems, void *user) {
        auto *self = static_cast<Curl *>(user);
        const qsizetype n = qMin(qsizetype(size * nitems), self->upload.size() - self->uploadPos);
        memcpy(buffer, self->upload.constData() + self->uploadPos, size_t(n));
        self->uploadPos += n;
        return size_t(n);
    }

    static size_t Discard(char *, size_t size, size_t nitems, void *) { return size * nitems; }

    // Only a host key already listed as this host's is accepted.
    static int HostKey(CURL *, const curl_khkey *, const curl_khkey *, curl_khmatch match, void *) {
        return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    }
};

TFtpClient::TFtpClient() : fCurl(std::make_unique<Curl>()) {
    GlobalInit();
    fCurl->owner = this;
}

TFtpClient::~TFtpClient() {
    Disconnect();
}

void TFtpClient::Emit(TFtpLogKind kind, const QString &line) {
    if (fLog)
        fLog(kind, line);
}

QString TFtpClient::Url(const QString &dir, const QString &file) const {
    QUrl base;
    base.setScheme(SchemeOf(fHost.Security));
    base.setHost(fHost.Host);
    base.setPort(fPort);
    QByteArray url = base.toEncoded(QUrl::RemovePath);
    QByteArray path;
    if (fHost.Security == TFtpSecurity::Sftp) {
        // SFTP paths are absolute; "/~/" marks one relative to the login folder.
        path = dir.startsWith(u'/') ? EncodePath(dir) : "/~/" + EncodePath(dir);
        if (!path.endsWith('/'))
            path += '/';
    } else {
        // The client sends the whole folder in one CWD, as typed; the first "/" only separates
        // the path from the host.
        path = "/";
        if (!dir.isEmpty())
            path += EncodePath(dir) + '/';
    }
    path += EncodePath(file);
    return QString::fromLatin1(url + path);
}

TFtpResult TFtpClient::Connect(const QString &host, int port) {
    Disconnect();
    QString error;
    const auto parsed = ParseFtpHost(host, &error);
    if (!parsed)
        return TFtpResult::Failure(error);
    if (port < 0 || port > 65535)
        return TFtpResult::Failure(QStringLiteral("The port %1 is not a valid port number.").arg(port));
    if (HasLineBreak(Username) || HasLineBreak(Password))
        return TFtpResult::Failure(
            QStringLiteral("The FTP user name or password contains a line break, which cannot be sent."));
    fHost = *parsed;
    fPort = port == 0 ? DefaultFtpPort(fHost.Security) : port;
    fDir.clear();
    if (!Passive && UsesPassive())
        Emit(TFtpLogKind::Note, QStringLiteral("Secure FTP uses passive mode."));
    Emit(TFtpLogKind::Status, QStringLiteral("Resolving hostname %1.").arg(fHost.Host));
    TFtpResult r = Perform(StageConnect, {});
    fConnected = r.Ok;
    return r;
}

bool TFtpClient::Connected() const {
    return fConnected && HasLiveConnection();
}

TFtpResult TFtpClient::ChangeDir(const QString &dir) {
    if (!fConnected)
        return TFtpResult::Failure(QStringLiteral("Not connected."));
    if (HasLineBreak(dir))
        return TFtpResult::Failure(QStringLiteral("The remote folder contains a line break, which cannot be sent."));
    const QString previous = fDir;
    fDir = dir;
    TFtpResult r = Perform(StageChangeDir, dir);
    if (!r)
        fDir = previous;
    return r;
}

TFtpResult TFtpClient::Put(const QByteArray &data, const QString &remoteName) {
    if (!fConnected)
        return TFtpResult::Failure(QStringLiteral("Not connected."));
    if (remoteName.isEmpty() || remoteName == QLatin1String(".") || remoteName == QLatin1String("..") ||
        remoteName.contains(u'/') || HasLineBreak(remoteName))
        return TFtpResult::Failure(QStringLiteral("\"%1\" is not a valid remote file name.").arg(remoteName));
    // In ASCII mode libcurl turns every LF into CR LF on the wire, so the text is handed over
    // with LF line ends; otherwise a CR LF file would arrive with doubled CRs.
    fCurl->upload = data;
    if (AsciiMode && fHost.Security != TFtpSecurity::Sftp)
        fCurl->upload.replace("\r\n", "\n");
    fCurl->uploadPos = 0;
    TFtpResult r = Perform(StagePut, remoteName);
    fCurl->upload.clear();
    return r;
}

TFtpResult TFtpClient::PutFile(const QString &localPath, const QString &remoteName) {
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return TFtpResult::Failure(QStringLiteral("Could not read %1: %2").arg(localPath, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return TFtpResult::Failure(QStringLiteral("Could not read %1: %2").arg(localPath, file.errorString()));
    return Put(data, remoteName.isEmpty() ? QFileInfo(localPath).fileName() : remoteName);
}

bool TFtpClient::UsesPassive() const {
    // libcurl's active mode skips TLS on the data connection it accepts and sends the file in
    // the clear while reporting success, so secure FTP always opens the data connection itself.
    return Passive || fHost.Security == TFtpSecurity::ExplicitTls || fHost.Security == TFtpSecurity::ImplicitTls;
}

bool TFtpClient::HasLiveConnection() const {
    curl_socket_t sock = CURL_SOCKET_BAD;
    return fCurl->h && curl_easy_getinfo(fCurl->h, CURLINFO_ACTIVESOCKET, &sock) == CURLE_OK && sock != CURL_SOCKET_BAD;
}

void TFtpClient::Disconnect() {
    if (!fCurl->h)
        return;
    const bool wasConnected = fConnected;
    if (wasConnected) {
        Emit(TFtpLogKind::Status, QStringLiteral("Disconnecting."));
        // A last call that may not keep the connection makes libcurl say QUIT on our handle,
        // so the goodbye shows in the log; cleanup alone would close it silently.
        if (HasLiveConnection())
            (void)Perform(StageQuit, {});
    }
    curl_easy_cleanup(fCurl->h);
    fCurl->h = nullptr;
    fConnected = false;
    if (wasConnected)
        Emit(TFtpLogKind::Status, QStringLiteral("Disconnected."));
}

TFtpResult TFtpClient::Perform(int stage, const QString &what) {
    Curl &c = *fCurl;
    if (!c.h) {
        c.h = curl_easy_init();
        if (!c.h)
            return TFtpResult::Failure(QStringLiteral("The FTP client could not be started."));
    }
    CURL *h = c.h;
    // Reset keeps the open connection, so each operation continues the same session.
    curl_easy_reset(h);
    c.stage = stage;
    c.lastReply.clear();
    c.err[0] = 0;
    c.partial[0].clear();
    c.partial[1].clear();
    if (stage == StageConnect)
        c.connectedShown = false;

    const bool sftp = fHost.Security == TFtpSecurity::Sftp;
    QString url;
    switch (stage) {
    case StageConnect:
        url = Url({}, {});
        break;
    case StageChangeDir:
        url = Url(what, {});
        break;
    case StageQuit:
        url = Url(fDir, {});
        break;
    default:
        url = Url(fDir, what);
        break;
    }
    const QByteArray urlBytes = url.toLatin1();
    const QByteArray user = Username.toUtf8();
    const QByteArray pass = Password.toUtf8();
    const QByteArray caFile = CaFile.toUtf8();
    QByteArray knownHosts = KnownHostsFile.toUtf8();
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
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Curl::Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &c);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Curl::OpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &c);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(TimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(TimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(TimeoutSeconds) * 1000L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(TimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    if (UsesPassive()) {
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr);
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
    } else {
        // Active: the server connects back to the address of our control connection.
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPRT, 0L);
    }
    if (fHost.Security == TFtpSecurity::ExplicitTls || fHost.Security == TFtpSecurity::ImplicitTls) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS)); // the RFC 4217 name first
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    if (sftp) {
        curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, knownHosts.constData());
        curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &Curl::HostKey);
    }
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, AsciiMode && !sftp ? 1L : 0L);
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
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Curl::Read);
        curl_easy_setopt(h, CURLOPT_READDATA, &c);
        break;
    case StageQuit:
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        break;
    }

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK)
        return TFtpResult::Success();

    // Explain the failure in the user's terms, with the server's own words when it gave any.
    const QString detail = c.err[0] ? QString::fromUtf8(c.err) : QString::fromUtf8(curl_easy_strerror(code));
    const QString reply = c.lastReply;
    const QString withReply = reply.isEmpty() ? detail : reply;
    QString text;
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        text = QStringLiteral("Operation cancelled.");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        text = QStringLiteral("Could not resolve host name %1.").arg(fHost.Host);
        break;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
        text = QStringLiteral("Could not connect to %1 on port %2: %3.")
                   .arg(fHost.Host)
                   .arg(fPort)
                   .arg(osError ? QString::fromLocal8Bit(strerror(int(osError))) : detail);
        break;
    }
    case CURLE_OPERATION_TIMEDOUT:
        text = stage == StageConnect && !c.connectedShown
                   ? QStringLiteral("Connection to %1 timed out after %2 seconds.").arg(fHost.Host).arg(TimeoutSeconds)
                   : QStringLiteral("The server did not answer within %1 seconds.").arg(TimeoutSeconds);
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
        text = sftp ? QStringLiteral("The server's host key is not known or has changed, so it could not be "
                                     "verified (add it to %1): %2")
                          .arg(QString::fromUtf8(knownHosts), detail)
                    : QStringLiteral("The server's certificate could not be verified: %1").arg(detail);
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = QStringLiteral("The secure connection could not be set up: %1").arg(detail);
        break;
    default:
        text = reply.isEmpty() ? detail : QStringLiteral("%1: %2").arg(detail, reply);
        break;
    }
    // A failure that closed the control connection leaves us disconnected.
    if (!HasLiveConnection())
        fConnected = false;
    return TFtpResult::Failure(text);
}

} // namespace qg
