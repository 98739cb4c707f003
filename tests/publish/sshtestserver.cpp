/*
 * Runs OpenSSH's own programs as child processes: sshd with freshly made keys and config, and
 * ssh-agent on a private socket. Both start() methods first stop an earlier process, then launch
 * the new one in the foreground and poll until its port or socket is there, so true means that
 * clients can connect at once. A test usually starts the agent, adds a key, and holds a
 * ScopedAgentSocket while its own process should see that agent.
 */
#include "sshtestserver.h"

#include "ftptestserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");

// Runs a tool to its end with stdout and stderr merged, so that *error can quote whatever the tool
// printed. It is written only on failure.
bool run(const QString &program, const QStringList &args, QString *error,
         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // This covers a tool that could not be started, ran longer than 60 seconds, crashed, or
    // returned a non-zero exit code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2 %3").arg(program, p.errorString(), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// Writes the private key to file and the public one to file.pub. The key's comment is set to the
// file name, and an empty passphrase leaves the private key unencrypted.
bool makeKey(const QString &file, const QString &passphrase, QString *error) {
    return run(QStringLiteral("ssh-keygen"),
               {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), passphrase,
                QStringLiteral("-C"), QFileInfo(file).fileName(), QStringLiteral("-f"), file},
               error);
}

// "type base64" of a public key file.
QByteArray publicKey(const QString &keyFile) {
    QFile f(keyFile + QStringLiteral(".pub"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // "ssh-ed25519 AAAA... host_key" becomes "ssh-ed25519 AAAA...", the part that authorized_keys
    // and known_hosts have in common. An unreadable file gives an empty result.
    return f.readAll().trimmed().split(' ').mid(0, 2).join(' ');
}

// Replaces the file's content. Empty bytes count as success and leave an empty file, which
// emptyKnownHostsFile() relies on.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

bool TestOpenSshServer::available() {
    return QFileInfo(kSshd).isExecutable() && !QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty();
}

bool TestOpenSshServer::start() {
    stop();
    if (!available()) {
        m_error = QStringLiteral("OpenSSH's sshd or ssh-keygen is not installed");
        return false;
    }
    const QString dir = m_dir.path();
    const QString hostKey = dir + QStringLiteral("/host_key");
    // The chain stops at the first key that fails, so m_error holds that key's message. Only
    // lockedKey() gets a passphrase.
    if (!makeKey(hostKey, {}, &m_error) || !makeKey(acceptedKey(), {}, &m_error) ||
        !makeKey(lockedKey(), lockedKeyPassphrase(), &m_error) || !makeKey(unknownKey(), {}, &m_error))
        return false;
    // An sshd running without root can log in only the user it runs as, so the login name is taken
    // from the test process.
    if (const passwd *pw = getpwuid(getuid()))
        m_user = QString::fromLocal8Bit(pw->pw_name);
    QDir().mkpath(remoteDir());
    // sshd insists on its privilege separation folder, which a fresh system may not have yet.
    QDir().mkpath(QStringLiteral("/run/sshd"));

    m_port = freeLoopbackPort();
    // unknownKey() is left out of authorized_keys on purpose: it is a valid key that the server
    // must refuse.
    if (!writeFile(dir + QStringLiteral("/authorized_keys"),
                   publicKey(acceptedKey()) + '\n' + publicKey(lockedKey()) + '\n') ||
        !writeFile(knownHostsFile(), "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + publicKey(hostKey) + '\n') ||
        !writeFile(emptyKnownHostsFile(), {})) {
        m_error = QStringLiteral("cannot write the server's files");
        return false;
    }
    // The first arg() fills %1 with the port; the second fills %2 with the host key and both %3
    // with the folder in a single pass. Only public keys can log in, and with UsePAM off the
    // system's PAM setup plays no part.
    const QString config = QStringLiteral("ListenAddress 127.0.0.1:%1\n"
                                          "HostKey %2\n"
                                          "PidFile %3/sshd.pid\n"
                                          "AuthorizedKeysFile %3/authorized_keys\n"
                                          "StrictModes no\n"
                                          "UsePAM no\n"
                                          "PubkeyAuthentication yes\n"
                                          "PasswordAuthentication no\n"
                                          "KbdInteractiveAuthentication no\n"
                                          "PermitRootLogin prohibit-password\n"
                                          "Subsystem sftp internal-sftp\n"
                                          "LogLevel VERBOSE\n")
                               .arg(m_port)
                               .arg(hostKey, dir);
    if (!writeFile(dir + QStringLiteral("/sshd_config"), config.toUtf8())) {
        m_error = QStringLiteral("cannot write sshd_config");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Stderr, where -e sends the log, goes to a file rather than a pipe, so log() can read it at
    // any time and the server cannot block on a full pipe.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(dir + QStringLiteral("/sshd.log"));
    m_process->start(kSshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                             dir + QStringLiteral("/sshd_config")});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("could not start sshd: ") + m_process->errorString();
        return false;
    }
    // waitForStarted() only shows that the program was launched; sshd still has to load its key
    // and bind the port. The port is tried every 20 ms for at most 10 seconds.
    QDeadlineTimer deadline(10000);
    while (!loopbackPortAccepts(m_port)) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            // The log is read into the message before stop() ends the server.
            m_error = QStringLiteral("sshd does not accept connections: ") + log();
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Gives an empty string when the server has not written a log yet.
QString TestOpenSshServer::log() const {
    QFile f(m_dir.path() + QStringLiteral("/sshd.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

void TestOpenSshServer::stop() {
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}

bool TestSshAgent::start() {
    stop();
    if (QStandardPaths::findExecutable(QStringLiteral("ssh-agent")).isEmpty()) {
        m_error = QStringLiteral("ssh-agent is not installed");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // -D keeps the agent in the foreground as our child, and -a makes it listen at socket()
    // instead of a path it picks itself.
    m_process->start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socket()});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("could not start ssh-agent: ") + m_process->errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(socket())) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("ssh-agent made no socket");
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// The agent's address is set only in ssh-add's environment, so the test process keeps its own
// SSH_AUTH_SOCK.
bool TestSshAgent::add(const QString &keyFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSH_AUTH_SOCK"), socket());
    return run(QStringLiteral("ssh-add"), {QStringLiteral("-q"), keyFile}, &m_error, env);
}

void TestSshAgent::stop() {
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}

ScopedAgentSocket::ScopedAgentSocket(const QString &socket) {
    // qgetenv() returns an empty array both for an unset and for an empty variable, so m_had is
    // needed to restore the right one of the two.
    m_had = qEnvironmentVariableIsSet("SSH_AUTH_SOCK");
    m_old = qgetenv("SSH_AUTH_SOCK");
    if (socket.isEmpty())
        qunsetenv("SSH_AUTH_SOCK");
    else
        qputenv("SSH_AUTH_SOCK", QFile::encodeName(socket));
}

// With nested objects, the inner one has to go first, or an outer value would be put back too
// early; block scope ensures that order.
ScopedAgentSocket::~ScopedAgentSocket() {
    if (m_had)
        qputenv("SSH_AUTH_SOCK", m_old);
    else
        qunsetenv("SSH_AUTH_SOCK");
}
