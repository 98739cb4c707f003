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
// Certificates and SSH host keys are always verified. A server with a self-signed or private
// certificate is reached by trusting that certificate's SHA-256 fingerprint (as SSH trusts a host
// key), or by naming its CA in a file; verification is never turned off.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qg {

// Outcome of an operation: Ok, or a readable reason (with the server's reply when it gave one).
struct [[nodiscard]] FtpResult {
    bool ok = true;
    QString error;
    // SHA-256 of a server certificate that was refused because nothing vouches for it (no CA,
    // not the trusted fingerprint); empty for every other failure.
    QByteArray untrustedCertificate;
    // A failed replace() left the file it was to replace as it was.
    bool targetUnchanged = false;
    // SFTP: the server refused the SSH keys and no password was offered; a password may help.
    bool keysRefused = false;

    static FtpResult success() { return {}; }
    static FtpResult failure(const QString &error) { return {false, error, {}, false, false}; }
    explicit operator bool() const { return ok; }
};

enum class FtpSecurity { Plain, ExplicitTls, ImplicitTls, Sftp };

struct FtpHost {
    FtpSecurity security = FtpSecurity::Plain;
    QString host; // bare host name or address, without scheme
};

// Splits a host field into its transport and bare host. Refuses an unknown scheme, an empty
// host and anything after the host (user info, port, path), which would change the target.
[[nodiscard]] std::optional<FtpHost> parseFtpHost(const QString &field, QString *error = nullptr);

// The port used for a stored port number: 0 means the transport's usual port.
int defaultFtpPort(FtpSecurity security);

// A certificate fingerprint as people compare it: upper-case hex pairs joined by ":", the form
// `openssl x509 -noout -fingerprint -sha256` prints.
QString formatFingerprint(const QByteArray &sha256);
// Reads a SHA-256 fingerprint in that form or as plain hex (any case, ":" or spaces between
// pairs, an optional "SHA256:" or "sha256 Fingerprint=" in front); nullopt unless 32 bytes.
std::optional<QByteArray> parseFingerprint(const QString &text);
// What a trusted certificate is kept under: "host:port" of the bare host and the port in use
// ("[::1]:21" for an IPv6 address); empty when the host field does not parse.
QString certificateTrustKey(const QString &hostField, int port);

// Kinds of log line: the client's status texts (also meant for the status bar), the
// conversation with the server, and notes of the operation that uses the client.
enum class FtpLogKind { Status, Sent, Received, Note };
// Called on the thread that runs the operation.
using FtpLogFn = std::function<void(FtpLogKind kind, const QString &line)>;

class FtpClient {
public:
    FtpClient();
    ~FtpClient(); // disconnects
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Standing settings, read at each operation.
    QString username;
    QString password;
    bool passive = false;    // PASV/EPSV when on, PORT when off; TLS connections are always passive
    bool asciiMode = true;   // TYPE A transfers
    QString caFile;          // trusted certificates (PEM) besides the system's
    // SHA-256 of the one certificate accepted besides those a CA vouches for; the host name is
    // not checked for it, since the user compared the fingerprint itself.
    QByteArray trustedFingerprint;
    QString knownHostsFile;  // SSH known hosts; empty uses ~/.ssh/known_hosts
    // SFTP logs in with the SSH agent's keys (SSH_AUTH_SOCK), this private key file when set,
    // and the password when there is one. An encrypted key file needs its passphrase here.
    QString sshKeyFile;
    QString sshKeyPassphrase;
    int timeoutSeconds = 30; // connection attempt and each wait for the server

    void setLog(FtpLogFn log) { m_log = std::move(log); }
    // When the flag turns true, the running operation stops with "Operation cancelled.".
    void setCancelFlag(const std::atomic_bool *cancel) { m_cancel = cancel; }

    // Connects and logs in. The host is the site's host field (see parseFtpHost); port 0 uses
    // the transport's usual port.
    FtpResult connect(const QString &host, int port);
    bool connected() const;
    // Changes the remote folder; fails when the server refuses it. An empty folder stays in
    // the login folder. A relative folder is taken from the login folder.
    FtpResult changeDir(const QString &dir);
    // Stores data under remoteName in the current remote folder, replacing a file there.
    FtpResult put(const QByteArray &data, const QString &remoteName);
    // Replaces remoteName in the current remote folder as one step: the data goes to a temporary
    // name beside it ("NAME.qgtmp-XXXXXX") and is renamed over it only once the whole transfer
    // succeeded. On failure remoteName is left as it was wherever that can be known
    // (targetUnchanged), and the temporary file is removed when possible, over a second short
    // connection when the first one is gone.
    FtpResult replace(const QByteArray &data, const QString &remoteName);
    // Reads remoteName from the current remote folder, byte for byte. missing (when given) tells
    // a file the server does not have apart from other failures. With maxSize at 0 or more the
    // transfer stops as soon as the file proves larger, and tooLarge (when given) says so.
    FtpResult get(const QString &remoteName, QByteArray &data, bool *missing = nullptr, qint64 maxSize = -1,
                  bool *tooLarge = nullptr);
    // Stores a local file; an empty remote name uses the local file's own name.
    FtpResult putFile(const QString &localPath, const QString &remoteName = {});
    // Closes the connection; harmless when not connected.
    void disconnect();

    // The current remote folder as last changed to.
    QString currentDir() const { return m_dir; }
    // SHA-256 of the certificate the server showed at the last TLS connect, accepted or not.
    QByteArray peerFingerprint() const;

private:
    struct Curl;
    friend struct Curl;
    FtpResult perform(int stage, const QString &what);
    // Runs commands on the server after nothing but a visit to the current folder.
    FtpResult command(const QList<QByteArray> &commands);
    QByteArray commandPath(const QString &name) const;
    bool swapInWithoutOverwrite(const QString &temporary, const QString &remoteName, FtpResult &r);
    void removeTemporary(const QString &temporary, bool sameConnection);
    // Logs in again with the same settings, goes to the current folder and runs commands there.
    bool onSecondConnection(const QList<QByteArray> &commands);
    QString url(const QString &dir, const QString &file) const;
    void emitLog(FtpLogKind kind, const QString &line);
    bool hasLiveConnection() const;
    bool usesPassive() const;

    std::unique_ptr<Curl> m_curl;
    FtpLogFn m_log;
    const std::atomic_bool *m_cancel = nullptr;
    FtpHost m_host;
    QString m_hostField; // as given to connect, for a second connection
    int m_port = 0;
    QString m_dir;
    bool m_connected = false;
};

} // namespace qg
