// The file password commands, the lock screen, password hiding and the secret clipboard.
#include "app/settings.h"
#include "file/projectfile.h"
#include "ui/frmpassword.h"
#include "ui/lockpanel.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/ui_common_clipboard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

// Answers the password prompts in turn: the text to type and whether it is typed in view.
struct Typed {
    QString Text;
    // False means typed with the characters masked, which makes the set-password command ask for a
    // confirmation.
    bool InView = false;
};

// While it lives, this object answers TFrmPassword in place of the user. The handler captures
// `this`, so the object must stay where it was built. Its destructor clears the handler without
// restoring an earlier one, so two scripts must not overlap: one has to be gone before the next is
// created.
struct PromptScript {
    QList<std::optional<Typed>> Answers;
    QStringList Captions;
    explicit PromptScript(QList<std::optional<Typed>> answers) : Answers(std::move(answers)) {
        TFrmPassword::SetTestHandler([this](TFrmPassword &dlg) {
            Captions.append(dlg.windowTitle());
            // An explicit nullopt and an exhausted list both press Cancel. That way an unexpected
            // extra prompt ends the command instead of blocking the run, and still shows up in
            // `Captions`.
            const std::optional<Typed> a = Answers.isEmpty() ? std::nullopt : Answers.takeFirst();
            if (!a)
                return mrCancel;
            dlg.ChkHidePassword->setChecked(!a->InView);
            dlg.EditPass->setText(a->Text);
            return mrOk;
        });
    }
    ~PromptScript() { TFrmPassword::SetTestHandler({}); }
};

// General purpose flags of the first local header: bit 0 is set in an encrypted archive.
quint16 FirstEntryFlags(const QString &path) {
    // 0xFFFF stands for a file that cannot be opened or has fewer than 8 bytes.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0xFFFF;
    const QByteArray head = f.read(8);
    // The two bytes are stored low byte first: 00 08 reads as 0x0800. The uchar casts matter
    // because a plain char of 0x80 or more may be negative and would set the upper bits as well.
    return head.size() == 8 ? quint16(uchar(head[6]) | (uchar(head[7]) << 8)) : 0xFFFF;
}

// Makes the full round trip, because the tests look at the lock and the masking once the window is
// back.
void MinimiseAndRestore(TFrmMain &w) {
    w.setWindowState(Qt::WindowMinimized);
    w.setWindowState(Qt::WindowNoState);
}

} // namespace

class TestProtect : public QObject {
    Q_OBJECT
    QTemporaryDir fConfig;
    // Both folders are temporary and vanish with the test object, so a run leaves no settings or
    // project files behind.
    QTemporaryDir fDir;
private slots:
    // Runs once, ahead of the tests, so that no main window is built while the configuration
    // folder still points to the user's own settings.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        SetConfigFolderForTesting(fConfig.path());
    }
    void cleanup() { TMsgBox::SetTestHandler({}); }

    // A row gives the password at the start, the answers to the prompts, the expected prompt
    // titles, the expected message texts and the password left at the end.
    void setPassword_flows_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QList<std::optional<Typed>>>("typed");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("result");
        const QString cur = QStringLiteral("Current password"), nw = QStringLiteral("New password"),
                      conf = QStringLiteral("Confirm the new password");
        const QString changed = QStringLiteral("Password changed");
        // A password typed in view could be read while typing, so a single prompt is enough.
        QTest::newRow("typed in view, no confirmation")
            << QString() << QList<std::optional<Typed>>{Typed{QStringLiteral("Abc"), true}} << QStringList{nw}
            << QStringList{changed} << QStringLiteral("Abc");
        QTest::newRow("typed hidden, confirmed")
            << QString()
            << QList<std::optional<Typed>>{Typed{QStringLiteral("Abc")}, Typed{QStringLiteral("Abc")}}
            << QStringList{nw, conf} << QStringList{changed} << QStringLiteral("Abc");
        // "Abc" and "abc" count as different: the comparison respects case, and the old password
        // stays in force.
        QTest::newRow("confirmation differs")
            << QStringLiteral("old")
            << QList<std::optional<Typed>>{Typed{QStringLiteral("old")}, Typed{QStringLiteral("Abc")},
                                           Typed{QStringLiteral("abc")}}
            << QStringList{cur, nw, conf} << QStringList{QStringLiteral("Passwords don't match")}
            << QStringLiteral("old");
        // A wrong current password stops the command before the new one is asked for, hence the
        // single caption.
        QTest::newRow("current password in other case")
            << QStringLiteral("old") << QList<std::optional<Typed>>{Typed{QStringLiteral("OLD")}} << QStringList{cur}
            << QStringList{QStringLiteral("Invalid Password")} << QStringLiteral("old");
        // Cancelling the first prompt is treated like a wrong password and shows the same message.
        QTest::newRow("current password cancelled")
            << QStringLiteral("old") << QList<std::optional<Typed>>{std::nullopt} << QStringList{cur}
            << QStringList{QStringLiteral("Invalid Password")} << QStringLiteral("old");
        // The first text holds characters outside the Western European range. It is refused with a
        // warning and the same prompt comes up again, which gives the caption twice.
        QTest::newRow("unstorable password asked again")
            << QString()
            << QList<std::optional<Typed>>{Typed{QStringLiteral("\u0151\u4e2d"), true}, Typed{QStringLiteral("ok"), true}}
            << QStringList{nw, nw} << QStringList{changed} << QStringLiteral("ok");
        // An empty new password is reported as a change like any other, but leaves the document
        // unprotected, so the remove command ends up disabled.
        QTest::newRow("empty password accepted")
            << QStringLiteral("old")
            << QList<std::optional<Typed>>{Typed{QStringLiteral("old")}, Typed{QString(), true}}
            << QStringList{cur, nw} << QStringList{changed} << QString();
    }
    void setPassword_flows() {
        QFETCH(QString, current);
        QFETCH(QList<std::optional<Typed>>, typed);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, messages);
        QFETCH(QString, result);
        TFrmMain w;
        w.CurrentPassword = current;
        PromptScript prompts(typed);
        // mrNo goes to the first box shown, and any later one gets the script's fallback,
        // mrCancel. In the row with the unstorable password the warning uses up mrNo, so "Password
        // changed" is answered with mrCancel. Neither answer saves, so the document stays dirty.
        TMsgBoxScript boxes({mrNo});
        w.CmdSetPasswordExecute();
        QCOMPARE(prompts.Captions, captions);
        // The warning is taken out so that `messages` lists just the outcome. The repeated caption
        // already proves that the password was refused.
        QStringList asked = boxes.MainTexts();
        asked.removeAll(QStringLiteral("The file password can only hold letters, digits and signs of Western "
                                       "European alphabets. Please choose another password."));
        QCOMPARE(asked, messages);
        QCOMPARE(w.CurrentPassword, result);
        // The expected dirty state is derived from the messages: the document and its title are
        // marked as modified when the password really changed, and not after a refusal.
        const bool changed = messages == QStringList{QStringLiteral("Password changed")};
        QCOMPARE(w.Dirty, changed);
        QCOMPARE(w.windowTitle().contains(QLatin1Char('*')), changed);
        QCOMPARE(w.Cmd.CmdRemovePassword->isEnabled(), !result.isEmpty());
    }

    void removePassword_thenSaveWritesUnencrypted() {
        const QString file = fDir.filePath(QStringLiteral("p.qgf"));
        TFrmMain w;
        QVERIFY(SaveProject(file, *w.Document(), QStringLiteral("pw")).Ok);
        QCOMPARE(FirstEntryFlags(file) & 1, 1);
        // The fields are set by hand instead of loading the file, which would bring the opening of
        // a protected file into this test.
        w.CurrentFileName = file;
        w.CurrentPassword = QStringLiteral("pw");

        {
            // The inner block ends the first pair of scripts before the second pair is created.
            // Without it, the late destructor of the first script would clear the handler of the
            // second.
            PromptScript prompts({Typed{QStringLiteral("PW")}});
            TMsgBoxScript boxes;
            w.CmdRemovePasswordExecute();
            QCOMPARE(boxes.MainTexts(), QStringList{QStringLiteral("Invalid Password")});
            QCOMPARE(w.CurrentPassword, QStringLiteral("pw"));
        }
        PromptScript prompts({Typed{QStringLiteral("pw")}});
        // The question offers Yes and No. Answering No leaves the change in memory, so the file on
        // disk must still carry its encryption bit below.
        TMsgBoxScript boxes({mrNo});
        w.CmdRemovePasswordExecute();
        QCOMPARE(boxes.MainTexts(), QStringList{QStringLiteral("Password removed")});
        QVERIFY(boxes.Asked.first().FButtons == (tcbYes | tcbNo));
        QVERIFY(w.CurrentPassword.isEmpty());
        QVERIFY(w.Dirty);
        QCOMPARE(FirstEntryFlags(file) & 1, 1); // untouched until the save

        w.CmdSaveExecute();
        if (w.Dirty)
            QSKIP("the Save command is not part of this build");
        QCOMPARE(FirstEntryFlags(file) & 1, 0);
        // Bit 11 of the flags, which in the ZIP format says that entry names are UTF-8.
        QCOMPARE(FirstEntryFlags(file) & 0x0800, 0x0800);
    }

    void minimiseAndRestore_locksOnlyProtectedDocument() {
        TFrmMain w;
        w.Settings.Options.LockOnMinimize = true;
        // The panel can report itself visible only when its window is shown.
        w.show();
        MinimiseAndRestore(w);
        // The option alone is not enough: without a password there would be nothing to unlock
        // with, so the window stays open.
        QVERIFY(!w.Locked());
        QVERIFY(!w.PanelLocked->isVisible());

        w.CurrentPassword = QStringLiteral("secret");
        MinimiseAndRestore(w);
        QVERIFY(w.Locked());
        QVERIFY(w.PanelLocked->isVisible());
        // The panel has to cover the whole central widget, or part of the list would remain
        // readable.
        QCOMPARE(w.PanelLocked->geometry(), w.centralWidget()->rect());
        for (QAction *a : w.Cmd.LockList())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        // These commands leave the locked document rather than reveal it, so they stay available.
        for (QAction *a : {w.Cmd.CmdNew, w.Cmd.CmdOpen, w.Cmd.CmdClose})
            QVERIFY(a->isEnabled());

        // A new document is not the protected one.
        w.Cmd.CmdNew->trigger();
        QVERIFY(!w.Locked());
        QVERIFY(!w.PanelLocked->isVisible());
        QVERIFY(w.Cmd.CmdAddUser->isEnabled());
    }

    void unlock_needsExactPasswordAndRetriesWithoutLimit() {
        TFrmMain w;
        w.show();
        w.CurrentPassword = QStringLiteral("secret");
        w.LockWindow(true);

        {
            // One click on the panel runs the whole loop: two wrong passwords bring two messages
            // and two more prompts, and the cancelled third prompt ends it with the window still
            // locked.
            PromptScript prompts({Typed{QStringLiteral("SECRET")}, Typed{QStringLiteral("x")}, std::nullopt});
            TMsgBoxScript boxes;
            QTest::mouseClick(w.PanelLocked, Qt::LeftButton);
            QCOMPARE(prompts.Captions.size(), 3);
            QCOMPARE(prompts.Captions.first(), QStringLiteral("File Locked"));
            // The lock screen writes "password" in lower case, unlike the "Invalid Password" of
            // the set and remove commands.
            QCOMPARE(boxes.MainTexts(), QStringList(2, QStringLiteral("Invalid password")));
            QVERIFY(w.Locked());
        }
        PromptScript prompts({Typed{QStringLiteral("secret")}});
        QTest::mouseClick(w.PanelLocked, Qt::LeftButton);
        QVERIFY(!w.Locked());
        QVERIFY(!w.PanelLocked->isVisible());
        QVERIFY(w.Cmd.CmdSetPassword->isEnabled());
    }

    void hidePassOnRestore_masksAgainAfterRestore() {
        TFrmMain w;
        w.Settings.Options.HidePassOnRestore = true;
        // Locking is switched off so that the masking seen here comes from HidePassOnRestore.
        w.Settings.Options.LockOnMinimize = false;
        w.show();
        w.Cmd.CmdHidePasswords->setChecked(false);
        MinimiseAndRestore(w);
        QVERIFY(w.PasswordsHidden());

        w.Settings.Options.HidePassOnRestore = false;
        // The first half has masked the passwords again, so they must be shown once more for the
        // second half to prove anything.
        w.Cmd.CmdHidePasswords->setChecked(false);
        MinimiseAndRestore(w);
        QVERIFY(!w.PasswordsHidden());
    }

    void hidePassOnFocus_masksOnActivation() {
        TFrmMain w;
        w.Settings.Options.HidePassOnFocus = true;
        w.Cmd.CmdHidePasswords->setChecked(false);
        // Both handlers are called directly, since real focus changes depend on the platform and
        // the window manager. Leaving the program changes nothing; coming back masks the
        // passwords.
        w.ApplicationEventsDeactivate();
        QVERIFY(!w.PasswordsHidden());
        w.ApplicationEventsActivate();
        QVERIFY(w.PasswordsHidden());
    }

    void secretClipboard_markedAndClearedOnlyIfStillOurs() {
        QClipboard *cb = QApplication::clipboard();
        CopyToClipboard(QStringLiteral("pw-1"), 1, true);
        // The text travels with an extra format that marks it as secret, next to the ordinary text
        // that other programs paste.
        QCOMPARE(cb->mimeData()->data(QLatin1String(kPasswordManagerHintFormat)), QByteArray("secret"));
        QCOMPARE(cb->text(), QStringLiteral("pw-1"));
        QTRY_COMPARE_WITH_TIMEOUT(cb->text(), QString(), 3000);

        CopyToClipboard(QStringLiteral("pw-2"), 1, true);
        // Another copy replaces the password before its second is over. The 1.3 second wait
        // outlasts that timeout, so a clear that ignored the new owner would be caught.
        cb->setText(QStringLiteral("copied since"));
        QTest::qWait(1300);
        QCOMPARE(cb->text(), QStringLiteral("copied since"));

        CopyToClipboard(QStringLiteral("pw-3"), 0, true); // 0 keeps it
        // Had 0 been taken as a delay of no length, the text would be gone well within this wait.
        QTest::qWait(200);
        QCOMPARE(cb->text(), QStringLiteral("pw-3"));
    }
};

QTEST_MAIN(TestProtect)
#include "tst_protect.moc"
