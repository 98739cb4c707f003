/*
 * Edits the program options on a private copy. The constructor builds the three tabs, loadControls
 * fills them from m_options, and accept writes the controls back once the entries pass its check.
 * executeOptionsDialog runs the whole exchange and overwrites the caller's options only after OK,
 * so cancelling changes nothing. An option therefore needs its control in the constructor, a line
 * in loadControls and one in accept; with one of them left out it would not be shown or not be
 * saved.
 */
#include "ui/dialogs/preferencesdialog.h"

#include "ui/dialogs/screenfit.h"

#include "app/update.h"
#include "ui/dialogs/taskmessage.h"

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

// The parent owns the box, and the object name lets findChild locate it.
QCheckBox *newCheck(const char *name, const QString &caption, QWidget *parent) {
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Starts from the label's own font and changes only the weight, so family and size still match the
// other labels.
QLabel *heading(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

// A value hand-edited in the settings file beyond the box's range is kept unless the box was
// changed: pressing OK for some other option must not quietly rewrite it.
int spinValue(const QSpinBox *spin, int stored) {
    // With a range of 5 to 99 and 150 stored, the box shows 99. Left alone, it still equals shown
    // and 150 is kept; changed to 20, it gives 20. Choosing 99 on purpose cannot be told from
    // leaving the box alone, so that keeps 150 too.
    const int shown = qBound(spin->minimum(), stored, spin->maximum());
    return spin->value() == shown ? stored : spin->value();
}

} // namespace

// options is copied into m_options, and the controls must all exist before loadControls runs at
// the end.
PreferencesDialog::PreferencesDialog(const QuillgateOptions &options, QWidget *owner) : QDialog(owner), m_options(options) {
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(tr(" Preferences"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("preferencePages"));

    // General
    auto *general = new QWidget(m_pages);
    auto *gl = new QVBoxLayout(general);
    auto *themeRow = new QHBoxLayout;
    auto *lblTheme = new QLabel(tr("Theme: "), general);
    m_themeCombo = new QComboBox(general);
    m_themeCombo->setObjectName(QStringLiteral("themeCombo"));
    // The position in this list is the stored theme value (0, 1, 2), so reordering the entries
    // would change what saved settings mean.
    m_themeCombo->addItems({tr("Automatic"), tr("Light"), tr("Dark")});
    lblTheme->setBuddy(m_themeCombo);
    themeRow->addWidget(lblTheme);
    themeRow->addWidget(m_themeCombo);
    themeRow->addStretch();
    gl->addLayout(themeRow);
    m_checkReopenLastFile =
        newCheck("reopenLastFileCheck", tr("Reopen last loaded file when starting"), general);
    m_clickEmailCheck = newCheck("clickEmailCheck", tr("Email/Site column clickable"), general);
    m_lockOpenedFilesCheck = newCheck("lockOpenedFilesCheck", tr("Lock opened files"), general);
    gl->addWidget(m_checkReopenLastFile);
    gl->addWidget(m_clickEmailCheck);
    gl->addWidget(m_lockOpenedFilesCheck);
    // The check asks the vendor's address at every start; the switch shows that it does.
    if (kUpdateCheckBuilt) {
        // The box is made only when the update check is built in. loadControls and accept test the
        // pointer first, and without the box the stored option passes through unchanged.
        m_checkNewVersionCheck = newCheck("checkNewVersionCheck", tr("Check for a new version at startup"), general);
        m_checkNewVersionCheck->setToolTip(tr("Fetches the version information file from the Quillgate web site"));
        gl->addWidget(m_checkNewVersionCheck);
    }
    gl->addSpacing(6);
    gl->addWidget(heading(tr("HTPasswd"), general));
    m_allowColonUsernameCheck = newCheck("allowColonUserNameCheck", tr("Allow colon (:) in username"), general);
    gl->addWidget(m_allowColonUsernameCheck);
    gl->addSpacing(6);
    gl->addWidget(heading(tr("Password Generation"), general));
    auto *sizeRow = new QHBoxLayout;
    auto *lblSize = new QLabel(tr("Size:"), general);
    m_passSizeSpin = new QSpinBox(general);
    m_passSizeSpin->setObjectName(QStringLiteral("passwordSizeSpin"));
    // setValue clamps to this range, so a stored size outside it is displayed as the nearest
    // limit; spinValue allows for that at OK.
    m_passSizeSpin->setRange(5, 99);
    m_passSizeSpin->setValue(10);
    lblSize->setBuddy(m_passSizeSpin);
    sizeRow->addWidget(lblSize);
    sizeRow->addWidget(m_passSizeSpin);
    sizeRow->addStretch();
    gl->addLayout(sizeRow);
    auto *include = new QGroupBox(tr("Include"), general);
    auto *il = new QVBoxLayout(include);
    m_passwordLowerCheck = newCheck("passwordLowerCheck", tr("Lowercase letters"), include);
    m_passwordUpperCheck = newCheck("passwordUpperCheck", tr("UPPERCASE letters"), include);
    m_passwordNumbersCheck = newCheck("passwordNumbersCheck", tr("Numbers"), include);
    m_passwordSymbolsCheck = newCheck("passwordSymbolsCheck", tr("Symbols"), include);
    il->addWidget(m_passwordLowerCheck);
    il->addWidget(m_passwordUpperCheck);
    il->addWidget(m_passwordNumbersCheck);
    il->addWidget(m_passwordSymbolsCheck);
    // This option only takes characters away, so it does not count towards the one character type
    // that accept requires.
    m_passwordNoLookAlikesCheck =
        newCheck("passwordNoLookAlikesCheck", tr("Leave out look-alike characters (l, I, 1, O, 0)"), include);
    m_passwordNoLookAlikesCheck->setToolTip(tr("For passwords that will be read aloud or printed"));
    il->addWidget(m_passwordNoLookAlikesCheck);
    gl->addWidget(include);
    gl->addStretch();
    m_pages->addTab(general, tr("General"));

    // Security
    auto *security = new QWidget(m_pages);
    auto *sl = new QVBoxLayout(security);
    sl->addWidget(new QLabel(tr("Always hide passwords on:"), security));
    m_hidePassOnStartCheck = newCheck("hidePasswordsOnStartCheck", tr("Startup"), security);
    m_hidePassOnRestoreCheck = newCheck("hidePasswordsOnRestoreCheck", tr("Window restore"), security);
    m_hidePassOnFocusCheck = newCheck("hidePasswordsOnFocusCheck", tr("Application focus"), security);
    // The three boxes are indented by 16 pixels to read as belonging to the label above them.
    for (QCheckBox *c : {m_hidePassOnStartCheck, m_hidePassOnRestoreCheck, m_hidePassOnFocusCheck}) {
        auto *row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(c);
        sl->addLayout(row);
    }
    sl->addSpacing(6);
    m_lockOnMinimizeCheck =
        newCheck("lockOnMinimizeCheck", tr("Lock file after restore (if password protected)"), security);
    sl->addWidget(m_lockOnMinimizeCheck);
    auto *idleRow = new QHBoxLayout;
    auto *lblIdle = new QLabel(tr("Lock a password-protected file after idle minutes:"), security);
    m_idleLockSpin = new QSpinBox(security);
    m_idleLockSpin->setObjectName(QStringLiteral("idleLockSpin"));
    // The limit of 1440 minutes is one full day.
    m_idleLockSpin->setRange(0, 1440);
    // Qt shows this text in place of the minimum, so "Never" stands for 0 only as long as the
    // range starts there.
    m_idleLockSpin->setSpecialValueText(tr("Never"));
    lblIdle->setBuddy(m_idleLockSpin);
    idleRow->addWidget(lblIdle);
    idleRow->addWidget(m_idleLockSpin);
    idleRow->addStretch();
    sl->addLayout(idleRow);
    sl->addStretch();
    m_pages->addTab(security, tr("Security"));

    // Advanced
    auto *advanced = new QWidget(m_pages);
    auto *al = new QVBoxLayout(advanced);
    m_passiveModeCheck = newCheck("passiveModeCheck", tr("Use PASSIVE mode for FTP connections"), advanced);
    al->addWidget(m_passiveModeCheck);
    al->addSpacing(6);
    auto *form = new QFormLayout;
    m_clipboardClearDelaySpin = new QSpinBox(advanced);
    m_clipboardClearDelaySpin->setObjectName(QStringLiteral("clipboardClearDelaySpin"));
    // Long enough for any paste; 0 shows as "Never".
    m_clipboardClearDelaySpin->setRange(0, 3600);
    m_clipboardClearDelaySpin->setSuffix(QStringLiteral(" s"));
    // At 0 the text replaces the number and its suffix together, so the box reads "Never" without
    // the "s".
    m_clipboardClearDelaySpin->setSpecialValueText(tr("Never"));
    form->addRow(tr("Clear copied passwords from the clipboard after:"), m_clipboardClearDelaySpin);
    m_bcryptCostSpin = new QSpinBox(advanced);
    m_bcryptCostSpin->setObjectName(QStringLiteral("bcryptCostSpin"));
    // These are the limits bcrypt itself sets. The cost is an exponent of two, so going from 10 to
    // 12 makes each check take four times as long.
    m_bcryptCostSpin->setRange(4, 31);
    m_bcryptCostSpin->setToolTip(tr("Each step doubles the time a server needs to check a password"));
    form->addRow(tr("bcrypt cost of new .htpasswd files:"), m_bcryptCostSpin);
    al->addLayout(form);
    al->addStretch();
    m_pages->addTab(advanced, tr("Advanced"));

    auto *buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Pressing Enter triggers OK.
    m_okButton->setDefault(true);
    m_cancelButton = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreferencesDialog::reject);

    auto *main = new QVBoxLayout(this);
    // Only the tabs go into the area; the buttons are added below it as a separate row.
    main->addWidget(new ScreenFitArea(m_pages, this));
    main->addWidget(buttons);
    // A fixed dialog: its size follows its contents and the user cannot change it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Replaces the initial values given above, such as the password size of 10, with the stored
    // options.
    loadControls();
    m_pages->setCurrentIndex(0);
}

void PreferencesDialog::loadControls() {
    const QuillgateOptions &o = m_options;
    // The combo box has entries 0 to 2 only, so any other stored theme, say 7, is shown as entry
    // 0, Automatic.
    m_themeCombo->setCurrentIndex(o.theme >= 0 && o.theme <= 2 ? o.theme : 0);
    m_checkReopenLastFile->setChecked(o.reopenLastFile);
    m_clickEmailCheck->setChecked(o.clickOnEmail);
    m_lockOpenedFilesCheck->setChecked(o.lockOpenedFiles);
    if (m_checkNewVersionCheck)
        m_checkNewVersionCheck->setChecked(o.checkNewVersionStartup);
    m_allowColonUsernameCheck->setChecked(o.allowColonUsername);
    // The spin boxes may show a clamped number here, while m_options keeps the stored one for
    // accept to compare with.
    m_passSizeSpin->setValue(o.passwordSize);
    m_passwordLowerCheck->setChecked(o.passwordLower);
    m_passwordUpperCheck->setChecked(o.passwordUpper);
    m_passwordNumbersCheck->setChecked(o.passwordNumbers);
    m_passwordSymbolsCheck->setChecked(o.passwordSymbols);
    m_passwordNoLookAlikesCheck->setChecked(o.passwordNoLookAlikes);
    m_hidePassOnStartCheck->setChecked(o.hidePassOnStart);
    m_hidePassOnRestoreCheck->setChecked(o.hidePassOnRestore);
    m_hidePassOnFocusCheck->setChecked(o.hidePassOnFocus);
    m_lockOnMinimizeCheck->setChecked(o.lockOnMinimize);
    m_idleLockSpin->setValue(o.idleLockMinutes);
    m_passiveModeCheck->setChecked(o.passiveMode);
    m_clipboardClearDelaySpin->setValue(o.clipboardClearDelay);
    m_bcryptCostSpin->setValue(o.bcryptCost);
}

void PreferencesDialog::accept() {
    // Checked before anything is written, so a refused OK leaves m_options as it was. With all
    // four types off there would be no characters to build a password from.
    if (!m_passwordLowerCheck->isChecked() && !m_passwordUpperCheck->isChecked() && !m_passwordNumbersCheck->isChecked() &&
        !m_passwordSymbolsCheck->isChecked()) {
        taskMessage(tr("Please select at least one type of character to include in password generation"))
            .text(tr("For better password strength it's recommended using all characters options"))
            .windowCaption(QStringLiteral("Quillgate"))
            .warning()
            .execute(this);
        // Without QDialog::accept the dialog stays open and the user's entries remain.
        return;
    }
    // This is the dialog's own copy; the caller's options change later, in executeOptionsDialog.
    QuillgateOptions &o = m_options;
    o.reopenLastFile = m_checkReopenLastFile->isChecked();
    o.clickOnEmail = m_clickEmailCheck->isChecked();
    o.allowColonUsername = m_allowColonUsernameCheck->isChecked();
    o.passwordLower = m_passwordLowerCheck->isChecked();
    o.passwordUpper = m_passwordUpperCheck->isChecked();
    o.passwordNumbers = m_passwordNumbersCheck->isChecked();
    o.passwordSymbols = m_passwordSymbolsCheck->isChecked();
    o.passwordNoLookAlikes = m_passwordNoLookAlikesCheck->isChecked();
    // The second argument must still be the value loaded at the start, so the option is read and
    // replaced in this one statement.
    o.passwordSize = spinValue(m_passSizeSpin, o.passwordSize);
    o.hidePassOnStart = m_hidePassOnStartCheck->isChecked();
    o.hidePassOnRestore = m_hidePassOnRestoreCheck->isChecked();
    o.hidePassOnFocus = m_hidePassOnFocusCheck->isChecked();
    o.lockOnMinimize = m_lockOnMinimizeCheck->isChecked();
    o.idleLockMinutes = spinValue(m_idleLockSpin, o.idleLockMinutes);
    o.lockOpenedFiles = m_lockOpenedFilesCheck->isChecked();
    if (m_checkNewVersionCheck)
        o.checkNewVersionStartup = m_checkNewVersionCheck->isChecked();
    o.passiveMode = m_passiveModeCheck->isChecked();
    o.theme = m_themeCombo->currentIndex();
    o.clipboardClearDelay = spinValue(m_clipboardClearDelaySpin, o.clipboardClearDelay);
    // Taken straight from the box, unlike the other spin boxes: a stored cost of 40 is shown as 31
    // and saved as 31, so the result lies within 4 to 31.
    o.bcryptCost = m_bcryptCostSpin->value();
    // Comes last because it ends exec, after which executeOptionsDialog reads the finished
    // options.
    QDialog::accept();
}

// Four settings have a flag of their own; a change to another one shows only in any. If just the
// password size differs, any is true and the four flags are false.
OptionsChanges compareOptions(const QuillgateOptions &before, const QuillgateOptions &after) {
    OptionsChanges c;
    c.lockOpenedFiles = before.lockOpenedFiles != after.lockOpenedFiles;
    c.passiveMode = before.passiveMode != after.passiveMode;
    c.theme = before.theme != after.theme;
    c.idleLock = before.idleLockMinutes != after.idleLockMinutes;
    // Compares the options as a whole through their own equality operator rather than combining
    // the flags above.
    c.any = !(before == after);
    return c;
}

// Returns true for OK even when nothing was altered; changes->any tells the two cases apart.
// changes may be null if the caller does not need the details.
bool executeOptionsDialog(QWidget *owner, QuillgateOptions &options, OptionsChanges *changes) {
    // Reset before the dialog runs, so after a cancel the caller finds default flags and not those
    // of an earlier call.
    if (changes)
        *changes = OptionsChanges();
    PreferencesDialog dialog(options, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Has to run before options is overwritten below, or both sides would be equal and no change
    // would be reported.
    if (changes)
        *changes = compareOptions(options, dialog.options());
    options = dialog.options();
    return true;
}

} // namespace qg
