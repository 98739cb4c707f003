/*
 * Builds what a root-run sshd needs in a temporary folder (host key, known_hosts, user list, PAM
 * rules and config) and starts it through startWithPamFile(), so passwords are checked against the
 * generated list instead of the system's accounts. In start() the port is picked before
 * known_hosts and sshd_config are written, because both contain it. A step that fails ends in
 * fail(), which keeps the reason for error() and stops the process.
 */
#include "sftppamserver.h"
#include "ftptestserver.h"
#include "pamserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using qgtest::runTool;
using qgtest::writeText;

QString TestSftpPamServer::unavailableReason() {
    if (!QFileInfo(QStringLiteral("/usr/sbin/sshd")).isExecutable())
        return QStringLiteral("the OpenSSH server is not installed");
    // The generated rules are mounted over this file, and a file can only be mounted over one that
    // exists.
    if (!QFileInfo::exists(QStringLiteral("/etc/pam.d/sshd")))
        return QStringLiteral("the OpenSSH server has no PAM file to stand in for");
    return qgtest::pamServerUnavailableReason(QStringLiteral("sshd"));
}

// Returns false so that start() can record the reason, clean up and leave in one statement; stop()
// does not touch m_error.
bool TestSftpPamServer::fail(const QString &error) {
    m_error = error;
    stop();
    return false;
}

bool TestSftpPamServer::start() {
    stop();
    if (const QString why = unavailableReason(); !why.isEmpty())
        return fail(why);
    const QString dir = m_dir.path();
    QDir().mkpath(folder());
    // sshd keeps its privilege separation folder here; the system's service makes it at boot.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    QString output;
    const QString hostKey = dir + QStringLiteral("/host_key");
    // The empty argument after -N gives the key no passphrase, so ssh-keygen does not prompt for
    // one and sshd can load the key unattended.
    if (!runTool(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-f"), hostKey},
                 &output))
        return fail(QStringLiteral("ssh-keygen failed: ") + output);
    QFile pub(hostKey + QStringLiteral(".pub"));
    if (!pub.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("no public host key"));
    const QList<QByteArray> words = pub.readAll().trimmed().split(' ');
    m_port = freeLoopbackPort();
    if (words.size() < 2 || !writeText(knownHostsFile(), "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + words[0] +
                                                             ' ' + words[1] + '\n'))
        return fail(QStringLiteral("cannot write known_hosts"));
    // Only the auth rule looks at the user list; account and session checks pass for whoever got
    // through it, and password changes are denied.
    if (const QString error = qgtest::writePamUserDb(dir, user(), password(),
                                                      "auth required pam_userdb.so db=DB\n"
                                                      "account required pam_permit.so\n"
                                                      "session required pam_permit.so\n"
                                                      "password required pam_deny.so\n");
        !error.isEmpty())
        return fail(error);
    // UsePAM sends both password and keyboard-interactive logins to the rules above, and
    // AuthorizedKeysFile none leaves no key files to log in with. Root has to be permitted
    // explicitly because user() is root.
    const QByteArray config = "Port " + QByteArray::number(m_port) +
                              "\nListenAddress 127.0.0.1"
                              "\nHostKey " +
                              QFile::encodeName(hostKey) +
                              "\nAuthorizedKeysFile none"
                              "\nPermitRootLogin yes"
                              "\nPasswordAuthentication yes"
                              "\nKbdInteractiveAuthentication yes"
                              "\nUsePAM yes"
                              "\nStrictModes no"
                              "\nPidFile none"
                              "\nSubsystem sftp internal-sftp\n";
    if (!writeText(dir + QStringLiteral("/sshd_config"), config))
        return fail(QStringLiteral("cannot write sshd_config"));

    m_process = std::make_unique<QProcess>();
    // With -D sshd stays in the foreground, so m_process remains the server that stop() kills; -e
    // sends its log to stderr instead of the system log.
    if (const QString error = qgtest::startWithPamFile(*m_process, QStringLiteral("sshd"), dir + QStringLiteral("/pam"),
                                                       QStringLiteral("/usr/sbin/sshd"),
                                                       {QStringLiteral("-f"), dir + QStringLiteral("/sshd_config"),
                                                        QStringLiteral("-D"), QStringLiteral("-e")},
                                                       m_port);
        !error.isEmpty())
        return fail(error);
    return true;
}

void TestSftpPamServer::stop() {
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}
