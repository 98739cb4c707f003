#pragma once
// TFrmAddUser: the modal dialog in which one user of a site is added, edited or cloned.
// The caller sets sCurrentSite and Inserting, fills the controls (LoadFromUser) for edit
// and clone, sets ChkHidePassword and runs ChkHidePasswordClick, shows it, and on OK reads
// the controls back (StoreToUser).
#include "model/users.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qg {

class TNotesEdit;
class TStrengthBars;

// The options the dialog reads (the generator's classes and length, the colon rule).
struct TUserDialogOptions {
    bool PasswordUpper = true;
    bool PasswordLower = true;
    bool PasswordNumbers = true;
    bool PasswordSymbols = true;
    int PasswordSize = 10;
    bool AllowColonUsername = false;
};

class TFrmAddUser : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddUser(const TUserDialogOptions &options, QWidget *owner = nullptr);

    bool Inserting = true;
    QString sCurrentSite;

    // The nine user fields in and out of the controls (dates as whole days).
    void LoadFromUser(const TUsers &user);
    void StoreToUser(TUsers &user) const;

    void ChkHidePasswordClick();
    void bPassGenClick();
    void BtnCopyPassClick();
    void BtnExecClick();
    void CkNeverExpiresClick();

    QLabel *LabelHeader = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *txtUsername = nullptr;
    QLabel *LblPass = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *BtnCopyPass = nullptr;
    QPushButton *bPassGen = nullptr;
    TStrengthBars *Bars = nullptr; // ShapePass1..ShapePass5
    QCheckBox *ckEnabled = nullptr;
    QDateEdit *dtCreated = nullptr;
    QDateEdit *dtExpiresOn = nullptr;
    QCheckBox *CkNeverExpires = nullptr;
    QLineEdit *TxtName = nullptr;
    QLineEdit *TxtEmail = nullptr;
    QPushButton *BtnExec = nullptr;
    TNotesEdit *TxtComments = nullptr;
    QCheckBox *ChkHidePassword = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void txtPasswordChange();
    void TxtEmailChange();
    void UpdatePasswordLabel();
    void Refuse(const QString &main, const QString &second, QWidget *focus, const QString &caption);

    TUserDialogOptions fOptions;
};

} // namespace qg
