#pragma once
// The SSH side of an SFTP site in the window: the private key file kept in the settings (the
// project file has no place for it), its passphrase asked before connecting, and the password
// asked only once the server has refused the keys.
#include "model/users.h"
#include "publish/upload.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qg {

// The key file kept for the site's login (user@host:port); empty when none or not SFTP.
QString sshKeyFileFor(const Record &site);
// Keeps path for the site's login (empty forgets it); a failure to write is shown to the user.
void keepSshKeyFile(QWidget *owner, const Record &site, const QString &path);

// Puts the key file into the options and, when it is encrypted, asks for its passphrase.
// False when the user cancelled, or the file cannot be used (said in a message).
bool prepareSshKey(QWidget *owner, const QString &keyFile, FtpOptions &options);

// For UploadRequest::askPassword: runs the password prompt on owner's thread (the operation
// runs on a worker thread and waits for it). What was typed serves the later calls of the same
// function, so a check and the sync after it ask once.
std::function<std::optional<QString>()> passwordPromptAfterKeys(QWidget *owner, const Record &site);

} // namespace qg
