#pragma once
// A real FTP server (pyftpdlib) on a free loopback port for one test, with one user and a
// temporary home folder; killed when the object goes.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestFtpServer {
public:
    struct Options {
        QString user = QStringLiteral("webadmin");
        QString password = QStringLiteral("Pa55-w0rd:secret");
        QString certFile; // TLS when set, explicit unless implicitTls
        QString keyFile;
        bool implicitTls = false; // TLS from the first byte instead of AUTH TLS
        qint64 dropUploadAfter = -1; // closes every upload's data connection after this many bytes
        bool dropControl = false;    // ... and its control connection too
        bool dropTlsData = false;    // resets every TLS data connection as soon as it is accepted
    };

    TestFtpServer() = default;
    ~TestFtpServer() { stop(); }

    // Starts the server and waits until its port accepts connections.
    bool start(const Options &options);
    bool start() { return start(Options{}); }
    void stop();

    int port() const { return m_port; }
    QString home() const { return m_home ? m_home->path() : QString(); }
    QString error() const { return m_error; }
    const Options &settings() const { return m_options; }

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};

// A loopback port that refuses connections: this process keeps it bound (never listening) until
// it ends, so no other process takes it meanwhile.
int closedLoopbackPort();
// A loopback port free at the moment, for a server that binds it itself (it may be taken by
// another process before the server does; a server that reports its own port avoids that).
int freeLoopbackPort();
// True when something accepts TCP connections on 127.0.0.1:port.
bool loopbackPortAccepts(int port);
// A self-signed certificate for 127.0.0.1 and localhost, made with openssl in dir.
bool makeTestCertificate(const QString &dir, QString *certFile, QString *keyFile);

// An SSH server (dropbear) on a free loopback port with a fresh host key, for the host key
// checks of SFTP; no account can log in to it.
class TestSshServer {
public:
    ~TestSshServer() { stop(); }
    bool start();
    void stop();
    int port() const { return m_port; }
    // A known_hosts file that lists this server's key, and one that does not.
    QString knownHostsFile() const { return m_dir.path() + QStringLiteral("/known_hosts"); }
    QString emptyKnownHostsFile() const { return m_dir.path() + QStringLiteral("/empty_known_hosts"); }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};
