/*
 * Edits one user login and moves it between a TUsers record and the form. The constructor prepares
 * a new entry with a generated password; LoadFromUser replaces those values for an existing user,
 * accept validates, and StoreToUser writes the boxes back afterwards. Text changes drive the
 * strength bars, the password label and the Copy and Launch buttons, whether the text was typed or
 * set from code. Check box handlers react only to real clicks, so code that sets a box must call
 * them. The options passed in steer password generation, the clipboard delay and whether a colon
 * may appear in a user name. Inserting and sCurrentSite have to be set before the dialog is shown,
 * since showEvent builds the heading from them.
 */
#include "frmadduser.h"

#include "crypto/generator.h"
#include "crypto/strength.h"
#include "dlg_notesedit.h"
#include "model/clock.h"
#include "msgbox.h"
#include "ui_common_clipboard.h"
#include "ui_common_fieldcheck.h"
#include "ui_common_widgets.h"
#include "ui_common_meter.h"
#include "ui_common_shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qg {


TFrmAddUser::TFrmAddUser(const TUserDialogOptions &options, QWidget *owner) : QDialog(owner), fOptions(options) {
    setWindowTitle(QStringLiteral("Add User"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *textValidator = new TStorableCharsValidator(TStorableCharsValidator::Text, this);
    auto *passValidator = new TStorableCharsValidator(TStorableCharsValidator::Password, this);

    LabelHeader = new QLabel(QStringLiteral("Add a new user login to your site"), this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    LabelHeader->setTextFormat(Qt::PlainText);
    QFont headerFont = LabelHeader->font();
    // Scales from the current font instead of a fixed size, so a 10 point font gives a 14 point
    // heading.
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.4);
    LabelHeader->setFont(headerFont);
    Label9 = new QLabel(QStringLiteral("Type the user and password, and optionally all information"), this);

    txtUsername = NewFieldEdit(this, "txtUsername", textValidator);
    // Lets eventFilter see keys before this box does, which is how a typed colon is stopped.
    txtUsername->installEventFilter(this);
    txtPassword = NewFieldEdit(this, "txtPassword", passValidator);
    LblPass = BuddyLabel(QStringLiteral("&Password:"), txtPassword);
    LblPass->setObjectName(QStringLiteral("LblPass"));
    BtnCopyPass = new QPushButton(QStringLiteral("Cop&y"), this);
    // Without this, Enter would press whichever of these buttons has the focus; with it, Enter
    // goes to the default button, OK.
    BtnCopyPass->setAutoDefault(false);
    bPassGen = new QPushButton(QStringLiteral("&Generate"), this);
    bPassGen->setAutoDefault(false);
    Bars = new TStrengthBars(this);
    ckEnabled = new QCheckBox(QStringLiteral("User Enabled"), this);
    ckEnabled->setChecked(true);
    dtCreated = new QDateEdit(this);
    dtCreated->setCalendarPopup(true);
    dtExpiresOn = new QDateEdit(this);
    dtExpiresOn->setCalendarPopup(true);
    // Matches CkNeverExpires, which is ticked below; the constructor does not call
    // CkNeverExpiresClick, so the two starting states must agree.
    dtExpiresOn->setEnabled(false);
    // Day 0 of the stored day numbers is the earliest date a file can hold.
    for (QDateEdit *d : {dtCreated, dtExpiresOn})
        d->setMinimumDate(QDate(1899, 12, 30));
    CkNeverExpires = new QCheckBox(QStringLiteral("Never Expires"), this);
    CkNeverExpires->setChecked(true);
    TxtName = NewFieldEdit(this, "TxtName", textValidator);
    TxtEmail = NewFieldEdit(this, "TxtEmail", textValidator);
    BtnExec = new QPushButton(QStringLiteral("&Launch"), this);
    BtnExec->setAutoDefault(false);
    TxtComments = new TNotesEdit(this);
    TxtComments->setObjectName(QStringLiteral("TxtComments"));
    // Routes the keys of the notes through eventFilter too, so that Esc can close the dialog from
    // there.
    TxtComments->installEventFilter(this);
    ChkHidePassword = new QCheckBox(QStringLiteral("Hide Password"), this);
    BtnOk = new QPushButton(QStringLiteral("&OK"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    // Only the last widget of a grid row increments row; the others share its value.
    int row = 0;
    grid->addWidget(BuddyLabel(QStringLiteral("&Username:"), txtUsername), row, 0);
    grid->addWidget(txtUsername, row++, 1, 1, 3);
    grid->addWidget(LblPass, row, 0);
    grid->addWidget(txtPassword, row, 1);
    grid->addWidget(BtnCopyPass, row, 2);
    grid->addWidget(bPassGen, row++, 3);
    grid->addWidget(Bars, row++, 1);
    grid->addWidget(ckEnabled, row++, 1);
    grid->addWidget(BuddyLabel(QStringLiteral("Creat&ed on:"), dtCreated), row, 0);
    grid->addWidget(dtCreated, row++, 1, Qt::AlignLeft);
    grid->addWidget(BuddyLabel(QStringLiteral("E&xpires:"), dtExpiresOn), row, 0);
    grid->addWidget(dtExpiresOn, row, 1, Qt::AlignLeft);
    grid->addWidget(CkNeverExpires, row++, 2, 1, 2);
    grid->addWidget(BuddyLabel(QStringLiteral("&Name:"), TxtName), row, 0);
    grid->addWidget(TxtName, row++, 1, 1, 3);
    grid->addWidget(BuddyLabel(QStringLiteral("E-email/&URL:"), TxtEmail), row, 0);
    grid->addWidget(TxtEmail, row, 1, 1, 2);
    grid->addWidget(BtnExec, row++, 3);
    grid->addWidget(BuddyLabel(QStringLiteral("No&tes:"), TxtComments), row, 0, Qt::AlignTop);
    grid->addWidget(TxtComments, row++, 1, 1, 3);
    grid->setColumnMinimumWidth(1, 260);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ChkHidePassword);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);

    auto *layout = new QVBoxLayout(this);
    // Holds the dialog at the layout's size hint, so it grows or shrinks only with its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(LabelHeader);
    layout->addWidget(Label9);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // textChanged also fires for setText, so generating or loading a password refreshes the bars
    // and label. It does not fire when the new text equals the old one.
    connect(txtPassword, &QLineEdit::textChanged, this, &TFrmAddUser::txtPasswordChange);
    connect(TxtEmail, &QLineEdit::textChanged, this, &TFrmAddUser::TxtEmailChange);
    connect(BtnCopyPass, &QPushButton::clicked, this, &TFrmAddUser::BtnCopyPassClick);
    connect(bPassGen, &QPushButton::clicked, this, &TFrmAddUser::bPassGenClick);
    connect(BtnExec, &QPushButton::clicked, this, &TFrmAddUser::BtnExecClick);
    // clicked reports user clicks but not setChecked, hence the direct call to CkNeverExpiresClick
    // in LoadFromUser.
    connect(CkNeverExpires, &QCheckBox::clicked, this, &TFrmAddUser::CkNeverExpiresClick);
    connect(ChkHidePassword, &QCheckBox::clicked, this, &TFrmAddUser::ChkHidePasswordClick);
    // The call is virtual and lands in TFrmAddUser::accept, so OK cannot skip the validation.
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A new dialog opens with today's date, a year to run, and a fresh password.
    const QDate today = Clock::Today();
    dtCreated->setDate(today);
    dtExpiresOn->setDate(today.addDays(365));
    bPassGenClick();
    txtPasswordChange(); // also when the generator gave nothing and the box did not change
    // The address box is still empty and has sent no signal, so Launch has to be disabled by this
    // call.
    TxtEmailChange();
}

// Overwrites the defaults from the constructor, including the generated password. The user name
// goes in before the password because the password's change handler passes both boxes to the
// strength score.
void TFrmAddUser::LoadFromUser(const TUsers &user) {
    txtUsername->setText(user.Username);
    txtPassword->setText(user.Password);
    TxtName->setText(user.Name);
    TxtEmail->setText(user.Email);
    // The record stores the opposite of what the box shows: Disabled is true when "User Enabled"
    // is unticked. StoreToUser turns it back.
    ckEnabled->setChecked(!user.Disabled);
    CkNeverExpires->setChecked(user.NeverExpires);
    // Brings the expiry date box in line with the loaded flag, since setChecked does not trigger
    // the click handler.
    CkNeverExpiresClick();
    dtExpiresOn->setDate(DateTimeToDate(user.ExpiresOn));
    dtCreated->setDate(DateTimeToDate(user.CreatedOn));
    TxtComments->setPlainText(user.Comments);
}

void TFrmAddUser::StoreToUser(TUsers &user) const {
    user.Username = txtUsername->text();
    user.Password = txtPassword->text();
    user.Name = TxtName->text();
    user.Email = TxtEmail->text();
    user.Disabled = !ckEnabled->isChecked();
    user.NeverExpires = CkNeverExpires->isChecked();
    // The date is written even when "Never Expires" is ticked, so the record keeps it in case the
    // user unticks the box later.
    user.ExpiresOn = DateToDateTime(dtExpiresOn->date());
    user.CreatedOn = DateToDateTime(dtCreated->date());
    user.Comments = TxtComments->toPlainText();
    // Whatever the record was before, it is marked as a login and not a folder.
    user.isFolder = false;
}

void TFrmAddUser::showEvent(QShowEvent *event) {
    // Only the edit case sets a window title; the insert case relies on "Add User" from the
    // constructor.
    if (Inserting) {
        LabelHeader->setText(QStringLiteral("Add a new user login to ") + sCurrentSite);
    } else {
        LabelHeader->setText(QStringLiteral("Edit User from ") + sCurrentSite);
        setWindowTitle(QStringLiteral("Edit User"));
    }
    TxtEmailChange();
    QDialog::showEvent(event);
    // Centres the dialog on the usable part of its screen. It must follow QDialog::showEvent,
    // whose own placement would otherwise win. The dialog's half size is subtracted because move
    // takes the top left corner.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Serves both the user name box and the notes. Returning true ends the key's journey, so the
// watched widget never receives it; other events go on to the base class.
bool TFrmAddUser::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A typed colon is swallowed unless the options allow it in user names.
        if (watched == txtUsername && !fOptions.AllowColonUsername && key->text() == QStringLiteral(":"))
            return true;
        // Esc in the notes cancels the whole dialog here, before the editor can handle the key
        // itself.
        if (watched == TxtComments && key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmAddUser::txtPasswordChange() {
    // The score takes the user name as well as the password, so both boxes must hold their current
    // text when this runs.
    Bars->Paint(UserPasswordScore(txtUsername->text(), txtPassword->text()));
    // Keeps an empty password from being copied over what the clipboard holds.
    BtnCopyPass->setEnabled(!txtPassword->text().isEmpty());
    UpdatePasswordLabel();
}

void TFrmAddUser::bPassGenClick() {
    // Setting the text triggers txtPasswordChange through the signal, so bars, label and Copy
    // button follow without further calls.
    txtPassword->setText(GeneratePassword(fOptions.PasswordUpper, fOptions.PasswordLower, fOptions.PasswordNumbers,
                                          fOptions.PasswordSymbols, fOptions.PasswordSize));
}

void TFrmAddUser::BtnCopyPassClick() {
    CopyToClipboard(txtPassword->text(), fOptions.ClipboardClearDelay, true);
}

void TFrmAddUser::ChkHidePasswordClick() {
    const bool hidden = ChkHidePassword->isChecked();
    txtPassword->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // Hiding the password also hides its strength bars, and UpdatePasswordLabel drops the length,
    // so neither gives a hint about the masked text.
    Bars->SetBarsVisible(!hidden);
    UpdatePasswordLabel();
}

void TFrmAddUser::UpdatePasswordLabel() {
    const QString password = txtPassword->text();
    // A visible 12-letter password gives "Password (12):", while an empty or hidden one gives the
    // plain label. Both forms keep the ampersand, so the Alt+P shortcut to the box survives the
    // change. size() counts UTF-16 units, so a character such as an emoji adds two.
    if (!ChkHidePassword->isChecked() && !password.isEmpty())
        LblPass->setText(QStringLiteral("&Password (%1):").arg(password.size()));
    else
        LblPass->setText(QStringLiteral("&Password:"));
}

void TFrmAddUser::CkNeverExpiresClick() {
    dtExpiresOn->setEnabled(!CkNeverExpires->isChecked());
}

void TFrmAddUser::TxtEmailChange() {
    BtnExec->setEnabled(!TxtEmail->text().isEmpty());
}

void TFrmAddUser::BtnExecClick() {
    const QString text = TxtEmail->text();
    // An at sign marks the text as a mail address: "a@b" is opened as "MAILTO:a@b", while text
    // without one is handed over unchanged.
    ShellOpen(text.contains(QLatin1Char('@')) ? QStringLiteral("MAILTO:") + text : text);
}

// Shows an error box and then puts the focus on the widget to correct. It does not stop anything
// by itself, so each caller in accept returns right after it.
void TFrmAddUser::Refuse(const QString &main, const QString &second, QWidget *focus, const QString &caption) {
    TMsgBox box = MsgBox(main);
    // The second text is optional; an empty string leaves the box with its main message alone.
    if (!second.isEmpty())
        box = box.Text(second);
    box.WindowCaption(caption).Hypertext().Error().OK().Execute();
    focus->setFocus(Qt::OtherFocusReason);
}

// Stops at the first problem, so the user sees one message per press of OK. The dialog closes only
// when control reaches the base call at the end.
void TFrmAddUser::accept() {
    const QString error = QStringLiteral("Error");
    if (txtUsername->text().isEmpty()) {
        Refuse(QStringLiteral("Please enter the Username"), QString(), txtUsername, error);
        return;
    }
    if (txtPassword->text().isEmpty()) {
        Refuse(QStringLiteral("Please enter the password"), QStringLiteral("Or press the generate password button"),
               txtPassword, error);
        return;
    }
    // A pasted colon would split the .htpasswd line at the wrong place.
    if (!fOptions.AllowColonUsername && txtUsername->text().contains(QLatin1Char(':'))) {
        Refuse(QStringLiteral("The Username cannot contain a colon (:)"),
               QStringLiteral("Remove the colon, or allow colons in user names in the preferences"), txtUsername,
               error);
        return;
    }
    // Values the project file could only keep changed or cut are refused here.
    const struct {
        QLineEdit *edit;
        const char *label;
        // Selects PasswordFieldProblem for the password row and TextFieldProblem for the others;
        // the label is what names the field in the message.
        bool password;
    } fields[] = {{txtUsername, "Username", false},
                  {txtPassword, "Password", true},
                  {TxtName, "Name", false},
                  {TxtEmail, "E-email/URL", false}};
    for (const auto &f : fields) {
        const QString label = QLatin1String(f.label);
        const QString problem =
            f.password ? PasswordFieldProblem(label, f.edit->text()) : TextFieldProblem(label, f.edit->text());
        // An empty result means the value is accepted; otherwise the returned text itself becomes
        // the error message.
        if (!problem.isEmpty()) {
            Refuse(problem, QString(), f.edit, error);
            return;
        }
    }
    QDialog::accept();
}

} // namespace qg
