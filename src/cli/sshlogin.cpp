#include "cli/sshlogin.h"

#include "app/settings.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "publish/sshkey.h"

#include <memory>

namespace qg::cli {

namespace {

QString loginKey(const Record &site) {
    return sshKeyFileKey(site.siteAddr, site.sitePort, site.siteUser);
}

bool isSftp(const Record &site) {
    const auto host = parseFtpHost(site.siteAddr);
    return host && host->security == FtpSecurity::Sftp;
}

} // namespace

QString storedSshKeyFile(const Record &site) {
    // Other hosts give an empty path without a look at the settings, so readSshLogin ends early
    // for them.
    return isSftp(site) ? readSshKeyFile(getSettingsFileName(), loginKey(site)) : QString();
}

int storeSshKeyFile(const Record &site, const QString &path) {
    QString error;
    if (!writeSshKeyFile(getSettingsFileName(), loginKey(site), path, &error))
        return fail(QStringLiteral("the SSH key file was not kept: %1").arg(error));
    return kExitOk;
}

int readSshLogin(const Args &a, const Record &site, SshLogin &login) {
    login = {};
    login.keyFile = storedSshKeyFile(site);
    if (login.keyFile.isEmpty())
        return kExitOk;
    QString error;
    const std::optional<bool> encrypted = sshKeyIsEncrypted(login.keyFile, &error);
    // No value means the key could not be examined; false means it needs no passphrase.
    if (!encrypted)
        return fail(error);
    if (!*encrypted)
        return kExitOk;
    std::optional<QString> passphrase;
    if (a.has(QStringLiteral("--key-passphrase-file"))) {
        passphrase = readSecretFile(a.value(QStringLiteral("--key-passphrase-file")), &error);
        if (!passphrase)
            return fail(error);
    } else {
        passphrase = readSecretLine(sshKeyPassphrasePromptText(login.keyFile) + QStringLiteral(": "), false);
        if (!passphrase)
            return fail(
                QStringLiteral("the SSH key file %1 is encrypted; give its passphrase with --key-passphrase-file")
                    .arg(login.keyFile));
    }
    login.passphrase = *passphrase;
    return kExitOk;
}

void applySshLogin(const SshLogin &login, FtpOptions &options) {
    options.sshKeyFile = login.keyFile;
    options.sshKeyPassphrase = login.passphrase;
}

std::function<std::optional<QString>()> passwordAfterRefusedKeys(const Record &site) {
    // The answer is shared by all copies of the returned function, so they prompt once between
    // them. A prompt that yields nothing leaves it unset, and the next call asks again.
    auto typed = std::make_shared<std::optional<QString>>();
    const QString prompt = ftpPasswordPromptText(site) + QStringLiteral(": ");
    return [typed, prompt]() -> std::optional<QString> {
        if (!*typed)
            *typed = readSecretLine(prompt, false);
        return *typed;
    };
}

} // namespace qg::cli
