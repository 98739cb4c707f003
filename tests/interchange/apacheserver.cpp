#include "apacheserver.h"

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
#include <unistd.h>

namespace qgtest {

namespace {

const QString kHttpd = QStringLiteral("/usr/sbin/apache2");
const QString kModules = QStringLiteral("/usr/lib/apache2/modules");
const char *const kNeeded[] = {"mpm_event", "authn_core", "authn_file", "auth_basic", "authz_core", "authz_user"};

QString modulePath(const char *name) {
    return kModules + QStringLiteral("/mod_%1.so").arg(QLatin1String(name));
}

bool writeText(const QString &path, const QByteArray &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Apache drops to an unprivileged user when started as root; it must still reach its files.
void openToOthers(const QString &path, bool folder) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther |
                                    (folder ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                            : QFileDevice::Permissions()));
}

} // namespace

ApacheServer::~ApacheServer() {
    stop();
}

void ApacheServer::shareFolder(const QString &path) {
    openToOthers(path, true);
}

QString ApacheServer::unavailableReason() {
    if (!QFileInfo(kHttpd).isExecutable())
        return QStringLiteral("%1 is not installed (Debian package apache2-bin)").arg(kHttpd);
    for (const char *name : kNeeded)
        if (!QFileInfo::exists(modulePath(name)))
            return QStringLiteral("Apache module %1 is missing").arg(modulePath(name));
    return {};
}

bool ApacheServer::start(const QString &htpasswdPath) {
    m_error = unavailableReason();
    if (!m_error.isEmpty())
        return false;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_dir.path();
    const QString www = root + QStringLiteral("/www");
    QDir().mkpath(www);
    writeText(www + QStringLiteral("/index.html"), "in\n");
    {
        // A port the system just gave out and took back is free for the moment.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            m_error = probe.errorString();
            return false;
        }
        m_port = probe.serverPort();
    }

    QByteArray conf;
    conf += "ServerRoot \"" + root.toUtf8() + "\"\n";
    conf += "Listen 127.0.0.1:" + QByteArray::number(m_port) + "\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "PidFile \"" + root.toUtf8() + "/httpd.pid\"\n";
    conf += "ErrorLog \"" + root.toUtf8() + "/error.log\"\n";
    conf += "DefaultRuntimeDir \"" + root.toUtf8() + "\"\n";
    conf += "Mutex file:" + root.toUtf8() + " default\n";
    conf += "LogLevel warn\n";
    for (const char *name : kNeeded)
        conf += QByteArray("LoadModule ") + name + "_module \"" + modulePath(name).toUtf8() + "\"\n";
    conf +=
        "<IfModule !unixd_module>\nLoadModule unixd_module \"" + kModules.toUtf8() + "/mod_unixd.so\"\n</IfModule>\n";
    if (::geteuid() == 0)
        conf += "User nobody\nGroup nogroup\n";
    conf += "DocumentRoot \"" + www.toUtf8() + "\"\n";
    conf += "<Directory \"" + www.toUtf8() +
            "\">\n"
            "    AuthType Basic\n"
            "    AuthName \"test\"\n"
            "    AuthBasicProvider file\n"
            "    AuthUserFile \"" +
            htpasswdPath.toUtf8() +
            "\"\n"
            "    Require valid-user\n"
            "</Directory>\n";
    const QString confPath = root + QStringLiteral("/httpd.conf");
    if (!writeText(confPath, conf)) {
        m_error = QStringLiteral("cannot write %1").arg(confPath);
        return false;
    }
    for (const QString &folder : {root, www})
        openToOthers(folder, true);
    for (const QString &file : {www + QStringLiteral("/index.html"), confPath})
        openToOthers(file, false);

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(kHttpd, {QStringLiteral("-f"), confPath, QStringLiteral("-DFOREGROUND")});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Ready once it accepts a connection; each wait ends early when the process exits.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(500))
            return true;
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(100)) {
            QFile log(root + QStringLiteral("/error.log"));
            m_error = QStringLiteral("apache2 exited: %1 %2")
                          .arg(QString::fromLocal8Bit(m_process.readAll()),
                               log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
            return false;
        }
    }
    m_error = QStringLiteral("apache2 did not take connections on port %1").arg(m_port);
    stop();
    return false;
}

void ApacheServer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM to the parent we started; it stops its own children.
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int ApacheServer::statusFor(const QString &user, const QString &password) const {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy); // only ever 127.0.0.1
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/index.html").arg(m_port)));
    request.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
    request.setTransferTimeout(20000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    reply->deleteLater();
    return status.isValid() ? status.toInt() : -1;
}

} // namespace qgtest
