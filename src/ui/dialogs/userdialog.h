#pragma once
// UserDialog: the modal dialog in which one user of a site is added, edited or cloned.
// The caller sets currentSite and Inserting, fills the controls (loadFromUser) for edit
// and clone, sets m_hidePasswordCheck and runs chkHidePasswordClick, shows it, and on OK reads
// the controls back (storeToUser).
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

    bool inserting = true;
    QString currentSite;

    // The nine user fields in and out of the controls (dates as whole days).
    void loadFromUser(const Record &user);
    void storeToUser(Record &user) const;

    void chkHidePasswordClick();
    void generateClicked();
    void btnCopyPassClick();
    void btnExecClick();
    void ckNeverExpiresClick();

    QLabel *m_headerLabel = nullptr;
    QLabel *m_label9 = nullptr;
    QLineEdit *txtUsername = nullptr;
    QLabel *m_passLabel = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *m_copyPassButton = nullptr;
    QPushButton *m_generateButton = nullptr;
    StrengthBars *bars = nullptr; // ShapePass1..ShapePass5
    QCheckBox *ckEnabled = nullptr;
    QDateEdit *dtCreated = nullptr;
    QDateEdit *dtExpiresOn = nullptr;
    QCheckBox *m_neverExpiresCheck = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QPushButton *m_execButton = nullptr;
    NotesEdit *m_commentsEdit = nullptr;
    QCheckBox *m_hidePasswordCheck = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void txtPasswordChange();
    void txtEmailChange();
    void updatePasswordLabel();
    void refuse(const QString &main, const QString &second, QWidget *focus, const QString &caption);

    // Whether the user shown keeps the line of an imported .htpasswd: it stays while the
    // password box is left empty.
    bool keptPasswordStays() const;
    UserDialogOptions m_options;
    QString m_keptHash;
    QString m_keptSecret;
    QDate m_loadedExpiry; // the expiry the edited user had; null when it never expired
};

} // namespace qg
