#pragma once
// FTP client on libcurl with the few operations a site upload needs: connect, change folder,
// put a file, disconnect. Each operation is a blocking call; run it on a worker thread (see
// ftpjob.h) when a window has to keep painting.
//
// The host field may carry a scheme that picks the transport:
//   example.org            plain FTP (port 21)
//   ftpes://example.org    FTP with explicit TLS, AUTH TLS on the control channel (port 21)
//   ftps://example.org     FTP over implicit TLS (port 990)
//   sftp://example.org     SFTP over SSH (port 22)
// Certificates and SSH host keys are always verified.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qg {

// Outcome of an operation: Ok, or a readable reason (with the server's reply when it gave one).
struct [[nodiscard]] TFtpResult {
    bool Ok = true;
    QString Error;

    static TFtpResult Success() { return {}; }
    static TFtpResult Failure(const QString &error) { return {false, error}; }
    explicit operator bool() const { return Ok; }
};

enum class TFtpSecurity { Plain, ExplicitTls, ImplicitTls, Sftp };

struct TFtpHost {
    TFtpSecurity Security = TFtpSecurity::Plain;
    QString Host; // bare host name or address, without scheme
};

// Splits a host field into its transport and bare host. Refuses an unknown scheme, an empty
// host and anything after the host (user info, port, path), which would change the target.
[[nodiscard]] std::optional<TFtpHost> ParseFtpHost(const QString &field, QString *error = nullptr);

// The port used for a stored port number: 0 means the transport's usual port.
int DefaultFtpPort(TFtpSecurity security);

// Kinds of log line: the client's status texts (also meant for the status bar), the
// conversation with the server, and notes of the operation that uses the client.
enum class TFtpLogKind { Status, Sent, Received, Note };
// Called on the thread that runs the operation.
using TFtpLogFn = std::function<void(TFtpLogKind kind, const QString &line)>;

class TFtpClient {
public:
    TFtpClient();
    ~TFtpClient(); // disconnects
    TFtpClient(const TFtpClient &) = delete;
    TFtpClient &operator=(const TFtpClient &) = delete;

    // Standing settings, read at each operation.
    QString Username;
    QString Password;
    bool Passive = false;    // PASV/EPSV when on, PORT when off; TLS connections are always passive
    bool AsciiMode = true;   // TYPE A transfers
    QString CaFile;          // trusted certificates (PEM) besides the system's
    QString KnownHostsFile;  // SSH known hosts; empty uses ~/.ssh/known_hosts
    int TimeoutSeconds = 30; // connection attempt and each wait for the server

    void SetLog(TFtpLogFn log) { fLog = std::move(log); }
    // When the flag turns true, the running operation stops with "Operation cancelled.".
    void SetCancelFlag(const std::atomic_bool *cancel) { fCancel = cancel; }

    // Connects and logs in. The host is the site's host field (see ParseFtpHost); port 0 uses
    // the transport's usual port.
    TFtpResult Connect(const QString &host, int port);
    bool Connected() const;
    // Changes the remote folder; fails when the server refuses it. An empty folder stays in
    // the login folder. A relative folder is taken from the login folder.
    TFtpResult ChangeDir(const QString &dir);
    // Stores data under remoteName in the current remote folder, replacing a file there.
    TFtpResult Put(const QByteArray &data, const QString &remoteName);
    // Stores a local file; an empty remote name uses the local file's own name.
    TFtpResult PutFile(const QString &localPath, const QString &remoteName = {});
    // Closes the connection; harmless when not connected.
    void Disconnect();

    // The current remote folder as last changed to.
    QString CurrentDir() const { return fDir; }

private:
    struct Curl;
    friend struct Curl;
    TFtpResult Perform(int stage, const QString &what);
    QString Url(const QString &dir, const QString &file) const;
    void Emit(TFtpLogKind kind, const QString &line);
    bool HasLiveConnection() const;
    bool UsesPassive() const;

    std::unique_ptr<Curl> fCurl;
    TFtpLogFn fLog;
    const std::atomic_bool *fCancel = nullptr;
    TFtpHost fHost;
    int fPort = 0;
    QString fDir;
    bool fConnected = false;
};

} // namespace qg
