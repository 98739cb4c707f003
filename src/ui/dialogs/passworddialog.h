#pragma once
// PasswordDialog: the small modal prompt for one password (open a protected file, check or set
// the file password, unlock the window, an FTP password, the password of imported users).
// It only collects the text (and, for a new file password, the kind of protection); the caller
// decides what it means.
//
// Test seam: with PasswordDialog::setTestHandler set, ask hands the prepared dialog to the
// handler instead of showing it; the handler may type into the "passwordEdit" box and returns
// OkResult or CancelResult. PasswordScript is a ready-made handler answering from a queue.
#include "file/fileprotection.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qg {

class StrengthBars;

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *owner = nullptr);

    // What the OK button hands back: the text typed and, when the choice was shown, the protection.
    struct Answer {
        QString password;
        FileProtection protection = FileProtection::Aes256;
    };
    // Shows the dialog modally (the focus in the box): the answer, or nullopt when cancelled.
    // The box is emptied afterwards, so the secret does not outlive the question in the widget.
    std::optional<Answer> ask();

    // The line under the box: what the password is for.
    void setPrompt(const QString &text);
    QString prompt() const;
    // On while a new password is chosen: the bars rate the text as it is typed.
    void setSettingPassword(bool on);
    bool isSettingPassword() const;
    // Whether the box masks what is typed (the user may unmask it).
    bool passwordHidden() const;

    // Optional check run at OK: a non-empty answer is shown as a warning and the dialog stays.
    std::function<QString(const QString &password)> acceptCheck;

    // For a password the project file will hold: characters it cannot store are refused as they
    // are typed, with a word under the box. A user's password (storedAsUserPassword) is also
    // checked for its length at OK, as the user dialog does; a file password is checked by its caller.
    void refuseUnstorable(bool storedAsUserPassword);

    // For a new file password: shows the choice of protection, initial selected. Hidden again
    // by hideProtectionChoice (the confirmation asks for the text only).
    void showProtectionChoice(FileProtection initial);
    void hideProtectionChoice();

    using Handler = std::function<int(PasswordDialog &dialog)>;
    static void setTestHandler(Handler handler);

public slots:
    void accept() override;

private:
    QWidget *createProtectionBox();
    FileProtection chosenProtection() const;
    void chkHidePasswordClick();
    void editPassChange();
    void updateMeter();
    // Puts the focus into the box once the event loop runs (after the dialog is visible).
    void postFocusMessage();
    void focusEditPass();

    bool m_settingPassword = false;
    QLineEdit *m_passEdit = nullptr;
    QLabel *m_editPassLabel = nullptr;
    QLabel *m_expLabel = nullptr;
    QCheckBox *m_hidePasswordCheck = nullptr;
    StrengthBars *m_bars = nullptr;
    QWidget *m_protectionBox = nullptr;
    QRadioButton *m_aesRadio = nullptr;
    QRadioButton *m_legacyRadio = nullptr;
};

} // namespace qg
