/*
 * Puts the password prompt, the user and site dialogs and the notes editor through real clicks,
 * keys and field changes, then checks their widgets, results and messages. The clock is fixed
 * before a test and the global hooks are emptied after it, since both outlive any single dialog.
 * Scripted answers or handlers replace modal questions and desktop launches, and they have to be
 * in place before the step that raises one, or the run would wait for a person. Dialog state is
 * read straight from public widget members, so a check sees what a user would see. Table-driven
 * cases take their rows from the function of the same name ending in _data.
 */
#include "model/clock.h"
#include "ui/dlg_notesedit.h"
#include "ui/frmaddsite.h"
#include "ui/frmadduser.h"
#include "ui/frmpassword.h"
#include "ui/msgbox.h"
#include "ui/ui_common_meter.h"
#include "ui/ui_common_shell.h"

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

namespace {

// Expected bar colours: red for a lone lit bar, green when all five are lit, grey for unlit ones.
// QColor compares exactly, so a new shade in the bars has to be repeated here.
const QColor kRed(0xE2, 0x5D, 0x35);
const QColor kGreen(0x4C, 0xC0, 0x1E);
const QColor kGrey(0xB9, 0xB9, 0xB9);

// Tests that read the focus or type keys need this, because QApplication::focusWidget() is null
// while no window of the program is active. A failed QVERIFY leaves only this helper: the calling
// test is marked failed but runs on.
void ShowActive(QWidget &w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Gives the colours in index order, so one comparison covers both how many bars are lit and in
// which colour. It counts on exactly five bars.
QList<QColor> Colors(const TStrengthBars *bars) {
    QList<QColor> c;
    for (int i = 0; i < 5; ++i)
        c << bars->Bar(i)->Color();
    return c;
}

// The size of 12 is what the tests of generated passwords expect. Colons are refused unless a test
// asks otherwise, and the remaining options keep their defaults.
TUserDialogOptions Options(bool allowColon = false) {
    TUserDialogOptions o;
    o.PasswordSize = 12;
    o.AllowColonUsername = allowColon;
    return o;
}

} // namespace

// Receives what the desktop would be asked to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival; comparing the whole list also shows that nothing was opened twice.
    QList<QUrl> Urls;
public slots:
    // QDesktopServices calls this by the name given at registration, so it must stay a slot called
    // open that takes one QUrl.
    void open(const QUrl &url) { Urls << url; }
};

// Qt Test runs the private slots in the order they are declared. It calls init and cleanup around
// each of them, and around each row of a table, so no test may lean on what an earlier one left
// behind.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Fixes "now" at 10 March 2026, 14:30, which makes the dates a new user gets predictable.
    void init() {
        Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); });
    }
    // Runs even when a failed check has ended the test early. Some handlers capture locals of a
    // test by reference, so one left in place would write to a dead variable in the next test.
    void cleanup() {
        Clock::SetNowForTesting({});
        TMsgBox::SetTestHandler({});
        TFrmPassword::SetTestHandler({});
        SetShellOpenHandler({});
    }

    // ---- password prompt -------------------------------------------------------------

    void password_freshPromptIsMaskedWithFocusInTheBox() {
        TFrmPassword dlg;
        QCOMPARE(dlg.LblEditPass->text(), QStringLiteral("Enter &Password:"));
        QCOMPARE(dlg.EditPass->echoMode(), QLineEdit::Password);
        QVERIFY(!dlg.bPasswordSetMode);
        QVERIFY(!dlg.Bars->BarsVisible());

        // Holds the outcome of all the steps in the timer. A failed QCOMPARE in there would return
        // from the lambda before Return is pressed and leave ShowModal waiting, so a step that
        // goes wrong sets this to null and the check comes after the dialog has closed.
        QWidget *focused = nullptr;
        // ShowModal blocks, so the user's steps are queued beforehand and run inside its event
        // loop. With dlg as the context, they are dropped if the dialog is gone by then.
        QTimer::singleShot(50, &dlg, [&] {
            focused = QApplication::focusWidget();
            // On the box itself: the check box row is wider than its caption.
            QTest::mouseClick(dlg.ChkHidePassword, Qt::LeftButton, {}, QPoint(6, dlg.ChkHidePassword->height() / 2));
            if (dlg.EditPass->echoMode() != QLineEdit::Normal)
                focused = nullptr; // the click missed
            // Lets events posted by the click run first, so a focus change among them is counted.
            // The focus must end up in the password box, not on the check box.
            QCoreApplication::processEvents();
            if (QApplication::focusWidget() != dlg.EditPass)
                focused = nullptr;
            QTest::keyClick(dlg.EditPass, Qt::Key_Return); // OK with nothing typed
        });
        // The prompt takes an empty password as a valid answer: OK with no text is still mrOk.
        QCOMPARE(dlg.ShowModal(), mrOk);
        QCOMPARE(focused, dlg.EditPass);
        QCOMPARE(dlg.EditPass->text(), QString());
    }

    // The bars need both conditions, so each is tried without the other: a readable password
    // outside set mode, then set mode with the password still masked.
    void password_barsOnlyInSetModeWithThePasswordShown() {
        TFrmPassword dlg;
        dlg.ChkHidePassword->click(); // shown, but not in set mode
        dlg.EditPass->setText(QStringLiteral("Aa1!Aa1!"));
        QVERIFY(!dlg.Bars->BarsVisible());
        QCOMPARE(dlg.Bars->LitBars(), 0);

        TFrmPassword set;
        set.bPasswordSetMode = true;
        set.EditPass->setText(QStringLiteral("Aa1!Aa1!")); // scores 86 while the bars are hidden
        QVERIFY(!set.Bars->BarsVisible());
        // Revealing the text must bring up the score of what is already in the box, without
        // waiting for another edit.
        set.ChkHidePassword->click();
        QVERIFY(set.Bars->BarsVisible());
        QCOMPARE(Colors(set.Bars), QList<QColor>(5, kGreen));
        QCOMPARE(set.EditPass->echoMode(), QLineEdit::Normal);
        set.EditPass->setText(QStringLiteral("abc")); // scores 2
        QCOMPARE(Colors(set.Bars), (QList<QColor>{kRed, kGrey, kGrey, kGrey, kGrey}));
    }

    // The script hands out its answers in turn: a text fills the box and gives mrOk, nullopt gives
    // mrCancel. Each ShowModal here uses one answer and adds one entry to Asked.
    void password_scriptAnswersAndRecordsTheQuestion() {
        TPasswordScript script({QStringLiteral("s3cret"), std::nullopt});
        TFrmPassword dlg;
        dlg.setWindowTitle(QStringLiteral("File Locked"));
        dlg.LblExp->setText(QStringLiteral("Enter password to unlock file"));
        QCOMPARE(dlg.ShowModal(), mrOk);
        QCOMPARE(dlg.EditPass->text(), QStringLiteral("s3cret"));
        QCOMPARE(dlg.ShowModal(), mrCancel);
        QCOMPARE(script.Asked.size(), 2);
        QCOMPARE(script.Asked[0].Caption, QStringLiteral("File Locked"));
        QCOMPARE(script.Asked[0].Explanation, QStringLiteral("Enter password to unlock file"));

        // A check the caller adds refuses an answer with a warning and asks again.
        TMsgBoxScript messages;
        // The single ShowModal below uses both answers: the first is refused, the second accepted.
        // This script takes over although the earlier one is still alive.
        TPasswordScript again({QStringLiteral("bad\u0151"), QStringLiteral("good")});
        TFrmPassword checked;
        // The check returns the text of the warning, and an empty string means the answer is
        // accepted. Here U+0151 stands for a character that cannot be stored.
        checked.AcceptCheck = [](const QString &p) {
            return p.contains(QChar(0x151)) ? QStringLiteral("Not storable") : QString();
        };
        QCOMPARE(checked.ShowModal(), mrOk);
        QCOMPARE(checked.EditPass->text(), QStringLiteral("good"));
        QCOMPARE(messages.MainTexts(), QStringList(QStringLiteral("Not storable")));
    }

    // ---- user dialog -------------------------------------------------------------------

    void user_opensWithAFreshPasswordAndTheDates() {
        TFrmAddUser dlg(Options());
        QCOMPARE(dlg.txtPassword->text().size(), 12);
        // The password is random and so is its score; only the lowest result, one lit bar, can be
        // relied on.
        QVERIFY(dlg.Bars->LitBars() >= 1);
        QVERIFY(dlg.BtnCopyPass->isEnabled());
        QCOMPARE(dlg.dtCreated->date(), QDate(2026, 3, 10));
        // The expiry date is filled in a year ahead even though "never expires" is ticked and the
        // box is disabled, so unticking it offers a usable date at once.
        QCOMPARE(dlg.dtExpiresOn->date(), QDate(2027, 3, 10));
        QVERIFY(dlg.CkNeverExpires->isChecked());
        QVERIFY(!dlg.dtExpiresOn->isEnabled());
        dlg.CkNeverExpires->click();
        QVERIFY(dlg.dtExpiresOn->isEnabled());
        QVERIFY(!dlg.BtnExec->isEnabled());

        // The caller supplies the quotes round the site name. Both this and Inserting are set
        // after construction and before show(), and the header has to reflect them.
        dlg.sCurrentSite = QStringLiteral("\"Shop\"");
        dlg.show();
        QCOMPARE(dlg.LabelHeader->text(), QStringLiteral("Add a new user login to \"Shop\""));
        TFrmAddUser edit(Options());
        edit.Inserting = false;
        edit.sCurrentSite = QStringLiteral("\"Shop\"");
        edit.show();
        QCOMPARE(edit.LabelHeader->text(), QStringLiteral("Edit User from \"Shop\""));
        QCOMPARE(edit.windowTitle(), QStringLiteral("Edit User"));
    }

    void user_passwordToolsFollowThePassword() {
        TFrmAddUser dlg(Options());
        dlg.txtUsername->setText(QStringLiteral("Xy7#kLm2$pQ9"));
        dlg.txtPassword->setText(QStringLiteral("Xy7#kLm2$pQ9")); // strong, but the user name
        // The text has twelve characters of mixed kinds, yet equality with the user name pulls it
        // down to a single red bar. The caption's 12 is the length of the text in the box, not the
        // size option.
        QCOMPARE(Colors(dlg.Bars), (QList<QColor>{kRed, kGrey, kGrey, kGrey, kGrey}));
        QCOMPARE(dlg.LblPass->text(), QStringLiteral("&Password (12):"));

        // An empty password still lights one bar, but there is nothing to copy, and the caption
        // drops its count instead of showing (0).
        dlg.txtPassword->clear();
        QVERIFY(!dlg.BtnCopyPass->isEnabled());
        QCOMPARE(dlg.Bars->LitBars(), 1);
        QCOMPARE(dlg.LblPass->text(), QStringLiteral("&Password:"));

        dlg.txtPassword->setText(QStringLiteral("0123456789"));
        // Masking hides the bars and the count together, so neither the strength nor the length
        // can be read off the dialog. Unmasking restores both for the unchanged text, hence (10).
        dlg.ChkHidePassword->click();
        QCOMPARE(dlg.txtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(!dlg.Bars->BarsVisible());
        QCOMPARE(dlg.LblPass->text(), QStringLiteral("&Password:"));
        dlg.ChkHidePassword->click();
        QVERIFY(dlg.Bars->BarsVisible());
        QCOMPARE(dlg.LblPass->text(), QStringLiteral("&Password (10):"));

        dlg.BtnCopyPass->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0123456789"));
        // The old text has 10 characters and a generated one has 12, so the two cannot be equal by
        // chance.
        const QString before = dlg.txtPassword->text();
        dlg.bPassGen->click();
        QCOMPARE(dlg.txtPassword->text().size(), 12);
        QVERIFY(dlg.txtPassword->text() != before);
    }

    void user_copiedPasswordLeavesTheClipboardWhenAsked() {
        TUserDialogOptions o = Options();
        o.ClipboardClearDelay = 1;
        TFrmAddUser dlg(o);
        dlg.BtnCopyPass->click();
        QCOMPARE(QApplication::clipboard()->text(), dlg.txtPassword->text());
        // The clearing happens later, from the event loop, so the clipboard is polled for up to
        // 3000 ms instead of being read once.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QString(), 3000);

        dlg.BtnCopyPass->click();
        // Another program's copy is imitated before the delay has run out. The dialog may clear
        // only what it put there itself, so this text must survive.
        QApplication::clipboard()->setText(QStringLiteral("copied since")); // not ours to clear
        // qWait keeps the event loop running, so a pending clear gets its chance to fire; a plain
        // sleep would prove nothing.
        QTest::qWait(1300);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied since"));
    }

    void user_colonFilter_data() {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colon refused") << false << QStringLiteral("ab");
        QTest::newRow("colon allowed") << true << QStringLiteral("a:b");
    }
    // Real key presses are needed, since the filter acts on typing. A refused colon is dropped
    // alone and the letter after it still gets in, so "a:b" becomes "ab".
    void user_colonFilter() {
        QFETCH(bool, allow);
        QFETCH(QString, expected);
        TFrmAddUser dlg(Options(allow));
        ShowActive(dlg);
        QTest::keyClicks(dlg.txtUsername, QStringLiteral("a:b"));
        QCOMPARE(dlg.txtUsername->text(), expected);
    }

    // The handler sees the text as the dialog passes it on, before it becomes a URL: a mail
    // address gains the MAILTO: prefix and a web address goes out as typed. The button follows the
    // text, also when code sets it.
    void user_launchOpensMailOrAddress() {
        QStringList opened;
        SetShellOpenHandler([&](const QString &t) { opened << t; });
        TFrmAddUser dlg(Options());
        dlg.TxtEmail->setText(QStringLiteral("ann@example.org"));
        QVERIFY(dlg.BtnExec->isEnabled());
        dlg.BtnExec->click();
        dlg.TxtEmail->setText(QStringLiteral("www.example.org"));
        dlg.BtnExec->click();
        dlg.TxtEmail->clear();
        QVERIFY(!dlg.BtnExec->isEnabled());
        QCOMPARE(opened, (QStringList{QStringLiteral("MAILTO:ann@example.org"), QStringLiteral("www.example.org")}));
    }

    // The first two rows take up the strings that the Launch button produces. The scheme ends up
    // in lower case, a bare www name gains http, and a local path, blank included, turns into a
    // file URL.
    void shellOpen_turnsTextIntoAddresses_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("mail from Launch") << "MAILTO:ann@example.org" << QUrl(QStringLiteral("mailto:ann@example.org"));
        QTest::newRow("bare web address") << "www.example.org" << QUrl(QStringLiteral("http://www.example.org"));
        QTest::newRow("full address kept")
            << "https://example.org/a?b=1" << QUrl(QStringLiteral("https://example.org/a?b=1"));
        QTest::newRow("path becomes a file") << "/tmp/a b.txt" << QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"));
    }
    void shellOpen_turnsTextIntoAddresses() {
        QFETCH(QString, target);
        QFETCH(QUrl, url);
        TUrlCatcher catcher;
        // All four schemes are caught, so the real desktop opens nothing and a target given the
        // wrong one of them shows up as a mismatch.
        const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                  QStringLiteral("file")};
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        // No shell handler is set here, so the call goes all the way to QDesktopServices.
        ShellOpen(target);
        // Done before the comparison, because a failing QCOMPARE returns at once and would leave
        // Qt with handlers pointing at a destroyed catcher.
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(catcher.Urls, QList<QUrl>{url});
    }

    void user_okChecksInOrder_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: the dialog closes with OK
        // This column decides the outcome: empty means that OK closes the dialog, otherwise it
        // names the box that gets the focus. A row with a focus but no message still expects an
        // error; its wording is just not compared.
        QTest::addColumn<QString>("focus");
        QTest::newRow("no user name") << ""
                                      << "pw"
                                      << ""
                                      << "Please enter the Username"
                                      << "txtUsername";
        QTest::newRow("no password") << "ann"
                                     << ""
                                     << ""
                                     << "Please enter the password"
                                     << "txtPassword";
        // A single blank counts as filled in, for the user name and the password alike: the text
        // is not trimmed before the check.
        QTest::newRow("blanks pass") << " "
                                     << " "
                                     << ""
                                     << ""
                                     << "";
        // Typing would have dropped the colon, but text set in one go gets past that, so OK has to
        // check for it again.
        QTest::newRow("pasted colon") << "a:b"
                                      << "pw"
                                      << ""
                                      << "The Username cannot contain a colon (:)"
                                      << "txtUsername";
        QTest::newRow("name outside Windows-1252")
            << "ann"
            << "pw" << QStringLiteral("\u30A2")
            << "Name holds the character \"\u30A2\" (U+30A2), which the project file cannot store."
            << "TxtName";
        // Passwords have a narrower range than names. U+0151 lies above U+00FF and is refused
        // here, while the euro sign, U+20AC, passes in a name because Windows-1252 has it.
        QTest::newRow("password above U+00FF") << "ann" << QStringLiteral("x\u0151") << ""
                                               << ""
                                               << "txtPassword";
        // Together with the last row this pins the limit: 127 characters pass, 128 do not.
        QTest::newRow("password too long") << "ann" << QString(128, QLatin1Char('p')) << ""
                                           << ""
                                           << "txtPassword";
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
        TMsgBoxScript script;
        TFrmAddUser dlg(Options());
        ShowActive(dlg);
        // Set as a caller fills the boxes, past what typing would let through.
        dlg.txtUsername->setText(username);
        // The box's own limits would keep bad values out, and then the checks behind OK would not
        // be reached. The maximum length must be raised before setText, since QLineEdit cuts
        // longer text to it.
        dlg.txtPassword->setValidator(nullptr);
        dlg.txtPassword->setMaxLength(255);
        dlg.txtPassword->setText(password);
        dlg.TxtName->setValidator(nullptr);
        dlg.TxtName->setText(name);
        QTest::mouseClick(dlg.BtnOk, Qt::LeftButton);
        if (focus.isEmpty()) {
            QVERIFY(script.Asked.isEmpty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(!dlg.isVisible());
            return;
        }
        // Checking stops at the first fault, so one press of OK brings one message, unlike the
        // site dialog, which reports all its faults in a row.
        QCOMPARE(script.Asked.size(), 1);
        const TMsgBox &box = script.Asked.first();
        if (!message.isEmpty())
            QCOMPARE(box.FMainText, message);
        QCOMPARE(box.FCaption, QStringLiteral("Error"));
        QCOMPARE(box.FIcon, kIconError);
        QVERIFY(box.FHyperlinks);
        if (message == QStringLiteral("Please enter the password"))
            QCOMPARE(box.FSecondText, QStringLiteral("Or press the generate password button"));
        QVERIFY(dlg.isVisible());
        // Works because the box's object name equals the member name used in the table.
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(dlg.txtUsername->text(), username); // nothing typed is lost
    }

    // The emptied password would make OK complain, so silence here shows that Escape skips the
    // checks. The key goes to the notes box, which has to let it through to the dialog.
    void user_escapeInNotesCancelsWithoutChecks() {
        TMsgBoxScript script;
        TFrmAddUser dlg(Options());
        ShowActive(dlg);
        dlg.txtPassword->clear();
        dlg.TxtComments->setFocus();
        QTest::keyClicks(dlg.TxtComments, QStringLiteral("note"));
        QTest::keyClick(dlg.TxtComments, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(script.Asked.isEmpty());
    }

    void user_fieldsRoundTrip() {
        TUsers u;
        u.Username = QStringLiteral("ann");
        u.Password = QStringLiteral("pw");
        u.Name = QStringLiteral("Ann");
        u.Email = QStringLiteral("ann@x.org");
        u.Disabled = true;
        u.NeverExpires = false;
        // The date boxes hold no time of day, so only values made from a bare date can come back
        // equal.
        u.ExpiresOn = DateToDateTime(QDate(2027, 1, 2));
        u.CreatedOn = DateToDateTime(QDate(2020, 5, 6));
        u.Comments = QStringLiteral("line 1\nline 2");
        TFrmAddUser dlg(Options());
        dlg.LoadFromUser(u);
        QVERIFY(dlg.dtExpiresOn->isEnabled());
        TUsers back;
        // Starts the target off as a folder, so StoreToUser writes into a record that is not
        // blank.
        back.isFolder = true;
        dlg.StoreToUser(back);
        QCOMPARE(back, u);
    }

    void notes_findAddresses_data() {
        QTest::addColumn<QString>("line");
        // Kinds as the rows use them: 0 web, 1 mail, 2 news, 3 file, 4 any other scheme. Start
        // counts from 0.
        QTest::addColumn<QString>("found"); // "kind:start:length:target" joined by "|"
        QTest::newRow("web with full stop") << "see www.x.org."
                                            << "0:4:9:http://www.x.org";
        QTest::newRow("dots inside stay") << "https://a.b/c.html, next"
                                          << "0:0:18:https://a.b/c.html";
        QTest::newRow("bare mail") << "mail ann@x.org; now"
                                   << "1:5:9:mailto:ann@x.org";
        // Two addresses in one line come in reading order: the first covers 0 to 13, the blank is
        // at 14, and the second starts at 15.
        QTest::newRow("news and file") << "news:comp.lang file:///tmp/a"
                                       << "2:0:14:news:comp.lang|3:15:13:file:///tmp/a";
        QTest::newRow("other scheme") << "ssh://host"
                                      << "4:0:10:ssh://host";
        // A dot between digits or an @ standing alone does not make an address.
        QTest::newRow("no address") << "pi is 3.14 @ home"
                                    << "";
    }
    void notes_findAddresses() {
        QFETCH(QString, line);
        QFETCH(QString, found);
        QStringList got;
        // The target is filled in last, so a percent sequence inside an address cannot be taken
        // for a placeholder.
        for (const TNoteAddress &a : FindAddresses(line))
            got << QStringLiteral("%1:%2:%3:%4").arg(int(a.Kind)).arg(a.Start).arg(a.Length).arg(a.Target);
        QCOMPARE(got.join(QLatin1Char('|')), found);
    }

    void notes_singleClickOpensTheAddress() {
        QStringList opened;
        SetShellOpenHandler([&](const QString &t) { opened << t; });
        TNotesEdit notes;
        notes.setPlainText(QStringLiteral("go https://example.org now"));
        notes.resize(400, 100);
        ShowActive(notes);
        QTextCursor c(notes.document());
        // The address starts at index 3, so position 8 falls inside it, just after "https".
        // Position 1 is in the middle of "go".
        c.setPosition(8);
        const QPoint onAddress = notes.cursorRect(c).center();
        c.setPosition(1);
        const QPoint onWord = notes.cursorRect(c).center();
        // Plain text is clicked first, to show that it is the address and not just any click that
        // opens something.
        QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, onWord);
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, onAddress);
        QCOMPARE(opened, QStringList(QStringLiteral("https://example.org")));
    }

    // ---- site dialog ---------------------------------------------------------------------

    void site_ftpBoxesFollowTheCheckBox() {
        TFrmAddSite dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Add Site"));
        QVERIFY(!dlg.txtSiteAddress->isEnabled());
        QVERIFY(!dlg.LabelRemoteFolder->isEnabled());
        QVERIFY(!dlg.BtnTestConnection->isEnabled());
        QCOMPARE(dlg.TxtPassword->echoMode(), QLineEdit::Password);
        dlg.ChkFTP->click();
        QVERIFY(dlg.txtSiteAddress->isEnabled());
        QVERIFY(dlg.ChkHidePassword->isEnabled());
        QVERIFY(dlg.BtnTestConnection->isEnabled());
        dlg.ChkHidePassword->click();
        QCOMPARE(dlg.TxtPassword->echoMode(), QLineEdit::Normal);

        int tested = 0;
        // Adds 1 only when the callback receives this very dialog, so a total of 1 proves both a
        // single call and the right argument.
        dlg.OnTestConnection = [&](TFrmAddSite &d) { tested += &d == &dlg; };
        dlg.BtnTestConnection->click();
        QCOMPARE(tested, 1);

        // The port box keeps digits only; with the minus sign refused as well, a negative port
        // cannot be typed.
        QTest::keyClicks(dlg.TxtPort, QStringLiteral("2a1-"));
        QCOMPARE(dlg.TxtPort->text(), QStringLiteral("21"));
    }

    // The checks do not stop at the first fault: each empty box gets its own warning, in this
    // order, and the focus stays with the last one. An empty FTP password brings no warning.
    void site_emptyWithFtpShowsFiveWarningsAndFocusesTheLast() {
        TMsgBoxScript script;
        TFrmAddSite dlg;
        ShowActive(dlg);
        dlg.ChkFTP->click();
        QTest::mouseClick(dlg.BtnOk, Qt::LeftButton);
        QCOMPARE(
            script.MainTexts(),
            (QStringList{QStringLiteral("Please fill the site name"), QStringLiteral("Please fill the FTP Host/Server"),
                         QStringLiteral("Please fill the FTP Host/Server port"),
                         QStringLiteral("Please fill the FTP username"),
                         QStringLiteral("Please fill the FTP remote folder for the HTPasswrd file")}));
        for (const TMsgBox &box : script.Asked) {
            QCOMPARE(box.FCaption, QStringLiteral("Warning"));
            QCOMPARE(box.FIcon, kIconWarning);
        }
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget(), dlg.TxtRemoteDir);

        // Drops the five warnings above, so that the next check sees only what Cancel might ask.
        script.Asked.clear();
        QTest::mouseClick(dlg.BtnCancel, Qt::LeftButton);
        QVERIFY(script.Asked.isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void site_closingChecks_data() {
        QTest::addColumn<bool>("ftp");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message"); // empty: closes with OK
        QTest::newRow("no ftp, blank name is enough") << false << ""
                                                      << "";
        QTest::newRow("largest 32-bit port") << true << "2147483647"
                                             << "";
        // 4294967317 is 2^32 + 21: cut down to 32 bits it would pass as port 21, so the range has
        // to be checked on the full number.
        QTest::newRow("port over 32 bits") << true << "4294967317"
                                           << "The FTP port must be a number from 0 to 2147483647";
        // Too large even for 64 bits, but with FTP off the port is not looked at and the dialog
        // closes.
        QTest::newRow("huge port without ftp is not checked") << false << "99999999999999999999"
                                                              << "";
    }
    void site_closingChecks() {
        QFETCH(bool, ftp);
        QFETCH(QString, port);
        QFETCH(QString, message);
        TMsgBoxScript script;
        TFrmAddSite dlg;
        ShowActive(dlg);
        dlg.txtSiteName->setText(QStringLiteral(" "));
        dlg.ChkFTP->setChecked(ftp);
        // setChecked does not emit clicked, so the click handler is called by hand to bring the
        // FTP boxes into line with the check box. A box left disabled could not take the focus
        // that is checked below.
        dlg.ChkFTPClick();
        dlg.txtSiteAddress->setText(QStringLiteral("ftp.example.org"));
        dlg.TxtPort->setText(port);
        dlg.TxtFtpUsername->setText(QStringLiteral("u"));
        dlg.TxtRemoteDir->setText(QStringLiteral("/www"));
        QTest::mouseClick(dlg.BtnOk, Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(script.Asked.isEmpty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(script.MainTexts(), QStringList(message));
            QVERIFY(dlg.isVisible());
            QCOMPARE(QApplication::focusWidget(), dlg.TxtPort);
        }
    }

    void site_fieldsInAndOut() {
        TUsers site;
        site.isFolder = true;
        site.Name = QStringLiteral("Shop");
        site.LocalDir = QStringLiteral("/srv/shop");
        site.FTPSettings = true;
        site.SiteAddr = QStringLiteral("ftp.shop.org");
        site.SitePort = 2121;
        site.SiteUser = QStringLiteral("up");
        site.SitePassword = QStringLiteral("pw");
        site.SiteRemoteDir = QStringLiteral("/private");
        TFrmAddSite dlg;
        dlg.LoadFromSite(site);
        QCOMPARE(dlg.TxtPort->text(), QStringLiteral("2121"));
        // Loading has to enable the FTP boxes by itself, since no click took place.
        QVERIFY(dlg.TxtRemoteDir->isEnabled());
        // Starts as a copy, so fields the dialog does not edit stay equal and the comparison shows
        // whether storing spoils any.
        TUsers back = site;
        dlg.StoreToSite(back);
        QCOMPARE(back, site);

        dlg.ChkFTP->click(); // FTP off: the five FTP fields are cleared on store
        // Stored into the record that still holds the FTP values, so they must be overwritten, not
        // merely left unset.
        dlg.StoreToSite(back);
        QVERIFY(!back.FTPSettings);
        QCOMPARE(back.SitePort, 0);
        QVERIFY(back.SiteAddr.isEmpty() && back.SiteUser.isEmpty() && back.SitePassword.isEmpty() &&
                back.SiteRemoteDir.isEmpty());
        QCOMPARE(dlg.txtSiteAddress->text(), QStringLiteral("ftp.shop.org")); // the boxes keep their text
    }
};

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
