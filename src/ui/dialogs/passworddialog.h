#pragma once
// PasswordDialog: the small modal prompt for one password (open a protected file, check or set
// the file password, unlock the window, an FTP password, the password of imported users).
// It only collects the text; the caller decides what it means.
//
// Test seam: with PasswordDialog::setTestHandler set, showModal hands the prepared dialog to
// the handler instead of showing it; the handler may type into m_passEdit and returns OkResult or
// CancelResult. PasswordScript is a ready-made handler answering from a queue.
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

    // On while a new password is chosen: the bars rate the text as it is typed.
    bool settingPassword = false;
    // Shows the bars exactly when in set mode with the password shown.
    void updateMeter();

    // Puts the focus into m_passEdit once the event loop runs (after the dialog is visible).
    void postFocusMessage();
    // Posts the focus message and shows the dialog modally: OkResult or CancelResult.
    int showModal();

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
    FileProtection chosenProtection() const;

    QLineEdit *m_passEdit = nullptr;
    QLabel *m_editPassLabel = nullptr;
    QLabel *m_expLabel = nullptr;
    QCheckBox *m_hidePasswordCheck = nullptr;
    StrengthBars *bars = nullptr;
    QWidget *m_protectionBox = nullptr;
    QRadioButton *m_aesRadio = nullptr;
    QRadioButton *m_legacyRadio = nullptr;

    using Handler = std::function<int(PasswordDialog &dialog)>;
    static void setTestHandler(Handler handler);

public slots:
    void accept() override;

private:
    QWidget *createProtectionBox();
    void chkHidePasswordClick();
    void editPassChange();
    void focusEditPass();
};

} // namespace qg
