#pragma once
// OpenSSH's sshd on a free loopback port with its own config, host key and authorized keys in
// a temporary folder, for SFTP logins as the user running the test; and an ssh-agent with its
// own socket. Both are killed when the objects go.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestOpenSshServer {
public:
    ~TestOpenSshServer() { stop(); }
    // False with error() when sshd or ssh-keygen is missing or the server does not come up.
    bool start();
    void stop();
    static bool available();

    int port() const { return m_port; }
    QString user() const { return m_user; }
    // A folder the login can write, by its absolute path.
    QString remoteDir() const { return m_dir.path() + QStringLiteral("/www"); }
    // Known hosts that list this server's key, and a file that does not.
    QString knownHostsFile() const { return m_dir.path() + QStringLiteral("/known_hosts"); }
    QString emptyKnownHostsFile() const { return m_dir.path() + QStringLiteral("/empty_known_hosts"); }
    // Private keys made for the test: one the server accepts, the same kind encrypted with
    // lockedKeyPassphrase() (also accepted), and one it does not know.
    QString acceptedKey() const { return m_dir.path() + QStringLiteral("/accepted_key"); }
    QString lockedKey() const { return m_dir.path() + QStringLiteral("/locked_key"); }
    QString unknownKey() const { return m_dir.path() + QStringLiteral("/unknown_key"); }
    static QString lockedKeyPassphrase() { return QStringLiteral("correct horse"); }
    QString log() const;
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_user;
    QString m_error;
};

class TestSshAgent {
public:
    ~TestSshAgent() { stop(); }
    bool start();
    // Adds a private key without a passphrase.
    bool add(const QString &keyFile);
    void stop();
    QString socket() const { return m_dir.path() + QStringLiteral("/agent.sock"); }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

// Sets SSH_AUTH_SOCK for the test's own process while it lives (empty unsets it), then puts
// back what was there.
class ScopedAgentSocket {
public:
    explicit ScopedAgentSocket(const QString &socket);
    ~ScopedAgentSocket();

private:
    QByteArray m_old;
    bool m_had = false;
};
