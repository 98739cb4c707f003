// What the window refuses or asks again so that nobody gets in by mistake: a text import's blank
// lines and an empty fixed password, and a wrong password that passed the file's check value.
#include "app/settings.h"
#include "file/projectfile.h"
#include "file/zipcontainer.h"
#include "interchange/import.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "windowdriver.h"
#include "uitesthelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// The mode question's "Apply a fixed password" link.
constexpr int kFixedPasswordLink = 102;

} // namespace

class TestImportOpenGuards : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        FileDialog::scripted = true;
    }
    void cleanup() { FileDialog::scriptedFileNames.clear(); }

    // Blank lines would be users with an empty name, and an empty fixed password users without
    // one: the first import is refused whole, the second leaves the blank lines out and says so.
    void textImport_emptyFixedPasswordRefused_blankLinesNoUsers() {
        const QString file = writeFile(m_dir, QStringLiteral("names.txt"), "ann\r\n\r\n  \r\nbob\r\n");
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.show());
        Document *doc = d.doc();
        const int sites = doc->siteCount();
        {
            FileDialog::scriptedFileNames = {file};
            TaskMessageScript msgs({kFixedPasswordLink}, OkResult);
            PasswordScript pass({QString()});
            d.action("CmdImportText")->trigger();
            QCOMPARE(msgs.mainTexts().value(1), importErrorInstruction());
            QCOMPARE(msgs.asked.value(1).secondText, importEmptyFixedPasswordMessage());
            QCOMPARE(doc->siteCount(), sites);
            QVERIFY(!d.dirty());
        }
        {
            FileDialog::scriptedFileNames = {file};
            TaskMessageScript msgs({kFixedPasswordLink}, OkResult);
            PasswordScript pass({QStringLiteral("pw")});
            d.action("CmdImportText")->trigger();
            QCOMPARE(doc->siteCount(), sites + 1);
            const Node *site = doc->site(sites);
            QCOMPARE(site->childCount(), 2);
            QCOMPARE(site->child(0)->data.username, QStringLiteral("ann"));
            QCOMPARE(site->child(1)->data.username, QStringLiteral("bob"));
            QCOMPARE(site->child(1)->data.password, QStringLiteral("pw"));
            QCOMPARE(msgs.mainTexts().value(1), QStringLiteral("Some lines were not imported"));
            QCOMPARE(msgs.asked.value(1).secondText,
                     QStringLiteral("2 lines held no user and were skipped: 2 blank lines."));
        }
    }

    // About one wrong password in 256 passes the legacy check byte. Opened with Ctrl+O, such a
    // password is asked again, saying it is wrong or the file damaged, and the right one opens it.
    void open_wrongPasswordPastTheCheckByte_asksAgain() {
        const QString file = m_dir.filePath(QStringLiteral("check.qgf"));
        Document saved;
        saved.newDocument();
        saved.site(0)->data.name = QStringLiteral("Checked");
        QVERIFY(saveProject(file, saved, QStringLiteral("Right")).ok);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        EncryptedZipFile zip;
        QVERIFY(zip.open(f.readAll()));
        QString wrong;
        for (int i = 0; wrong.isEmpty() && i < 100000; ++i) {
            zip.password = QStringLiteral("wrong%1").arg(i);
            if (zip.openEntry(0).error != ZipError::ZipInvalidPassword)
                wrong = zip.password;
        }
        QVERIFY(!wrong.isEmpty());

        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.show());
        FileDialog::scriptedFileNames = {file};
        TaskMessageScript msgs({}, OkResult);
        PasswordScript pass({wrong, QStringLiteral("Right")});
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(testAccess(w).fileName(), file);
        QCOMPARE(d.doc()->site(0)->data.name, QStringLiteral("Checked"));
        QCOMPARE(pass.asked.size(), 2);
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Invalid password")});
        QCOMPARE(msgs.asked.value(0).secondText, wrongPasswordOrDamagedText());
        testAccess(w).settingsSaved() = true;
    }
};

QTEST_MAIN(TestImportOpenGuards)
#include "tst_importopenguards.moc"
