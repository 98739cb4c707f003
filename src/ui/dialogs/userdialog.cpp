#include "ui/dialogs/userdialog.h"

#include "ui/dialogs/screenfit.h"

#include "crypto/generator.h"
#include "crypto/strength.h"
#include "interchange/localeformat.h"
#include "ui/widgets/notesedit.h"
#include "model/clock.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/common/clipboard.h"
#include "ui/widgets/storablecharsvalidator.h"
#include "ui/common/formwidgets.h"
#include "ui/widgets/fieldnotice.h"
#include "ui/widgets/strengthbars.h"
#include "ui/common/desktopshell.h"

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


UserDialog::UserDialog(const UserDialogOptions &options, QWidget *owner) : QDialog(owner), m_options(options) {
    setWindowTitle(tr("Add User"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const auto textKind = StorableCharsValidator::Text;

    m_headerLabel = new QLabel(tr("Add a new user login to your site"), this);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setTextFormat(Qt::PlainText);
    QFont headerFont = m_headerLabel->font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.4);
    m_headerLabel->setFont(headerFont);
    m_label9 = new QLabel(tr("Type the user and password, and optionally all information"), this);

    txtUsername = newFieldEdit(this, "userNameEdit", textKind);
    txtUsername->installEventFilter(this);
    txtPassword = newFieldEdit(this, "passwordEdit", StorableCharsValidator::Password);
    m_passLabel = buddyLabel(tr("&Password:"), txtPassword);
    m_passLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_copyPassButton = new QPushButton(tr("Cop&y"), this);
    m_copyPassButton->setAutoDefault(false);
    m_generateButton = new QPushButton(tr("&Generate"), this);
    m_generateButton->setAutoDefault(false);
    bars = new StrengthBars(this);
    ckEnabled = new QCheckBox(tr("User Enabled"), this);
    ckEnabled->setChecked(true);
    dtCreated = new QDateEdit(this);
    dtCreated->setCalendarPopup(true);
    dtExpiresOn = new QDateEdit(this);
    dtExpiresOn->setCalendarPopup(true);
    dtExpiresOn->setEnabled(false);
    // Day 0 of the stored day numbers is the earliest date a file can hold. The dates read as
    // the list shows them: the locale's short date with a four-digit year.
    const QString dateFormat = LocaleFormat::system().shortDateFormat;
    for (QDateEdit *d : {dtCreated, dtExpiresOn}) {
        d->setMinimumDate(QDate(1899, 12, 30));
        d->setDisplayFormat(dateFormat);
    }
    m_neverExpiresCheck = new QCheckBox(tr("Never Expires"), this);
    m_neverExpiresCheck->setChecked(true);
    m_nameEdit = newFieldEdit(this, "nameEdit", textKind);
    m_emailEdit = newFieldEdit(this, "emailEdit", textKind);
    m_execButton = new QPushButton(tr("&Launch"), this);
    m_execButton->setAutoDefault(false);
    m_commentsEdit = new NotesEdit(this);
    m_commentsEdit->setObjectName(QStringLiteral("commentsEdit"));
    m_commentsEdit->installEventFilter(this);
    m_hidePasswordCheck = new QCheckBox(tr("Hide Password"), this);
    m_okButton = new QPushButton(tr("&OK"), this);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("&Cancel"), this);
    m_cancelButton->setAutoDefault(false);

    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(buddyLabel(tr("&Username:"), txtUsername), row, 0);
    grid->addWidget(txtUsername, row++, 1, 1, 3);
    grid->addWidget(m_passLabel, row, 0);
    grid->addWidget(txtPassword, row, 1);
    grid->addWidget(m_copyPassButton, row, 2);
    grid->addWidget(m_generateButton, row++, 3);
    grid->addWidget(bars, row++, 1);
    grid->addWidget(ckEnabled, row++, 1);
    grid->addWidget(buddyLabel(tr("Creat&ed on:"), dtCreated), row, 0);
    grid->addWidget(dtCreated, row++, 1, Qt::AlignLeft);
    grid->addWidget(buddyLabel(tr("E&xpires:"), dtExpiresOn), row, 0);
    grid->addWidget(dtExpiresOn, row, 1, Qt::AlignLeft);
    grid->addWidget(m_neverExpiresCheck, row++, 2, 1, 2);
    grid->addWidget(buddyLabel(tr("&Name:"), m_nameEdit), row, 0);
    grid->addWidget(m_nameEdit, row++, 1, 1, 3);
    grid->addWidget(buddyLabel(tr("E-&mail/URL:"), m_emailEdit), row, 0);
    grid->addWidget(m_emailEdit, row, 1, 1, 2);
    grid->addWidget(m_execButton, row++, 3);
    grid->addWidget(buddyLabel(tr("No&tes:"), m_commentsEdit), row, 0, Qt::AlignTop);
    grid->addWidget(m_commentsEdit, row++, 1, 1, 3);
    grid->setColumnMinimumWidth(1, 260);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_hidePasswordCheck);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_headerLabel);
    layout->addWidget(m_label9);
    layout->addSpacing(6);
    layout->addWidget(scrollWhenTooLarge(grid, this));
    layout->addLayout(buttons);

    connect(txtPassword, &QLineEdit::textChanged, this, &UserDialog::txtPasswordChange);
    connect(m_emailEdit, &QLineEdit::textChanged, this, &UserDialog::txtEmailChange);
    connect(m_copyPassButton, &QPushButton::clicked, this, &UserDialog::btnCopyPassClick);
    connect(m_generateButton, &QPushButton::clicked, this, &UserDialog::generateClicked);
    connect(m_execButton, &QPushButton::clicked, this, &UserDialog::btnExecClick);
    connect(m_neverExpiresCheck, &QCheckBox::clicked, this, &UserDialog::ckNeverExpiresClick);
    connect(m_hidePasswordCheck, &QCheckBox::clicked, this, &UserDialog::chkHidePasswordClick);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // A new dialog opens with today's date, a year to run, and a fresh password.
    const QDate today = Clock::today();
    dtCreated->setDate(today);
    dtExpiresOn->setDate(today.addDays(365));
    generateClicked();
    txtPasswordChange(); // also when the generator gave nothing and the box did not change
    txtEmailChange();
}

void UserDialog::loadFromUser(const Record &user) {
    txtUsername->setText(user.username);
    // A kept password's secret is never shown: the box stays empty until a new one is typed.
    m_keptHash = hasKeptPassword(user) ? user.keptHash : QString();
    m_keptSecret = hasKeptPassword(user) ? user.password : QString();
    txtPassword->setPlaceholderText(m_keptHash.isEmpty() ? QString() : keptPasswordMarker());
    txtPassword->setText(m_keptHash.isEmpty() ? user.password : QString());
    m_nameEdit->setText(user.name);
    m_emailEdit->setText(user.email);
    ckEnabled->setChecked(!user.disabled);
    m_neverExpiresCheck->setChecked(user.neverExpires);
    dtExpiresOn->setDate(dateTimeToDate(user.expiresOn));
    dtExpiresOn->setEnabled(!user.neverExpires);
    m_loadedExpiry = user.neverExpires ? QDate() : dtExpiresOn->date();
    dtCreated->setDate(dateTimeToDate(user.createdOn));
    m_commentsEdit->setPlainText(user.comments);
    txtPasswordChange();
}

void UserDialog::storeToUser(Record &user) const {
    user.username = txtUsername->text();
    if (keptPasswordStays()) {
        user.password = m_keptSecret;
        user.keptHash = m_keptHash;
    } else {
        user.password = txtPassword->text();
        user.keptHash.clear();
    }
    user.name = m_nameEdit->text();
    user.email = m_emailEdit->text();
    user.disabled = !ckEnabled->isChecked();
    user.neverExpires = m_neverExpiresCheck->isChecked();
    user.expiresOn = dateToDateTime(dtExpiresOn->date());
    user.createdOn = dateToDateTime(dtCreated->date());
    user.comments = m_commentsEdit->toPlainText();
    user.isFolder = false;
}

void UserDialog::showEvent(QShowEvent *event) {
    if (inserting) {
        m_headerLabel->setText(tr("Add a new user login to %1").arg(currentSite));
    } else {
        m_headerLabel->setText(tr("Edit User from %1").arg(currentSite));
        setWindowTitle(tr("Edit User"));
    }
    txtEmailChange();
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

bool UserDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A typed colon is swallowed unless the options allow it in user names; the user is told.
        if (watched == txtUsername && !m_options.allowColonUsername && key->text() == QStringLiteral(":")) {
            FieldNotice::showUnder(txtUsername, tr("\":\" is not allowed in user names; the preferences "
                                                               "can allow it."));
            return true;
        }
        if (watched == m_commentsEdit && key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool UserDialog::keptPasswordStays() const { return !m_keptHash.isEmpty() && txtPassword->text().isEmpty(); }

void UserDialog::txtPasswordChange() {
    bars->paint(userPasswordScore(txtUsername->text(), txtPassword->text()));
    // The strength of a kept password is unknown: the bars stay grey and say why.
    bars->setToolTip(keptPasswordStays() ? tr("Strength unknown: the password is kept from the imported .htpasswd "
                                              "line. Type or generate a new password to replace it.")
                                         : QString());
    m_copyPassButton->setEnabled(!txtPassword->text().isEmpty());
    updatePasswordLabel();
}

void UserDialog::generateClicked() {
    txtPassword->setText(generatePassword(m_options.passwordUpper, m_options.passwordLower, m_options.passwordNumbers,
                                          m_options.passwordSymbols, m_options.passwordSize,
                                          m_options.passwordNoLookAlikes));
}

void UserDialog::btnCopyPassClick() {
    copyToClipboard(txtPassword->text(), m_options.clipboardClearDelay, true);
}

void UserDialog::chkHidePasswordClick() {
    const bool hidden = m_hidePasswordCheck->isChecked();
    txtPassword->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    bars->setBarsVisible(!hidden);
    updatePasswordLabel();
}

void UserDialog::updatePasswordLabel() {
    const QString password = txtPassword->text();
    if (keptPasswordStays())
        m_passLabel->setText(tr("&Password (kept from .htpasswd):"));
    else if (!m_hidePasswordCheck->isChecked() && !password.isEmpty())
        m_passLabel->setText(tr("&Password (%1):").arg(password.size()));
    else
        m_passLabel->setText(tr("&Password:"));
}

void UserDialog::ckNeverExpiresClick() {
    const bool never = m_neverExpiresCheck->isChecked();
    dtExpiresOn->setEnabled(!never);
    // A user that never had a date holds day 0; unticking would expire it in 1899 without a word,
    // so it gets the year a new user gets. A date it had is kept.
    if (!never && dtExpiresOn->date() <= dtExpiresOn->minimumDate())
        dtExpiresOn->setDate(Clock::today().addDays(365));
}

void UserDialog::txtEmailChange() {
    m_execButton->setEnabled(!m_emailEdit->text().isEmpty());
}

void UserDialog::btnExecClick() {
    const QString text = m_emailEdit->text();
    shellOpen(text.contains(QLatin1Char('@')) ? QStringLiteral("MAILTO:") + text : text);
}

void UserDialog::refuse(const QString &main, const QString &second, QWidget *focus, const QString &caption) {
    TaskMessage box = taskMessage(main);
    if (!second.isEmpty())
        box = box.text(second);
    box.windowCaption(caption).hypertext().error().ok().execute();
    focus->setFocus(Qt::OtherFocusReason);
}

void UserDialog::accept() {
    const QString error = tr("Error");
    const UserNameProblem nameProblem = userNameProblem(txtUsername->text(), m_options.allowColonUsername);
    if (nameProblem == UserNameProblem::Empty) {
        refuse(tr("Please enter the Username"), QString(), txtUsername, error);
        return;
    }
    if (txtPassword->text().isEmpty() && !keptPasswordStays()) {
        refuse(tr("Please enter the password"), tr("Or press the generate password button"),
               txtPassword, error);
        return;
    }
    // A pasted colon would split the .htpasswd line at the wrong place.
    if (nameProblem == UserNameProblem::Colon) {
        refuse(tr("The Username cannot contain a colon (:)"),
               tr("Remove the colon, or allow colons in user names in the preferences"), txtUsername,
               error);
        return;
    }
    // Values the project file could only keep changed or cut are refused here.
    const struct {
        QLineEdit *edit;
        const char *label;
        bool password;
    } fields[] = {{txtUsername, QT_TR_NOOP("Username"), false},
                  {txtPassword, QT_TR_NOOP("Password"), true},
                  {m_nameEdit, QT_TR_NOOP("Name"), false},
                  {m_emailEdit, QT_TR_NOOP("E-mail/URL"), false}};
    for (const auto &f : fields) {
        const QString label = tr(f.label);
        const QString problem =
            f.password ? passwordFieldProblem(label, f.edit->text()) : textFieldProblem(label, f.edit->text());
        if (!problem.isEmpty()) {
            refuse(problem, QString(), f.edit, error);
            return;
        }
    }
    // A past date leaves the user out of the .htpasswd file at once; ask unless it was already so.
    const QDate expiry = dtExpiresOn->date();
    if (!m_neverExpiresCheck->isChecked() && expiry < Clock::today() && expiry != m_loadedExpiry) {
        const int answer = taskMessage(tr("The expiry date has already passed"))
                               .text(tr("The user will be expired at once and left out of the .htpasswd file. "
                                        "Keep this date?"))
                               .warning()
                               .yesNo()
                               .defButton(NoButton)
                               .execute();
        if (answer != YesResult) {
            dtExpiresOn->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QDialog::accept();
}

} // namespace qg
