/*
 * Builds the form for one user, checks it on OK and turns it back into a record. setUser copies a
 * record into the controls and user() writes the controls back over that same record, so fields
 * without a control survive. A password known only from an imported line is held beside the empty
 * box, and keptPasswordStays decides whether the held secret or the typed text counts. Text
 * changes in the password and e-mail boxes refresh the bars, labels and buttons through signals.
 * setSite has to be called before the dialog is shown, because showEvent writes the header.
 */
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


// The controls are created first, then laid out, then connected, and only after that filled with
// starting values. The slots touch several controls at once, so a connection made before all of
// them exist could run a slot on a null pointer.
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
    m_instructionLabel = new QLabel(tr("Type the user and password, and optionally all information"), this);

    m_userNameEdit = newFieldEdit(this, "userNameEdit", textKind);
    // The filter sees key presses before the line edit does, which lets eventFilter drop a colon
    // before it appears in the box.
    m_userNameEdit->installEventFilter(this);
    m_passwordEdit = newFieldEdit(this, "passwordEdit", StorableCharsValidator::Password);
    m_passwordLabel = buddyLabel(tr("&Password:"), m_passwordEdit);
    m_passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_copyPasswordButton = new QPushButton(tr("Cop&y"), this);
    m_copyPasswordButton->setObjectName(QStringLiteral("copyPasswordButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take Enter. Turning it off here and on the other side buttons leaves Enter to OK.
    m_copyPasswordButton->setAutoDefault(false);
    m_generateButton = new QPushButton(tr("&Generate"), this);
    m_generateButton->setObjectName(QStringLiteral("generateButton"));
    m_generateButton->setAutoDefault(false);
    m_bars = new StrengthBars(this);
    m_enabledCheck = new QCheckBox(tr("User Enabled"), this);
    m_enabledCheck->setObjectName(QStringLiteral("enabledCheck"));
    m_enabledCheck->setChecked(true);
    m_createdEdit = new QDateEdit(this);
    m_createdEdit->setObjectName(QStringLiteral("createdEdit"));
    m_createdEdit->setCalendarPopup(true);
    m_expiresEdit = new QDateEdit(this);
    m_expiresEdit->setObjectName(QStringLiteral("expiresEdit"));
    m_expiresEdit->setCalendarPopup(true);
    // Starts disabled to match the ticked Never Expires box; the slot that normally keeps the two
    // in step runs on a click only.
    m_expiresEdit->setEnabled(false);
    // Day 0 of the stored day numbers is the earliest date a file can hold. The dates read as
    // the list shows them: the locale's short date with a four-digit year.
    const QString dateFormat = LocaleFormat::system().shortDateFormat;
    // The minimum date has a second use: ckNeverExpiresClick takes a date at the minimum to mean
    // that the user has no real expiry date.
    for (QDateEdit *d : {m_createdEdit, m_expiresEdit}) {
        d->setMinimumDate(QDate(1899, 12, 30));
        d->setDisplayFormat(dateFormat);
    }
    m_neverExpiresCheck = new QCheckBox(tr("Never Expires"), this);
    m_neverExpiresCheck->setObjectName(QStringLiteral("neverExpiresCheck"));
    m_neverExpiresCheck->setChecked(true);
    m_nameEdit = newFieldEdit(this, "nameEdit", textKind);
    m_emailEdit = newFieldEdit(this, "emailEdit", textKind);
    m_launchButton = new QPushButton(tr("&Launch"), this);
    m_launchButton->setObjectName(QStringLiteral("launchButton"));
    m_launchButton->setAutoDefault(false);
    m_commentsEdit = new NotesEdit(this);
    m_commentsEdit->setObjectName(QStringLiteral("commentsEdit"));
    m_commentsEdit->installEventFilter(this);
    m_hidePasswordCheck = new QCheckBox(tr("Hide Password"), this);
    m_hidePasswordCheck->setObjectName(QStringLiteral("hidePasswordCheck"));
    m_okButton = new QPushButton(tr("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);

    auto *grid = new QGridLayout;
    // Controls that share a grid row use the same row value, and only the last of them advances
    // it. The password label, box and Copy button all go into row 1, and Generate then moves on to
    // row 2.
    int row = 0;
    grid->addWidget(buddyLabel(tr("&Username:"), m_userNameEdit), row, 0);
    grid->addWidget(m_userNameEdit, row++, 1, 1, 3);
    grid->addWidget(m_passwordLabel, row, 0);
    grid->addWidget(m_passwordEdit, row, 1);
    grid->addWidget(m_copyPasswordButton, row, 2);
    grid->addWidget(m_generateButton, row++, 3);
    grid->addWidget(m_bars, row++, 1);
    grid->addWidget(m_enabledCheck, row++, 1);
    grid->addWidget(buddyLabel(tr("Creat&ed on:"), m_createdEdit), row, 0);
    grid->addWidget(m_createdEdit, row++, 1, Qt::AlignLeft);
    grid->addWidget(buddyLabel(tr("E&xpires:"), m_expiresEdit), row, 0);
    grid->addWidget(m_expiresEdit, row, 1, Qt::AlignLeft);
    grid->addWidget(m_neverExpiresCheck, row++, 2, 1, 2);
    grid->addWidget(buddyLabel(tr("&Name:"), m_nameEdit), row, 0);
    grid->addWidget(m_nameEdit, row++, 1, 1, 3);
    grid->addWidget(buddyLabel(tr("E-&mail/URL:"), m_emailEdit), row, 0);
    grid->addWidget(m_emailEdit, row, 1, 1, 2);
    grid->addWidget(m_launchButton, row++, 3);
    grid->addWidget(buddyLabel(tr("No&tes:"), m_commentsEdit), row, 0, Qt::AlignTop);
    grid->addWidget(m_commentsEdit, row++, 1, 1, 3);
    grid->setColumnMinimumWidth(1, 260);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_hidePasswordCheck);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    // The window follows the layout's size hint and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_headerLabel);
    layout->addWidget(m_instructionLabel);
    layout->addSpacing(6);
    layout->addWidget(scrollWhenTooLarge(grid, this));
    layout->addLayout(buttons);

    // textChanged also fires when code sets the text, so setUser and generateClicked refresh the
    // bars without extra work. clicked fires for the user's own action but not for setChecked, so
    // code that ticks a box must bring the dependent controls in line itself.
    connect(m_passwordEdit, &QLineEdit::textChanged, this, &UserDialog::txtPasswordChange);
    connect(m_emailEdit, &QLineEdit::textChanged, this, &UserDialog::txtEmailChange);
    connect(m_copyPasswordButton, &QPushButton::clicked, this, &UserDialog::btnCopyPassClick);
    connect(m_generateButton, &QPushButton::clicked, this, &UserDialog::generateClicked);
    connect(m_launchButton, &QPushButton::clicked, this, &UserDialog::btnExecClick);
    connect(m_neverExpiresCheck, &QCheckBox::clicked, this, &UserDialog::ckNeverExpiresClick);
    connect(m_hidePasswordCheck, &QCheckBox::clicked, this, &UserDialog::chkHidePasswordClick);
    // accept is virtual, so naming the base class here still runs the checks in
    // UserDialog::accept.
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // A new dialog opens with today's date, a year to run, and a fresh password.
    const QDate today = Clock::today();
    m_createdEdit->setDate(today);
    // The date is filled in although Never Expires is ticked, so unticking it shows a usable
    // value. It is 365 days rather than a calendar year: 10 January 2024 gives 9 January 2025,
    // because of the leap day.
    m_expiresEdit->setDate(today.addDays(365));
    generateClicked();
    txtPasswordChange(); // also when the generator gave nothing and the box did not change
    txtEmailChange();
}

// Replaces everything the constructor put in, the generated password included. A caller that adds
// a blank user can leave this call out and keep those starting values.
void UserDialog::setUser(const Record &user) {
    // The whole record is kept as the base for user().
    m_user = user;
    m_userNameEdit->setText(user.username);
    // A kept password's secret is never shown: the box stays empty until a new one is typed.
    m_keptHash = hasKeptPassword(user) ? user.keptHash : QString();
    // Both kept members must be set before the password box, since changing its text runs
    // txtPasswordChange, which asks keptPasswordStays.
    m_keptSecret = hasKeptPassword(user) ? user.password : QString();
    m_passwordEdit->setPlaceholderText(m_keptHash.isEmpty() ? QString() : keptPasswordMarker());
    m_passwordEdit->setText(m_keptHash.isEmpty() ? user.password : QString());
    m_nameEdit->setText(user.name);
    m_emailEdit->setText(user.email);
    m_enabledCheck->setChecked(!user.disabled);
    m_neverExpiresCheck->setChecked(user.neverExpires);
    m_expiresEdit->setDate(dateTimeToDate(user.expiresOn));
    // setChecked does not emit clicked, so the date box is enabled or disabled here by hand. The
    // stored date is left as it is, even at day 0.
    m_expiresEdit->setEnabled(!user.neverExpires);
    // Read back from the control so that accept compares the date exactly as the box holds it. For
    // a user who never expired it stays null, which equals no real date, so a past date set later
    // is always asked about.
    m_loadedExpiry = user.neverExpires ? QDate() : m_expiresEdit->date();
    m_createdEdit->setDate(dateTimeToDate(user.createdOn));
    m_commentsEdit->setPlainText(user.comments);
    // Needed even after setText above: if the box was empty and stays empty, no signal comes, yet
    // the label and tool tip may have to change for a kept password.
    txtPasswordChange();
}

// Can be called at any time and changes nothing in the dialog; the checks are in accept, so the
// result is known to have passed them only after OK.
Record UserDialog::user() const {
    Record user = m_user;
    user.username = m_userNameEdit->text();
    if (keptPasswordStays()) {
        user.password = m_keptSecret;
        user.keptHash = m_keptHash;
    } else {
        user.password = m_passwordEdit->text();
        // A new password makes the old hash stale; left in place, the record would carry a hash
        // that belongs to a different password.
        user.keptHash.clear();
    }
    user.name = m_nameEdit->text();
    user.email = m_emailEdit->text();
    user.disabled = !m_enabledCheck->isChecked();
    user.neverExpires = m_neverExpiresCheck->isChecked();
    // The date is written even when Never Expires is ticked, so a date the user had is not lost by
    // ticking the box.
    user.expiresOn = dateToDateTime(m_expiresEdit->date());
    user.createdOn = dateToDateTime(m_createdEdit->date());
    user.comments = m_commentsEdit->toPlainText();
    user.isFolder = false;
    return user;
}

void UserDialog::setSite(const QString &siteName, Mode mode) {
    m_siteName = siteName;
    m_mode = mode;
}

void UserDialog::setPasswordHidden(bool hidden) {
    m_hidePasswordCheck->setChecked(hidden);
    // Called directly because setChecked emits no clicked signal; without it the box would be
    // ticked while the password still showed.
    chkHidePasswordClick();
}

// The constructor's window title already suits Add, so only Edit changes it.
void UserDialog::showEvent(QShowEvent *event) {
    if (m_mode == Mode::Add) {
        m_headerLabel->setText(tr("Add a new user login to %1").arg(m_siteName));
    } else {
        m_headerLabel->setText(tr("Edit User from %1").arg(m_siteName));
        setWindowTitle(tr("Edit User"));
    }
    txtEmailChange();
    // The base class handles the event first, and the dialog is then centred in the part of the
    // screen free of task bars. With 1920 by 1040 free at the origin and a dialog of 500 by 400,
    // the corner goes to (959, 519) minus (249, 199), which is (710, 320).
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Returning true ends the event here, so the watched control never receives the key. Everything
// else goes to the base class.
bool UserDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A typed colon is swallowed unless the options allow it in user names; the user is told.
        if (watched == m_userNameEdit && !m_options.allowColonUsername && key->text() == QStringLiteral(":")) {
            // The test is on the text the key produces, so it holds on any keyboard layout.
            // Pasting does not come through here, which is why accept tests for a colon again.
            FieldNotice::showUnder(m_userNameEdit, tr("\":\" is not allowed in user names; the preferences "
                                                               "can allow it."));
            return true;
        }
        // Escape in the notes closes the dialog just as Cancel does, before the editor can handle
        // the key.
        if (watched == m_commentsEdit && key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The answer follows the box live: one typed character makes it false, and emptying the box again
// brings the kept password back. Without a kept hash an empty box simply means no password.
bool UserDialog::keptPasswordStays() const { return !m_keptHash.isEmpty() && m_passwordEdit->text().isEmpty(); }

void UserDialog::txtPasswordChange() {
    m_bars->paint(userPasswordScore(m_userNameEdit->text(), m_passwordEdit->text()));
    // The strength of a kept password is unknown: the bars stay grey and say why.
    m_bars->setToolTip(keptPasswordStays() ? tr("Strength unknown: the password is kept from the imported .htpasswd "
                                              "line. Type or generate a new password to replace it.")
                                         : QString());
    // With a kept password the box is empty, so there is nothing to copy and the button is off.
    m_copyPasswordButton->setEnabled(!m_passwordEdit->text().isEmpty());
    updatePasswordLabel();
}

// Setting the text triggers txtPasswordChange through the signal. The new text also ends the use
// of a kept password, as keptPasswordStays requires an empty box.
void UserDialog::generateClicked() {
    m_passwordEdit->setText(generatePassword(m_options.passwordUpper, m_options.passwordLower, m_options.passwordNumbers,
                                          m_options.passwordSymbols, m_options.passwordSize,
                                          m_options.passwordNoLookAlikes));
}

void UserDialog::btnCopyPassClick() {
    // text() returns the real characters even while the box is masked, a state in which
    // QLineEdit's own copy command is disabled.
    copyToClipboard(m_passwordEdit->text(), m_options.clipboardClearDelay, true);
}

void UserDialog::chkHidePasswordClick() {
    const bool hidden = m_hidePasswordCheck->isChecked();
    m_passwordEdit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_bars->setBarsVisible(!hidden);
    // The label depends on the same check box, as it shows the password's length only while the
    // password is visible.
    updatePasswordLabel();
}

// A kept password comes first, then the length of a visible one, then the plain label. Ten
// characters read as "Password (10):", while a masked box gives no hint of its length. Each
// variant keeps the ampersand, so Alt+P still reaches the box.
void UserDialog::updatePasswordLabel() {
    const QString password = m_passwordEdit->text();
    if (keptPasswordStays())
        m_passwordLabel->setText(tr("&Password (kept from .htpasswd):"));
    else if (!m_hidePasswordCheck->isChecked() && !password.isEmpty())
        m_passwordLabel->setText(tr("&Password (%1):").arg(password.size()));
    else
        m_passwordLabel->setText(tr("&Password:"));
}

// A user holding 30 December 1899 gets today plus 365 days on unticking, while one holding 1 May
// 2020 keeps that date and accept then asks about it.
void UserDialog::ckNeverExpiresClick() {
    const bool never = m_neverExpiresCheck->isChecked();
    m_expiresEdit->setEnabled(!never);
    // A user that never had a date holds day 0; unticking would expire it in 1899 without a word,
    // so it gets the year a new user gets. A date it had is kept.
    if (!never && m_expiresEdit->date() <= m_expiresEdit->minimumDate())
        m_expiresEdit->setDate(Clock::today().addDays(365));
}

void UserDialog::txtEmailChange() {
    m_launchButton->setEnabled(!m_emailEdit->text().isEmpty());
}

void UserDialog::btnExecClick() {
    const QString text = m_emailEdit->text();
    // The at sign decides: with one, the text is opened as a mail address; without one, it is
    // passed on as typed.
    shellOpen(text.contains(QLatin1Char('@')) ? QStringLiteral("MAILTO:") + text : text);
}

// Shows one error and then moves the focus to the control at fault. The focus is set after execute
// returns, so that it lands in the dialog once the message is gone.
void UserDialog::refuse(const QString &main, const QString &second, QWidget *focus, const QString &caption) {
    TaskMessage box = taskMessage(main);
    if (!second.isEmpty())
        box = box.text(second);
    box.windowCaption(caption).hypertext().error().ok().execute();
    focus->setFocus(Qt::OtherFocusReason);
}

// The checks run one by one and the first failure returns, which leaves the dialog open with its
// contents, since only QDialog::accept at the end closes it.
void UserDialog::accept() {
    const QString error = tr("Error");
    // Worked out once but used twice: an empty name is reported before a missing password, a colon
    // after it.
    const UserNameProblem nameProblem = userNameProblem(m_userNameEdit->text(), m_options.allowColonUsername);
    if (nameProblem == UserNameProblem::Empty) {
        refuse(tr("Please enter the Username"), QString(), m_userNameEdit, error);
        return;
    }
    // An empty box is acceptable when a kept password stands behind it.
    if (m_passwordEdit->text().isEmpty() && !keptPasswordStays()) {
        refuse(tr("Please enter the password"), tr("Or press the generate password button"),
               m_passwordEdit, error);
        return;
    }
    // A pasted colon would split the .htpasswd line at the wrong place.
    if (nameProblem == UserNameProblem::Colon) {
        refuse(tr("The Username cannot contain a colon (:)"),
               tr("Remove the colon, or allow colons in user names in the preferences"), m_userNameEdit,
               error);
        return;
    }
    // Values the project file could only keep changed or cut are refused here.
    const struct {
        // The labels are only marked for translation in the table; tr() translates them in the
        // loop. The flag picks the password rules instead of the plain text rules.
        QLineEdit *edit;
        const char *label;
        bool password;
    } fields[] = {{m_userNameEdit, QT_TR_NOOP("Username"), false},
                  {m_passwordEdit, QT_TR_NOOP("Password"), true},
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
    const QDate expiry = m_expiresEdit->date();
    // Today itself is not past. If today is 10 June, 9 June brings up the question, unless the
    // user was loaded with 9 June and the date was left alone.
    if (!m_neverExpiresCheck->isChecked() && expiry < Clock::today() && expiry != m_loadedExpiry) {
        const int answer = taskMessage(tr("The expiry date has already passed"))
                               .text(tr("The user will be expired at once and left out of the .htpasswd file. "
                                        "Keep this date?"))
                               .warning()
                               .yesNo()
                               .defButton(NoButton)
                               .execute();
        // Anything but an explicit Yes counts as No, which is also the default button, so a hasty
        // Enter does not expire the user.
        if (answer != YesResult) {
            m_expiresEdit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QDialog::accept();
}

} // namespace qg
