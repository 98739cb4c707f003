/*
 * Asks for one password, either to check it or to set a new one. Callers prepare the dialog first
 * (prompt, mode, checks, protection choice) and then call ask, which blocks until there is an
 * answer. On screen, OK arrives at accept, while a test handler is driven by a loop within ask;
 * both apply acceptCheck before an answer counts. The strength bars depend on the mode and the
 * hide box together, so changes to either go through updateMeter.
 */
#include "ui/dialogs/passworddialog.h"

#include "crypto/strength.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/storablecharsvalidator.h"
#include "ui/widgets/strengthbars.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qg {

namespace {
// One handler is shared by all dialogs and created on first use; while it is empty, ask shows the
// real dialog.
PasswordDialog::Handler &testHandler() {
    static PasswordDialog::Handler handler;
    return handler;
}
} // namespace

void PasswordDialog::setTestHandler(Handler handler) {
    testHandler() = std::move(handler);
}

PasswordDialog::PasswordDialog(QWidget *owner) : QDialog(owner) {
    setWindowTitle(tr("Password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    // The dialog keeps to the size of its contents, so it grows and shrinks as the protection box
    // is shown and hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_editPassLabel = new QLabel(tr("Password:"), this);
    m_editPassLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_passEdit = new QLineEdit(this);
    m_passEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passEdit->setMinimumWidth(300);
    m_editPassLabel->setBuddy(m_passEdit);
    m_bars = new StrengthBars(this);
    m_expLabel = new QLabel(this);
    m_expLabel->setObjectName(QStringLiteral("explanationLabel"));
    m_expLabel->setWordWrap(true);
    // Characters such as & in a prompt appear as they are instead of being read as markup.
    m_expLabel->setTextFormat(Qt::PlainText);
    m_expLabel->setMaximumWidth(360);
    m_protectionBox = createProtectionBox();
    m_hidePasswordCheck = new QCheckBox(tr("Hide Password"), this);
    m_hidePasswordCheck->setObjectName(QStringLiteral("hidePasswordCheck"));
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accept is virtual, so naming the base class here still runs the override with its check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(m_editPassLabel);
    layout->addWidget(m_passEdit);
    layout->addWidget(m_bars);
    layout->addWidget(m_expLabel);
    layout->addWidget(m_hidePasswordCheck);
    layout->addWidget(m_protectionBox);
    layout->addWidget(buttons);

    connect(m_passEdit, &QLineEdit::textChanged, this, &PasswordDialog::editPassChange);
    connect(m_hidePasswordCheck, &QCheckBox::clicked, this, &PasswordDialog::chkHidePasswordClick);

    // Start masked, with the bars hidden and the focus on its way to the edit box.
    m_hidePasswordCheck->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand to bring echo mode and
    // bars in line with the box.
    chkHidePasswordClick();
    m_editPassLabel->setText(tr("Enter &Password:"));
}

// The box starts hidden with AES selected, so chosenProtection reports Aes256 for dialogs that
// never offer the choice.
QWidget *PasswordDialog::createProtectionBox() {
    auto *box = new QGroupBox(tr("Protection"), this);
    box->setObjectName(QStringLiteral("protectionGroup"));
    auto *layout = new QVBoxLayout(box);
    // A radio button with one line under it on what the choice means.
    const auto addChoice = [&](QRadioButton *&radio, const char *name, const QString &text, const QString &meaning) {
        // radio is a reference to the member pointer, so this fills m_aesRadio or m_legacyRadio.
        radio = new QRadioButton(text, box);
        radio->setObjectName(QLatin1String(name));
        auto *line = new QLabel(meaning, box);
        line->setWordWrap(true);
        line->setMaximumWidth(360);
        // Indents the explanation by the width of the round indicator plus 6 pixels, to sit under
        // the caption rather than the button.
        line->setIndent(radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) + 6);
        line->setBuddy(radio);
        layout->addWidget(radio);
        layout->addWidget(line);
    };
    addChoice(m_aesRadio, "aesRadio", tr("&Strong (AES-256)"),
              tr("7-Zip and other current ZIP tools open it; older copies of Quillgate cannot."));
    addChoice(m_legacyRadio, "legacyRadio", tr("Co&mpatible (legacy ZIP encryption, weak)"),
              tr("Every copy of Quillgate opens it, but its keys can be recovered from a few known bytes."));
    m_aesRadio->setChecked(true);
    box->hide();
    return box;
}

// Radio buttons with the same parent exclude each other, so checking one clears the other.
void PasswordDialog::showProtectionChoice(FileProtection initial) {
    (initial == FileProtection::Legacy ? m_legacyRadio : m_aesRadio)->setChecked(true);
    m_protectionBox->show();
}

// Only the display changes: the selected radio button stays, and chosenProtection still reports it
// afterwards.
void PasswordDialog::hideProtectionChoice() {
    m_protectionBox->hide();
}

FileProtection PasswordDialog::chosenProtection() const {
    return m_legacyRadio->isChecked() ? FileProtection::Legacy : FileProtection::Aes256;
}

// Clicking the check box takes the focus away from the edit box, so it is sent back at the end.
void PasswordDialog::chkHidePasswordClick() {
    m_passEdit->setEchoMode(m_hidePasswordCheck->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
    updateMeter();
    postFocusMessage();
}

// Both conditions must hold: no bars when an existing password is asked for, and none beside
// masked text.
void PasswordDialog::updateMeter() {
    m_bars->setBarsVisible(m_settingPassword && !m_hidePasswordCheck->isChecked());
}

// Runs on text changes only; switching the mode does not repaint, so call setSettingPassword
// before there is text to rate.
void PasswordDialog::editPassChange() {
    // Painted even while hidden, so the bars are right the moment they appear.
    if (m_settingPassword)
        m_bars->paint(getPasswordStrength(m_passEdit->text()));
}

// A queued call waits for the event loop. ask posts it before exec, so it is delivered inside the
// dialog's own loop.
void PasswordDialog::postFocusMessage() {
    QMetaObject::invokeMethod(this, &PasswordDialog::focusEditPass, Qt::QueuedConnection);
}

void PasswordDialog::focusEditPass() {
    m_passEdit->setFocus(Qt::OtherFocusReason);
}

std::optional<PasswordDialog::Answer> PasswordDialog::ask() {
    postFocusMessage();
    int result = CancelResult;
    if (testHandler()) {
        // The handler answers as a user would: an answer the check refuses is asked again.
        for (;;) {
            // Cancel ends the loop at once, and without a check the first answer stands. A handler
            // that keeps giving a refused answer would loop forever; PasswordScript ends because
            // its empty queue cancels.
            result = testHandler()(*this);
            if (result != OkResult || !acceptCheck)
                break;
            const QString problem = acceptCheck(m_passEdit->text());
            if (problem.isEmpty())
                break;
            taskMessage(problem).windowCaption(tr("Warning")).warning().execute(this);
        }
    } else {
        // No loop is needed here, since accept keeps the dialog open until the check passes.
        result = exec() == QDialog::Accepted ? OkResult : CancelResult;
    }
    std::optional<Answer> answer;
    if (result == OkResult)
        answer = Answer{m_passEdit->text(), chosenProtection()};
    // Must come after the text has been copied into the answer; it runs after a cancel as well.
    m_passEdit->clear();
    return answer;
}

void PasswordDialog::setPrompt(const QString &text) {
    m_expLabel->setText(text);
}

QString PasswordDialog::prompt() const {
    return m_expLabel->text();
}

void PasswordDialog::setSettingPassword(bool on) {
    m_settingPassword = on;
    updateMeter();
}

bool PasswordDialog::isSettingPassword() const {
    return m_settingPassword;
}

bool PasswordDialog::passwordHidden() const {
    return m_hidePasswordCheck->isChecked();
}

// For a user's password this replaces an acceptCheck set earlier; for a file password acceptCheck
// is left as it is.
void PasswordDialog::refuseUnstorable(bool storedAsUserPassword) {
    guardStorableChars(m_passEdit,
                       storedAsUserPassword ? StorableCharsValidator::Password : StorableCharsValidator::Text);
    if (storedAsUserPassword)
        acceptCheck = [](const QString &password) { return passwordFieldProblem(tr("Password"), password); };
}

void PasswordDialog::accept() {
    if (acceptCheck) {
        const QString problem = acceptCheck(m_passEdit->text());
        // Returning without calling QDialog::accept leaves the dialog open with the text still in
        // the box. The focus can be set directly, as the dialog is already on screen.
        if (!problem.isEmpty()) {
            taskMessage(problem).windowCaption(tr("Warning")).warning().execute(this);
            focusEditPass();
            return;
        }
    }
    QDialog::accept();
}

} // namespace qg
