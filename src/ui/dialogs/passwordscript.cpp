/*
 * Answers password prompts from a queue and records each one, for as long as the object lives.
 */
#include "ui/dialogs/passwordscript.h"

#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/taskmessage.h"

#include <QLabel>
#include <QLineEdit>

namespace qg {

// The handler captures this and is shared by all dialogs, so a second script takes over from the
// first.
PasswordScript::PasswordScript(QList<std::optional<QString>> queued) : answers(std::move(queued)) {
    PasswordDialog::setTestHandler([this](PasswordDialog &dialog) {
        // Recorded before the answer is taken, so cancelled prompts are listed too.
        asked.append({dialog.windowTitle(), dialog.prompt(), dialog.isSettingPassword()});
        const std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        if (!answer)
            return CancelResult;
        dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(*answer);
        return OkResult;
    });
}

PasswordScript::~PasswordScript() {
    PasswordDialog::setTestHandler({});
}

} // namespace qg
