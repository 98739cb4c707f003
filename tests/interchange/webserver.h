#pragma once
// Debian's web servers started by a test on a free port of 127.0.0.1, each with a configuration
// written into its own temporary folder, guarding one page with basic authentication against
// the users file a test deploys. Nothing runs as a system service; each server is stopped with
// the test. ApacheServer (apacheserver.h) uses the same process helpers.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace qgtest {

// A port of 127.0.0.1 the system just gave out and took back: free for the moment. 0 when none.
quint16 freeLoopbackPort(QString *error = nullptr);
// Starts program and waits until 127.0.0.1:port takes connections. Empty when it serves, else
// why not, with what the server printed and the end of logFile (when given).
QString startAndWaitForPort(QProcess &process, const QString &program, const QStringList &args, quint16 port,
                            const QString &logFile = {});
// SIGTERM to the process the test started (it stops its own children), SIGKILL if it lingers.
void stopServerProcess(QProcess &process);
// The HTTP status of a GET of /index.html with these credentials, -1 when there was no answer.
int httpStatus(quint16 port, const QString &user, const QString &password);
// Opens a folder or file of the test to the unprivileged user a server started by root drops to.
void openToOthers(const QString &path);

class WebServer {
public:
    enum class Kind { Nginx, Lighttpd, Caddy, HaProxy };

    WebServer() = default;
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    // Why that server cannot run here (not installed), for QSKIP; empty when it can.
    static QString unavailableReason(Kind kind);

    // Starts the server reading its users from usersFile (an absolute path, in the server's
    // form) and waits until it takes connections; false with error() set when it could not.
    bool start(Kind kind, const QString &usersFile);
    // Makes the server read its users file again where it does not on every request (Caddy,
    // HAProxy) and returns once it serves with them; the others need nothing.
    bool reload();
    void stop();

    int statusFor(const QString &user, const QString &password) const { return httpStatus(m_port, user, password); }
    QString error() const { return m_error; }

private:
    QStringList arguments() const;
    bool launch(const QStringList &extra = {});

    Kind m_kind = Kind::Nginx;
    QTemporaryDir m_dir;
    QString m_usersFile;
    std::unique_ptr<QProcess> m_process = std::make_unique<QProcess>();
    quint16 m_port = 0;
    quint16 m_adminPort = 0; // Caddy's admin endpoint, which its reload talks to
    QString m_error;
};

} // namespace qgtest
