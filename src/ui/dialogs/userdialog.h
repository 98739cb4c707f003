#pragma once
// UserDialog: the modal dialog in which one user of a site is added, edited or cloned.
// The caller names the site (setSite), hands in the user to edit or clone (setUser), says whether
// passwords show (setPasswordHidden), runs it, and on OK takes the user back (user()).
#include "model/users.h"

#include <QDate>
#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qg {

class NotesEdit;
class StrengthBars;

// The options the dialog reads (the generator's classes and length, the colon rule).
struct UserDialogOptions {
    bool passwordUpper = true;
    bool passwordLower = true;
    bool passwordNumbers = true;
    bool passwordSymbols = true;
    int passwordSize = 10;
    bool allowColonUsername = false;
    int clipboardClearDelay = 0; // seconds a copied password stays on the clipboard; 0 keeps it
    bool passwordNoLookAlikes = false; // Generate leaves out l, I, 1, O and 0
};

// The dialog's fields of the program's options record (or any record with the same names).
template <class OptionsSource> UserDialogOptions userDialogOptions(const OptionsSource &o) {
    return {o.passwordUpper, o.passwordLower,      o.passwordNumbers,    o.passwordSymbols,
            o.passwordSize,  o.allowColonUsername, o.clipboardClearDelay, o.passwordNoLookAlikes};
}

class UserDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserDialog(const UserDialogOptions &options, QWidget *owner = nullptr);

    enum class Mode { Add, Edit };
    // The header names the site (as it should read, quotes and all); Add also serves a clone.
    void setSite(const QString &siteName, Mode mode);
    // Fills the controls from the user's fields (dates as whole days).
    void setUser(const Record &user);
    // The record given to setUser (an empty one for a new user) with the fields as the controls
    // hold them now.
    Record user() const;
    // Masks the password box and hides its strength bars.
    void setPasswordHidden(bool hidden);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chkHidePasswordClick();
    void generateClicked();
    void btnCopyPassClick();
    void btnExecClick();
    void ckNeverExpiresClick();
    void txtPasswordChange();
    void txtEmailChange();
    void updatePasswordLabel();
    void refuse(const QString &main, const QString &second, QWidget *focus, const QString &caption);

    // Whether the user shown keeps the line of an imported .htpasswd: it stays while the
    // password box is left empty.
    bool keptPasswordStays() const;
    UserDialogOptions m_options;
    Mode m_mode = Mode::Add;
    QString m_siteName;
    Record m_user;
    QString m_keptHash;
    QString m_keptSecret;
    QDate m_loadedExpiry; // the expiry the edited user had; null when it never expired

    QLabel *m_headerLabel = nullptr;
    QLabel *m_instructionLabel = nullptr;
    QLineEdit *m_userNameEdit = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_copyPasswordButton = nullptr;
    QPushButton *m_generateButton = nullptr;
    StrengthBars *m_bars = nullptr;
    QCheckBox *m_enabledCheck = nullptr;
    QDateEdit *m_createdEdit = nullptr;
    QDateEdit *m_expiresEdit = nullptr;
    QCheckBox *m_neverExpiresCheck = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QPushButton *m_launchButton = nullptr;
    NotesEdit *m_commentsEdit = nullptr;
    QCheckBox *m_hidePasswordCheck = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace qg
