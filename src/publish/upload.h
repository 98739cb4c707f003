#pragma once
// The two FTP operations of a site: uploading its .htpasswd into the remote folder, and the
// site dialog's connection test. Both are blocking; PublishJob (publishjob.h) runs them on a
// worker thread for the windows, the command line calls them directly.
#include "interchange/htpasswd.h"
#include "model/users.h"
#include "publish/ftpclient.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace qg {

// The texts of the windows around these operations.
namespace PublishText {
inline constexpr QLatin1String UploadCaption{"Uploading .htpasswd file to the FTP Server"};
inline constexpr QLatin1String TestCaption{"Testing connection to the FTP Server"};
inline constexpr QLatin1String PassiveModeLine{"Connection in Passive Mode"};
inline constexpr QLatin1String Uploaded{"The .htpasswd file has been uploaded to the site"};
inline constexpr QLatin1String UploadFailed{"Could not upload the .htpasswd file"};
inline constexpr QLatin1String UploadFailedFooter{"Please verify the connection settings in the Site properties"};
inline constexpr QLatin1String RemoteUnchanged{"The .htpasswd file on the server was not changed."};
inline constexpr QLatin1String TestSucceeded{"Connection was successful"};
inline constexpr QLatin1String TestFailed{"Could not connect to FTP server"};
inline constexpr QLatin1String TestFailedFooter{"Please verify the connection settings"};
inline constexpr QLatin1String LogTitle{"Connection log"};
inline constexpr QLatin1String NoSelection{"Please select a site or user from the site"};
inline constexpr QLatin1String NoSelectionText{"Only the current site will be uploaded"};
} // namespace PublishText

// The name the file gets on the server: ".htpasswd", or the file name of the site's form.
inline QString htPasswdRemoteName(ServerForm form = ServerForm::Apache) {
    return serverFormFileName(form);
}

// A site without a stored FTP password asks for one before every upload; the typed password
// is used for that upload only. An SFTP site logs in with SSH keys first and asks only when the
// server refuses them (see UploadRequest::askPassword), so it never asks beforehand.
bool needsFtpPasswordPrompt(const Record &site);
QString ftpPasswordPromptText(const Record &site);

// The local copy kept with an upload: ".htpasswd" (or the form's file name) in the site's local
// folder when that is an existing absolute folder, else empty (the upload then goes from memory,
// leaving no file).
QString htPasswdLocalCopyPath(const Record &site, ServerForm form = ServerForm::Apache);

// Settings of the FTP client that are not part of a site.
struct FtpOptions {
    bool passive = false;    // the passiveMode option
    QString caFile;          // trusted certificates (PEM) besides the system's, for a private CA
    QByteArray trustedFingerprint; // SHA-256 of the server certificate the user trusts (see FtpClient)
    QString knownHostsFile;  // SSH known hosts; empty uses ~/.ssh/known_hosts
    QString sshKeyFile;      // SFTP: a private key tried besides the agent's keys
    QString sshKeyPassphrase; // ... and its passphrase when it is encrypted
    int timeoutSeconds = 30; // connection attempt and each wait for the server
};

// Makes the .htpasswd bytes when the upload needs them (after the remote folder was accepted),
// on the thread that runs the upload.
using HtPasswdSource = std::function<HtpasswdResult(const std::atomic_bool *cancel)>;

// A source that hashes the active users of node's site (node is the site or one of its users)
// as they are now: the users are copied at once, so the document may change while it runs.
HtPasswdSource siteHtPasswdSource(const Node *node, int cost = kBCryptDefaultCost,
                                  ServerForm form = ServerForm::Apache);

struct UploadRequest {
    Record site;                     // the site record: siteAddr, sitePort, siteUser, ...
    std::optional<QString> password; // typed at the prompt; else the site's sitePassword
    HtPasswdSource source;          // the .htpasswd bytes, made when needed ...
    QString contentFile;             // ... or, without a source, read from this file ...
    QByteArray content;              // ... or else these bytes
    bool localCopy = true;           // also write the copy in the site's local folder
    ServerForm form = ServerForm::Apache; // names the file, here and on the server
    FtpOptions options;
    // Called on the operation's thread when an SFTP server refused the keys and no password was
    // given: the password to log in with once more, or nullopt to give up.
    std::function<std::optional<QString>()> askPassword;
};

struct ConnectionTestRequest {
    QString host; // the dialog's texts, as typed
    QString port; // decimal text; a text that does not convert fails the test
    QString user;
    QString password;
    QString remoteDir;
    FtpOptions options;
};

struct PublishResult {
    bool ok = false;
    bool cancelled = false;
    // Connect reported no error but no connection: ends without a message.
    bool notConnected = false;
    // Error and Log carry the server's own words: show them as plain text, never as markup.
    QString error;           // the reason of a failure, with the server's reply
    // SHA-256 of the server's certificate when it was refused for want of trust: the caller
    // may show it and, once the user trusts it, try again with it as trustedFingerprint.
    QByteArray untrustedCertificate;
    QStringList log;         // every log line, status texts included
    QString localCopyFolder; // folder (with trailing "/") that keeps a copy, else empty

    QString logText() const { return log.join(u'\n'); }
};

// Writes and uploads the site's .htpasswd as ".htpasswd" into its remote folder: connect,
// change folder, write the local copy, put under a temporary name and rename it over the old
// file, disconnect. A failure that left the server's file as it was says so on a line of its
// own at the end of the error. log receives every line as it comes.
PublishResult uploadHtPasswd(const UploadRequest &request, const FtpLogFn &log = {},
                              const std::atomic_bool *cancel = nullptr);

struct DownloadResult {
    bool ok = false;
    bool missing = false; // the remote folder has no .htpasswd (ok stays true, bytes empty)
    QByteArray bytes;
    QString error;
    QByteArray untrustedCertificate; // as in PublishResult
    QStringList log;
    QString logText() const { return log.join(u'\n'); }
};

// Reads the site's deployed .htpasswd from its remote folder: connect, change folder, get,
// disconnect. Uses the request's site, password and options only. A file above
// kDeployedFileLimit is refused as soon as the transfer passes it.
DownloadResult downloadHtPasswd(const UploadRequest &request, const FtpLogFn &log = {},
                                const std::atomic_bool *cancel = nullptr);

// Connects, changes to the remote folder and disconnects.
PublishResult testFtpConnection(const ConnectionTestRequest &request, const FtpLogFn &log = {},
                                 const std::atomic_bool *cancel = nullptr);

// The text of the success message: a link to the folder that keeps the copy, else empty.
// The link uses the message's markup; its address and shown text are both the folder.
QString uploadSuccessText(const PublishResult &result);

} // namespace qg
