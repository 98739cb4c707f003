// The open and save workflow of the real main window, answered through the seams.
#include "app/settings.h"
#include "file/filelock.h"
#include "file/projectfile.h"
#include "file/scrambler.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/dialogs/taskmessage.h"
#include "windowdriver.h"
#include "uitesthelpers.h"

#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// Saves a small project with one named site (and a password when given) to path.
void writeProject(const QString &path, const QString &siteName, const QString &password = {}) {
    // newDocument() supplies the first site, so site(0) can be named without adding one.
    Document doc;
    doc.newDocument();
    doc.site(0)->data.name = siteName;
    const SaveResult r = saveProject(path, doc, password);
    // A failing QVERIFY2 marks the test as failed but returns from this helper alone; the calling
    // test carries on.
    QVERIFY2(r.ok, qPrintable(r.errorText));
}

// Needs a document with at least one site.
QString firstSiteName(const MainWindow &w) {
    return w.document()->site(0)->data.name;
}

// Makes a real change instead of just setting the flag. Tests can then tell from the number of
// sites whether the change reached a file: one site without it, two with it.
void makeDirty(MainWindow &w) {
    w.document()->addSite(QStringLiteral("Changed"));
}

} // namespace

// The tests work on the real window and real files. Password prompts, file dialogs and message
// boxes are answered through static hooks, so these have to be filled before the call that opens
// the dialog.
class TestFileCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    // Lives as long as the whole test class, so files stay behind when a test ends. Tests
    // therefore use file names of their own.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Besides redirecting the settings, this switches the file dialogs to scripted answers for the
    // whole run, so none of them waits for a user.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        FileDialog::scripted = true;
    }
    // The hooks are static, so an unused file name or an old handler would otherwise reach the
    // next test. Clearing lastShown lets a test read it as "a dialog was shown during this test".
    void cleanup() {
        TaskMessage::setTestHandler({});
        PasswordDialog::setTestHandler({});
        FileDialog::scriptedFileNames.clear();
        FileDialog::lastShown.reset();
    }

    // Another program saved the file after the window read it: the save asks before writing
    // over it, and each answer does what it says.
    void save_fileChangedOnDisk_asksReloadOverwriteCancel_data() {
        QTest::addColumn<bool>("changedOutside");
        QTest::addColumn<int>("answer"); // 1 reload, 2 overwrite, 3 cancel
        // The answer 0 is no button; it marks the row in which no question is expected.
        QTest::newRow("unchanged: no question") << false << 0;
        QTest::newRow("reload") << true << 1;
        QTest::newRow("overwrite") << true << 2;
        QTest::newRow("cancel") << true << 3;
    }
    void save_fileChangedOnDisk_asksReloadOverwriteCancel() {
        QFETCH(bool, changedOutside);
        QFETCH(int, answer);
        const QString file = path(QStringLiteral("shared.qgf"));
        writeProject(file, QStringLiteral("Original"));
        MainWindow w;
        // The window has to read the file before the outside write below, so that what it knows
        // about the file is out of date when it saves.
        QVERIFY(w.files()->loadFile(file));
        if (changedOutside)
            writeProject(file, QStringLiteral("From the CLI"));
        // Taken after the outside write and before the save. Reload and cancel are later compared
        // with it byte for byte, to prove that nothing was written.
        const QByteArray onDisk = readAll(file);
        makeDirty(w);
        TaskMessageScript msgs({answer});
        w.files()->save();

        QCOMPARE(msgs.asked.size(), changedOutside ? 1 : 0);
        Document saved;
        // Reads the file back independently of the window, so the checks below see what is really
        // stored.
        QVERIFY(loadProject(file, {}, saved).ok());
        switch (answer) {
        case 0: // saved as usual
        case 2:
            // The window's version is in the file: the site "Original" plus the one added by
            // makeDirty(). After an overwrite this also means that the outside version is gone.
            QCOMPARE(saved.siteCount(), 2);
            QCOMPARE(saved.site(0)->data.name, QStringLiteral("Original"));
            QVERIFY(!testAccess(w).dirty());
            break;
        case 1: // the window now shows what the other program wrote
            QCOMPARE(readAll(file), onDisk);
            // One site instead of two: reloading gives up the unsaved change, which is why the
            // window is clean again.
            QCOMPARE(w.document()->siteCount(), 1);
            QCOMPARE(firstSiteName(w), QStringLiteral("From the CLI"));
            QVERIFY(!testAccess(w).dirty());
            break;
        // Cancelling loses nothing on either side: the file keeps the outside version and the
        // window keeps its unsaved change.
        case 3:
            QCOMPARE(readAll(file), onDisk);
            QVERIFY(testAccess(w).dirty());
            break;
        }
        // After an overwrite the window knows the current file, so the second save asks nothing.
        // After a cancel the file still differs from what the window read, so the question comes
        // once more and is answered with overwrite.
        if (answer != 0 && answer != 1) { // a later save that nobody raced asks nothing more
            TaskMessageScript more({2});
            w.files()->save();
            QCOMPARE(more.asked.size(), answer == 3 ? 1 : 0);
        }
        testAccess(w).setDirty(false);
    }

    // Ctrl+S in the window while quillgate-cli edits the same file: every edit ends in the file, or
    // the window asks before it writes (and the test, like a user, reloads and edits again).
    void save_racingCliProcesses_losesNoEditSilently() {
        const QString cli = QStringLiteral(QG_BIN_DIR "/quillgate-cli");
        // The race needs the command line program as a separate process, so without its binary the
        // test is skipped, not failed.
        if (!QFileInfo::exists(cli))
            QSKIP("quillgate-cli is not built");
        const QString file = path(QStringLiteral("raced.qgf"));
        {
            Document doc;
            doc.newDocument();
            doc.site(0)->data.name = QStringLiteral("S1");
            // A project this large makes loading and saving take longer, which gives the two
            // programs more chance to overlap.
            for (int i = 0; i < 3000; ++i) {
                Node *u = doc.addUserNode(doc.site(0));
                u->data.username = QStringLiteral("u%1").arg(i);
                u->data.password = QStringLiteral("pw");
                u->data.neverExpires = true;
            }
            QVERIFY(saveProject(file, doc, QString()).ok);
        }
        const QString pwFile = path(QStringLiteral("race-pw"));
        {
            QFile f(pwFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("secret\n");
        }
        // Reads the file anew on each call. A load that fails gives an empty list, which the loop
        // below treats like a name that has not arrived yet.
        const auto fileNames = [&file] {
            Document doc;
            QStringList names;
            if (loadProject(file, {}, doc).ok())
                for (int i = 0; i < doc.site(0)->childCount(); ++i)
                    names << doc.site(0)->child(i)->data.username;
            return names;
        };
        // Looks in the window's document, not in the file. The difference between the two tells an
        // edit that was dropped from one that is still waiting to be written.
        const auto windowHas = [](MainWindow &w, const QString &name) {
            for (int i = 0; i < w.document()->site(0)->childCount(); ++i)
                if (w.document()->site(0)->child(i)->data.username == name)
                    return true;
            return false;
        };
        MainWindow w;
        QVERIFY(w.files()->loadFile(file));
        w.show();
        w.activateWindow();
        // Keyboard shortcuts need an active window, so the simulated Ctrl+S further down depends
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        TaskMessageScript msgs({}, 1); // "Reload" whenever the window asks
        QStringList expected;
        // Each round adds one user in the window and one through the other program, for example w3
        // and c3, so 24 names are expected at the end.
        for (int round = 0; round < 12; ++round) {
            const QString mine = QStringLiteral("w%1").arg(round), theirs = QStringLiteral("c%1").arg(round);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The child process gets the test's settings folder and no password variable, so its
            // result does not depend on the environment the tests are started from.
            env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
            p.setProcessEnvironment(env);
            p.start(cli, {QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("S1"), theirs,
                          QStringLiteral("--password-file"), pwFile, QStringLiteral("--wait"), QStringLiteral("60")});
            QVERIFY(p.waitForStarted());
            // Waits for a random time below 120000 microseconds, that is under 0.12 seconds, so
            // the save meets the other program at different stages.
            QThread::usleep(QRandomGenerator::global()->bounded(0, 120000)); // a new moment each round
            // Repeats until the file itself holds the name. If c3 was written first, the save of
            // w3 asks, the reload drops w3, and the next pass adds and saves it again. After 20
            // passes without success the test fails.
            for (int tries = 0; !fileNames().contains(mine); ++tries) {
                QVERIFY2(tries < 20, "the window's edit never reached the file");
                // An edit that is still in the window from an earlier pass is not added a second
                // time.
                if (!windowHas(w, mine)) { // dropped by a reload the window asked for
                    Node *u = w.document()->addUserNode(w.document()->site(0));
                    u->data.username = mine;
                    u->data.password = QStringLiteral("pw");
                    u->data.neverExpires = true;
                }
                // Counted right before the key press, so that a question asked by this save can be
                // told from earlier ones.
                const qsizetype askedBefore = msgs.asked.size();
                QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier); // the user's Ctrl+S
                // An edit may vanish from the window just through a reload, and a reload has to
                // come with a question. A vanished edit without a new question is the silent loss
                // this test looks for.
                if (!windowHas(w, mine))
                    QVERIFY2(msgs.asked.size() > askedBefore, "the window dropped its edit without asking");
            }
            // The other program has to end successfully before its name may be expected in the
            // file.
            QVERIFY(p.waitForFinished(60000));
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
            expected << mine << theirs;
            // The window's title says saved only when the file holds what the window shows.
            if (!w.isDirty() && !w.project()->changedOnDisk())
                QVERIFY(fileNames().contains(mine));
        }
        // Looks at the names of all rounds once more, because a later write could have dropped a
        // name that was in the file when its own round ended.
        const QStringList names = fileNames();
        QStringList lost;
        for (const QString &n : std::as_const(expected))
            if (!names.contains(n))
                lost << n;
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("lost: ") + lost.join(u' ')));
        testAccess(w).setDirty(false);
    }

    // A password that did not load is named once after opening, not passed over in silence.
    void open_damagedPassword_namedInOneMessage() {
        Document doc;
        doc.newDocument();
        Node *user = doc.addUserNode(doc.site(0));
        user->data.username = QStringLiteral("alice");
        // Setting this field by hand gives the file a password that the next load cannot read,
        // while the rest of the project stays valid.
        user->data.damagedPasswordField = ScrambleKey.left(3).toLatin1(); // does not unscramble
        const QString file = path(QStringLiteral("damaged.qgf"));
        QVERIFY(saveProject(file, doc, QString()).ok);
        MainWindow w;
        TaskMessageScript msgs;
        // The open still succeeds: an unreadable password leads to a message, not to a refused
        // file.
        QVERIFY(w.files()->loadFile(file));
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Some passwords could not be read")});
        QVERIFY(msgs.asked.first().detailsText.contains(QStringLiteral("\"alice\"")));
    }

    void title_untitledThenDirty() {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled - Quillgate"));
        // The change alone has to bring the star into the title; the test does not ask for a
        // caption update.
        makeDirty(w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled* - Quillgate"));
        testAccess(w).setDirty(false); // no question at the end of the test
    }

    void openProtected_cancelWrongRight() {
        const QString file = path(QStringLiteral("protected.qgf"));
        writeProject(file, QStringLiteral("Secret site"), QStringLiteral("Pa55word"));
        MainWindow w;
        TaskMessageScript msgs;

        { // Cancel: nothing changes
            // An empty optional stands for cancelling the prompt. The window then keeps its
            // untitled document with the default site, and no error message follows.
            PasswordScript script({std::nullopt});
            w.files()->loadFile(file);
            QCOMPARE(script.asked.size(), 1);
            QCOMPARE(script.asked[0].explanation, QStringLiteral("Enter password for \"protected.qgf\""));
            QVERIFY(testAccess(w).fileName().isEmpty());
            QCOMPARE(firstSiteName(w), QStringLiteral("Default Site"));
            QVERIFY(msgs.asked.isEmpty());
        }
        // A wrong password, then the right one (case matters): every prompt starts empty.
        QStringList answers{QStringLiteral("pa55word"), QStringLiteral("Pa55word")};
        QStringList boxTexts;
        // A handler of its own replaces the script here, because the box has to be read before it
        // is filled to notice text left over from the attempt before. Two answers are prepared for
        // two prompts; takeFirst() needs a list that is not empty.
        PasswordDialog::setTestHandler([&](PasswordDialog &dlg) {
            boxTexts << child<QLineEdit>(dlg, "passwordEdit")->text();
            child<QLineEdit>(dlg, "passwordEdit")->setText(answers.takeFirst());
            return OkResult;
        });
        w.files()->loadFile(file);
        QCOMPARE(boxTexts, (QStringList{QString(), QString()}));
        // One message for two prompts: the wrong password is reported, the right one passes
        // without a word.
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Invalid password")});
        QCOMPARE(msgs.asked[0].secondText,
                 QStringLiteral("Please try entering the password again. Passwords are case sensitive."));
        QCOMPARE(testAccess(w).fileName(), file);
        // The window keeps the password that opened the file, in its exact case.
        QCOMPARE(testAccess(w).filePassword(), QStringLiteral("Pa55word"));
        QCOMPARE(firstSiteName(w), QStringLiteral("Secret site"));
        QCOMPARE(w.windowTitle(), QStringLiteral("protected.qgf - Quillgate"));
    }

    void open_invalidFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asksPassword");
        QTest::newRow("not a zip") << QStringLiteral("text.qgf") << false;
        // The archive is encrypted, so its content can be judged only after the password was
        // given. That is why this row expects a prompt before the error.
        QTest::newRow("zip with other content") << QStringLiteral("other.qgf") << true;
    }
    void open_invalidFiles() {
        QFETCH(QString, name);
        QFETCH(bool, asksPassword);
        const QString file = path(name);
        // The flag decides both how the file is built and how many prompts are expected.
        if (!asksPassword) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("just some text, not an archive\n");
        } else {
            // An encrypted entry of the right name whose content is no project.
            QFile inner(path(QStringLiteral("UserFile.ctl")));
            QVERIFY(inner.open(QIODevice::WriteOnly));
            inner.write(QByteArray(300, 'x'));
            inner.close();
            // The zip program adds to an archive that already exists, so an older file is removed
            // first.
            QFile::remove(file);
            // Runs the external zip program, with -j to store the entry without its folder and -P
            // for the password. If the program cannot be started, the result is not 0 and the test
            // fails here.
            QCOMPARE(QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"),
                                                              QStringLiteral("-P"), QStringLiteral("pw"), file,
                                                              inner.fileName()}),
                     0);
        }
        MainWindow w;
        TaskMessageScript msgs;
        // The script is set up for both rows, but with the plain text file it must stay unused.
        PasswordScript script({QStringLiteral("pw")});
        w.files()->loadFile(file);
        QCOMPARE(script.asked.size(), asksPassword ? 1 : 0);
        // Both kinds of invalid file end in the same single message, and the window stays
        // untitled.
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Invalid File")});
        QCOMPARE(msgs.asked[0].secondText, QLatin1Char('"') + file + QStringLiteral("\" Is not a valid Quillgate file"));
        QVERIFY(testAccess(w).fileName().isEmpty());
    }

    void open_missingAndLocked() {
        const QString file = path(QStringLiteral("locked.qgf"));
        writeProject(file, QStringLiteral("Locked"));
        MainWindow w;
        TaskMessageScript msgs;
        w.files()->loadFile(path(QStringLiteral("gone.qgf")));
        // A relative name is reported in the same way as a missing file.
        w.files()->loadFile(QStringLiteral("relative.qgf"));
        // Taking the lock directly, outside the window, plays the part of the other holder. A
        // negative handle would mean that the lock was not obtained.
        const int handle = lockProjectFile(file); // another holder of the file
        QVERIFY(handle >= 0);
        w.files()->loadFile(file);
        // Released before the comparisons, since a failing comparison leaves the test at once and
        // the file has to be free for the second half.
        unlockProjectFile(handle);
        // The messages come in the order of the three loads, so index 0 is the missing file and
        // index 2 the locked one.
        QCOMPARE(msgs.mainTexts(), (QStringList{QStringLiteral("The file \"gone.qgf\" cannot be found"),
                                                QStringLiteral("The file \"relative.qgf\" cannot be found"),
                                                QStringLiteral("The file \"locked.qgf\" is locked for editing")}));
        QCOMPARE(msgs.asked[0].secondText, QStringLiteral("The file \"gone.qgf\" (%1) was either renamed, deleted or "
                                                           "moved to another location")
                                                .arg(m_dir.path()));
        QCOMPARE(msgs.asked[2].secondText,
                 QStringLiteral("The file \"locked.qgf\" (%1) is locked for editing and cannot be opened").arg(m_dir.path()));
        QVERIFY(testAccess(w).fileName().isEmpty());

        // With the option on, this window's own open file counts as locked too.
        w.settings().options.lockOpenedFiles = true;
        // The file is free now, so this load succeeds and, with the option on, leaves the file
        // locked.
        w.files()->loadFile(file);
        QCOMPARE(testAccess(w).fileName(), file);
        QVERIFY(isFileLocked(file));
        // The window meets its own lock and gives the same message as for a foreign one.
        w.files()->loadFile(file);
        QCOMPARE(msgs.mainTexts().last(), QStringLiteral("The file \"locked.qgf\" is locked for editing"));
        w.files()->setNewFile(); // leaving the file lets go of it
        QVERIFY(!isFileLocked(file));
    }

    // Opened the user's way (Ctrl+O in the shown window): by the time the title names the file,
    // no other program can open it for editing any more.
    void openByKeys_lockHeldWhenTheTitleNamesTheFile() {
        const QString file = path(QStringLiteral("keys.qgf"));
        writeProject(file, QStringLiteral("Keys"));
        MainWindow w;
        w.settings().options.lockOpenedFiles = true;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList lockedAtTitle;
        // Samples the lock at the very moment the title changes. A check after the open has
        // finished would not notice a title that came before the lock.
        connect(&w, &QWidget::windowTitleChanged, &w, [&](const QString &title) {
            if (title.startsWith(QStringLiteral("keys.qgf")))
                lockedAtTitle << (isFileLocked(file) ? QStringLiteral("locked") : QStringLiteral("open"));
        });
        FileDialog::scriptedFileNames = {file};
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        // Keeps processing events while it waits, so the test does not depend on the shortcut
        // being handled at once.
        QTRY_COMPARE(testAccess(w).fileName(), file);
        // value(0) gives an empty string if the title never named the file, so the comparison
        // fails instead of reading past the end of the list.
        QCOMPARE(lockedAtTitle.value(0), QStringLiteral("locked"));
        testAccess(w).settingsSaved() = true;
    }

    void save_untitledOrReadOnly_runsSaveAs() {
        MainWindow w;
        makeDirty(w);
        const QString first = path(QStringLiteral("saved.qgf"));
        FileDialog::scriptedFileNames = {first};
        w.files()->save();
        // That a dialog was recorded shows that Save turned into Save As. An untitled document
        // suggests no file name.
        QVERIFY(FileDialog::lastShown.has_value());
        QCOMPARE(FileDialog::lastShown->fileName, QString());
        QCOMPARE(testAccess(w).fileName(), first);
        QVERIFY(!testAccess(w).dirty());
        QVERIFY(isExistingFile(first));
        QCOMPARE(w.files()->recentFiles().value(0), first);

        // Takes away write permission for everyone. The title is refreshed by hand below, because
        // the change was made behind the window's back.
        QVERIFY(QFile::setPermissions(first, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        w.updateCaption();
        QCOMPARE(w.windowTitle(), QStringLiteral("saved.qgf - Read-Only - Quillgate"));
        makeDirty(w);
        const QByteArray before = readAll(first);
        // Forgets the first dialog, so that the check after the next save speaks about that save.
        FileDialog::lastShown.reset();
        const QString second = path(QStringLiteral("copy.qgf"));
        FileDialog::scriptedFileNames = {second};
        w.files()->save();
        QVERIFY(FileDialog::lastShown.has_value());
        // For a read-only file the dialog suggests the old name and folder, while the untitled
        // document above came with an empty name.
        QCOMPARE(FileDialog::lastShown->fileName, QStringLiteral("saved.qgf"));
        QCOMPARE(FileDialog::lastShown->directory, m_dir.path());
        QCOMPARE(testAccess(w).fileName(), second);
        // The read-only file is unchanged byte for byte; the edit went to the copy, and the window
        // now belongs to the copy.
        QCOMPARE(readAll(first), before);
        QCOMPARE(w.windowTitle(), QStringLiteral("copy.qgf - Quillgate"));
    }

    void save_protectedStaysProtected() {
        MainWindow w;
        // The password is set before any file exists, so it can reach the file just through Save
        // As.
        testAccess(w).setFilePassword(QStringLiteral("k3y"));
        const QString file = path(QStringLiteral("prot-saveas.qgf"));
        FileDialog::scriptedFileNames = {file};
        w.files()->saveAs();
        // A second window opens the file from scratch. Being asked for the password shows that the
        // file itself is protected.
        MainWindow other;
        PasswordScript script({QStringLiteral("k3y")});
        other.files()->loadFile(file);
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(testAccess(other).fileName(), file);
    }

    // Save As names the file at once in the status line; a Save As that fails keeps the name the
    // window had, so Ctrl+S writes there again without asking.
    void saveAs_statusLineAtOnce_failureKeepsTheOldName() {
        MainWindow w;
        qgtest::WindowDriver d(w);
        QVERIFY(d.show());
        QLabel *status = testAccess(w).statusLabel();
        QCOMPARE(status->text(), QStringLiteral(" No file loaded"));
        // The status line counts the users of the current site, so a site is made current first.
        d.click(w.document()->site(0));
        const QString first = path(QStringLiteral("saveas-first.qgf"));
        FileDialog::scriptedFileNames = {first};
        d.action("CmdSaveAs")->trigger();
        QCOMPARE(testAccess(w).fileName(), first);
        QCOMPARE(status->text(), QStringLiteral(" 0 users in current site"));

        makeDirty(w);
        // The folder does not exist, so writing there has to fail.
        const QString nowhere = path(QStringLiteral("no-such-folder/x.qgf"));
        FileDialog::scriptedFileNames = {nowhere};
        TaskMessageScript msgs({2}); // Cancel on "Failed to save"
        d.action("CmdSaveAs")->trigger();
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Failed to save \"%1\"").arg(nowhere)});
        QCOMPARE(testAccess(w).fileName(), first);
        // After the failure the title shows the old name together with the star: the change is
        // still unsaved.
        QCOMPARE(w.windowTitle(), QStringLiteral("saveas-first.qgf* - Quillgate"));

        // Earlier Save As dialogs were recorded here too. Clearing the record lets the check below
        // prove that Ctrl+S showed none.
        FileDialog::lastShown.reset();
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!FileDialog::lastShown.has_value());
        QCOMPARE(w.windowTitle(), QStringLiteral("saveas-first.qgf - Quillgate"));
        MainWindow reread;
        reread.files()->loadFile(first);
        // Two sites, the default one and the one from makeDirty(), show that Ctrl+S wrote the
        // pending change to the first file.
        QCOMPARE(reread.document()->siteCount(), 2);
    }

    // Values the file can only keep changed are named, with what happens to each, before anything
    // is written; cancelling keeps the file as it was.
    void save_unstorableValues_namedBeforeWriting() {
        const QString file = path(QStringLiteral("values.qgf"));
        writeProject(file, QStringLiteral("Shop"));
        const QByteArray before = readAll(file);
        MainWindow w;
        w.files()->loadFile(file);
        Node *user = addUser(w.document(), w.document()->site(0), QStringLiteral("lukasz"));
        // One value for each kind of change: this letter is outside the characters the file can
        // hold, and the e-mail below has 300 characters where 255 fit. The username stays plain,
        // so the message can name the user by it.
        user->data.name = QStringLiteral("\u0141ukasz");
        user->data.email = QString(300, u'e');
        TaskMessageScript msgs({CancelResult});
        // Cancelling the message makes saveFile() report failure.
        QVERIFY(!w.files()->saveFile());
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Some values will change when saved")});
        // One line for each affected value, with the user, the site and the field it belongs to.
        QCOMPARE(msgs.asked[0].detailsText,
                 QStringLiteral("user \"lukasz\" of site \"Shop\" (Name): characters the file cannot hold become \"?\"\n"
                                "user \"lukasz\" of site \"Shop\" (Email): cut to 255 characters"));
        QCOMPARE(readAll(file), before);
    }

    void failedSave_keepsOldFileAndStar() {
        QDir(m_dir.path()).mkpath(QStringLiteral("x"));
        const QString file = path(QStringLiteral("x/keep.qgf"));
        writeProject(file, QStringLiteral("Original"));
        const QByteArray original = readAll(file);
        // The window is closed further down and must outlive that, so deleting on close is turned
        // off and the test deletes it itself.
        auto *w = new MainWindow;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->files()->loadFile(file);
        makeDirty(*w);
        // The folder vanishes (moved away with the file in it): the save cannot be written.
        QVERIFY(QDir(m_dir.path()).rename(QStringLiteral("x"), QStringLiteral("y")));
        TaskMessageScript msgs({2});
        QVERIFY(!w->files()->saveFile());
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Failed to save \"%1\"").arg(file)});
        QVERIFY(testAccess(*w).dirty());
        QCOMPARE(w->windowTitle(), QStringLiteral("keep.qgf* - Quillgate"));
        // The old project is intact in its new place, so the failed save has not damaged it.
        QCOMPARE(readAll(path(QStringLiteral("y/keep.qgf"))), original);

        // Closing asks again; Save finds the file gone and asks for a name: cancelling that keeps
        // the window and the changes.
        msgs.answers = {YesResult};
        w->show();
        // The answer Yes leads to a save, the save to a file dialog, and with no scripted name
        // that dialog counts as cancelled. The close is therefore refused.
        QVERIFY(!w->close());
        // Skips the first entry, the failure message already checked above.
        QCOMPARE(msgs.mainTexts().mid(1), QStringList{QStringLiteral("Do you want to save changes to \"keep.qgf\"?")});
        QVERIFY(FileDialog::lastShown.has_value());
        QVERIFY(testAccess(*w).dirty());
        msgs.answers = {NoResult};
        // Answering No gives up the changes, so this time the window closes.
        QVERIFY(w->close());
        delete w;
    }

    // "result" says whether the caller may go on, "saved" whether the file was written. The two
    // differ for "don't save", which goes on without writing.
    void confirmSave_answers_data() {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("saved");
        // The answer -1 marks the row without a question: with nothing to save, confirmSave()
        // returns true straight away.
        QTest::newRow("clean asks nothing") << false << -1 << true << false;
        QTest::newRow("cancel") << true << int(CancelResult) << false << false;
        QTest::newRow("don't save") << true << int(NoResult) << true << false;
        QTest::newRow("save") << true << int(YesResult) << true << true;
    }
    void confirmSave_answers() {
        QFETCH(bool, dirty);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(bool, saved);
        const QString file = path(QStringLiteral("confirm.qgf"));
        writeProject(file, QStringLiteral("Before"));
        MainWindow w;
        w.files()->loadFile(file);
        // Changing the name directly does not mark the window, so the flag is set by hand. The
        // comma keeps both steps under the one condition.
        if (dirty)
            w.document()->site(0)->data.name = QStringLiteral("After"), testAccess(w).setDirty(true);
        TaskMessageScript msgs(answer < 0 ? QList<int>{} : QList<int>{answer});
        QCOMPARE(w.files()->confirmSave(), result);
        QCOMPARE(msgs.asked.size(), answer < 0 ? 0 : 1);
        if (answer >= 0) {
            QCOMPARE(msgs.mainTexts()[0], QStringLiteral("Do you want to save changes to \"confirm.qgf\"?"));
            // Three buttons for the three answers of the rows above: save, don't save and cancel.
            QCOMPARE(msgs.asked[0].customButtons.size(), 3);
        }
        // Another window reads the file, so the check sees the stored name and not the one in
        // memory.
        MainWindow check;
        check.files()->loadFile(file);
        QCOMPARE(firstSiteName(check), saved ? QStringLiteral("After") : QStringLiteral("Before"));
        // Just a save clears the flag. Both cancel and "don't save" leave the window dirty, since
        // neither wrote the change.
        QCOMPARE(testAccess(w).dirty(), dirty && !saved);
        testAccess(w).setDirty(false);
    }

    void recentFiles_orderAcrossRestarts() {
        // Two of the paths, a.qgf and A.QGF, differ in case alone, which the list below treats as
        // one entry.
        const QString a = path(QStringLiteral("a.qgf")), b = path(QStringLiteral("b.qgf")),
                      A = path(QStringLiteral("A.QGF"));
        for (const QString &f : {a, b, A})
            writeProject(f, QFileInfo(f).fileName());
        const QString ini = getSettingsFileName();
        // Earlier tests open files too and use the same settings folder, so the old settings are
        // removed to begin with an empty list.
        QFile::remove(ini);
        // Imitates one run of the program: a new window reads the settings, is used and closes.
        // The next call can see the list only if closing stored it, so the close has to succeed.
        auto restart = [&ini](const std::function<void(MainWindow &)> &use) {
            MainWindow w;
            loadSettings(ini, w.settings());
            w.loadRecentFiles();
            use(w);
            QVERIFY(w.close());
        };
        restart([&](MainWindow &w) {
            for (const QString &f : {a, b, A})
                w.files()->loadFile(f);
            // Newest first: after a.qgf the list is a, after b.qgf it is b, a. A.QGF then takes
            // the place of a.qgf and moves to the front, which gives A, b.
            QCOMPARE(w.files()->recentFiles(), (QStringList{A, b}));
        });
        restart([&](MainWindow &w) { QCOMPARE(w.files()->recentFiles(), (QStringList{A, b})); });
        // A deleted file does not vanish from the list at once: the next start still shows b.qgf,
        // and the one after that no longer does.
        QVERIFY(QFile::remove(b));
        restart([&](MainWindow &w) { QCOMPARE(w.files()->recentFiles(), (QStringList{A, b})); });
        restart([&](MainWindow &w) { QCOMPARE(w.files()->recentFiles(), QStringList{A}); });
    }
};

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
