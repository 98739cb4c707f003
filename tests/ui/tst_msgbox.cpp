/*
 * Checks the message box at three depths. The builder steps are compared as plain values, a
 * TMsgBoxScript answers Execute without a window, and the TTaskDialog itself is either built
 * directly for its widgets to be read or run modally and driven with clicks and keys. Modal runs
 * go through ExecuteDriven, which queues the action before Execute blocks. The script and the
 * shell-open handler stay installed beyond a single box, so cleanup removes them after each test.
 */
#include "ui/dlg_taskdialog.h"
#include "ui/msgbox.h"
#include "ui/ui_common_shell.h"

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
int ExecuteDriven(TMsgBox &box, const std::function<void(TTaskDialog *)> &act)
{
    // The timer is queued before Execute blocks and fires inside the dialog's own event loop, when
    // the dialog is the active modal widget. Calling `act` directly would find no dialog yet.
    QTimer::singleShot(0, [act] {
        auto *dlg = qobject_cast<TTaskDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        act(dlg);
    });
    // A failed check inside `act` would leave the dialog up: end it rather than hang.
    QTimer watchdog;
    // The watchdog is a local object, so returning from Execute destroys it and a late timeout
    // cannot close the dialog of a later test.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dlg->done(-1);
    });
    watchdog.start(5000);
    return box.Execute();
}

// QVERIFY2 returns from this helper and not from the test, so with a missing button nothing is
// clicked and the watchdog ends the dialog after 5 seconds.
void Click(TTaskDialog *dlg, int result)
{
    QAbstractButton *b = dlg->ButtonFor(result);
    QVERIFY2(b, qPrintable(QStringLiteral("no button for %1").arg(result)));
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and each data row, also when a check has failed and returned early. The
    // shell-open handler set in links_goToTheHandlerElseTheDesktop holds references to that test's
    // locals, so it must not survive it.
    void cleanup()
    {
        TMsgBox::SetTestHandler({});
        SetShellOpenHandler({});
    }

    void steps_chainWithoutChangingTheirInput()
    {
        // Being const, `first` can serve as the base of all the steps below: a step returns a
        // changed copy and leaves its input alone.
        const TMsgBox first = MsgBox(QStringLiteral("Main"));
        const TMsgBox full = first.Text(QStringLiteral("Second")).Text(QStringLiteral("Third")).Text(QStringLiteral("Fourth"));
        QCOMPARE(first.FSecondText, QString());
        QCOMPARE(full.FMainText, QStringLiteral("Main"));
        // A further Text call is joined to the earlier text with a blank line in between. The
        // first one gets no separator.
        QCOMPARE(full.FSecondText, QStringLiteral("Second\r\n\r\nThird\r\n\r\nFourth"));

        QCOMPARE(first.FFlags, 0x1008u);
        const TMsgBox yesNo = first.YesNo();
        QCOMPARE(yesNo.FButtons, TCommonButtons(tcbYes | tcbNo));
        // YesNo takes the 0x0008 bit away: 0x1008 becomes 0x1000. A box built this way then
        // ignores Escape and close, as yesNo_refusesEscapeAndClose shows.
        QCOMPARE(yesNo.FFlags, 0x1000u);
        QCOMPARE(first.FFlags, 0x1008u);
        // 32 and -1 are out of range and must leave the flags alone: 0x1008 plus 0x0010 for the
        // command links gives 0x1018.
        QCOMPARE(first.AddFlag(tfUseCommandLinks).AddFlag(32).AddFlag(-1).FFlags, 0x1018u);

        QCOMPARE(first.Question().FIcon, 32514);
        QCOMPARE(first.YesNoCancel().FButtons, TCommonButtons(tcbYes | tcbNo | tcbCancel));

        // Arguments are inserted literally, even when they look like placeholders.
        QCOMPARE(first.TextFmt(QStringLiteral("%1 has %2"), {QStringLiteral("%2"), QStringLiteral("x")}).FSecondText,
                 QStringLiteral("%2 has x"));

        bool flag = true;
        // The checkbox starts from the value the pointer refers to. The box keeps the pointer
        // itself for the write-back, so `flag` must outlive Execute.
        const TMsgBox v = first.Verification(QStringLiteral("Do not ask again"), &flag);
        QVERIFY(v.FVerificationChecked);
        QCOMPARE(v.FVerificationCheckedRes, &flag);
    }

    void seam_answersWithoutAWindowAndWritesBack()
    {
        QWidget owner;
        // Answers are taken in order. mrYes goes to the first box, and the second finds the queue
        // empty.
        TMsgBoxScript script({mrYes});
        script.VerificationAnswer = [](const TMsgBox &) { return true; };
        bool flag = false;
        TMsgBox box = MsgBox(QStringLiteral("Delete?")).YesNo().Verification(QStringLiteral("Always"), &flag);
        QCOMPARE(box.Execute(&owner), mrYes);
        QVERIFY(flag);
        // Execute stores the owner in the box before it is answered, so the copy recorded in
        // `Asked` carries it too.
        QCOMPARE(box.FOwner.data(), &owner);
        QCOMPARE(MsgBox(QStringLiteral("Next")).Execute(), mrCancel); // queue empty: fallback
        QCOMPARE(script.MainTexts(), QStringList({QStringLiteral("Delete?"), QStringLiteral("Next")}));
        QCOMPARE(script.Asked.first().FOwner.data(), &owner);
    }

    void execute_returnsThePressedButton_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("press"); // a result to click, or -Qt::Key to type
        QTest::addColumn<int>("expected");
        // The values must match the case numbers in the test below. Plain is 0 and has no case,
        // which leaves the box without any buttons asked for.
        enum { Plain, YesNo, Custom, Links, DefNo };
        QTest::newRow("ok button") << int(Plain) << mrOk << mrOk;
        // Escape gives mrCancel although the plain box shows just an OK button.
        QTest::newRow("escape") << int(Plain) << -int(Qt::Key_Escape) << mrCancel;
        QTest::newRow("enter on the default") << int(Plain) << -int(Qt::Key_Return) << mrOk;
        QTest::newRow("yes") << int(YesNo) << mrYes << mrYes;
        QTest::newRow("no") << int(YesNo) << mrNo << mrNo;
        QTest::newRow("custom button") << int(Custom) << 42 << 42;
        // The box also has OK and Cancel, so a result of 43 shows that the custom default wins
        // over the common OK button.
        QTest::newRow("custom default on enter") << int(Custom) << -int(Qt::Key_Return) << 43;
        QTest::newRow("command link") << int(Links) << 100 << 100;
        QTest::newRow("default common button") << int(DefNo) << -int(Qt::Key_Return) << mrNo;
    }
    void execute_returnsThePressedButton()
    {
        QFETCH(int, kind);
        QFETCH(int, press);
        QFETCH(int, expected);
        TMsgBox box = MsgBox(QStringLiteral("Main"));
        switch (kind) {
        case 1: box = box.YesNo(); break;
        case 2:
            box = box.OKCancel().AddButton(QStringLiteral("Forty-two"), 42).AddButton(QStringLiteral("Default"), 43, true);
            break;
        case 3:
            box = box.AddFlag(tfUseCommandLinks).AddButton(QStringLiteral("Go\nthere"), 100).AddButton(QStringLiteral("Stay"), 101);
            break;
        case 4: box = box.YesNoCancel().DefButton(tcbNo); break;
        }
        const int result = ExecuteDriven(box, [press](TTaskDialog *dlg) {
            // Typed keys go to the widget with the focus, as they would from a keyboard, or to the
            // dialog when nothing has it. Negating again restores the key code.
            if (press < 0)
                QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key(-press));
            else
                Click(dlg, press);
        });
        QCOMPARE(result, expected);
    }

    void yesNo_refusesEscapeAndClose()
    {
        TMsgBox box = MsgBox(QStringLiteral("Sure?")).YesNo();
        bool stayedOpen = false;
        const int result = ExecuteDriven(box, [&](TTaskDialog *dlg) {
            QTest::keyClick(dlg, Qt::Key_Escape);
            dlg->close();
            // The state has to be read before the click on No, which closes the dialog. It is
            // checked after Execute returns, where a failure ends the test itself.
            stayedOpen = dlg->isVisible();
            Click(dlg, mrNo);
        });
        QVERIFY(stayedOpen);
        QCOMPARE(result, mrNo);
    }

    // Builds the dialogs without Execute, so their widgets can be read with no modal loop running.
    // `box` is never modified: the later dialogs start from the same plain box, and icon, footer
    // or buttons of one do not reach the next.
    void dialog_showsTheBox()
    {
        QString noteOfLink;
        TMsgBox box = MsgBox(QStringLiteral("Main")).Text(QStringLiteral("Second")).Text(QStringLiteral("Third"));
        TTaskDialog plain(box);
        QCOMPARE(plain.windowTitle(), QStringLiteral("Quillgate"));
        QCOMPARE(plain.MainInstructionLabel()->text(), QStringLiteral("Main"));
        // The "\r\n" pairs stored in the box arrive in the label as single "\n" characters.
        QCOMPARE(plain.ContentLabel()->text(), QStringLiteral("Second\n\nThird"));
        QVERIFY(plain.ButtonFor(mrOk)); // no buttons asked for: a single OK
        QCOMPARE(plain.findChildren<QPushButton *>().size(), 1);
        QVERIFY(!plain.findChild<QLabel *>(QStringLiteral("mainIcon")));

        TTaskDialog titled(box.WindowCaption(QStringLiteral("Error")).Error().Footer(QStringLiteral("Foot"), kIconInformation));
        QCOMPARE(titled.windowTitle(), QStringLiteral("Error"));
        QVERIFY(titled.findChild<QLabel *>(QStringLiteral("mainIcon")));
        QVERIFY(titled.findChild<QLabel *>(QStringLiteral("footerIcon")));
        QCOMPARE(titled.FooterLabel()->text(), QStringLiteral("Foot"));

        // The button text is split at the line break: the part before it becomes the caption of
        // the link, the rest its description.
        TTaskDialog links(box.AddFlag(tfUseCommandLinks).AddButton(QStringLiteral("Open it\nThe note"), 10));
        auto *link = qobject_cast<QCommandLinkButton *>(links.ButtonFor(10));
        QVERIFY(link);
        QCOMPARE(link->text(), QStringLiteral("Open it"));
        QCOMPARE(link->description(), QStringLiteral("The note"));
        QVERIFY(!links.ButtonFor(mrOk)); // custom buttons only: no OK added

        TTaskDialog details(box.Details(QStringLiteral("Log text"), dpFooter, QStringLiteral("Connection log")));
        // isVisible() is false for a child of a hidden window, so the dialog must be shown before
        // the details label is tested. Otherwise the collapsed check would pass for the wrong
        // reason.
        details.show();
        QVERIFY(!details.DetailsLabel()->isVisible());
        QCOMPARE(details.DetailsButton()->text(), QStringLiteral("Connection log"));
        QTest::mouseClick(details.DetailsButton(), Qt::LeftButton);
        QVERIFY(details.DetailsLabel()->isVisible());
        // The last argument opens the details from the start, with no click on the button.
        TTaskDialog expanded(box.Details(QStringLiteral("Log"), dpMain, QString(), true));
        expanded.show();
        QVERIFY(expanded.DetailsLabel()->isVisible());
    }

    void verification_flagReceivesTheFinalState()
    {
        bool flag = true;
        TMsgBox box = MsgBox(QStringLiteral("Main")).Verification(QStringLiteral("Do not show again"), &flag);
        bool startedTicked = false;
        // The box starts ticked because `flag` is true. One click unticks it, and Execute writes
        // false back through the pointer.
        ExecuteDriven(box, [&](TTaskDialog *dlg) {
            startedTicked = dlg->VerificationBox()->isChecked();
            QTest::mouseClick(dlg->VerificationBox(), Qt::LeftButton);
            Click(dlg, mrOk);
        });
        QVERIFY(startedTicked);
        QVERIFY(!flag);
    }

    void links_goToTheHandlerElseTheDesktop()
    {
        QStringList handled, opened;
        SetShellOpenHandler([&](const QString &t) { opened << t; });
        const QString text = QStringLiteral("See <a href=\"https://example.org/a?b=1&c=2\">the page</a> <b>now</b>");

        TTaskDialog withHandler(MsgBox(QStringLiteral("Main")).Text(text).Hypertext([&](const QString &a) { handled << a; }));
        withHandler.show();
        // Emitting the label's signal stands in for a click on the link, whose position depends on
        // font and layout.
        emit withHandler.ContentLabel()->linkActivated(QStringLiteral("https://example.org/a?b=1&c=2"));
        QCOMPARE(handled, QStringList(QStringLiteral("https://example.org/a?b=1&c=2")));
        QVERIFY(opened.isEmpty());
        QVERIFY(withHandler.isVisible()); // a link keeps the dialog open

        // Hypertext without a callback still turns links on, but sends them to the shell-open
        // handler.
        TTaskDialog noHandler(MsgBox(QStringLiteral("Main")).Text(text).Hypertext());
        emit noHandler.ContentLabel()->linkActivated(QStringLiteral("https://example.org/"));
        QCOMPARE(opened, QStringList(QStringLiteral("https://example.org/")));

        // Only anchors are markup; other tags are shown as typed.
        const QString html = TTaskDialog::LabelText(text, true);
        // The bare & in the address becomes &amp; so that the label's rich text reads it back as
        // the same address.
        QVERIFY(html.contains(QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">the page</a>")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;now&lt;/b&gt;")));
        QCOMPARE(TTaskDialog::LabelText(text, false), text);
    }
};

// The test class is declared in a .cpp file, so the generated .moc has to be included after it for
// its meta-object code to be compiled.
QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
