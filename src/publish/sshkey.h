#pragma once
// SSH private key files for SFTP logins: whether one needs a passphrase before it is handed to
// the client, and the name a site's key file is kept under in the program's settings.
#include <QString>
#include <optional>

namespace qg {

// True when the private key file is encrypted (OpenSSH's own format or PEM); nullopt with a
// reason when it cannot be read or holds no private key (a public key chosen by mistake).
std::optional<bool> sshKeyIsEncrypted(const QString &path, QString *error = nullptr);

// The text of the prompt for an encrypted key's passphrase.
QString sshKeyPassphrasePromptText(const QString &path);

// What a site's key file is kept under: "user@host:port" of the login and the server, so two
// accounts on one server may use different keys; empty when the host field does not parse.
QString sshKeyFileKey(const QString &hostField, int port, const QString &user);

} // namespace qg
