/*
 * Builds the tabbed preferences dialog in code, moves option values between a private copy of the
 * record and the controls, and reports what an accepted edit changed. The constructor creates
 * three pages and then fills them through LoadControls, so a control has to exist before that
 * call. OK goes through accept, which checks the character classes before it writes to fOptions.
 * ExecuteOptionsDialog ties the steps together: it runs the dialog, compares the caller's record
 * with the edited copy and then overwrites the caller's record.
 */
#include "ui/frmoptions.h"

#include "ui/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qg {

namespace {

// The object name lets findChild look the box up by the same name as its field; the parent owns
// the box.
QCheckBox *NewCheck(const char *name, const QString &caption, QWidget *parent) {
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QLabel *Heading(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    // A copy of the label's own font with just the weight changed, so the heading keeps the family
    // and size used around it.
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

// A value hand-edited in the settings file beyond the box's range is kept unless the box was
// changed: pressing OK for some other option must not quietly rewrite it.
int SpinValue(const QSpinBox *spin, int stored) {
    // Repeats the clamping that setValue did on loading, so equality means the box still shows
    // what it was given. With a range of 5 to 99, a stored 200 is shown as 99: left there it
    // returns 200, set to 20 it returns 20.
    const int shown = qBound(spin->minimum(), stored, spin->maximum());
    return spin->value() == shown ? stored : spin->value();
}

} // namespace

// Works on a copy of options, so the caller's record stays as it was while the dialog is open. The
// widgets are owned through their Qt parents, and the public pointers stay valid as long as the
// dialog lives.
TFrmOptions::TFrmOptions(const TQuillgateOptions &options, QWidget *owner) : QDialog(owner), fOptions(options) {
    setObjectName(QStringLiteral("FrmOptions"));
    setWindowTitle(QStringLiteral(" Preferences"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    // General
    auto *general = new QWidget(Pages);
    auto *gl = new QVBoxLayout(general);
    auto *themeRow = new QHBoxLayout;
    auto *lblTheme = new QLabel(QStringLiteral("Theme: "), general);
    CmbTheme = new QComboBox(general);
    CmbTheme->setObjectName(QStringLiteral("CmbTheme"));
    // The order here is part of the stored format: LoadControls and accept use the index itself as
    // Theme, 0 for Automatic, 1 for Light, 2 for Dark. Reordering the entries would change the
    // meaning of saved values, and a new entry also needs the upper limit in LoadControls raised.
    CmbTheme->addItems({QStringLiteral("Automatic"), QStringLiteral("Light"), QStringLiteral("Dark")});
    lblTheme->setBuddy(CmbTheme);
    themeRow->addWidget(lblTheme);
    themeRow->addWidget(CmbTheme);
    themeRow->addStretch();
    gl->addLayout(themeRow);
    CheckReopenLastFile =
        NewCheck("CheckReopenLastFile", QStringLiteral("Reopen last loaded file when starting"), general);
    ChkClickEmail = NewCheck("ChkClickEmail", QStringLiteral("Email/Site column clickable"), general);
    ChkLockOpenedFiles = NewCheck("ChkLockOpenedFiles", QStringLiteral("Lock opened files"), general);
    gl->addWidget(CheckReopenLastFile);
    gl->addWidget(ChkClickEmail);
    gl->addWidget(ChkLockOpenedFiles);
    gl->addSpacing(6);
    gl->addWidget(Heading(QStringLiteral("HTPasswd"), general));
    CkAllowColonUsername = NewCheck("CkAllowColonUsername", QStringLiteral("Allow colon (:) in username"), general);
    gl->addWidget(CkAllowColonUsername);
    gl->addSpacing(6);
    gl->addWidget(Heading(QStringLiteral("Password Generation"), general));
    auto *sizeRow = new QHBoxLayout;
    auto *lblSize = new QLabel(QStringLiteral("Size:"), general);
    SpinPassSize = new QSpinBox(general);
    SpinPassSize->setObjectName(QStringLiteral("SpinPassSize"));
    SpinPassSize->setRange(5, 99);
    // Holds until LoadControls puts in the stored size at the end of the constructor.
    SpinPassSize->setValue(10);
    lblSize->setBuddy(SpinPassSize);
    sizeRow->addWidget(lblSize);
    sizeRow->addWidget(SpinPassSize);
    sizeRow->addStretch();
    gl->addLayout(sizeRow);
    auto *include = new QGroupBox(QStringLiteral("Include"), general);
    auto *il = new QVBoxLayout(include);
    // At least one of these four boxes has to be ticked for accept to let OK through.
    CkPasswordLower = NewCheck("CkPasswordLower", QStringLiteral("Lowercase letters"), include);
    CkPasswordUpper = NewCheck("CkPasswordUpper", QStringLiteral("UPPERCASE letters"), include);
    CkPasswordNumbers = NewCheck("CkPasswordNumbers", QStringLiteral("Numbers"), include);
    CkPasswordSymbols = NewCheck("CkPasswordSymbols", QStringLiteral("Symbols"), include);
    il->addWidget(CkPasswordLower);
    il->addWidget(CkPasswordUpper);
    il->addWidget(CkPasswordNumbers);
    il->addWidget(CkPasswordSymbols);
    gl->addWidget(include);
    gl->addStretch();
    Pages->addTab(general, QStringLiteral("General"));

    // Security
    auto *security = new QWidget(Pages);
    auto *sl = new QVBoxLayout(security);
    sl->addWidget(new QLabel(QStringLiteral("Always hide passwords on:"), security));
    CkHidePassOnStart = NewCheck("CkHidePassOnStart", QStringLiteral("Startup"), security);
    CkHidePassOnRestore = NewCheck("CkHidePassOnRestore", QStringLiteral("Window restore"), security);
    CkHidePassOnFocus = NewCheck("CkHidePassOnFocus", QStringLiteral("Application focus"), security);
    // Each box gets a row of its own that begins with 16 pixels of space, which indents the three
    // under the label above.
    for (QCheckBox *c : {CkHidePassOnStart, CkHidePassOnRestore, CkHidePassOnFocus}) {
        auto *row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(c);
        sl->addLayout(row);
    }
    sl->addSpacing(6);
    CkLockOnMinimize =
        NewCheck("CkLockOnMinimize", QStringLiteral("Lock file after restore (if password protected)"), security);
    sl->addWidget(CkLockOnMinimize);
    sl->addStretch();
    Pages->addTab(security, QStringLiteral("Security"));

    // Advanced
    auto *advanced = new QWidget(Pages);
    auto *al = new QVBoxLayout(advanced);
    ChkPassiveMode = NewCheck("ChkPassiveMode", QStringLiteral("Use PASSIVE mode for FTP connections"), advanced);
    al->addWidget(ChkPassiveMode);
    al->addSpacing(6);
    auto *form = new QFormLayout;
    SpinClipboardClearDelay = new QSpinBox(advanced);
    SpinClipboardClearDelay->setObjectName(QStringLiteral("SpinClipboardClearDelay"));
    // Long enough for any paste; 0 shows as "Never".
    SpinClipboardClearDelay->setRange(0, 3600);
    SpinClipboardClearDelay->setSuffix(QStringLiteral(" s"));
    // Replaces the whole display, suffix included, while the box is at its minimum. It stands for
    // 0 because the range begins at 0; with a minimum of 5 the box would say "Never" for 5
    // seconds.
    SpinClipboardClearDelay->setSpecialValueText(QStringLiteral("Never"));
    form->addRow(QStringLiteral("Clear copied passwords from the clipboard after:"), SpinClipboardClearDelay);
    SpinBcryptCost = new QSpinBox(advanced);
    SpinBcryptCost->setObjectName(QStringLiteral("SpinBcryptCost"));
    // The limits bcrypt itself sets. The cost is an exponent of two: 10 means 1024 rounds, 11
    // means 2048.
    SpinBcryptCost->setRange(4, 31);
    SpinBcryptCost->setToolTip(QStringLiteral("Each step doubles the time a server needs to check a password"));
    form->addRow(QStringLiteral("bcrypt cost of new .htpasswd files:"), SpinBcryptCost);
    al->addLayout(form);
    al->addStretch();
    Pages->addTab(advanced, QStringLiteral("Advanced"));

    auto *buttons = new QDialogButtonBox(this);
    BtnOk = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Leads to the override below, so a click on OK and Enter on the default button both pass the
    // character check.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFrmOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFrmOptions::reject);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Pages);
    main->addWidget(buttons);
    // A fixed dialog: its size follows its contents and the user cannot change it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Has to follow the building of the pages: LoadControls goes through the control pointers,
    // which are null until then.
    LoadControls();
    Pages->setCurrentIndex(0);
}

// The counterpart of accept: an option edited here needs a line in both. If it were missing here,
// OK would overwrite the stored value with whatever the fresh control happened to show.
void TFrmOptions::LoadControls() {
    const TQuillgateOptions &o = fOptions;
    // A value with no entry in the list, such as 5, is shown as 0, Automatic. Since accept stores
    // the index, OK then replaces the 5 with 0 unless another theme is picked.
    CmbTheme->setCurrentIndex(o.Theme >= 0 && o.Theme <= 2 ? o.Theme : 0);
    CheckReopenLastFile->setChecked(o.ReopenLastFile);
    ChkClickEmail->setChecked(o.ClickOnEmail);
    ChkLockOpenedFiles->setChecked(o.LockOpenedFiles);
    CkAllowColonUsername->setChecked(o.AllowColonUsername);
    SpinPassSize->setValue(o.PasswordSize);
    CkPasswordLower->setChecked(o.PasswordLower);
    CkPasswordUpper->setChecked(o.PasswordUpper);
    CkPasswordNumbers->setChecked(o.PasswordNumbers);
    CkPasswordSymbols->setChecked(o.PasswordSymbols);
    CkHidePassOnStart->setChecked(o.HidePassOnStart);
    CkHidePassOnRestore->setChecked(o.HidePassOnRestore);
    CkHidePassOnFocus->setChecked(o.HidePassOnFocus);
    CkLockOnMinimize->setChecked(o.LockOnMinimize);
    ChkPassiveMode->setChecked(o.PassiveMode);
    SpinClipboardClearDelay->setValue(o.ClipboardClearDelay);
    SpinBcryptCost->setValue(o.BcryptCost);
}

void TFrmOptions::accept() {
    // Comes before the first write to fOptions, so a refused OK leaves the copy as it was. With
    // all four boxes clear there would be no characters to build a password from. Returning
    // without the base call keeps the dialog open for another try.
    if (!CkPasswordLower->isChecked() && !CkPasswordUpper->isChecked() && !CkPasswordNumbers->isChecked() &&
        !CkPasswordSymbols->isChecked()) {
        MsgBox(QStringLiteral("Please select at least one type of character to include in password generation"))
            .Text(QStringLiteral("For better password strength it's recommended using all characters options"))
            .WindowCaption(QStringLiteral("Quillgate"))
            .Warning()
            .Execute(this);
        return;
    }
    // The fields are written one by one into the record that was passed in, so an option without a
    // control here keeps the value it came with.
    TQuillgateOptions &o = fOptions;
    o.ReopenLastFile = CheckReopenLastFile->isChecked();
    o.ClickOnEmail = ChkClickEmail->isChecked();
    o.AllowColonUsername = CkAllowColonUsername->isChecked();
    o.PasswordLower = CkPasswordLower->isChecked();
    o.PasswordUpper = CkPasswordUpper->isChecked();
    o.PasswordNumbers = CkPasswordNumbers->isChecked();
    o.PasswordSymbols = CkPasswordSymbols->isChecked();
    // The old field goes in as the stored value: a size of 3 is shown as 5 and stays 3 if the box
    // is left alone.
    o.PasswordSize = SpinValue(SpinPassSize, o.PasswordSize);
    o.HidePassOnStart = CkHidePassOnStart->isChecked();
    o.HidePassOnRestore = CkHidePassOnRestore->isChecked();
    o.HidePassOnFocus = CkHidePassOnFocus->isChecked();
    o.LockOnMinimize = CkLockOnMinimize->isChecked();
    o.LockOpenedFiles = ChkLockOpenedFiles->isChecked();
    o.PassiveMode = ChkPassiveMode->isChecked();
    o.Theme = CmbTheme->currentIndex();
    o.ClipboardClearDelay = SpinValue(SpinClipboardClearDelay, o.ClipboardClearDelay);
    // Taken straight from the box, without SpinValue, so a stored cost outside 4 to 31 is replaced
    // by the nearest limit: 40 becomes 31.
    o.BcryptCost = SpinBcryptCost->value();
    // Ends exec() with Accepted, the one result on which ExecuteOptionsDialog reads the copy back.
    QDialog::accept();
}

// The three named flags compare one field each, so a new clipboard delay, for example, sets none
// of them.
TOptionsChanges CompareOptions(const TQuillgateOptions &before, const TQuillgateOptions &after) {
    TOptionsChanges c;
    c.LockOpenedFiles = before.LockOpenedFiles != after.LockOpenedFiles;
    c.PassiveMode = before.PassiveMode != after.PassiveMode;
    c.Theme = before.Theme != after.Theme;
    // Rests on the record's own operator==, so an option which that operator does not compare
    // would go unnoticed here.
    c.Any = !(before == after);
    return c;
}

bool ExecuteOptionsDialog(QWidget *owner, TQuillgateOptions &options, TOptionsChanges *changes) {
    // Cleared before the dialog runs, so after Cancel the caller finds each flag false and not the
    // leftovers of an earlier call.
    if (changes)
        *changes = TOptionsChanges();
    TFrmOptions dialog(options, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Has to run before the assignment below: once options holds the new values there is nothing
    // left to compare them with.
    if (changes)
        *changes = CompareOptions(options, dialog.Options());
    options = dialog.Options();
    return true;
}

} // namespace qg
