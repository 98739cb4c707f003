#include "sftppamserver.h"
#include "ftptestserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

bool writeText(const QString &path, const QByteArray &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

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

QString TestSftpPamServer::unavailableReason() {
    if (!QFileInfo(QStringLiteral("/usr/sbin/sshd")).isExecutable())
        return QStringLiteral("the OpenSSH server is not installed");
    if (!QFileInfo::exists(QStringLiteral("/etc/pam.d/sshd")))
        return QStringLiteral("the OpenSSH server has no PAM file to stand in for");
    if (geteuid() != 0)
        return QStringLiteral("sshd with its own PAM file needs root");
    QString output;
    if (!runTool(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}, &output))
        return QStringLiteral("no private mount namespace here: ") + output.trimmed();
    return {};
}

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
    if (!runTool(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-f"), hostKey},
                 &output))
        return fail(QStringLiteral("ssh-keygen failed: ") + output);
    QFile pub(hostKey + QStringLiteral(".pub"));
    if (!pub.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("no public host key"));
    const QList<QByteArray> words = pub.readAll().trimmed().split(' ');
    m_port = closedLoopbackPort();
    if (words.size() < 2 || !writeText(knownHostsFile(), "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + words[0] +
                                                             ' ' + words[1] + '\n'))
        return fail(QStringLiteral("cannot write known_hosts"));
    // pam_userdb reads a Berkeley DB hash of user -> password; Python's ndbm writes one.
    if (!runTool(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbm.ndbm, sys\n"
                                 "d = dbm.ndbm.open(sys.argv[1], 'n', 0o600)\n"
                                 "d[sys.argv[2].encode()] = sys.argv[3].encode()\n"
                                 "d.close()\n"),
                  dir + QStringLiteral("/users"), user(), password()},
                 &output))
        return fail(QStringLiteral("cannot write the user list: ") + output);
    const QByteArray users = QFile::encodeName(dir + QStringLiteral("/users"));
    if (!writeText(dir + QStringLiteral("/pam"), "auth required pam_userdb.so db=" + users +
                                                     "\naccount required pam_permit.so"
                                                     "\nsession required pam_permit.so"
                                                     "\npassword required pam_deny.so\n"))
        return fail(QStringLiteral("cannot write the PAM file"));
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
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral("unshare"),
                     {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                      QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("mount --bind \"$1\" /etc/pam.d/sshd && exec /usr/sbin/sshd -f \"$2\" -D -e"),
                      QStringLiteral("sh"), dir + QStringLiteral("/pam"), dir + QStringLiteral("/sshd_config")});
    if (!m_process->waitForStarted(10000))
        return fail(QStringLiteral("could not start sshd: ") + m_process->errorString());
    QDeadlineTimer deadline(20000);
    while (!loopbackPortAccepts(m_port)) {
        if (m_process->state() != QProcess::Running)
            return fail(QStringLiteral("sshd ended: ") + QString::fromLocal8Bit(m_process->readAll()));
        if (deadline.hasExpired())
            return fail(QStringLiteral("sshd does not accept connections"));
        m_process->waitForFinished(20);
    }
    return true;
}

void TestSftpPamServer::stop() {
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}
