/*
 * Drives a real main window and checks which commands are on, the caption, the status line, the
 * export of password files, the quick access buttons and the key tips. Every test builds its own
 * MainWindow, mostly with the sample sites, acts on it through the document, the actions or sent
 * keys, and reads the result through testAccess(). What the tests share is process-wide: the
 * pinned clock, the scripted file dialog, the message and shell handlers and the config folder.
 * initTestCase() sets the lasting part once and cleanup() clears the rest after every test, so a
 * test must script its dialogs before it triggers a command.
 */
#include "model/clock.h"
#include "model/sort.h"
#include "ui/widgets/commandbar.h"
#include "ui/widgets/usertreedelegate.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreeview.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/common/desktopshell.h"
#include "uitesthelpers.h"
#include "listsample.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;
using namespace qgtest;

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. m_config is the folder the
// settings go back to after a test has pointed them elsewhere.
class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
private slots:
    // Runs once, before the first test. Standard paths go to Qt's test locations, so the settings
    // of the person running the tests are left alone.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Time stands still at noon of kToday, so a user who expired "yesterday" in the sample is
        // expired on whatever day the tests run.
        Clock::setNowForTesting([] { return QDateTime(kToday, QTime(12, 0)); });
        FileDialog::scripted = true;
    }
    // Runs after every test and after each data row, also when a check failed and left the
    // function early. The handlers are static and may hold references to locals of the finished
    // test, so they must not outlive it.
    void cleanup() {
        TaskMessage::setTestHandler({});
        setShellOpenHandler({});
        FileDialog::scriptedFileNames.clear();
        // An empty lastShown is how a test proves that no file dialog came up, so nothing may be
        // left from the test before.
        FileDialog::lastShown.reset();
    }

    // The enabling rules: each row sets up a selection and names the commands expected on.
    void enablingRules_data() {
        QTest::addColumn<QString>("selection"); // s0 site 0, u1.0 user 0 of site 1, ... ; "" none
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        // The commands that need a user. One selected user turns the whole list on, a selected
        // site turns it off.
        const QStringList userCmds = {QStringLiteral("CmdDeleteUser"),   QStringLiteral("CmdEditUser"),
                                      QStringLiteral("CmdCloneUser"),    QStringLiteral("CmdCopyUserName"),
                                      QStringLiteral("CmdCopyPassword"), QStringLiteral("CmdCopyName"),
                                      QStringLiteral("CmdCopyEmail")};
        QTest::newRow("one user") << QStringLiteral("u1.0") << 0
                                  << (userCmds +
                                      QStringList{QStringLiteral("CmdEditSite"), QStringLiteral("CmdUploadPassFile")})
                                  << QStringList{QStringLiteral("CmdDeleteSite")};
        // Delete and copy name can work on several users at once; edit and clone need exactly one.
        // Two users also turn off the site commands, although both belong to the same site.
        QTest::newRow("two users") << QStringLiteral("u1.0 u1.1") << 0
                                   << QStringList{QStringLiteral("CmdDeleteUser"), QStringLiteral("CmdCopyName")}
                                   << QStringList{QStringLiteral("CmdEditUser"), QStringLiteral("CmdCloneUser"),
                                                  QStringLiteral("CmdEditSite"), QStringLiteral("CmdUploadPassFile")};
        // Site 1 lies between sites 0 and 2, so it can move both ways. Its FTP flag is set in the
        // test body.
        QTest::newRow("one site with ftp, first tab")
            << QStringLiteral("s1") << 0
            << QStringList{QStringLiteral("CmdDeleteSite"), QStringLiteral("CmdEditSite"),
                           QStringLiteral("CmdUploadPassFile"), QStringLiteral("CmdMoveSiteUp"),
                           QStringLiteral("CmdMoveSiteDown")}
            << userCmds;
        // Only site 1 is given the FTP flag by the test, so site 0 shows that the upload depends
        // on the settings of the selected site.
        QTest::newRow("site without ftp") << QStringLiteral("s0") << 0 << QStringList{QStringLiteral("CmdDeleteSite")}
                                          << QStringList{QStringLiteral("CmdUploadPassFile")};
        // A mixed selection turns off the commands for sites as well as those for users.
        QTest::newRow("site and user") << QStringLiteral("s1 u1.0") << 0 << QStringList{}
                                       << QStringList{QStringLiteral("CmdDeleteSite"), QStringLiteral("CmdEditSite"),
                                                      QStringLiteral("CmdDeleteUser"),
                                                      QStringLiteral("CmdUploadPassFile")};
        // Tab 0 shows all sites, so site n has tab n + 1 and tab 2 belongs to site 1. With one
        // site on view it can be edited but neither deleted nor moved.
        QTest::newRow("second site tab") << QStringLiteral("s1") << 2 << QStringList{QStringLiteral("CmdEditSite")}
                                         << QStringList{QStringLiteral("CmdDeleteSite"),
                                                        QStringLiteral("CmdMoveSiteUp"),
                                                        QStringLiteral("CmdMoveSiteDown")};
        // An empty selection leaves the user commands as the last selection set them. Save and
        // Remove Password are off for another reason: the document is clean and has no password.
        QTest::newRow("nothing selected keeps user states")
            << QString() << 0 << userCmds
            << QStringList{QStringLiteral("CmdRemovePassword"), QStringLiteral("CmdSave")};
    }
    void enablingRules() {
        QFETCH(QString, selection);
        QFETCH(int, tab);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        // Set before the selections below, so that the command states worked out for them already
        // see the flag.
        doc->site(1)->data.ftpSettings = true;
        // The tab comes before the selection because choosing a tab selects a site by itself and
        // would replace the nodes under test.
        testAccess(w).siteTabs()->setCurrentIndex(tab);
        selectOnly(doc, {doc->site(1)->child(0)}); // a user first, so "keeps" has something to keep
        QList<Node *> nodes;
        // "s1 u1.0" gives two parts: "s1" is site 1, and "u1.0" is site 1 from the character at
        // position 1 and user 0 from position 3 on. Site numbers of users are therefore limited to
        // one digit. An empty text gives no parts and so an empty selection.
        for (const QString &part : selection.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (part.startsWith(QLatin1Char('s')))
                nodes.append(doc->site(part.mid(1).toInt()));
            else
                nodes.append(doc->site(part.mid(1, 1).toInt())->child(part.mid(3).toInt()));
        }
        selectOnly(doc, nodes);
        // Filling in the sample made the document dirty, which would turn Save on. The flag is
        // cleared behind the window's back, so updateCaption() has to bring the states that depend
        // on it up to date.
        testAccess(w).setDirty(false);
        w.updateCaption();
        for (const QString &c : enabled)
            QVERIFY2(testAccess(w).actions().byName(c)->isEnabled(), qPrintable(c));
        for (const QString &c : disabled)
            QVERIFY2(!testAccess(w).actions().byName(c)->isEnabled(), qPrintable(c));
    }

    // Adding a site turns Save on without further help. The password is set directly through the
    // test access, so here updateCaption() must be called before the command follows.
    void enablingRules_saveAndRemovePasswordFollowTheDocument() {
        MainWindow w;
        QVERIFY(!testAccess(w).actions().actionSave->isEnabled());
        QVERIFY(!testAccess(w).actions().actionRemovePassword->isEnabled());
        w.document()->addSite(QStringLiteral("x"));
        QVERIFY(testAccess(w).actions().actionSave->isEnabled());
        testAccess(w).setFilePassword(QStringLiteral("pw"));
        w.updateCaption();
        QVERIFY(testAccess(w).actions().actionRemovePassword->isEnabled());
    }

    void lock_disablesTheListedCommandsOnly() {
        MainWindow w;
        fillSample(w);
        w.show();
        // Qt delivers window shortcuts only to the active window. Without this wait the key checks
        // below would pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.lockCommands(true);
        for (QAction *a : testAccess(w).actions().lockList())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QAction *a : {testAccess(w).actions().actionNew, testAccess(w).actions().actionOpen, testAccess(w).actions().actionClose, testAccess(w).actions().actionAbout, testAccess(w).actions().actionHelp,
                           testAccess(w).actions().actionQuillgateOnTheWeb, testAccess(w).actions().actionCheckNewVersion})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // A disabled action does not emit triggered, so a count of 0 after Ctrl+S shows that the
        // lock also holds for the keyboard.
        QSignalSpy saves(testAccess(w).actions().actionSave, &QAction::triggered);
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves.count(), 0);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!testAccess(w).searchBar()->isVisible());
        w.lockCommands(false);
        QVERIFY(testAccess(w).actions().actionSelectAll->isEnabled());
        // Unlocking must not simply turn everything on: Save goes back to following the dirty
        // flag.
        QCOMPARE(testAccess(w).actions().actionSave->isEnabled(), testAccess(w).dirty());
    }

    void caption_followsFileAndDirty() {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled - Quillgate"));
        w.document()->addSite(QStringLiteral("x"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled* - Quillgate"));
        // The change made above is still unsaved, so the star stays; of the path only the file
        // name is shown.
        testAccess(w).setFileName(QStringLiteral("/tmp/some/name.qgf"));
        w.updateCaption();
        QCOMPARE(w.windowTitle(), QStringLiteral("name.qgf* - Quillgate"));
    }

    void statusLine() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" No file loaded"));
        testAccess(w).setFileName(QStringLiteral("/tmp/a.qgf"));
        // Site 2 gets its only user here, to reach the singular "1 user".
        Node *only = addUser(doc, doc->site(2), {QStringLiteral("solo"), {}, {}, {}, {}});
        selectOnly(doc, {only});
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" 1 user in current site"));
        doc->setVisible(doc->site(1)->child(0), false); // hidden users count too
        selectOnly(doc, {doc->site(1)});
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" 3 users in current site"));
        // With neither selection nor focus the line keeps the count of the last current site, so
        // it still says 3.
        doc->clearSelection();
        doc->setFocusedNode(nullptr);
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" 3 users in current site"));
    }

    void createHtpasswd_warnsWithoutSelection() {
        MainWindow w;
        w.document()->clearSelection();
        // Answers the one expected message with OK and records what it asked, so the test does not
        // wait for a person.
        TaskMessageScript script({OkResult});
        testAccess(w).actions().actionCreatePassFile->trigger();
        QCOMPARE(script.mainTexts(), QStringList{QStringLiteral("Please select a site or user from the site")});
        QCOMPARE(script.asked.first().secondText, QStringLiteral("Only the current site will be exported"));
        QCOMPARE(script.asked.first().icon, kIconWarning);
        QVERIFY(!FileDialog::lastShown);
    }

    void createHtpasswd_writesTheSiteOfTheSelection() {
        QTemporaryDir dir;
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        doc->site(0)->data.localDir = dir.path();
        // The selection only tells which site is meant; joanna is exported too although she is not
        // selected.
        selectOnly(doc, {doc->site(0)->child(1)}); // bob: his whole site is written
        const QString file = dir.filePath(QStringLiteral("out.htpasswd"));
        // The scripted dialog returns this path in place of a choice by the user. The name it was
        // opened with is kept in lastShown and checked separately.
        FileDialog::scriptedFileNames = {file};
        testAccess(w).actions().actionCreatePassFile->trigger();
        QVERIFY(FileDialog::lastShown);
        QCOMPARE(FileDialog::lastShown->fileName, QStringLiteral(".htpasswd"));
        QCOMPARE(FileDialog::lastShown->directory, dir.path());
        QCOMPARE(FileDialog::lastShown->defaultSuffix, QStringLiteral("htpasswd"));
        QCOMPARE(FileDialog::lastShown->filterText,
                 QStringLiteral(".htpasswd Files (*.htpasswd)|*.htpasswd|All Files (*.*)|*.*"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // joanna, bob (carl is disabled), and the end after the last CR LF
        // A bcrypt hash contains a random salt and differs on each run, so only the user name and
        // the prefix with the cost can be compared. Splitting at LF leaves the CR at the end of
        // the line.
        QVERIFY(lines[0].startsWith("joanna:$2a$04$") && lines[0].endsWith('\r'));
        QVERIFY(lines[1].startsWith("bob:$2a$04$"));

        // A folder that does not exist opens the dialog where it usually does; cancel writes nothing.
        doc->site(0)->data.localDir = QStringLiteral("relative/folder");
        // A null name stands for a cancelled dialog. The test then looks at the folder the dialog
        // was given, which must be empty and not the relative path.
        FileDialog::scriptedFileNames = {QString()};
        testAccess(w).actions().actionCreatePassFile->trigger();
        QCOMPARE(FileDialog::lastShown->directory, QString());
    }

    void createHtpasswd_largeSiteKeepsTheEventLoopRunning() {
        QTemporaryDir dir;
        MainWindow w;
        Document *doc = w.document();
        // Groups the 3000 additions into one update, so the window need not follow each of them.
        doc->beginUpdate();
        for (int i = 0; i < 3000; ++i) {
            Record &d = doc->addUserNode(doc->site(0))->data;
            d.username = QStringLiteral("u%1").arg(i);
            d.password = QStringLiteral("p%1").arg(i);
            d.neverExpires = true;
        }
        doc->endUpdate();
        selectOnly(doc, {doc->site(0)});
        // trigger() returns only when the command is done. The timer can fire in that time only if
        // the command lets events through, so a tick proves that the window stayed alive.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        const QString file = dir.filePath(QStringLiteral("big"));
        FileDialog::scriptedFileNames = {file};
        testAccess(w).actions().actionCreatePassFile->trigger();
        QVERIFY2(ticks > 0, "the window stood still while hashing");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One line per user: letting events in between must neither lose nor repeat a user.
        QCOMPARE(f.readAll().count('\n'), 3000);
    }

    void quickAccess_persistsInControlsSettings() {
        QTemporaryDir config;
        setConfigFolderForTesting(config.path());
        // Asked for after the folder was changed, as the path has to lie in the temporary folder.
        const QString file = getRibbonSettingsFileName();
        {
            // The block destroys the first window before the second is built, so the names can
            // reach the second one only through the settings file.
            MainWindow w;
            QCOMPARE(testAccess(w).commandBar()->quickAccessNames().size(), 11);
            QCOMPARE(testAccess(w).commandBar()->quickAccessNames().first(), QStringLiteral("CmdNew"));
            // "Bogus" names no command and must be dropped on the way, while the other two keep
            // their given order, Print before New.
            testAccess(w).commandBar()->setQuickAccessNames(
                {QStringLiteral("CmdPrint"), QStringLiteral("CmdNew"), QStringLiteral("Bogus")});
            w.close();
        }
        MainWindow again;
        QCOMPARE(testAccess(again).commandBar()->quickAccessNames(), (QStringList{QStringLiteral("CmdPrint"), QStringLiteral("CmdNew")}));
        QVERIFY(QFile::exists(file));
        // The temporary folder is deleted when this function returns, so later windows need
        // another one.
        setConfigFolderForTesting(m_config.path());
    }

    void ribbon_labelsAndKeyTips() {
        // The label loses the "&" and the dots. The key tip is the letter after the "&" as a
        // capital, so "Sit&e" gives E, and a text without "&" gives none.
        QCOMPARE(ribbonLabel(QStringLiteral("Add &Site...")), QStringLiteral("Add Site"));
        QCOMPARE(keyTipOf(QStringLiteral("Edit Sit&e...")), QStringLiteral("E"));
        QCOMPARE(keyTipOf(QStringLiteral("Clone User")), QString());
        MainWindow w;
        fillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        testAccess(w).treeView()->setFocus();
        QSignalSpy prefs(testAccess(w).actions().actionPreferences, &QAction::triggered);
        // Alt pressed and released with no other key in between brings up the key tips.
        QTest::keyPress(testAccess(w).treeView(), Qt::Key_Alt);
        QTest::keyRelease(testAccess(w).treeView(), Qt::Key_Alt);
        QVERIFY(testAccess(w).commandBar()->keyTipsShown());
        // The Preferences dialog opens modally: close it as soon as it is up.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        // Started before the key is sent: the dialog runs its own event loop inside keyClick(),
        // and only a timer can still act there.
        closer.start(20);
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_P); // "&Preferences"
        closer.stop();
        // The closed dialog had taken the activation, and the next keys need an active window with
        // the focus in the list.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        testAccess(w).treeView()->setFocus();
        QVERIFY(!testAccess(w).commandBar()->keyTipsShown());
        QCOMPARE(prefs.count(), 1);
        // "S" is shared (Select All, Search, Status Bar, Add Site): S2 is the Search.
        QTest::keyPress(testAccess(w).treeView(), Qt::Key_Alt);
        QTest::keyRelease(testAccess(w).treeView(), Qt::Key_Alt);
        // One letter fits several commands, so it runs none of them and the tips stay up until a
        // digit decides.
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_S);
        QVERIFY(testAccess(w).commandBar()->keyTipsShown());
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_2);
        QVERIFY(testAccess(w).actions().actionFind->isChecked());
    }

};

// Provides main() with a QApplication. The class is declared in a .cpp file, so the moc output has
// to be included after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
