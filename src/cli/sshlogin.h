#pragma once
// The SSH side of an SFTP command: the site's private key file, kept in the settings rather
// than the project file, its passphrase when it is encrypted, and the password prompt that
// runs only once the server has refused the keys.
#include "cli/args.h"
#include "model/users.h"
#include "publish/upload.h"

#include <QString>
#include <functional>
#include <optional>

namespace qg::cli {

struct SshLogin {
    QString keyFile;    // empty: the agent's keys only
    QString passphrase; // of an encrypted key file
};

// The key file set for the site and, when it is encrypted, its passphrase from
// --key-passphrase-file or a prompt on a terminal. Returns an exit code.
int readSshLogin(const Args &a, const Record &site, SshLogin &login);
void applySshLogin(const SshLogin &login, FtpOptions &options);

// Asks for the FTP password on a terminal when the server refused the keys; what was typed
// serves later operations of the same command without asking again.
std::function<std::optional<QString>()> passwordAfterRefusedKeys(const Record &site);

// The key file kept for a site's login, and keeping one (an empty path forgets it).
QString storedSshKeyFile(const Record &site);
int storeSshKeyFile(const Record &site, const QString &path);

} // namespace qg::cli
