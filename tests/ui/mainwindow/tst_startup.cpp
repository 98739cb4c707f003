// Start-up actions, dropped files, closing, print, and two real processes of the program.
#include "app/settings.h"
#include "app/singleinstance.h"
#include "file/filelock.h"
#include "file/projectfile.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/mainwindow/helpcommands.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/usertreeview.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/lockpanel.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"

#include <QDialog>
#include <QDropEvent>
#include <QHeaderView>
#include <QLocalServer>
#include <QLockFile>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace qg;

namespace {

void writeProject(const QString &path, int sites) {
    Document doc;
    doc.newDocument();
    for (int i = 1; i < sites; ++i)
        doc.addSite(QStringLiteral("Site %1").arg(i));
    Node *u = doc.addUserNode(doc.site(0));
    u->data.username = QStringLiteral("printed-user");
    u->data.neverExpires = true;
    doc.setExpanded(doc.site(0), true);
    const SaveResult r = saveProject(path, doc, {});
    QVERIFY2(r.ok, qPrintable(r.errorText));
}

QString readText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Settings and runtime folders of its own for the real program.
struct ProgramHome {
    QTemporaryDir home;
    QString cfg = home.filePath(QStringLiteral("config")), run = home.filePath(QStringLiteral("run"));
    QString titleFile = home.filePath(QStringLiteral("title"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool make(const QByteArray &moreSettings = {}) {
        QDir().mkpath(cfg + QStringLiteral("/Veldmark/Quillgate"));
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(cfg + QStringLiteral("/Veldmark/Quillgate/Quillgate.Settings"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[General]\r\nLockOpenedFiles=1\r\nCheckNewVersionStartup=0\r\nReopenLastFile=0\r\n" + moreSettings);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), cfg);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        return true;
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        writeProject(path(QStringLiteral("a.qgf")), 3); // four tabs with "All Sites"
        writeProject(path(QStringLiteral("b.qgf")), 1);
    }
    void cleanup() {
        TaskMessage::setTestHandler({});
        setPrintDialogHandler({});
    }

    void startupActions_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<int>("lastTab");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("tab");
        QTest::newRow("command line wins, tab not applied") << "b.qgf" << true << 2 << "b.qgf" << 0;
        QTest::newRow("missing command line: last file") << "gone.qgf" << true << 2 << "a.qgf" << 2;
        QTest::newRow("last file with its tab") << "" << true << 3 << "a.qgf" << 3;
        QTest::newRow("tab -1 ignored") << "" << true << -1 << "a.qgf" << 0;
        QTest::newRow("tab past the end ignored") << "" << true << 4 << "a.qgf" << 0;
        QTest::newRow("reopen off") << "" << false << 2 << "" << 0;
    }
    void startupActions() {
        QFETCH(QString, commandLine);
        QFETCH(bool, reopen);
        QFETCH(int, lastTab);
        QFETCH(QString, opened);
        QFETCH(int, tab);
        TaskMessageScript msgs;
        MainWindow w;
        w.settings().options.checkNewVersionStartup = false;
        w.settings().options.reopenLastFile = reopen;
        w.settings().lastLoadedFile = path(QStringLiteral("a.qgf"));
        w.settings().lastTabIndex = lastTab;
        testAccess(w).commandLineFile() = commandLine.isEmpty() ? QString() : path(commandLine);
        w.startupActions();
        QCOMPARE(testAccess(w).fileName(), opened.isEmpty() ? QString() : path(opened));
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), tab);
        QVERIFY(msgs.asked.isEmpty()); // a path that fails its test is ignored silently
        testAccess(w).settingsSaved() = true;
    }

    void startupActions_searchDownShowsTheBar() {
        MainWindow w;
        w.settings().options.checkNewVersionStartup = false;
        w.settings().searchDown = true;
        w.show();
        QVERIFY(!testAccess(w).searchBar()->isVisible());
        w.startupActions();
        QVERIFY(testAccess(w).searchBar()->isVisible());
        QVERIFY(testAccess(w).actions().actionFind->isChecked());
        testAccess(w).settingsSaved() = true;
    }

    void drop_opensTheFirstFileOnly() {
        struct DropTarget : MainWindow {
            using MainWindow::dropEvent;
        } w;
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path(QStringLiteral("b.qgf"))),
                       QUrl::fromLocalFile(path(QStringLiteral("a.qgf"))), QUrl::fromLocalFile(m_dir.path())});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QSignalSpy moved(&testAccess(w).project(), &Project::pathChanged);
        w.dropEvent(&drop);
        QTRY_COMPARE(testAccess(w).fileName(), path(QStringLiteral("b.qgf")));
        // The drop queued all it would open; whatever is still queued runs now.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(moved.count(), 1);
        QCOMPARE(testAccess(w).fileName(), path(QStringLiteral("b.qgf")));
        delete mime;
        testAccess(w).settingsSaved() = true;
    }

    // A file handed over while a dialog is open waits for it: opening at once would replace
    // the document under the dialog.
    void handOver_waitsForTheOpenDialog() {
        MainWindow w;
        QDialog dialog(&w);
        dialog.setModal(true);
        dialog.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
        const QString before = testAccess(w).fileName();
        QSignalSpy waiting(w.files(), &FileCommands::handOverWaiting);
        w.files()->openHandedOverFile(path(QStringLiteral("a.qgf")));
        w.files()->openHandedOverFile(path(QStringLiteral("b.qgf")));
        // Put off twice: once when it came, once more when it looked again.
        QTRY_COMPARE_WITH_TIMEOUT(waiting.count(), 2, 10000);
        QCOMPARE(waiting.first().first().toString(), path(QStringLiteral("b.qgf")));
        QCOMPARE(testAccess(w).fileName(), before);
        dialog.close();
        QTRY_COMPARE(testAccess(w).fileName(), path(QStringLiteral("b.qgf")));
        testAccess(w).settingsSaved() = true;
    }

    // A second start while the window is locked over unsaved changes: it has its answer at once,
    // nothing asks over the lock panel, and the file opens (after the save question) once the
    // window is unlocked.
    void handOver_whileLockedWaitsForTheUnlock() {
        QTemporaryDir run;
        SingleInstance first(run.path());
        QVERIFY(first.tryBecomeFirst());
        MainWindow w;
        first.onActivate = [&w] { w.activateFromSecondInstance(); };
        first.onFile = [&w](const QString &p) { w.files()->openHandedOverFile(p); };
        w.files()->loadFile(path(QStringLiteral("a.qgf")));
        testAccess(w).setFilePassword(QStringLiteral("pw"));
        w.updateActions();
        w.document()->addSite(QStringLiteral("Unsaved"));
        testAccess(w).setDirty(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(w.locked());

        TaskMessageScript msgs({NoResult}); // "Don't Save" once asked
        QSignalSpy waiting(w.files(), &FileCommands::handOverWaiting);
        SingleInstance second(run.path());
        QVERIFY(!second.tryBecomeFirst());
        std::atomic<int> result = -1;
        std::thread t([&] { result = int(second.handOver(path(QStringLiteral("b.qgf")), 3000)); });
        QTRY_VERIFY_WITH_TIMEOUT(result != -1, 10000);
        t.join();
        QCOMPARE(result.load(), int(SingleInstance::HandOver::Delivered));
        QTRY_COMPARE(waiting.count(), 1);
        QCOMPARE(msgs.asked.size(), 0);
        QCOMPARE(testAccess(w).fileName(), path(QStringLiteral("a.qgf")));

        PasswordScript unlock({QStringLiteral("pw")});
        QTest::keyClick(testAccess(w).lockPanel(), Qt::Key_Return);
        QVERIFY(!w.locked());
        QTRY_COMPARE(testAccess(w).fileName(), path(QStringLiteral("b.qgf")));
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Do you want to save changes to \"a.qgf\"?")});
        testAccess(w).settingsSaved() = true;
    }

    void close_writesTheSettings() {
        {
            MainWindow w;
            w.files()->loadFile(path(QStringLiteral("a.qgf")));
            testAccess(w).siteTabs()->setCurrentIndex(2);
            QVERIFY(w.close());
        }
        AppSettings s;
        loadSettings(getSettingsFileName(), s);
        QCOMPARE(s.lastLoadedFile, path(QStringLiteral("a.qgf")));
        QCOMPARE(s.lastTabIndex, 2);
        QCOMPARE(s.recentFiles.value(0), path(QStringLiteral("a.qgf")));

        // A settings file that cannot be written is reported by its path.
        QTemporaryDir blocked;
        setConfigFolderForTesting(blocked.path());
        const QString file = getSettingsFileName();
        QVERIFY(QDir().mkpath(file)); // a folder where the file should go
        TaskMessageScript msgs;
        {
            MainWindow w;
            QVERIFY(w.close());
        }
        setConfigFolderForTesting(m_config.path());
        QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("Unable to write to %1").arg(file)});
    }

    void print_toPdfAsShown() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        MainWindow w;
        w.files()->loadFile(path(QStringLiteral("a.qgf")));
        QHeaderView *h = testAccess(w).treeView()->header();
        const auto title = [&](int c) { return testAccess(w).treeModel()->headerData(c, Qt::Horizontal).toString(); };
        h->hideSection(2);
        h->moveSection(h->visualIndex(3), 1); // column 3 shows second
        const QString pdf = m_dir.filePath(QStringLiteral("list.pdf"));
        setPrintDialogHandler([&](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        w.help()->printList();
        QProcess conv;
        conv.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(conv.waitForFinished(30000));
        const QString text = QString::fromUtf8(conv.readAllStandardOutput());
        const int first = text.indexOf(title(0)), moved = text.indexOf(title(3)), next = text.indexOf(title(1));
        QVERIFY2(first >= 0 && moved > first && next > moved, qPrintable(text));
        QVERIFY2(!text.contains(title(2)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("printed-user")));
        QVERIFY(text.contains(QStringLiteral("Site 2")));

        // Cancelled dialog: nothing printed.
        QFile::remove(pdf);
        setPrintDialogHandler([](QPrinter &) { return false; });
        w.help()->printList();
        QVERIFY(!QFile::exists(pdf));
        testAccess(w).settingsSaved() = true;
    }

    // The real program twice, with its own settings and runtime folders: the second start hands
    // its file to the first and ends; the file the first holds is locked for other users.
    void twoProcesses_handOverAndLock() {
        const QString exe = QStringLiteral(QG_BIN_DIR "/quillgate");
        if (!QFileInfo(exe).isExecutable())
            QSKIP("the program is not built");
        ProgramHome ph;
        QVERIFY(ph.make());
        const QString &cfg = ph.cfg, &titleFile = ph.titleFile;
        const QProcessEnvironment &env = ph.env;
        const QString a = path(QStringLiteral("a.qgf")), b = path(QStringLiteral("b.qgf"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(exe, {QStringLiteral("--title-file"), titleFile, a});
        QVERIFY(first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(readText(titleFile), QStringLiteral("a.qgf - Quillgate"), 20000);
        QVERIFY(isFileLocked(a));
        { // another user of the same file is told it is locked
            TaskMessageScript msgs;
            MainWindow w;
            w.files()->loadFile(a);
            QCOMPARE(msgs.mainTexts(), QStringList{QStringLiteral("The file \"a.qgf\" is locked for editing")});
            testAccess(w).settingsSaved() = true;
        }

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(exe, {b});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readText(titleFile), QStringLiteral("b.qgf - Quillgate"), 20000);
        QVERIFY(!isFileLocked(a));
        QVERIFY(isFileLocked(b));

        QProcess third; // no path: only brings the first to the front
        third.setProcessEnvironment(env);
        third.start(exe, QStringList{});
        QVERIFY(third.waitForFinished(20000));
        QCOMPARE(third.exitCode(), 0);
        QCOMPARE(readText(titleFile), QStringLiteral("b.qgf - Quillgate"));
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate(); // closes the window the normal way
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QVERIFY(!isFileLocked(b));
        AppSettings s;
        loadSettings(cfg + QStringLiteral("/Veldmark/Quillgate/Quillgate.Settings"), s);
        QCOMPARE(s.lastLoadedFile, b);
    }

    // Closing the window ends the process whatever is still open: a question, a dialog, an update
    // check waiting for its server, a deployment check waiting for its FTP server.
    void closing_endsTheProcessWhateverIsOpen_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("waitsForServer"); // else a window in front shows
        QTest::newRow("question") << "CmdDeleteSite" << false;
        QTest::newRow("dialog") << "CmdPreferences" << false;
        QTest::newRow("update check") << "CmdCheckNewVersion" << true;
        QTest::newRow("deployment check") << "CmdCheckDeployedFiles" << true;
    }
    void closing_endsTheProcessWhateverIsOpen() {
        QFETCH(QString, command);
        QFETCH(bool, waitsForServer);
        const QString exe = QStringLiteral(QG_BIN_DIR "/quillgate");
        if (!QFileInfo(exe).isExecutable())
            QSKIP("the program is not built");
        // A server that takes connections and never says a word.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        ProgramHome ph;
        QVERIFY(ph.make("[Update]\r\nVersionFileURL=http://127.0.0.1:" + QByteArray::number(silent.serverPort()) +
                        "/version.txt\r\n"));
        Document doc;
        Node *site = doc.addSite(QStringLiteral("Silent"), QString(), true, QStringLiteral("127.0.0.1"),
                                 QString::number(silent.serverPort()), QStringLiteral("u"), QStringLiteral("p"),
                                 QStringLiteral("www"));
        doc.addSite(QStringLiteral("Second")); // a lone site cannot be deleted
        doc.setSelected(site, true);
        doc.setFocusedNode(site);
        const QString file = ph.home.filePath(QStringLiteral("silent.qgf"));
        const SaveResult saved = saveProject(file, doc, {});
        QVERIFY2(saved.ok, qPrintable(saved.errorText));

        QProcess p;
        p.setProcessEnvironment(ph.env);
        p.start(exe, {QStringLiteral("--title-file"), ph.titleFile, QStringLiteral("--run-command"), command, file});
        QVERIFY(p.waitForStarted());
        if (waitsForServer)
            QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 20000);
        else // the title file's second line names the window in front
            QTRY_COMPARE_WITH_TIMEOUT(readText(ph.titleFile).split(u'\n').size(), 2, 20000);
        QVERIFY(readText(ph.titleFile).startsWith(QStringLiteral("silent.qgf - Quillgate")));
        p.terminate(); // closes the window the normal way
        const bool ended = p.waitForFinished(15000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(ended, "the window closed and the process went on running");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    }

    // A first instance that takes the hand-over and never answers (it hangs): the start gives up
    // after a few seconds and opens the file in a window of its own.
    void handOverUnanswered_opensItsOwnWindow() {
        const QString exe = QStringLiteral(QG_BIN_DIR "/quillgate");
        if (!QFileInfo(exe).isExecutable())
            QSKIP("the program is not built");
        ProgramHome ph;
        QVERIFY(ph.make());
        QLockFile held(ph.run + QStringLiteral("/mQuillgateWndv1%1.lock").arg(::getuid()));
        QVERIFY(held.tryLock(0));
        QLocalServer hung;
        QVERIFY(hung.listen(ph.run + QStringLiteral("/QuillgateWndv1%1").arg(::getuid())));
        const QString a = path(QStringLiteral("a.qgf"));
        QProcess p;
        p.setProcessEnvironment(ph.env);
        p.start(exe, {QStringLiteral("--title-file"), ph.titleFile, a});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(hung.hasPendingConnections(), 10000); // it did try to hand over
        // A few seconds for the answer, a few for the start: well before half a minute.
        QTRY_COMPARE_WITH_TIMEOUT(readText(ph.titleFile), QStringLiteral("a.qgf - Quillgate"), 15000);
        p.terminate();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    }

    // The one-instance lock held by a live process that does not listen: the start cannot hand
    // its file over, so it opens it in a window of its own instead of ending without one.
    void lockHeldButNobodyListens_opensItsOwnWindow() {
        const QString exe = QStringLiteral(QG_BIN_DIR "/quillgate");
        if (!QFileInfo(exe).isExecutable())
            QSKIP("the program is not built");
        ProgramHome ph;
        QVERIFY(ph.make());
        QLockFile held(ph.run + QStringLiteral("/mQuillgateWndv1%1.lock").arg(::getuid()));
        QVERIFY(held.tryLock(0));
        const QString a = path(QStringLiteral("a.qgf"));
        QProcess p;
        p.setProcessEnvironment(ph.env);
        p.start(exe, {QStringLiteral("--title-file"), ph.titleFile, a});
        QVERIFY(p.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(readText(ph.titleFile), QStringLiteral("a.qgf - Quillgate"), 30000);
        QVERIFY(isFileLocked(a));
        p.terminate();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(!isFileLocked(a));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
