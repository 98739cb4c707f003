#pragma once
// Debian's OpenSSH server on a free loopback port for one test, with SFTP and one password
// login. The password is checked by our own PAM file (pam_userdb), which lies over
// /etc/pam.d/sshd only inside the server's private mount namespace; the system's files are
// never changed. The login is root's, so the test can read and plant files anywhere.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestSftpPamServer {
public:
    ~TestSftpPamServer() { stop(); }

    // Why the server cannot run here; empty when it can. A test skips with this reason.
    static QString unavailableReason();

    bool start();
    void stop();

    int port() const { return m_port; }
    QString user() const { return QStringLiteral("root"); }
    QString password() const { return QStringLiteral("Sftp-Pa55:word"); }
    // A folder for the test's files, and a known_hosts file that lists the server's key.
    QString folder() const { return m_dir.path() + QStringLiteral("/files"); }
    QString knownHostsFile() const { return m_dir.path() + QStringLiteral("/known_hosts"); }
    QString error() const { return m_error; }

private:
    bool fail(const QString &error);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};
