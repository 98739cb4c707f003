#pragma once
// Debian's Apache httpd, started on a free port of 127.0.0.1 with its own configuration in a
// temporary folder, guarding its document root with basic authentication against one
// .htpasswd file. The file is read on every request, so a test may rewrite it between them.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qgtest {

class ApacheServer {
public:
    ApacheServer() = default;
    ~ApacheServer();
    ApacheServer(const ApacheServer &) = delete;
    ApacheServer &operator=(const ApacheServer &) = delete;

    // Why Apache cannot run here (binary or a module missing), for QSKIP; empty when it can.
    static QString unavailableReason();

    // Opens a folder of the test to the unprivileged user Apache serves as when started by root.
    static void shareFolder(const QString &path);

    // Starts the server and waits until it takes connections; false with error() set when it
    // could not. htpasswdPath must be an absolute path.
    bool start(const QString &htpasswdPath);
    void stop();

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // The HTTP status of a GET of a page of the protected root with these credentials, -1 on failure.
    int statusFor(const QString &user, const QString &password) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace qgtest
