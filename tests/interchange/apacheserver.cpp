/*
 * Runs a throwaway Apache for tests that need real password checks over HTTP. start() looks for
 * the binary and modules, writes a page and a configuration into the temporary folder, then
 * launches the server as a child process. Each failing step leaves its reason in m_error and
 * returns false. statusFor() asks whatever port start() stored, so it needs a successful start()
 * first.
 */
#include "apacheserver.h"
#include "webserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace qgtest {

namespace {

const QString kHttpd = QStringLiteral("/usr/sbin/apache2");
const QString kModules = QStringLiteral("/usr/lib/apache2/modules");
// Bare names, because each is used in two forms: auth_basic becomes the file mod_auth_basic.so and
// the LoadModule identifier auth_basic_module.
const char *const kNeeded[] = {"mpm_event", "authn_core", "authn_file", "auth_basic", "authz_core", "authz_user"};

QString modulePath(const char *name) {
    return kModules + QStringLiteral("/mod_%1.so").arg(QLatin1String(name));
}

// A short write counts as failure too. The file is closed on return, before Apache is launched to
// read it.
bool writeText(const QString &path, const QByteArray &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

// The body runs before the members are destroyed, so the server is stopped before QTemporaryDir
// removes the folder it works in.
ApacheServer::~ApacheServer() {
    stop();
}

// start() opens only its own files, so the folder holding the password file has to be passed here
// by the caller.
void ApacheServer::shareFolder(const QString &path) {
    openToOthers(path);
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
    // The port is needed before the configuration is built, since Listen names it; 0 means none
    // was found.
    if (!(m_port = freeLoopbackPort(&m_error)))
        return false;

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
    // Some builds have unixd compiled in, hence the guard. It must be loaded before the User and
    // Group lines, which it provides.
    conf +=
        "<IfModule !unixd_module>\nLoadModule unixd_module \"" + kModules.toUtf8() + "/mod_unixd.so\"\n</IfModule>\n";
    if (::geteuid() == 0)
        conf += "User nobody\nGroup nogroup\n";
    conf += "DocumentRoot \"" + www.toUtf8() + "\"\n";
    // Apache resolves a relative AuthUserFile against ServerRoot, here the temporary folder, which
    // is why the path must be absolute.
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
    // Apache drops to an unprivileged user when started as root; it must still reach its files.
    for (const QString &path : {root, www, www + QStringLiteral("/index.html"), confPath})
        openToOthers(path);

    // FOREGROUND keeps the server from detaching, so m_process stays the handle that stop() can
    // end. An empty result means success.
    m_error = startAndWaitForPort(m_process, kHttpd, {QStringLiteral("-f"), confPath, QStringLiteral("-DFOREGROUND")},
                                  m_port, root + QStringLiteral("/error.log"));
    return m_error.isEmpty();
}

void ApacheServer::stop() {
    stopServerProcess(m_process);
}

int ApacheServer::statusFor(const QString &user, const QString &password) const {
    return httpStatus(m_port, user, password);
}

} // namespace qgtest
