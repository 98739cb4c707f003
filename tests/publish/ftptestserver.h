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
        QString User = QStringLiteral("webadmin");
        QString Password = QStringLiteral("Pa55-w0rd:secret");
        QString CertFile; // TLS when set, explicit unless ImplicitTls
        QString KeyFile;
        bool ImplicitTls = false; // TLS from the first byte instead of AUTH TLS
    };

    TestFtpServer() = default;
    ~TestFtpServer() { Stop(); }

    // Starts the server and waits until its port accepts connections.
    bool Start(const Options &options);
    bool Start() { return Start(Options{}); }
    void Stop();

    int Port() const { return fPort; }
    QString Home() const { return fHome ? fHome->path() : QString(); }
    QString Error() const { return fError; }
    const Options &Settings() const { return fOptions; }

private:
    Options fOptions;
    std::unique_ptr<QTemporaryDir> fHome;
    std::unique_ptr<QProcess> fProcess;
    int fPort = 0;
    QString fError;
};

// A loopback port with nothing listening on it.
int ClosedLoopbackPort();
// True when something accepts TCP connections on 127.0.0.1:port.
bool LoopbackPortAccepts(int port);
// A self-signed certificate for 127.0.0.1 and localhost, made with openssl in dir.
bool MakeTestCertificate(const QString &dir, QString *certFile, QString *keyFile);

// An SSH server (dropbear) on a free loopback port with a fresh host key, for the host key
// checks of SFTP; no account can log in to it.
class TestSshServer {
public:
    ~TestSshServer() { Stop(); }
    bool Start();
    void Stop();
    int Port() const { return fPort; }
    // A known_hosts file that lists this server's key, and one that does not.
    QString KnownHostsFile() const { return fDir.path() + QStringLiteral("/known_hosts"); }
    QString EmptyKnownHostsFile() const { return fDir.path() + QStringLiteral("/empty_known_hosts"); }
    QString Error() const { return fError; }

private:
    QTemporaryDir fDir;
    std::unique_ptr<QProcess> fProcess;
    int fPort = 0;
    QString fError;
};
