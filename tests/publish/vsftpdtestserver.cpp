#include "vsftpdtestserver.h"
#include "ftptestserver.h"
#include "publish/ftpclient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

const char kVsftpd[] = "/usr/sbin/vsftpd";

// PAM modules lie in the architecture's library folder.
bool havePamUserDb() {
    for (const QString &lib : {QStringLiteral("/usr/lib"), QStringLiteral("/lib")})
        for (const QString &arch : QDir(lib).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(lib + u'/' + arch + QStringLiteral("/security/pam_userdb.so")))
                return true;
    return false;
}

bool writeText(const QString &path, const QByteArray &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Runs a helper program to its end; its output on failure.
bool runTool(const QString &program, const QStringList &args, QString *output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()) + (ok ? QString() : p.errorString());
    return ok;
}

} // namespace

QString TestVsftpd::unavailableReason() {
    if (!QFileInfo(QString::fromLatin1(kVsftpd)).isExecutable())
        return QStringLiteral("vsftpd is not installed");
    if (!havePamUserDb())
        return QStringLiteral("pam_userdb is not installed");
    if (geteuid() != 0)
        return QStringLiteral("vsftpd with its own PAM file needs root");
    if (!getpwnam("ftp"))
        return QStringLiteral("there is no \"ftp\" account for vsftpd's virtual users");
    QString output;
    if (!runTool(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}, &output))
        return QStringLiteral("no private mount namespace here: ") + output.trimmed();
    return {};
}

bool TestVsftpd::fail(const QString &error) {
    m_error = error;
    stop();
    return false;
}

QString TestVsftpd::makeFolder(const QString &relative) const {
    const QString path = home() + u'/' + relative;
    QDir().mkpath(path);
    // Each level below the login folder, so the server may write in all of them.
    if (const passwd *ftp = getpwnam("ftp")) {
        for (QString p = path; p.size() > home().size(); p = QFileInfo(p).path())
            (void)!chown(QFile::encodeName(p).constData(), ftp->pw_uid, ftp->pw_gid);
    }
    return path;
}

QString TestVsftpd::hostField() const {
    return (m_options.tls ? QStringLiteral("ftpes://") : QString()) + QStringLiteral("127.0.0.1");
}

QString TestVsftpd::log() const {
    QFile f(m_dir.path() + QStringLiteral("/vsftpd.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool TestVsftpd::start(const Options &options) {
    stop();
    m_options = options;
    m_error.clear();
    if (const QString why = unavailableReason(); !why.isEmpty())
        return fail(why);
    const QString dir = m_dir.path();
    // The server's account must reach the login folder inside; the files that are secret
    // (key, user list) keep their own modes.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QFile::setPermissions(dir, open);
    // The private chroot folder must belong to root and be writable by no one else.
    QDir().mkpath(dir + QStringLiteral("/empty"));
    QFile::setPermissions(dir + QStringLiteral("/empty"), open);
    QDir().mkpath(home());
    if (const passwd *ftp = getpwnam("ftp"))
        (void)!chown(QFile::encodeName(home()).constData(), ftp->pw_uid, ftp->pw_gid);

    // pam_userdb reads a Berkeley DB hash of user -> password; Python's ndbm writes one.
    QString output;
    if (!runTool(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbm.ndbm, sys\n"
                                 "d = dbm.ndbm.open(sys.argv[1], 'n', 0o600)\n"
                                 "d[sys.argv[2].encode()] = sys.argv[3].encode()\n"
                                 "d.close()\n"),
                  dir + QStringLiteral("/users"), options.user, options.password},
                 &output))
        return fail(QStringLiteral("cannot write the user list: ") + output);
    const QByteArray users = QFile::encodeName(dir + QStringLiteral("/users"));
    if (!writeText(dir + QStringLiteral("/pam"), "auth required pam_userdb.so db=" + users +
                                                     "\naccount required pam_userdb.so db=" + users +
                                                     "\nsession required pam_permit.so\n"))
        return fail(QStringLiteral("cannot write the PAM file"));

    QString cert, key;
    if (options.tls) {
        if (!makeTestCertificate(dir, &cert, &key))
            return fail(QStringLiteral("openssl could not make a certificate"));
        if (!runTool(QStringLiteral("openssl"),
                     {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                      QStringLiteral("-sha256"), QStringLiteral("-in"), cert},
                     &output))
            return fail(QStringLiteral("openssl could not read the certificate: ") + output);
        m_fingerprint = qg::parseFingerprint(output.trimmed()).value_or(QByteArray());
        if (m_fingerprint.isEmpty())
            return fail(QStringLiteral("no fingerprint in: ") + output);
    }

    // Ports that were free a moment ago: the listening one, and a few for passive data
    // connections next to another.
    m_port = closedLoopbackPort();
    const int passiveBase = closedLoopbackPort();
    QByteArray config = "listen=YES\n"
                        "listen_ipv6=NO\n"
                        "listen_address=127.0.0.1\n"
                        "listen_port=" +
                        QByteArray::number(m_port) +
                        "\n"
                        "background=NO\n"
                        "anonymous_enable=NO\n"
                        "local_enable=YES\n"
                        "write_enable=YES\n"
                        "local_umask=022\n"
                        "guest_enable=YES\n"
                        "guest_username=ftp\n"
                        "virtual_use_local_privs=YES\n"
                        "pam_service_name=vsftpd\n"
                        "local_root=" +
                        QFile::encodeName(home()) +
                        "\n"
                        "chroot_local_user=NO\n"
                        "secure_chroot_dir=" +
                        QFile::encodeName(dir) +
                        "/empty\n"
                        // Without these vsftpd wants namespaces and a syscall filter of its own.
                        "isolate=NO\n"
                        "isolate_network=NO\n"
                        "seccomp_sandbox=NO\n"
                        "pasv_enable=YES\n"
                        "pasv_address=127.0.0.1\n"
                        "pasv_min_port=" +
                        QByteArray::number(passiveBase) +
                        "\n"
                        "pasv_max_port=" +
                        QByteArray::number(qMin(passiveBase + 9, 65535)) +
                        "\n"
                        "port_enable=YES\n"
                        "connect_from_port_20=NO\n"
                        "vsftpd_log_file=" +
                        QFile::encodeName(dir) +
                        "/vsftpd.log\n"
                        "log_ftp_protocol=YES\n"
                        "xferlog_enable=YES\n"
                        "dual_log_enable=NO\n"
                        "syslog_enable=NO\n";
    if (options.tls)
        config += "ssl_enable=YES\n"
                  "rsa_cert_file=" +
                  QFile::encodeName(cert) +
                  "\n"
                  "rsa_private_key_file=" +
                  QFile::encodeName(key) +
                  "\n"
                  "force_local_logins_ssl=YES\n"
                  "force_local_data_ssl=YES\n"
                  "ssl_ciphers=HIGH\n";
    if (!writeText(dir + QStringLiteral("/vsftpd.conf"), config))
        return fail(QStringLiteral("cannot write vsftpd.conf"));

    // Our PAM file lies over the system's only inside the server's own mount namespace.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(
        QStringLiteral("unshare"),
        {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral("mount --bind \"$1\" /etc/pam.d/vsftpd && exec %1 \"$2\"").arg(QLatin1String(kVsftpd)),
         QStringLiteral("sh"), dir + QStringLiteral("/pam"), dir + QStringLiteral("/vsftpd.conf")});
    if (!m_process->waitForStarted(10000))
        return fail(QStringLiteral("could not start vsftpd: ") + m_process->errorString());
    QDeadlineTimer deadline(20000);
    while (!loopbackPortAccepts(m_port)) {
        if (m_process->state() != QProcess::Running)
            return fail(QStringLiteral("vsftpd ended: ") + QString::fromLocal8Bit(m_process->readAll()));
        if (deadline.hasExpired())
            return fail(QStringLiteral("vsftpd does not accept connections"));
        m_process->waitForFinished(20);
    }
    return true;
}

void TestVsftpd::stop() {
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}
