/*
 * Tests TaskMessage, a description of a message box put together by chained steps, and TaskDialog,
 * the window that shows one. Some tests look at the description or at a directly built dialog;
 * others call execute() and read the result. execute() blocks, so it is either answered by a
 * TaskMessageScript without a window or driven by executeDriven(), which queues the clicks
 * beforehand. The test handler and the shell open handler outlast a single test, so cleanup()
 * resets both.
 */
#include "ui/dialogs/taskdialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/common/desktopshell.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace qg;

namespace {

// Runs box.Execute() while `act` drives the real dialog once it is up.
int executeDriven(TaskMessage &box, const std::function<void(TaskDialog *)> &act) {
    // Queued before execute() and run by the dialog's own event loop. The callback is copied, so
    // it does not depend on the argument's lifetime.
    QTimer::singleShot(0, [act] {
        auto *dlg = qobject_cast<TaskDialog *>(QApplication::activeModalWidget());
        // Returns from this lambda alone: the test is marked as failed, but execute() goes on
        // waiting until the watchdog steps in.
        QVERIFY(dlg);
        act(dlg);
    });
    // A failed check inside `act` would leave the dialog up: end it rather than hang.
    QTimer watchdog;
    // The timer lives on the stack, so once execute() returns in time it is destroyed and cannot
    // close a dialog of a later test.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        // Casts to QDialog, not TaskDialog, so an unexpected dialog on top is ended too.
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dlg->done(-1);
    });
    watchdog.start(5000);
    return box.execute();
}

// Finds the button by the result it returns, not by its caption. A missing button fails the test
// but returns from this helper only; the caller's next statements still run.
void click(TaskDialog *dlg, int result) {
    QAbstractButton *b = dlg->buttonFor(result);
    QVERIFY2(b, qPrintable(QStringLiteral("no button for %1").arg(result)));
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

class TestTaskMessage : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        // Runs after failed tests too. The link test installs a handler that refers to a local
        // list, which must not be called once that test is over.
        TaskMessage::setTestHandler({});
        setShellOpenHandler({});
    }

    void steps_chainWithoutChangingTheirInput() {
        const TaskMessage first = taskMessage(QStringLiteral("Main"));
        const TaskMessage full =
            first.text(QStringLiteral("Second")).text(QStringLiteral("Third")).text(QStringLiteral("Fourth"));
        // Each step returns an altered copy, so the box it was called on still has no second text.
        QCOMPARE(first.secondText, QString());
        QCOMPARE(full.mainText, QStringLiteral("Main"));
        // The first text() sets the text and each later one adds a blank line before its own,
        // written as two CR LF pairs.
        QCOMPARE(full.secondText, QStringLiteral("Second\r\n\r\nThird\r\n\r\nFourth"));

        QCOMPARE(first.flags, 0x1008u);
        const TaskMessage yesNo = first.yesNo();
        QCOMPARE(yesNo.buttons, CommonButtons(YesButton | NoButton));
        // yesNo() also takes a flag away: 0x1008 without the bit 0x0008 is 0x1000. The next check
        // shows that the source box still has it.
        QCOMPARE(yesNo.flags, 0x1000u);
        QCOMPARE(first.flags, 0x1008u);
        // Only the first call adds something, 0x1008 to 0x1018. 32 and -1 are accepted and leave
        // the flags as they are.
        QCOMPARE(first.addFlag(UseCommandLinks).addFlag(32).addFlag(-1).flags, 0x1018u);

        QCOMPARE(first.question().icon, 32514);
        QCOMPARE(first.yesNoCancel().buttons, CommonButtons(YesButton | NoButton | CancelButton));

        // Arguments are inserted literally, even when they look like placeholders.
        QCOMPARE(first.textFmt(QStringLiteral("%1 has %2"), {QStringLiteral("%2"), QStringLiteral("x")}).secondText,
                 QStringLiteral("%2 has x"));

        bool flag = true;
        // The flag serves twice: its value now gives the initial tick, and its address is kept for
        // the answer, so it has to outlive execute().
        const TaskMessage v = first.verification(QStringLiteral("Do not ask again"), &flag);
        QVERIFY(v.verificationChecked);
        QCOMPARE(v.verificationResult, &flag);
    }

    void seam_answersWithoutAWindowAndWritesBack() {
        QWidget owner;
        TaskMessageScript script({YesResult});
        // Stands in for the user's tick. The flag starts out false, so a true afterwards must have
        // been written back.
        script.verificationAnswer = [](const TaskMessage &) { return true; };
        bool flag = false;
        TaskMessage box = taskMessage(QStringLiteral("Delete?")).yesNo().verification(QStringLiteral("Always"), &flag);
        QCOMPARE(box.execute(&owner), YesResult);
        QVERIFY(flag);
        QCOMPARE(box.owner.data(), &owner);
        QCOMPARE(taskMessage(QStringLiteral("Next")).execute(), CancelResult); // queue empty: fallback
        // The box that fell back to Cancel is recorded as well, in the order of the calls.
        QCOMPARE(script.mainTexts(), QStringList({QStringLiteral("Delete?"), QStringLiteral("Next")}));
        QCOMPARE(script.asked.first().owner.data(), &owner);
    }

    void execute_returnsThePressedButton_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("press"); // a result to click, or -Qt::Key to type
        QTest::addColumn<int>("expected");
        // The order is fixed by the switch in the test function, which uses the bare numbers 1 to
        // 4 because this enum is local. Plain is 0 and has no case there.
        enum { Plain, YesNo, Custom, Links, DefNo };
        QTest::newRow("ok button") << int(Plain) << OkResult << OkResult;
        // A key is stored negated, which keeps it apart from the results, all positive here.
        QTest::newRow("escape") << int(Plain) << -int(Qt::Key_Escape) << CancelResult;
        QTest::newRow("enter on the default") << int(Plain) << -int(Qt::Key_Return) << OkResult;
        QTest::newRow("yes") << int(YesNo) << YesResult << YesResult;
        QTest::newRow("no") << int(YesNo) << NoResult << NoResult;
        QTest::newRow("custom button") << int(Custom) << 42 << 42;
        // 43 is expected because that button is added as the default, ahead of the OK and Cancel
        // the box also has.
        QTest::newRow("custom default on enter") << int(Custom) << -int(Qt::Key_Return) << 43;
        QTest::newRow("command link") << int(Links) << 100 << 100;
        QTest::newRow("default common button") << int(DefNo) << -int(Qt::Key_Return) << NoResult;
    }
    void execute_returnsThePressedButton() {
        QFETCH(int, kind);
        QFETCH(int, press);
        QFETCH(int, expected);
        TaskMessage box = taskMessage(QStringLiteral("Main"));
        // The steps leave their box alone, so each case must assign the result back.
        switch (kind) {
        case 1:
            box = box.yesNo();
            break;
        case 2:
            box = box.okCancel()
                      .addButton(QStringLiteral("Forty-two"), 42)
                      .addButton(QStringLiteral("Default"), 43, true);
            break;
        case 3:
            box = box.addFlag(UseCommandLinks)
                      .addButton(QStringLiteral("Go\nthere"), 100)
                      .addButton(QStringLiteral("Stay"), 101);
            break;
        case 4:
            box = box.yesNoCancel().defButton(NoButton);
            break;
        }
        const int result = executeDriven(box, [press](TaskDialog *dlg) {
            // QTest delivers the key to exactly the widget it is given, so it goes to the one with
            // focus, as a real key press would. Negating press again restores the key code.
            if (press < 0)
                QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key(-press));
            else
                click(dlg, press);
        });
        QCOMPARE(result, expected);
    }

    void yesNo_refusesEscapeAndClose() {
        TaskMessage box = taskMessage(QStringLiteral("Sure?")).yesNo();
        bool stayedOpen = false;
        const int result = executeDriven(box, [&](TaskDialog *dlg) {
            // Both ways out are tried in turn; if either were accepted, the dialog would no longer
            // be visible when that is noted.
            QTest::keyClick(dlg, Qt::Key_Escape);
            dlg->close();
            stayedOpen = dlg->isVisible();
            // A proper answer is still needed to end the modal loop, otherwise the watchdog would
            // have to do it.
            click(dlg, NoResult);
        });
        QVERIFY(stayedOpen);
        QCOMPARE(result, NoResult);
    }

    void dialog_showsTheBox() {
        QString noteOfLink;
        TaskMessage box = taskMessage(QStringLiteral("Main")).text(QStringLiteral("Second")).text(QStringLiteral("Third"));
        TaskDialog plain(box);
        QCOMPARE(plain.windowTitle(), QStringLiteral("Quillgate"));
        QCOMPARE(plain.mainInstructionLabel()->text(), QStringLiteral("Main"));
        // The CR LF pairs held in the box arrive in the label as plain line feeds.
        QCOMPARE(plain.contentLabel()->text(), QStringLiteral("Second\n\nThird"));
        QVERIFY(plain.buttonFor(OkResult)); // no buttons asked for: a single OK
        QCOMPARE(plain.findChildren<QPushButton *>().size(), 1);
        // Without an icon the label is not merely hidden, it does not exist.
        QVERIFY(!plain.findChild<QLabel *>(QStringLiteral("mainIcon")));

        TaskDialog titled(
            box.windowCaption(QStringLiteral("Error")).error().footer(QStringLiteral("Foot"), kIconInformation));
        QCOMPARE(titled.windowTitle(), QStringLiteral("Error"));
        QVERIFY(titled.findChild<QLabel *>(QStringLiteral("mainIcon")));
        QVERIFY(titled.findChild<QLabel *>(QStringLiteral("footerIcon")));
        QCOMPARE(titled.footerLabel()->text(), QStringLiteral("Foot"));

        // The title, icon and footer of the previous dialog are not carried over, because those
        // steps changed copies and box itself is still plain.
        TaskDialog links(box.addFlag(UseCommandLinks).addButton(QStringLiteral("Open it\nThe note"), 10));
        auto *link = qobject_cast<QCommandLinkButton *>(links.buttonFor(10));
        QVERIFY(link);
        // The caption is split at the line break: the first part becomes the link's text, the rest
        // its description.
        QCOMPARE(link->text(), QStringLiteral("Open it"));
        QCOMPARE(link->description(), QStringLiteral("The note"));
        QVERIFY(!links.buttonFor(OkResult)); // custom buttons only: no OK added

        TaskDialog details(box.details(QStringLiteral("Log text"), DetailsInFooter, QStringLiteral("Connection log")));
        // Has to be shown first, since a child of a hidden window is never visible and the check
        // below would then prove nothing.
        details.show();
        QVERIFY(!details.detailsLabel()->isVisible());
        QCOMPARE(details.detailsButton()->text(), QStringLiteral("Connection log"));
        QTest::mouseClick(details.detailsButton(), Qt::LeftButton);
        QVERIFY(details.detailsLabel()->isVisible());
        // The last argument opens the details from the start, so no click is needed here.
        TaskDialog expanded(box.details(QStringLiteral("Log"), DetailsInContent, QString(), true));
        expanded.show();
        QVERIFY(expanded.detailsLabel()->isVisible());
    }

    void verification_flagReceivesTheFinalState() {
        // Starting with true tests both directions: the box must open ticked, and the click that
        // unticks it must bring the flag to false.
        bool flag = true;
        TaskMessage box = taskMessage(QStringLiteral("Main")).verification(QStringLiteral("Do not show again"), &flag);
        bool startedTicked = false;
        executeDriven(box, [&](TaskDialog *dlg) {
            startedTicked = dlg->verificationBox()->isChecked();
            QTest::mouseClick(dlg->verificationBox(), Qt::LeftButton);
            click(dlg, OkResult);
        });
        QVERIFY(startedTicked);
        QVERIFY(!flag);
    }

    void links_goToTheHandlerElseTheDesktop() {
        QStringList handled, opened;
        // Collects what would go to the desktop, so the test can tell which of the two routes a
        // link took.
        setShellOpenHandler([&](const QString &t) { opened << t; });
        const QString text = QStringLiteral("See <a href=\"https://example.org/a?b=1&c=2\">the page</a> <b>now</b>");

        TaskDialog withHandler(
            taskMessage(QStringLiteral("Main")).text(text).hypertext([&](const QString &a) { handled << a; }));
        withHandler.show();
        // The signal is emitted by hand, which avoids having to find the link's position inside
        // the label.
        emit withHandler.contentLabel()->linkActivated(QStringLiteral("https://example.org/a?b=1&c=2"));
        QCOMPARE(handled, QStringList(QStringLiteral("https://example.org/a?b=1&c=2")));
        QVERIFY(opened.isEmpty());
        QVERIFY(withHandler.isVisible()); // a link keeps the dialog open

        // hypertext() without a handler still turns links on, and the address then goes to the
        // shell open handler.
        TaskDialog noHandler(taskMessage(QStringLiteral("Main")).text(text).hypertext());
        emit noHandler.contentLabel()->linkActivated(QStringLiteral("https://example.org/"));
        QCOMPARE(opened, QStringList(QStringLiteral("https://example.org/")));

        // Only anchors are markup; other tags are shown as typed.
        const QString html = TaskDialog::labelText(text, true);
        // The address is escaped inside the attribute, so its & becomes &amp;, while the anchor
        // itself stays markup.
        QVERIFY(html.contains(QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">the page</a>")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;now&lt;/b&gt;")));
        // With links off nothing is escaped: the text comes back exactly as given, tags included.
        QCOMPARE(TaskDialog::labelText(text, false), text);
    }
};

QTEST_MAIN(TestTaskMessage)
#include "tst_taskmessage.moc"
