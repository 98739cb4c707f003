/*
 * Runs a private vsftpd on the loopback address and takes it down again. A start first ends any
 * earlier run and checks the machine, then prepares folders, the PAM user database and, with TLS
 * on, a certificate, and last writes the configuration and launches the server through the PAM
 * helper. Failures during a start go through one function that keeps the message and stops the
 * process. The temporary folder is the shared base for configuration, log and login folder, so
 * they last as long as the object, not just one run.
 */
#include "vsftpdtestserver.h"
#include "ftptestserver.h"
#include "pamserver.h"
#include "publish/ftpclient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

using qgtest::runTool;
using qgtest::writeText;

namespace {

// The full path is used for both the check and the launch, so neither depends on PATH.
const char kVsftpd[] = "/usr/sbin/vsftpd";

// PAM modules lie in the architecture's library folder.
bool havePamUserDb() {
    // Looks exactly one level down, as in /usr/lib/x86_64-linux-gnu/security/pam_userdb.so.
    for (const QString &lib : {QStringLiteral("/usr/lib"), QStringLiteral("/lib")})
        for (const QString &arch : QDir(lib).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(lib + u'/' + arch + QStringLiteral("/security/pam_userdb.so")))
                return true;
    return false;
}

} // namespace

// The first missing requirement wins; an empty result means that all checks passed.
QString TestVsftpd::unavailableReason() {
    if (!QFileInfo(QString::fromLatin1(kVsftpd)).isExecutable())
        return QStringLiteral("vsftpd is not installed");
    if (!havePamUserDb())
        return QStringLiteral("pam_userdb is not installed");
    if (const QString why = qgtest::pamServerUnavailableReason(QStringLiteral("vsftpd")); !why.isEmpty())
        return why;
    // The account has to exist because the configuration maps logins to it and the login folder is
    // handed to it.
    if (!getpwnam("ftp"))
        return QStringLiteral("there is no \"ftp\" account for vsftpd's virtual users");
    return {};
}

// Returns false in every case, so that start() can report and leave in one statement. stop() does
// not touch the message.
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
        // For "www/a" this changes www/a, then www, and ends at the login folder, whose owner
        // start() sets.
        for (QString p = path; p.size() > home().size(); p = QFileInfo(p).path())
            (void)!chown(QFile::encodeName(p).constData(), ftp->pw_uid, ftp->pw_gid);
    }
    return path;
}

QString TestVsftpd::hostField() const {
    return (m_options.tls ? QStringLiteral("ftpes://") : QString()) + QStringLiteral("127.0.0.1");
}

// Reads the file anew on each call, and gives an empty string while there is no log to open.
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
    // QTemporaryDir creates its folder for the owner alone; this widens it to 0755, so others can
    // enter and read but not write.
    QFile::setPermissions(dir, open);
    // The private chroot folder must belong to root and be writable by no one else.
    QDir().mkpath(dir + QStringLiteral("/empty"));
    QFile::setPermissions(dir + QStringLiteral("/empty"), open);
    QDir().mkpath(home());
    if (const passwd *ftp = getpwnam("ftp"))
        (void)!chown(QFile::encodeName(home()).constData(), ftp->pw_uid, ftp->pw_gid);

    // pam_userdb decides on the password and the account, while pam_permit lets the session step
    // succeed. An empty string means success.
    if (const QString error = qgtest::writePamUserDb(dir, options.user, options.password,
                                                      "auth required pam_userdb.so db=DB\n"
                                                      "account required pam_userdb.so db=DB\n"
                                                      "session required pam_permit.so\n");
        !error.isEmpty())
        return fail(error);

    QString output;
    QString cert, key;
    if (options.tls) {
        if (!makeTestCertificate(dir, &cert, &key))
            return fail(QStringLiteral("openssl could not make a certificate"));
        if (!runTool(QStringLiteral("openssl"),
                     {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                      QStringLiteral("-sha256"), QStringLiteral("-in"), cert},
                     &output))
            return fail(QStringLiteral("openssl could not read the certificate: ") + output);
        // A fingerprint that cannot be parsed becomes an empty array, which the next check turns
        // into a failed start.
        m_fingerprint = qg::parseFingerprint(output.trimmed()).value_or(QByteArray());
        if (m_fingerprint.isEmpty())
            return fail(QStringLiteral("no fingerprint in: ") + output);
    }

    // Ports that were free a moment ago: the listening one, and a few for passive data
    // connections next to another.
    m_port = freeLoopbackPort();
    // The base begins a range of up to ten ports: 40000 gives 40000 to 40009, while 65530 stops at
    // 65535, the highest port there is.
    const int passiveBase = freeLoopbackPort();
    // background=NO keeps vsftpd attached to the process started here instead of detaching.
    // guest_enable maps the login to the ftp account, and virtual_use_local_privs gives it a local
    // user's rights; otherwise it would have the narrower anonymous ones and write_enable would
    // not be enough for uploads that replace files.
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
    // The two force options make vsftpd refuse a login or a data transfer without TLS. With TLS
    // off none of these lines is written.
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
    // Naming the configuration file keeps vsftpd from reading the system's default one.
    if (const QString error = qgtest::startWithPamFile(*m_process, QStringLiteral("vsftpd"), dir + QStringLiteral("/pam"),
                                                       QString::fromLatin1(kVsftpd),
                                                       {dir + QStringLiteral("/vsftpd.conf")}, m_port);
        !error.isEmpty())
        return fail(error);
    return true;
}

// Does nothing without a process, so it can be called repeatedly. The destructor runs it before
// the members are destroyed, so the server is stopped before its temporary folder is removed.
void TestVsftpd::stop() {
    if (m_process) {
        m_process->kill();
        // kill() only sends the signal; waiting up to five seconds lets the process end before a
        // new start() sets up the same folder.
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}
