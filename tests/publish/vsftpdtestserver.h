#pragma once
// Debian's vsftpd on a free loopback port for one test: explicit TLS with a certificate made
// for the test, and one virtual user whose files land in a temporary folder.
//
// vsftpd checks passwords through PAM only. The server runs in a private mount namespace in
// which our own PAM file (pam_userdb with a user list made here) lies over
// /etc/pam.d/vsftpd, so the system's files are never changed. Files the server writes
// belong to the "ftp" account, which the virtual user maps to.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestVsftpd {
public:
    struct Options {
        QString user = QStringLiteral("webadmin");
        QString password = QStringLiteral("Pa55-w0rd:secret");
        bool tls = true; // explicit TLS (AUTH TLS), required for login and data
    };

    ~TestVsftpd() { stop(); }

    // Why vsftpd cannot run on this machine (not installed, not root, no mount namespaces);
    // empty when it can. A test skips with this reason.
    static QString unavailableReason();

    bool start(const Options &options);
    bool start() { return start(Options{}); }
    void stop();

    int port() const { return m_port; }
    // The login folder.
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    // Makes a folder below the login folder that the server may write to; returns its path.
    QString makeFolder(const QString &relative) const;
    // The host field of a site on this server, and the SHA-256 of its certificate.
    QString hostField() const;
    QByteArray fingerprint() const { return m_fingerprint; }
    const Options &settings() const { return m_options; }
    QString error() const { return m_error; }
    // The server's log of commands and replies, for a failure message.
    QString log() const;

private:
    bool fail(const QString &error);

    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_fingerprint;
    int m_port = 0;
    QString m_error;
};
