/*
 * Finds the SSH key file kept for a site and asks the user for the secrets a login needs.
 * prepareSshKey fills the key part of the options before an operation starts, while
 * passwordPromptAfterKeys returns a function that can be called later, also from a worker thread.
 * Both prompt through askSecret, where a cancel is nullopt and so differs from an empty entry.
 */
#include "ui/dialogs/sshlogin.h"

#include "app/settings.h"
#include "publish/sshkey.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/taskmessage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <memory>

namespace qg {

namespace {

bool isSftp(const Record &site) {
    const auto host = parseFtpHost(site.siteAddr);
    return site.ftpSettings && host && host->security == FtpSecurity::Sftp;
}

// Shows the password prompt; nullopt when cancelled.
std::optional<QString> askSecret(QWidget *owner, const QString &text) {
    PasswordDialog prompt(owner);
    prompt.setPrompt(text);
    if (const std::optional<PasswordDialog::Answer> answer = prompt.ask())
        return answer->password;
    return std::nullopt;
}

} // namespace

QString sshKeyFileFor(const Record &site) {
    if (!isSftp(site))
        return {};
    // The lookup key is built from the same three values as in keepSshKeyFile, so the two must
    // stay alike.
    return readSshKeyFile(getSettingsFileName(), sshKeyFileKey(site.siteAddr, site.sitePort, site.siteUser));
}

void keepSshKeyFile(QWidget *owner, const Record &site, const QString &path) {
    const QString key = sshKeyFileKey(site.siteAddr, site.sitePort, site.siteUser);
    if (key.isEmpty() || readSshKeyFile(getSettingsFileName(), key) == path)
        return;
    QString error;
    if (!writeSshKeyFile(getSettingsFileName(), key, path, &error))
        (void)taskMessage(QCoreApplication::translate("SshLogin", "The SSH key file was not kept"))
            .text(error)
            .warning()
            .ok()
            .execute(owner);
}

bool prepareSshKey(QWidget *owner, const QString &keyFile, FtpOptions &options) {
    options.sshKeyFile = keyFile;
    // Drops a passphrase left from an earlier use of the same options.
    options.sshKeyPassphrase.clear();
    if (keyFile.isEmpty())
        return true;
    QString error;
    const std::optional<bool> encrypted = sshKeyIsEncrypted(keyFile, &error);
    // nullopt means the file could not be judged; false means it needs no passphrase.
    if (!encrypted) {
        (void)taskMessage(PublishText::UploadFailed).text(error).error().ok().execute(owner);
        return false;
    }
    if (!*encrypted)
        return true;
    const std::optional<QString> passphrase = askSecret(owner, sshKeyPassphrasePromptText(keyFile));
    // The options already name the key file but lack its passphrase, so the caller must stop on
    // false.
    if (!passphrase)
        return false;
    options.sshKeyPassphrase = *passphrase;
    return true;
}

std::function<std::optional<QString>()> passwordPromptAfterKeys(QWidget *owner, const Record &site) {
    struct Shared {
        QMutex mutex;
        std::optional<QString> typed;
    };
    auto shared = std::make_shared<Shared>();
    const QString text = ftpPasswordPromptText(site);
    QPointer<QWidget> window(owner);
    return [shared, text, window]() -> std::optional<QString> {
        // Held while the prompt is open, so a second connection waits and then reuses the first
        // answer. A cancel leaves typed empty, and the next call asks again.
        QMutexLocker lock(&shared->mutex);
        if (shared->typed || !window)
            return shared->typed;
        std::optional<QString> answer;
        auto ask = [&answer, &text, &window] {
            if (window)
                answer = askSecret(window, text);
        };
        // The operation waits on its worker thread while the window's thread asks.
        if (QThread::currentThread() == window->thread())
            ask();
        else
            QMetaObject::invokeMethod(window, ask, Qt::BlockingQueuedConnection);
        shared->typed = answer;
        return answer;
    };
}

} // namespace qg
