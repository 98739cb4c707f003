#include "ui/dialogs/passwordscript.h"

#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/taskmessage.h"

#include <QLabel>
#include <QLineEdit>

namespace qg {

PasswordScript::PasswordScript(QList<std::optional<QString>> answers) : m_answers(std::move(answers)) {
    PasswordDialog::setTestHandler([this](PasswordDialog &dialog) {
        m_asked.append({dialog.windowTitle(), dialog.m_expLabel->text(), dialog.m_settingPassword});
        const std::optional<QString> answer = m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
        if (!answer)
            return CancelResult;
        dialog.m_passEdit->setText(*answer);
        return OkResult;
    });
}

PasswordScript::~PasswordScript() {
    PasswordDialog::setTestHandler({});
}

} // namespace qg
