/*
 * Runs a real web server as a child process and asks it over HTTP whether given credentials open a
 * page. start() picks a port, writes the page and the configuration into the temporary folder,
 * then hands over to launch(), which waits for the port to accept connections. reload() depends on
 * what start() stored: the kind, the ports, the users file and, for Caddy, the process
 * environment. Failures travel as text, where an empty string means success, and end up in
 * m_error.
 */
#include "webserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <unistd.h>

namespace qgtest {

namespace {

bool writeFile(const QString &path, const QByteArray &text) {
    QFile f(path);
    // write() returns -1 or a smaller count on failure, so comparing it with the size catches
    // both.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Returns at most the last 4000 bytes, and an empty string when the file cannot be read, so it can
// be called for a log that was never written.
QString tail(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
}

struct Program {
    WebServer::Kind kind;
    const char *path;
    const char *package;
};
// One row for each Kind. A new kind needs a row here, or program() would answer with the nginx
// row.
constexpr Program kPrograms[] = {
    {WebServer::Kind::Nginx, "/usr/sbin/nginx", "nginx-light"},
    {WebServer::Kind::Lighttpd, "/usr/sbin/lighttpd", "lighttpd"},
    {WebServer::Kind::Caddy, "/usr/bin/caddy", "caddy"},
    {WebServer::Kind::HaProxy, "/usr/sbin/haproxy", "haproxy"},
};

const Program &program(WebServer::Kind kind) {
    for (const Program &p : kPrograms)
        if (p.kind == kind)
            return p;
    return kPrograms[0];
}

// Adds quotes but escapes nothing, so the path must not contain a double quote.
QByteArray quoted(const QString &path) {
    return '"' + path.toUtf8() + '"';
}

} // namespace

quint16 freeLoopbackPort(QString *error) {
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes its socket when it goes out of scope, which
    // frees the number for the server.
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = probe.errorString();
        return 0;
    }
    return probe.serverPort();
}

QString startAndWaitForPort(QProcess &process, const QString &program, const QStringList &args, quint16 port,
                            const QString &logFile) {
    // Merged so that readAll() below returns error output as well as normal output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return process.errorString();
    // Ready once it accepts a connection; each wait ends early when the process exits.
    const QDeadlineTimer deadline(20000);
    // A refused connection fails at once, so the wait of up to 100 ms for the process to end also
    // serves as the pause between attempts.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(500))
            return {};
        // The state is checked first because waitForFinished() returns false for a process that
        // has already ended, which would hide an early exit until the deadline.
        if (process.state() == QProcess::NotRunning || process.waitForFinished(100))
            return QStringLiteral("%1 exited: %2 %3")
                .arg(program, QString::fromLocal8Bit(process.readAll()), logFile.isEmpty() ? QString() : tail(logFile));
    }
    // A server that runs but does not listen is stopped here, so a failed start leaves no process
    // behind.
    stopServerProcess(process);
    return QStringLiteral("%1 did not take connections on port %2").arg(program).arg(port);
}

// Does nothing for a process that is not running, so it can be called again after an explicit
// stop. Otherwise it may block for up to 15 seconds, and 5 more after the kill.
void stopServerProcess(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

int httpStatus(quint16 port, const QString &user, const QString &password) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy); // only ever 127.0.0.1
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/index.html").arg(port)));
    // Sent with the first request, without waiting for a challenge, so a wrong password shows
    // directly as status 401. The pair is encoded as UTF-8 before base64, matching names such as
    // jürgen in the users file.
    request.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
    // On timeout the request is aborted, which also emits finished, so the loop below ends.
    request.setTransferTimeout(20000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply were already finished, its signal would not come again and the loop would run
    // forever.
    if (!reply->isFinished())
        loop.exec();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    reply->deleteLater();
    // An HTTP error such as 401 still carries a status. It is missing when no response arrived, as
    // with a refused connection.
    return status.isValid() ? status.toInt() : -1;
}

// Gives 0644 to a file and 0755 to a folder, which needs the execute bits to be entered.
void openToOthers(const QString &path) {
    const bool folder = QFileInfo(path).isDir();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther |
                                    (folder ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                            : QFileDevice::Permissions()));
}

WebServer::~WebServer() {
    // The body runs before the members are destroyed, so the server has ended by the time its
    // temporary folder is removed.
    stop();
}

QString WebServer::unavailableReason(Kind kind) {
    const Program &p = program(kind);
    if (!QFileInfo(QLatin1String(p.path)).isExecutable())
        return QStringLiteral("%1 is not installed (Debian package %2)")
            .arg(QLatin1String(p.path), QLatin1String(p.package));
    return {};
}

bool WebServer::start(Kind kind, const QString &usersFile) {
    m_kind = kind;
    m_error = unavailableReason(kind);
    if (!m_error.isEmpty())
        return false;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_dir.path();
    const QString www = root + QStringLiteral("/www");
    QDir().mkpath(www);
    writeFile(www + QStringLiteral("/index.html"), "in\n");
    // An assignment, not a comparison: port 0 means none was found, and the reason is already in
    // m_error.
    if (!(m_port = freeLoopbackPort(&m_error)))
        return false;
    const QByteArray port = QByteArray::number(m_port);
    // Only root can change user, so the lines naming an unprivileged user are added to the nginx
    // and lighttpd configurations just in that case.
    const bool root0 = ::geteuid() == 0;

    QByteArray conf;
    QString confName;
    switch (kind) {
    case Kind::Nginx:
        confName = QStringLiteral("nginx.conf");
        // With "daemon off" nginx stays the child that QProcess started, so stopping that process
        // stops the server. The pid, log and temp paths point into the test's folder, so no system
        // folder has to be writable.
        conf = "daemon off;\nworker_processes 1;\npid " + quoted(root + QStringLiteral("/nginx.pid")) +
               ";\nerror_log " + quoted(root + QStringLiteral("/error.log")) + " warn;\n" +
               (root0 ? "user nobody nogroup;\n" : "") +
               "events { worker_connections 64; }\n"
               "http {\n"
               "    access_log off;\n"
               "    client_body_temp_path " + quoted(root + QStringLiteral("/tmp")) + ";\n" +
               "    proxy_temp_path " + quoted(root + QStringLiteral("/tmp")) + ";\n" +
               "    fastcgi_temp_path " + quoted(root + QStringLiteral("/tmp")) + ";\n" +
               "    uwsgi_temp_path " + quoted(root + QStringLiteral("/tmp")) + ";\n" +
               "    scgi_temp_path " + quoted(root + QStringLiteral("/tmp")) + ";\n" +
               "    server {\n"
               "        listen 127.0.0.1:" + port + ";\n" +
               "        root " + quoted(www) + ";\n" +
               "        location / {\n"
               "            auth_basic \"test\";\n"
               "            auth_basic_user_file " + quoted(usersFile) + ";\n" +
               "        }\n"
               "    }\n"
               "}\n";
        break;
    case Kind::Lighttpd:
        confName = QStringLiteral("lighttpd.conf");
        conf = "server.document-root = " + quoted(www) + "\n" +
               "server.bind = \"127.0.0.1\"\n"
               "server.port = " + port + "\n" +
               (root0 ? "server.username = \"nobody\"\nserver.groupname = \"nogroup\"\n" : "") +
               "server.modules = (\"mod_auth\", \"mod_authn_file\")\n"
               "auth.backend = \"htpasswd\"\n"
               "auth.backend.htpasswd.userfile = " + quoted(usersFile) + "\n" +
               "auth.require = (\"/\" => (\"method\" => \"basic\", \"realm\" => \"test\", "
               "\"require\" => \"valid-user\"))\n";
        break;
    case Kind::Caddy:
        confName = QStringLiteral("Caddyfile");
        // Caddy gets a second port for its admin endpoint, so a reload reaches this instance and
        // not another one on the machine.
        if (!(m_adminPort = freeLoopbackPort(&m_error)))
            return false;
        conf = "{\n"
               "    admin 127.0.0.1:" + QByteArray::number(m_adminPort) + "\n" +
               "    auto_https off\n"
               "}\n"
               "http://127.0.0.1:" + port + " {\n" +
               "    import " + quoted(usersFile) + "\n" +
               "    root * " + quoted(www) + "\n" +
               "    file_server\n"
               "}\n";
        break;
    case Kind::HaProxy: {
        // The frontend asks the userlist the deployed file defines.
        QByteArray list = "users";
        QFile users(usersFile);
        if (users.open(QIODevice::ReadOnly))
            if (const QList<QByteArray> words = users.readLine().simplified().split(' ');
                words.size() == 2 && words[0] == "userlist")
                list = words[1];
        confName = QStringLiteral("haproxy.cfg");
        // HAProxy answers by itself, with no backend: a request without known credentials gets the
        // authentication challenge, any other gets status 200.
        conf = "defaults\n"
               "    mode http\n"
               "    timeout connect 5s\n"
               "    timeout client 20s\n"
               "    timeout server 20s\n"
               "frontend web\n"
               "    bind 127.0.0.1:" + port + "\n" +
               "    acl known http_auth(" + list + ")\n" +
               "    http-request auth realm test unless known\n"
               "    http-request return status 200 content-type text/plain string in\n";
        break;
    }
    }
    const QString confPath = root + QLatin1Char('/') + confName;
    QDir().mkpath(root + QStringLiteral("/tmp"));
    if (!writeFile(confPath, conf)) {
        m_error = QStringLiteral("cannot write %1").arg(confPath);
        return false;
    }
    // QTemporaryDir creates its folder for the owner alone, so a server that dropped root could
    // not reach the page. The users file is not in this list and keeps the permissions its creator
    // gave it.
    for (const QString &path : {root, www, root + QStringLiteral("/tmp"), www + QStringLiteral("/index.html"), confPath})
        openToOthers(path);
    // Kept because arguments() passes the file to HAProxy on the command line, again at each
    // reload.
    m_usersFile = usersFile;
    return launch();
}

// Also used by reload(), which passes extra arguments for the handover. It starts whatever
// m_process points to, so that object must not be running a server already.
bool WebServer::launch(const QStringList &extra) {
    const QString root = m_dir.path();
    if (m_kind == Kind::Caddy) {
        // Caddy keeps its state under the user's folders: give it the test's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            env.insert(QLatin1String(name), root);
        // Stored on the process, from which reload() copies it for the second caddy command.
        m_process->setProcessEnvironment(env);
    }
    // Of the configurations written here just nginx's uses this log; for the others the tail is
    // empty and the message rests on the process output.
    m_error = startAndWaitForPort(*m_process, QLatin1String(program(m_kind).path), arguments() + extra, m_port,
                                  root + QStringLiteral("/error.log"));
    return m_error.isEmpty();
}

// The arguments keep the servers in the foreground where a flag is needed for it: -D for lighttpd
// and -db for HAProxy. A server that went to the background would look like an early exit and
// escape stopServerProcess().
QStringList WebServer::arguments() const {
    const QString root = m_dir.path();
    switch (m_kind) {
    case Kind::Nginx:
        return {QStringLiteral("-p"), root, QStringLiteral("-e"), root + QStringLiteral("/error.log"),
                QStringLiteral("-c"), root + QStringLiteral("/nginx.conf")};
    case Kind::Lighttpd:
        return {QStringLiteral("-D"), QStringLiteral("-f"), root + QStringLiteral("/lighttpd.conf")};
    case Kind::Caddy:
        return {QStringLiteral("run"), QStringLiteral("--config"), root + QStringLiteral("/Caddyfile"),
                QStringLiteral("--adapter"), QStringLiteral("caddyfile")};
    case Kind::HaProxy:
        // The userlist lies beside the main configuration, as it is deployed.
        return {QStringLiteral("-db"), QStringLiteral("-f"), root + QStringLiteral("/haproxy.cfg"),
                QStringLiteral("-f"), m_usersFile};
    }
    return {};
}

// Nginx and lighttpd pass both branches and return true without any action. Caddy keeps its
// process, while HAProxy gets a new one.
bool WebServer::reload() {
    m_error.clear();
    const QString root = m_dir.path();
    if (m_kind == Kind::Caddy) {
        // Returns once the admin endpoint has put the new configuration in place.
        QProcess reload;
        reload.setProcessEnvironment(m_process->processEnvironment());
        reload.setProcessChannelMode(QProcess::MergedChannels);
        reload.start(QLatin1String(program(m_kind).path),
                     {QStringLiteral("reload"), QStringLiteral("--config"), root + QStringLiteral("/Caddyfile"),
                      QStringLiteral("--adapter"), QStringLiteral("caddyfile"), QStringLiteral("--address"),
                      QStringLiteral("127.0.0.1:%1").arg(m_adminPort)});
        if (!reload.waitForFinished(30000) || reload.exitCode() != 0)
            m_error = QStringLiteral("caddy reload failed: %1").arg(QString::fromLocal8Bit(reload.readAll()));
        return m_error.isEmpty();
    }
    if (m_kind == Kind::HaProxy) {
        // HAProxy's own reload: a new process takes over the port and tells the old one to
        // finish, so once the old one has ended the new one serves with the new users.
        std::unique_ptr<QProcess> old = std::move(m_process);
        // One QProcess follows one process, so the new server needs its own object while old still
        // watches the previous one. Refilling the pointer at once keeps it non-null for stop() and
        // the destructor.
        m_process = std::make_unique<QProcess>();
        if (!launch({QStringLiteral("-sf"), QString::number(old->processId())})) {
            // The old server no longer belongs to m_process, so it has to be stopped here. m_error
            // keeps the reason launch() stored.
            stopServerProcess(*old);
            return false;
        }
        // An open port is no proof of the new users, since the old process may still be the one
        // accepting. Its end is the proof.
        if (!old->waitForFinished(20000)) {
            m_error = QStringLiteral("the old haproxy did not finish");
            stopServerProcess(*old);
            return false;
        }
    }
    return true;
}

void WebServer::stop() {
    stopServerProcess(*m_process);
}

} // namespace qgtest
