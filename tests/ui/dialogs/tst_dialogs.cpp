/*
 * Drives the password prompt, the user dialog, the notes box and the site dialog through their
 * real widgets, found by object name or read as members, and checks what they show, return or ask
 * to have opened. Qt Test runs the slots of TestDialogs one by one, with init() pinning the clock
 * before each run and cleanup() taking the test hooks out afterwards. Messages and password
 * questions that would block the run are answered by script objects living on the test's stack, so
 * a script has to exist before the step that raises the question. Slots ending in _data supply the
 * rows for the slot of the same name without that ending.
 */
#include "interchange/localeformat.h"
#include "model/clock.h"
#include "ui/widgets/notesedit.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/strengthbars.h"
#include "ui/common/desktopshell.h"
#include "uitesthelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// The tests compare whole rows of bars against these exact values, so changing a bar colour in the
// widget means changing it here as well.
const QColor kRed(0xE2, 0x5D, 0x35);
const QColor kGreen(0x4C, 0xC0, 0x1E);
const QColor kGrey(0xB9, 0xB9, 0xB9);

// Collects the bars by index, 0 to 4, so one QCOMPARE checks both how many bars are lit and in
// which colour. A score of 2, for instance, is expected as red followed by four greys.
QList<QColor> colors(const StrengthBars *bars) {
    QList<QColor> c;
    for (int i = 0; i < 5; ++i)
        c << bars->bar(i)->color();
    return c;
}

// Shared starting options for the user dialog. The size of 12 is what the tests expect for a
// generated password, both on opening and after the generate button, so those checks move with it.
UserDialogOptions Options(bool allowColon = false) {
    UserDialogOptions o;
    o.passwordSize = 12;
    o.allowColonUsername = allowColon;
    return o;
}

} // namespace

// Receives what the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Keeps the URLs in order of arrival, duplicates included, so a target opened twice would fail
    // a comparison with a one-entry list.
    QList<QUrl> urls;
public slots:
    // Has to stay a slot with this name and signature: QDesktopServices::setUrlHandler() is given
    // the text "open" and looks the method up at run time, so a rename would still compile but
    // nothing would arrive.
    void open(const QUrl &url) { urls << url; }
};

// Only private slots are run as tests, and init() and cleanup() are names Qt Test treats
// specially. For a data-driven test both run around each row, not once around the whole table.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Fixes "now" at 10 March 2026, 14:30, so that dates the dialogs derive from today can be
    // compared with constants, such as an expiry of 10 March 2027.
    void init() {
        Clock::setNowForTesting([] { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); });
    }
    // Runs after a failed test too, since QCOMPARE and QVERIFY merely return from the test
    // function. Several tests install lambdas that capture locals by reference, and those locals
    // are gone by now, so a handler left in place would write to dead memory in a later test.
    void cleanup() {
        Clock::setNowForTesting({});
        TaskMessage::setTestHandler({});
        PasswordDialog::setTestHandler({});
        setShellOpenHandler({});
    }

    // ---- password prompt -------------------------------------------------------------

    void password_freshPromptIsMaskedWithFocusInTheBox() {
        PasswordDialog dlg;
        QCOMPARE(child<QLabel>(dlg, "passwordLabel")->text(), QStringLiteral("Enter &Password:"));
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->echoMode(), QLineEdit::Password);
        QVERIFY(!dlg.isSettingPassword());
        QVERIFY(!dlg.findChild<StrengthBars *>()->barsVisible());

        QWidget *focused = nullptr;
        // Armed before ask() because ask() returns only once the prompt is answered; the lambda
        // runs from the event loop meanwhile. It must not use QVERIFY or QCOMPARE: on failure they
        // would return from the lambda before the Return key is sent and leave the prompt waiting.
        // Failures are recorded by setting focused to null, which the comparison after ask() then
        // catches.
        QTimer::singleShot(50, &dlg, [&] {
            // Taken before the click, so it holds the widget that had focus when the prompt
            // opened.
            focused = QApplication::focusWidget();
            // On the box itself: the check box row is wider than its caption.
            QTest::mouseClick(child<QCheckBox>(dlg, "hidePasswordCheck"), Qt::LeftButton, {}, QPoint(6, child<QCheckBox>(dlg, "hidePasswordCheck")->height() / 2));
            if (child<QLineEdit>(dlg, "passwordEdit")->echoMode() != QLineEdit::Normal)
                focused = nullptr; // the click missed
            // Lets pending focus events be handled, so the next check sees where focus settles
            // after the click on the check box.
            QCoreApplication::processEvents();
            if (QApplication::focusWidget() != child<QLineEdit>(dlg, "passwordEdit"))
                focused = nullptr;
            QTest::keyClick(child<QLineEdit>(dlg, "passwordEdit"), Qt::Key_Return); // OK with nothing typed
        });
        const std::optional<PasswordDialog::Answer> answer = dlg.ask();
        // An empty password is still an answer: the optional holds a value whose password is
        // empty, while a cancelled prompt gives an empty optional. Callers have to test the
        // optional, not the text.
        QVERIFY(answer);
        QCOMPARE(focused, child<QLineEdit>(dlg, "passwordEdit"));
        QCOMPARE(answer->password, QString());
    }

    void password_barsOnlyInSetModeWithThePasswordShown() {
        PasswordDialog dlg;
        child<QCheckBox>(dlg, "hidePasswordCheck")->click(); // shown, but not in set mode
        child<QLineEdit>(dlg, "passwordEdit")->setText(QStringLiteral("Aa1!Aa1!"));
        QVERIFY(!dlg.findChild<StrengthBars *>()->barsVisible());
        QCOMPARE(dlg.findChild<StrengthBars *>()->litBars(), 0);

        // Two conditions are needed for visible bars: set mode and an unhidden password. The first
        // dialog has only the second one; this one starts with only the first and gains the second
        // by the click.
        PasswordDialog set;
        set.setSettingPassword(true);
        child<QLineEdit>(set, "passwordEdit")->setText(QStringLiteral("Aa1!Aa1!")); // scores 86 while the bars are hidden
        QVERIFY(!set.findChild<StrengthBars *>()->barsVisible());
        child<QCheckBox>(set, "hidePasswordCheck")->click();
        QVERIFY(set.findChild<StrengthBars *>()->barsVisible());
        // The text was set while the bars were hidden and is not touched again, so the right
        // colours here show that the score is current when the bars appear. A score of 86 lights
        // all five green.
        QCOMPARE(colors(set.findChild<StrengthBars *>()), QList<QColor>(5, kGreen));
        QCOMPARE(child<QLineEdit>(set, "passwordEdit")->echoMode(), QLineEdit::Normal);
        child<QLineEdit>(set, "passwordEdit")->setText(QStringLiteral("abc")); // scores 2
        QCOMPARE(colors(set.findChild<StrengthBars *>()), (QList<QColor>{kRed, kGrey, kGrey, kGrey, kGrey}));
    }

    void password_scriptAnswersAndRecordsTheQuestion() {
        // Answers are used up in order: the first ask() receives "s3cret", the second receives
        // nullopt, which stands for a cancelled prompt. Each question is also recorded in asked,
        // the cancelled one included.
        PasswordScript script({QStringLiteral("s3cret"), std::nullopt});
        PasswordDialog dlg;
        dlg.setWindowTitle(QStringLiteral("File Locked"));
        dlg.setPrompt(QStringLiteral("Enter password to unlock file"));
        const std::optional<PasswordDialog::Answer> answer = dlg.ask();
        QVERIFY(answer);
        QCOMPARE(answer->password, QStringLiteral("s3cret"));
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->text(), QString()); // the secret does not stay in the box
        QVERIFY(!dlg.ask());
        QCOMPARE(script.asked.size(), 2);
        QCOMPARE(script.asked[0].caption, QStringLiteral("File Locked"));
        QCOMPARE(script.asked[0].explanation, QStringLiteral("Enter password to unlock file"));

        // A check the caller adds refuses an answer with a warning and asks again.
        TaskMessageScript messages;
        PasswordScript again({QStringLiteral("bad\u0151"), QStringLiteral("good")});
        PasswordDialog checked;
        checked.acceptCheck = [](const QString &p) {
            return p.contains(QChar(0x151)) ? QStringLiteral("Not storable") : QString();
        };
        const std::optional<PasswordDialog::Answer> good = checked.ask();
        QVERIFY(good);
        QCOMPARE(good->password, QStringLiteral("good"));
        // Exactly one message is expected: the refused answer warns once and the accepted one adds
        // nothing.
        QCOMPARE(messages.mainTexts(), QStringList(QStringLiteral("Not storable")));
    }

    // ---- user dialog -------------------------------------------------------------------

    void user_opensWithAFreshPasswordAndTheDates() {
        UserDialog dlg(Options());
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->text().size(), 12);
        // The generated password differs from run to run, so its exact score is unknown; only a
        // lower limit can be checked.
        QVERIFY(dlg.findChild<StrengthBars *>()->litBars() >= 1);
        QVERIFY(child<QPushButton>(dlg, "copyPasswordButton")->isEnabled());
        QCOMPARE(child<QDateEdit>(dlg, "createdEdit")->date(), QDate(2026, 3, 10));
        // The proposed expiry is one year after the fixed day. It is filled in although "never
        // expires" starts ticked, so unticking the box below enables a field that already holds a
        // usable date.
        QCOMPARE(child<QDateEdit>(dlg, "expiresEdit")->date(), QDate(2027, 3, 10));
        // The same day reads the same in the dialog as in the list (a four-digit year in both).
        QCOMPARE(child<QDateEdit>(dlg, "createdEdit")->text(), LocaleFormat::system().formatDate(QDate(2026, 3, 10)));
        QVERIFY(child<QDateEdit>(dlg, "createdEdit")->text().contains(QStringLiteral("2026")));
        QVERIFY(child<QCheckBox>(dlg, "neverExpiresCheck")->isChecked());
        QVERIFY(!child<QDateEdit>(dlg, "expiresEdit")->isEnabled());
        child<QCheckBox>(dlg, "neverExpiresCheck")->click();
        QVERIFY(child<QDateEdit>(dlg, "expiresEdit")->isEnabled());
        QVERIFY(!child<QPushButton>(dlg, "launchButton")->isEnabled());

        // The site name arrives with its quotation marks already in it, and the header inserts it
        // unchanged. The mode picks the wording: "Add a new user login to" here, "Edit User from"
        // in the second dialog.
        dlg.setSite(QStringLiteral("\"Shop\""), UserDialog::Mode::Add);
        dlg.show();
        QCOMPARE(child<QLabel>(dlg, "headerLabel")->text(), QStringLiteral("Add a new user login to \"Shop\""));
        UserDialog edit(Options());
        edit.setSite(QStringLiteral("\"Shop\""), UserDialog::Mode::Edit);
        edit.show();
        QCOMPARE(child<QLabel>(edit, "headerLabel")->text(), QStringLiteral("Edit User from \"Shop\""));
        QCOMPARE(edit.windowTitle(), QStringLiteral("Edit User"));
    }

    void user_passwordToolsFollowThePassword() {
        UserDialog dlg(Options());
        // The user name is set first, then the same text as password. On its own the password
        // would rate as strong, but matching the user name brings it down to a single red bar.
        child<QLineEdit>(dlg, "userNameEdit")->setText(QStringLiteral("Xy7#kLm2$pQ9"));
        child<QLineEdit>(dlg, "passwordEdit")->setText(QStringLiteral("Xy7#kLm2$pQ9")); // strong, but the user name
        QCOMPARE(colors(dlg.findChild<StrengthBars *>()), (QList<QColor>{kRed, kGrey, kGrey, kGrey, kGrey}));
        QCOMPARE(child<QLabel>(dlg, "passwordLabel")->text(), QStringLiteral("&Password (12):"));

        // An empty box still counts as one lit bar rather than none, while the label drops its
        // count and copying is disabled.
        child<QLineEdit>(dlg, "passwordEdit")->clear();
        QVERIFY(!child<QPushButton>(dlg, "copyPasswordButton")->isEnabled());
        QCOMPARE(dlg.findChild<StrengthBars *>()->litBars(), 1);
        QCOMPARE(child<QLabel>(dlg, "passwordLabel")->text(), QStringLiteral("&Password:"));

        // The count in the label follows visibility as well as length: these 10 characters give
        // "(10)" only while the password is shown, and hiding it takes away both the count and the
        // bars.
        child<QLineEdit>(dlg, "passwordEdit")->setText(QStringLiteral("0123456789"));
        child<QCheckBox>(dlg, "hidePasswordCheck")->click();
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->echoMode(), QLineEdit::Password);
        QVERIFY(!dlg.findChild<StrengthBars *>()->barsVisible());
        QCOMPARE(child<QLabel>(dlg, "passwordLabel")->text(), QStringLiteral("&Password:"));
        child<QCheckBox>(dlg, "hidePasswordCheck")->click();
        QVERIFY(dlg.findChild<StrengthBars *>()->barsVisible());
        QCOMPARE(child<QLabel>(dlg, "passwordLabel")->text(), QStringLiteral("&Password (10):"));

        child<QPushButton>(dlg, "copyPasswordButton")->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0123456789"));
        const QString before = child<QLineEdit>(dlg, "passwordEdit")->text();
        // Generating replaces the text in the box; the length comes from the 12 in Options(), not
        // from the 10 characters there before.
        child<QPushButton>(dlg, "generateButton")->click();
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->text().size(), 12);
        QVERIFY(child<QLineEdit>(dlg, "passwordEdit")->text() != before);
    }

    // A password kept from an imported .htpasswd is never shown: the box stays empty, the label
    // and the bars say why, and OK keeps the line until a new password is typed.
    void user_keptPassword_staysUntilANewOneIsTyped() {
        Record kept;
        kept.username = QStringLiteral("bob");
        kept.keptHash = QStringLiteral("$apr1$Jt3pTnZb$7dI7t1h4YBHfZJ0x5bC5k/");
        // A kept password is recognised from the pair: keptHash holds the imported hash, and
        // password holds a value built with that same hash. Both have to be set before
        // hasKeptPassword() is asked.
        kept.password = keptPasswordSecret(QStringLiteral("Zq7fK2mP9xW4tR8cL1vB6nH3jD5sG0yA"), kept.keptHash);
        QVERIFY(hasKeptPassword(kept));
        UserDialog dlg(Options());
        dlg.setSite(QString(), UserDialog::Mode::Edit);
        dlg.setUser(kept);
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->text(), QString());
        QCOMPARE(child<QLineEdit>(dlg, "passwordEdit")->placeholderText(), keptPasswordMarker());
        QCOMPARE(child<QLabel>(dlg, "passwordLabel")->text(), QStringLiteral("&Password (kept from .htpasswd):"));
        QVERIFY(dlg.findChild<StrengthBars *>()->toolTip().contains(QStringLiteral("kept")));
        QCOMPARE(dlg.findChild<StrengthBars *>()->litBars(), 1); // the empty box's score: nothing to rate
        QVERIFY(!child<QPushButton>(dlg, "copyPasswordButton")->isEnabled());
        {
            // The empty box would normally be refused with "Please enter the password". For a kept
            // record accept() has to go through silently, which the empty list of messages and the
            // Accepted result show together.
            TaskMessageScript messages;
            dlg.accept();
            QVERIFY(messages.asked.isEmpty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        Record out = dlg.user();
        QVERIFY(hasKeptPassword(out));
        // The dialog hands back the original password value although its box shows nothing, so
        // opening and confirming a record leaves the kept login unchanged.
        QCOMPARE(out.password, kept.password);

        // Typing ends the kept state at once: the label counts the 8 characters, space included,
        // and the tooltip is emptied. user() then returns the typed text with keptHash cleared, so
        // no old hash stays beside a new password.
        child<QLineEdit>(dlg, "passwordEdit")->setText(QStringLiteral("n3w pass"));
        QCOMPARE(child<QLabel>(dlg, "passwordLabel")->text(), QStringLiteral("&Password (8):"));
        QCOMPARE(dlg.findChild<StrengthBars *>()->toolTip(), QString());
        out = dlg.user();
        QCOMPARE(out.password, QStringLiteral("n3w pass"));
        QVERIFY(!hasKeptPassword(out));
        QCOMPARE(out.keptHash, QString());
    }

    void user_copiedPasswordLeavesTheClipboardWhenAsked() {
        UserDialogOptions o = Options();
        // The 3000 ms limit and the 1300 ms wait below both have to outlast this delay, so a
        // larger value here needs longer waits there.
        o.clipboardClearDelay = 1;
        UserDialog dlg(o);
        child<QPushButton>(dlg, "copyPasswordButton")->click();
        QCOMPARE(QApplication::clipboard()->text(), child<QLineEdit>(dlg, "passwordEdit")->text());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QString(), 3000);

        child<QPushButton>(dlg, "copyPasswordButton")->click();
        QApplication::clipboard()->setText(QStringLiteral("copied since")); // not ours to clear
        // Waits past the clearing delay on purpose. Checking sooner would pass even if the dialog
        // wiped whatever the clipboard held, because the clearing would not have come due yet.
        QTest::qWait(1300);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied since"));
    }

    void user_colonFilter_data() {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colon refused") << false << QStringLiteral("ab");
        QTest::newRow("colon allowed") << true << QStringLiteral("a:b");
    }
    void user_colonFilter() {
        QFETCH(bool, allow);
        QFETCH(QString, expected);
        UserDialog dlg(Options(allow));
        showActive(dlg);
        // Sent as key presses because setText() does not go through input filtering. With colons
        // refused, "a:b" loses only the colon and becomes "ab"; the letters around it are still
        // taken.
        QTest::keyClicks(child<QLineEdit>(dlg, "userNameEdit"), QStringLiteral("a:b"));
        QCOMPARE(child<QLineEdit>(dlg, "userNameEdit")->text(), expected);
    }

    void user_launchOpensMailOrAddress() {
        QStringList opened;
        // Stands in for the desktop, so the raw text handed over by the dialog can be checked.
        // Turning that text into a URL is a separate step, tested in
        // shellOpen_turnsTextIntoAddresses().
        setShellOpenHandler([&](const QString &t) { opened << t; });
        UserDialog dlg(Options());
        child<QLineEdit>(dlg, "emailEdit")->setText(QStringLiteral("ann@example.org"));
        QVERIFY(child<QPushButton>(dlg, "launchButton")->isEnabled());
        child<QPushButton>(dlg, "launchButton")->click();
        child<QLineEdit>(dlg, "emailEdit")->setText(QStringLiteral("www.example.org"));
        child<QPushButton>(dlg, "launchButton")->click();
        child<QLineEdit>(dlg, "emailEdit")->clear();
        QVERIFY(!child<QPushButton>(dlg, "launchButton")->isEnabled());
        // The mail address gains a "MAILTO:" prefix, while the web address is passed on as typed,
        // without a scheme. The order matches the two clicks.
        QCOMPARE(opened, (QStringList{QStringLiteral("MAILTO:ann@example.org"), QStringLiteral("www.example.org")}));
    }

    void shellOpen_turnsTextIntoAddresses_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QUrl>("url");
        // The expected scheme is in lower case because QUrl stores schemes that way, whatever the
        // case of the text it was given.
        QTest::newRow("mail from Launch") << "MAILTO:ann@example.org" << QUrl(QStringLiteral("mailto:ann@example.org"));
        QTest::newRow("bare web address") << "www.example.org" << QUrl(QStringLiteral("http://www.example.org"));
        QTest::newRow("full address kept")
            << "https://example.org/a?b=1" << QUrl(QStringLiteral("https://example.org/a?b=1"));
        // The space in the path matters: fromLocalFile() treats the text as a file name, not as
        // URL syntax, so the expected value stands for exactly that file.
        QTest::newRow("path becomes a file") << "/tmp/a b.txt" << QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"));
    }
    void shellOpen_turnsTextIntoAddresses() {
        QFETCH(QString, target);
        QFETCH(QUrl, url);
        UrlCatcher catcher;
        const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                  QStringLiteral("file")};
        // The list has to cover the schemes that the rows can produce. A row leading to a scheme
        // without a handler would be passed to the real desktop and leave the catcher empty.
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        shellOpen(target);
        // Removed before the comparison, since a failing QCOMPARE returns at once and would skip
        // any step placed after it.
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(catcher.urls, QList<QUrl>{url});
    }

    void user_okChecksInOrder_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: the dialog closes with OK
        // This column decides the outcome: empty means the dialog closes with OK, otherwise it
        // names the box that must get focus after a refusal. A row with a focus but an empty
        // message still expects a refusal; only the wording is left unchecked.
        QTest::addColumn<QString>("focus");
        QTest::newRow("no user name") << ""
                                      << "pw"
                                      << ""
                                      << "Please enter the Username"
                                      << "userNameEdit";
        QTest::newRow("no password") << "ann"
                                     << ""
                                     << ""
                                     << "Please enter the password"
                                     << "passwordEdit";
        // A single space counts as filled in for both user name and password; the checks look for
        // empty text and do not trim.
        QTest::newRow("blanks pass") << " "
                                     << " "
                                     << ""
                                     << ""
                                     << "";
        // Typing a colon is filtered out under these options, but text set directly still gets
        // into the box, so the check on OK has to catch it.
        QTest::newRow("pasted colon") << "a:b"
                                      << "pw"
                                      << ""
                                      << "The Username cannot contain a colon (:)"
                                      << "userNameEdit";
        QTest::newRow("name outside Windows-1252")
            << "ann"
            << "pw" << QStringLiteral("\u30A2")
            << "Name holds the character \"\u30A2\" (U+30A2), which the project file cannot store."
            << "nameEdit";
        // U+0151 lies above U+00FF, the highest character accepted in a password. The name follows
        // a different rule: in the last row the euro sign, U+20AC, passes there because
        // Windows-1252 contains it.
        QTest::newRow("password above U+00FF") << "ann" << QStringLiteral("x\u0151") << ""
                                               << ""
                                               << "passwordEdit";
        QTest::newRow("password too long") << "ann" << QString(128, QLatin1Char('p')) << ""
                                           << ""
                                           << "passwordEdit";
        // Together with the row above this marks the limit from both sides: 127 characters are
        // accepted and 128 are refused.
        QTest::newRow("longest password") << "ann" << QString(127, QLatin1Char('p')) << "\u20AC uro"
                                          << ""
                                          << "";
    }
    void user_okChecksInOrder() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TaskMessageScript script;
        UserDialog dlg(Options());
        showActive(dlg);
        // Set as a caller fills the boxes, past what typing would let through.
        child<QLineEdit>(dlg, "userNameEdit")->setText(username);
        child<QLineEdit>(dlg, "passwordEdit")->setValidator(nullptr);
        // Has to come before setText(), because QLineEdit cuts text down to its maximum length.
        // The 128-character row could otherwise reach the check already shortened and be accepted.
        child<QLineEdit>(dlg, "passwordEdit")->setMaxLength(255);
        child<QLineEdit>(dlg, "passwordEdit")->setText(password);
        child<QLineEdit>(dlg, "nameEdit")->setValidator(nullptr);
        child<QLineEdit>(dlg, "nameEdit")->setText(name);
        QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
        if (focus.isEmpty()) {
            QVERIFY(script.asked.isEmpty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(!dlg.isVisible());
            return;
        }
        // The user dialog stops at the first problem with a single message, whereas the site
        // dialog goes through its fields and warns about each one.
        QCOMPARE(script.asked.size(), 1);
        const TaskMessage &box = script.asked.first();
        if (!message.isEmpty())
            QCOMPARE(box.mainText, message);
        QCOMPARE(box.caption, QStringLiteral("Error"));
        QCOMPARE(box.icon, kIconError);
        QVERIFY(box.hyperlinks);
        // The hint about the generate button belongs to the missing password alone, so it is
        // compared only for that message.
        if (message == QStringLiteral("Please enter the password"))
            QCOMPARE(box.secondText, QStringLiteral("Or press the generate password button"));
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(child<QLineEdit>(dlg, "userNameEdit")->text(), username); // nothing typed is lost
    }

    void user_escapeInNotesCancelsWithoutChecks() {
        TaskMessageScript script;
        UserDialog dlg(Options());
        showActive(dlg);
        // Leaves the dialog in a state that OK would refuse. That no message appears after Escape
        // therefore shows that cancelling skips the checks.
        child<QLineEdit>(dlg, "passwordEdit")->clear();
        child<NotesEdit>(dlg, "commentsEdit")->setFocus();
        QTest::keyClicks(child<NotesEdit>(dlg, "commentsEdit"), QStringLiteral("note"));
        // The key goes to the notes box, not to the dialog, so this also covers a text editor with
        // focus letting Escape through to close the window.
        QTest::keyClick(child<NotesEdit>(dlg, "commentsEdit"), Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(script.asked.isEmpty());
    }

    void user_fieldsRoundTrip() {
        Record u;
        u.username = QStringLiteral("ann");
        u.password = QStringLiteral("pw");
        u.name = QStringLiteral("Ann");
        u.email = QStringLiteral("ann@x.org");
        u.disabled = true;
        u.neverExpires = false;
        u.expiresOn = dateToDateTime(QDate(2027, 1, 2));
        u.createdOn = dateToDateTime(QDate(2020, 5, 6));
        // The line break checks that comments with several lines come back from the notes box
        // unchanged.
        u.comments = QStringLiteral("line 1\nline 2");
        UserDialog dlg(Options());
        dlg.setUser(u);
        QVERIFY(child<QDateEdit>(dlg, "expiresEdit")->isEnabled());
        QCOMPARE(dlg.user(), u);
    }

    void notes_findAddresses_data() {
        QTest::addColumn<QString>("line");
        // The kind is the number behind the enum, as written by int(a.kind) below, so reordering
        // the enum changes these rows: 0 appears for web, 1 for mail, 2 for news, 3 for file and 4
        // for another scheme.
        QTest::addColumn<QString>("found"); // "kind:start:length:target" joined by "|"
        QTest::newRow("web with full stop") << "see www.x.org."
                                            << "0:4:9:http://www.x.org";
        QTest::newRow("dots inside stay") << "https://a.b/c.html, next"
                                          << "0:0:18:https://a.b/c.html";
        QTest::newRow("bare mail") << "mail ann@x.org; now"
                                   << "1:5:9:mailto:ann@x.org";
        // Two finds on one line come back from left to right: the first covers positions 0 to 13,
        // the space is at 14, and the second starts at 15.
        QTest::newRow("news and file") << "news:comp.lang file:///tmp/a"
                                       << "2:0:14:news:comp.lang|3:15:13:file:///tmp/a";
        QTest::newRow("other scheme") << "ssh://host"
                                      << "4:0:10:ssh://host";
        // Neither a dot between digits nor an "@" with blanks around it makes an address, so the
        // result is an empty list and the joined text is empty.
        QTest::newRow("no address") << "pi is 3.14 @ home"
                                    << "";
    }
    void notes_findAddresses() {
        QFETCH(QString, line);
        QFETCH(QString, found);
        QStringList got;
        for (const NoteAddress &a : findAddresses(line))
            got << QStringLiteral("%1:%2:%3:%4").arg(int(a.kind)).arg(a.start).arg(a.length).arg(a.target);
        QCOMPARE(got.join(QLatin1Char('|')), found);
    }

    void notes_singleClickOpensTheAddress() {
        QStringList opened;
        setShellOpenHandler([&](const QString &t) { opened << t; });
        NotesEdit notes;
        notes.setPlainText(QStringLiteral("go https://example.org now"));
        notes.resize(400, 100);
        showActive(notes);
        QTextCursor c(notes.document());
        // The address covers positions 3 to 21, so 8 lies well inside it, just before the colon,
        // while 1 falls within the word "go". cursorRect() gives viewport coordinates, which is
        // why the clicks go to viewport() and not to the widget itself.
        c.setPosition(8);
        const QPoint onAddress = notes.cursorRect(c).center();
        c.setPosition(1);
        const QPoint onWord = notes.cursorRect(c).center();
        // The plain word is clicked first, so that the empty list proves this click opened nothing
        // before the address adds its entry.
        QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, onWord);
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, onAddress);
        QCOMPARE(opened, QStringList(QStringLiteral("https://example.org")));
    }

    // ---- site dialog ---------------------------------------------------------------------

    void site_ftpBoxesFollowTheCheckBox() {
        SiteDialog dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Add Site"));
        QVERIFY(!dlg.txtSiteAddress->isEnabled());
        QVERIFY(!dlg.m_remoteFolderLabel->isEnabled());
        QVERIFY(!dlg.m_testConnectionButton->isEnabled());
        QCOMPARE(dlg.m_passwordEdit->echoMode(), QLineEdit::Password);
        dlg.m_ftpCheck->click();
        QVERIFY(dlg.txtSiteAddress->isEnabled());
        QVERIFY(dlg.m_hidePasswordCheck->isEnabled());
        QVERIFY(dlg.m_testConnectionButton->isEnabled());
        dlg.m_hidePasswordCheck->click();
        QCOMPARE(dlg.m_passwordEdit->echoMode(), QLineEdit::Normal);

        int tested = 0;
        // Adds 1 only when the callback receives this very dialog, so the count of 1 checks both
        // that it was called once and that it was given the right object.
        dlg.onTestConnection = [&](SiteDialog &d) { tested += &d == &dlg; };
        dlg.m_testConnectionButton->click();
        QCOMPARE(tested, 1);

        // Ticking FTP on a new site proposes the usual port; only digits can replace it.
        QCOMPARE(dlg.m_portEdit->text(), QStringLiteral("21"));
        // The proposed "21" is also the expected result, so the box is emptied first; otherwise
        // keys that never arrived would go unnoticed. Of "2a1-" only the 2 and the 1 are taken.
        dlg.m_portEdit->clear();
        QTest::keyClicks(dlg.m_portEdit, QStringLiteral("2a1-"));
        QCOMPARE(dlg.m_portEdit->text(), QStringLiteral("21"));
    }

    void site_emptyWithFtpShowsFiveWarningsAndFocusesTheLast() {
        TaskMessageScript script;
        SiteDialog dlg;
        showActive(dlg);
        // Ticking FTP is what makes the four FTP fields required, but it also fills in a port, so
        // the port has to be cleared afterwards for its warning to appear.
        dlg.m_ftpCheck->click();
        dlg.m_portEdit->clear(); // the proposed port taken away
        // One click on OK collects the five warnings in field order, and focus ends on the field
        // of the last one, the remote folder.
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
        QCOMPARE(
            script.mainTexts(),
            (QStringList{QStringLiteral("Please fill the site name"), QStringLiteral("Please fill the FTP Host/Server"),
                         QStringLiteral("Please fill the FTP Host/Server port"),
                         QStringLiteral("Please fill the FTP username"),
                         QStringLiteral("Please fill the FTP remote folder for the HTPasswd file")}));
        for (const TaskMessage &box : script.asked) {
            QCOMPARE(box.caption, QStringLiteral("Warning"));
            QCOMPARE(box.icon, kIconWarning);
        }
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget(), dlg.m_remoteDirEdit);

        // Empties the record of the earlier warnings, so what is checked next comes from Cancel
        // alone. The fields are still blank, which shows that Cancel closes without checking them.
        script.asked.clear();
        QTest::mouseClick(dlg.m_cancelButton, Qt::LeftButton);
        QVERIFY(script.asked.isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void site_closingChecks_data() {
        QTest::addColumn<bool>("ftp");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message"); // empty: closes with OK
        QTest::newRow("no ftp, blank name is enough") << false << ""
                                                      << "";
        // TCP ports are 1..65535; anything else cannot be connected to.
        const QString portRange = QStringLiteral("The FTP port must be a number from 1 to 65535");
        QTest::newRow("largest port") << true << "65535" << "";
        QTest::newRow("port 1") << true << "1" << "";
        QTest::newRow("port 0") << true << "0" << portRange;
        QTest::newRow("port 65536") << true << "65536" << portRange;
        // 4294967317 is 2^32 + 21. Cut down to 32 bits it would turn into 21, a valid port, so
        // this row fails if the number is narrowed before the range check.
        QTest::newRow("port over 32 bits") << true << "4294967317" << portRange;
        // With FTP off the port is ignored, even one too large for a 64-bit integer, and the
        // dialog closes with OK.
        QTest::newRow("huge port without ftp is not checked") << false << "99999999999999999999"
                                                              << "";
    }
    void site_closingChecks() {
        QFETCH(bool, ftp);
        QFETCH(QString, port);
        QFETCH(QString, message);
        TaskMessageScript script;
        SiteDialog dlg;
        showActive(dlg);
        dlg.txtSiteName->setText(QStringLiteral(" "));
        dlg.m_ftpCheck->setChecked(ftp);
        // setChecked() does not emit clicked(), so the handler is called by hand to bring the FTP
        // boxes into line. The port is written after this step because ticking FTP can put in the
        // proposed 21.
        dlg.chkFtpClick();
        dlg.txtSiteAddress->setText(QStringLiteral("ftp.example.org"));
        dlg.m_portEdit->setText(port);
        dlg.m_ftpUsernameEdit->setText(QStringLiteral("u"));
        dlg.m_remoteDirEdit->setText(QStringLiteral("/www"));
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(script.asked.isEmpty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(script.mainTexts(), QStringList(message));
            QVERIFY(dlg.isVisible());
            QCOMPARE(QApplication::focusWidget(), dlg.m_portEdit);
        }
    }

    void site_fieldsInAndOut() {
        Record site;
        site.isFolder = true;
        site.name = QStringLiteral("Shop");
        site.localDir = QStringLiteral("/srv/shop");
        site.ftpSettings = true;
        site.siteAddr = QStringLiteral("ftp.shop.org");
        // Deliberately not 21: a load that left the proposed port in the box would otherwise look
        // correct.
        site.sitePort = 2121;
        site.siteUser = QStringLiteral("up");
        site.sitePassword = QStringLiteral("pw");
        site.siteRemoteDir = QStringLiteral("/private");
        SiteDialog dlg;
        dlg.loadFromSite(site);
        QCOMPARE(dlg.m_portEdit->text(), QStringLiteral("2121"));
        QVERIFY(dlg.m_remoteDirEdit->isEnabled());
        Record back = site;
        // Writes into a record the caller supplies, unlike UserDialog::user(), which returns a new
        // one. The comparison covers the port's way from number to text and back, 2121 to "2121"
        // to 2121.
        dlg.storeToSite(back);
        QCOMPARE(back, site);

        dlg.m_ftpCheck->click(); // FTP off: the five FTP fields are cleared on store
        dlg.storeToSite(back);
        QVERIFY(!back.ftpSettings);
        // A cleared port is stored as 0, which lies outside the range accepted when FTP is on.
        QCOMPARE(back.sitePort, 0);
        QVERIFY(back.siteAddr.isEmpty() && back.siteUser.isEmpty() && back.sitePassword.isEmpty() &&
                back.siteRemoteDir.isEmpty());
        QCOMPARE(dlg.txtSiteAddress->text(), QStringLiteral("ftp.shop.org")); // the boxes keep their text
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
