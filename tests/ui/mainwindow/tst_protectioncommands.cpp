// The file password commands, the lock screen, password hiding and the secret clipboard.
#include "app/settings.h"
#include "file/projectfile.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/widgets/lockpanel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/protectioncommands.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/common/clipboard.h"
#include "windowdriver.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// Answers the password prompts in turn: the text to type and whether it is typed in view.
struct Typed {
    QString text;
    bool inView = false;
};

struct PromptScript {
    QList<std::optional<Typed>> m_answers;
    QStringList captions;
    explicit PromptScript(QList<std::optional<Typed>> answers) : m_answers(std::move(answers)) {
        PasswordDialog::setTestHandler([this](PasswordDialog &dlg) {
            captions.append(dlg.windowTitle());
            const std::optional<Typed> a = m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
            if (!a)
                return CancelResult;
            child<QCheckBox>(dlg, "hidePasswordCheck")->setChecked(!a->inView);
            child<QLineEdit>(dlg, "passwordEdit")->setText(a->text);
            return OkResult;
        });
    }
    ~PromptScript() { PasswordDialog::setTestHandler({}); }
};

// General purpose flags of the first local header: bit 0 is set in an encrypted archive.
quint16 firstEntryFlags(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0xFFFF;
    const QByteArray head = f.read(8);
    return head.size() == 8 ? quint16(uchar(head[6]) | (uchar(head[7]) << 8)) : 0xFFFF;
}

// Compression method of the first local header: 99 for AES, 8 for deflate alone or legacy.
quint16 firstEntryMethod(const QString &path) {
    QFile f(path);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(10) : QByteArray();
    return head.size() == 10 ? qFromLittleEndian<quint16>(head.constData() + 8) : 0xFFFF;
}

// A click on a check box's or radio button's indicator, at its left end: the button may be
// wider than what takes clicks.
void clickIndicator(QWidget *button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void minimiseAndRestore(MainWindow &w) {
    w.setWindowState(Qt::WindowMinimized);
    w.setWindowState(Qt::WindowNoState);
}

} // namespace

class TestProtectionCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
    }
    void cleanup() { TaskMessage::setTestHandler({}); }

    void setPassword_flows_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QList<std::optional<Typed>>>("typed");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("result");
        const QString cur = QStringLiteral("Current password"), nw = QStringLiteral("New password"),
                      conf = QStringLiteral("Confirm the new password");
        const QString changed = QStringLiteral("Password changed");
        QTest::newRow("typed in view, no confirmation")
            << QString() << QList<std::optional<Typed>>{Typed{QStringLiteral("Abc"), true}} << QStringList{nw}
            << QStringList{changed} << QStringLiteral("Abc");
        QTest::newRow("typed hidden, confirmed")
            << QString()
            << QList<std::optional<Typed>>{Typed{QStringLiteral("Abc")}, Typed{QStringLiteral("Abc")}}
            << QStringList{nw, conf} << QStringList{changed} << QStringLiteral("Abc");
        QTest::newRow("confirmation differs")
            << QStringLiteral("old")
            << QList<std::optional<Typed>>{Typed{QStringLiteral("old")}, Typed{QStringLiteral("Abc")},
                                           Typed{QStringLiteral("abc")}}
            << QStringList{cur, nw, conf} << QStringList{QStringLiteral("Passwords don't match")}
            << QStringLiteral("old");
        QTest::newRow("current password in other case")
            << QStringLiteral("old") << QList<std::optional<Typed>>{Typed{QStringLiteral("OLD")}} << QStringList{cur}
            << QStringList{QStringLiteral("Invalid Password")} << QStringLiteral("old");
        QTest::newRow("current password cancelled")
            << QStringLiteral("old") << QList<std::optional<Typed>>{std::nullopt} << QStringList{cur}
            << QStringList{QStringLiteral("Invalid Password")} << QStringLiteral("old");
        QTest::newRow("unstorable password asked again")
            << QString()
            << QList<std::optional<Typed>>{Typed{QStringLiteral("\u0151\u4e2d"), true}, Typed{QStringLiteral("ok"), true}}
            << QStringList{nw, nw} << QStringList{changed} << QStringLiteral("ok");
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
        MainWindow w;
        testAccess(w).setFilePassword(current);
        PromptScript prompts(typed);
        TaskMessageScript boxes({NoResult});
        w.protection()->setFilePassword();
        QCOMPARE(prompts.captions, captions);
        QStringList asked = boxes.mainTexts();
        asked.removeAll(QStringLiteral("The file password can only hold letters, digits and signs of Western "
                                       "European alphabets. Please choose another password."));
        QCOMPARE(asked, messages);
        QCOMPARE(testAccess(w).filePassword(), result);
        const bool changed = messages == QStringList{QStringLiteral("Password changed")};
        QCOMPARE(testAccess(w).dirty(), changed);
        QCOMPARE(w.windowTitle().contains(QLatin1Char('*')), changed);
        QCOMPARE(testAccess(w).actions().actionRemovePassword->isEnabled(), !result.isEmpty());
    }

    // The real dialog, typed into and clicked: a new password is offered AES-256, the compatible
    // kind is chosen with the mouse, the file is saved the way chosen, the status bar says which,
    // and the file opens again with that protection.
    void setPassword_choosesProtectionInTheDialog() {
        const QString file = m_dir.filePath(QStringLiteral("choice.qgf"));
        {
            MainWindow w;
            qgtest::WindowDriver d(w);
            QVERIFY(d.show());
            QVERIFY(saveProject(file, *w.document(), QString()).ok);
            testAccess(w).setFileName(file);
            auto *status = w.findChild<QLabel *>(QStringLiteral("protectionPanel"));
            QVERIFY(status);
            QVERIFY(!status->isVisible());
            TaskMessageScript boxes({YesResult, YesResult}); // "save it now?"

            // Types a new password in view (so no confirmation follows), choosing with choose.
            bool offeredAes = false;
            const auto typeNew = [&](PasswordDialog &dlg, const char *choose) {
                auto *aes = dlg.findChild<QRadioButton *>(QStringLiteral("aesRadio"));
                offeredAes = aes->isVisible() && aes->isChecked();
                QCOMPARE(aes->text().remove(QLatin1Char('&')), QStringLiteral("Strong (AES-256)"));
                if (choose)
                    clickIndicator(dlg.findChild<QRadioButton *>(QLatin1String(choose)));
                clickIndicator(child<QCheckBox>(dlg, "hidePasswordCheck"));
                QTest::keyClicks(child<QLineEdit>(dlg, "passwordEdit"), QStringLiteral("Long pass phrase"));
                QTest::keyClick(child<QLineEdit>(dlg, "passwordEdit"), Qt::Key_Return);
            };
            qgtest::whenShown<PasswordDialog>([&](PasswordDialog &dlg) { typeNew(dlg, nullptr); });
            d.action("CmdSetPassword")->trigger();
            QVERIFY(offeredAes);
            QCOMPARE(firstEntryMethod(file), quint16(99));
            QCOMPARE(testAccess(w).fileProtection(), FileProtection::Aes256);
            QVERIFY(status->isVisible());
            QCOMPARE(status->text(), QStringLiteral("Protected: AES-256"));

            // The current password first, then the compatible kind chosen.
            qgtest::whenShown<PasswordDialog>([&](PasswordDialog &dlg) {
                QVERIFY(!child<QWidget>(dlg, "protectionGroup")->isVisible()); // only the new password offers the choice
                QTest::keyClicks(child<QLineEdit>(dlg, "passwordEdit"), QStringLiteral("Long pass phrase"));
                qgtest::whenShown<PasswordDialog>([&](PasswordDialog &next) { typeNew(next, "legacyRadio"); });
                QTest::keyClick(child<QLineEdit>(dlg, "passwordEdit"), Qt::Key_Return);
            });
            d.action("CmdSetPassword")->trigger();
            QVERIFY(offeredAes); // a protected file offers what it has, here AES
            QCOMPARE(boxes.mainTexts(), (QStringList{QStringLiteral("Password changed"), QStringLiteral("Password changed")}));
            QCOMPARE(firstEntryMethod(file), quint16(8));
            QCOMPARE(firstEntryFlags(file) & 1, 1);
            QCOMPARE(status->text(), QStringLiteral("Protected: legacy ZIP encryption (weak)"));

            // Saving again keeps the legacy kind; opening the file shows it.
            w.files()->save();
            QCOMPARE(firstEntryMethod(file), quint16(8));
        }
        MainWindow other;
        PromptScript prompts({Typed{QStringLiteral("Long pass phrase")}});
        QVERIFY(other.files()->loadFile(file));
        QCOMPARE(testAccess(other).fileProtection(), FileProtection::Legacy);
        QCOMPARE(other.findChild<QLabel *>(QStringLiteral("protectionPanel"))->text(),
                 QStringLiteral("Protected: legacy ZIP encryption (weak)"));
    }

    void removePassword_thenSaveWritesUnencrypted() {
        const QString file = m_dir.filePath(QStringLiteral("p.qgf"));
        MainWindow w;
        QVERIFY(saveProject(file, *w.document(), QStringLiteral("pw")).ok);
        QCOMPARE(firstEntryFlags(file) & 1, 1);
        testAccess(w).setFileName(file);
        testAccess(w).setFilePassword(QStringLiteral("pw"));

        {
            PromptScript prompts({Typed{QStringLiteral("PW")}});
            TaskMessageScript boxes;
            w.protection()->removeFilePassword();
            QCOMPARE(boxes.mainTexts(), QStringList{QStringLiteral("Invalid Password")});
            QCOMPARE(testAccess(w).filePassword(), QStringLiteral("pw"));
        }
        PromptScript prompts({Typed{QStringLiteral("pw")}});
        TaskMessageScript boxes({NoResult});
        w.protection()->removeFilePassword();
        QCOMPARE(boxes.mainTexts(), QStringList{QStringLiteral("Password removed")});
        QVERIFY(boxes.asked.first().buttons == (YesButton | NoButton));
        QVERIFY(testAccess(w).filePassword().isEmpty());
        QVERIFY(testAccess(w).dirty());
        QCOMPARE(firstEntryFlags(file) & 1, 1); // untouched until the save

        w.files()->save();
        QVERIFY2(!testAccess(w).dirty(), "Save left the window with unsaved changes");
        QCOMPARE(firstEntryFlags(file) & 1, 0);
        QCOMPARE(firstEntryFlags(file) & 0x0800, 0x0800);
    }

    void minimiseAndRestore_locksOnlyProtectedDocument() {
        MainWindow w;
        w.settings().options.lockOnMinimize = true;
        w.show();
        minimiseAndRestore(w);
        QVERIFY(!w.locked());
        QVERIFY(!testAccess(w).lockPanel()->isVisible());

        testAccess(w).setFilePassword(QStringLiteral("secret"));
        minimiseAndRestore(w);
        QVERIFY(w.locked());
        QVERIFY(testAccess(w).lockPanel()->isVisible());
        QCOMPARE(testAccess(w).lockPanel()->geometry(), w.centralWidget()->rect());
        for (QAction *a : testAccess(w).actions().lockList())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QAction *a : {testAccess(w).actions().actionNew, testAccess(w).actions().actionOpen, testAccess(w).actions().actionClose})
            QVERIFY(a->isEnabled());

        // A new document is not the protected one.
        testAccess(w).actions().actionNew->trigger();
        QVERIFY(!w.locked());
        QVERIFY(!testAccess(w).lockPanel()->isVisible());
        QVERIFY(testAccess(w).actions().actionAddUser->isEnabled());
    }

    void unlock_needsExactPasswordAndRetriesWithoutLimit() {
        MainWindow w;
        w.show();
        testAccess(w).setFilePassword(QStringLiteral("secret"));
        w.lockWindow(true);

        {
            PromptScript prompts({Typed{QStringLiteral("SECRET")}, Typed{QStringLiteral("x")}, std::nullopt});
            TaskMessageScript boxes;
            QTest::mouseClick(testAccess(w).lockPanel(), Qt::LeftButton);
            QCOMPARE(prompts.captions.size(), 3);
            QCOMPARE(prompts.captions.first(), QStringLiteral("File Locked"));
            QCOMPARE(boxes.mainTexts(), QStringList(2, QStringLiteral("Invalid password")));
            QVERIFY(w.locked());
        }
        PromptScript prompts({Typed{QStringLiteral("secret")}});
        QTest::mouseClick(testAccess(w).lockPanel(), Qt::LeftButton);
        QVERIFY(!w.locked());
        QVERIFY(!testAccess(w).lockPanel()->isVisible());
        QVERIFY(testAccess(w).actions().actionSetPassword->isEnabled());
    }

    void hidePassOnRestore_masksAgainAfterRestore() {
        MainWindow w;
        w.settings().options.hidePassOnRestore = true;
        w.settings().options.lockOnMinimize = false;
        w.show();
        testAccess(w).actions().actionHidePasswords->setChecked(false);
        minimiseAndRestore(w);
        QVERIFY(w.view()->passwordsHidden());

        w.settings().options.hidePassOnRestore = false;
        testAccess(w).actions().actionHidePasswords->setChecked(false);
        minimiseAndRestore(w);
        QVERIFY(!w.view()->passwordsHidden());
    }

    void hidePassOnFocus_masksOnActivation() {
        MainWindow w;
        w.settings().options.hidePassOnFocus = true;
        testAccess(w).actions().actionHidePasswords->setChecked(false);
        w.protection()->applicationDeactivated();
        QVERIFY(!w.view()->passwordsHidden());
        w.protection()->applicationActivated();
        QVERIFY(w.view()->passwordsHidden());
    }

    void secretClipboard_markedAndClearedOnlyIfStillOurs() {
        QClipboard *cb = QApplication::clipboard();
        copyToClipboard(QStringLiteral("pw-1"), 1, true);
        QCOMPARE(cb->mimeData()->data(QLatin1String(kPasswordManagerHintFormat)), QByteArray("secret"));
        QCOMPARE(cb->text(), QStringLiteral("pw-1"));
        QTRY_COMPARE_WITH_TIMEOUT(cb->text(), QString(), 3000);
        QCOMPARE(pendingClipboardClears(), 0);

        copyToClipboard(QStringLiteral("pw-2"), 1, true);
        cb->setText(QStringLiteral("copied since"));
        QCOMPARE(pendingClipboardClears(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(pendingClipboardClears(), 0, 3000); // the clearing has looked
        QCOMPARE(cb->text(), QStringLiteral("copied since"));

        copyToClipboard(QStringLiteral("pw-3"), 0, true); // 0 keeps it: no clearing is waiting
        QCOMPARE(pendingClipboardClears(), 0);
        QCOMPARE(cb->text(), QStringLiteral("pw-3"));
    }
};

QTEST_MAIN(TestProtectionCommands)
#include "tst_protectioncommands.moc"
