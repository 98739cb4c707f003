// Start-up actions, dropped files, closing, print, and two real processes of the program.
#include "app/settings.h"
#include "file/filelock.h"
#include "file/projectfile.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_help.h"
#include "ui/listmodel.h"
#include "ui/mainwindow_list.h"
#include "ui/msgbox.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"

#include <QDialog>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

// NewDocument already supplies the first site, so the loop starts at 1: with `sites` = 3 it adds
// "Site 1" and "Site 2". The user goes under the first site, which is expanded so that its row
// appears in the list and in the printout.
void WriteProject(const QString &path, int sites) {
    TDocument doc;
    doc.NewDocument();
    for (int i = 1; i < sites; ++i)
        doc.AddSite(QStringLiteral("Site %1").arg(i));
    TNode *u = doc.AddUserNode(doc.Site(0));
    u->Data.Username = QStringLiteral("printed-user");
    u->Data.NeverExpires = true;
    doc.SetExpanded(doc.Site(0), true);
    const TSaveResult r = SaveProject(path, doc, {});
    QVERIFY2(r.Ok, qPrintable(r.ErrorText));
}

// A missing or unreadable file gives an empty string, so a polling comparison just tries again
// until the program has written it.
QString ReadText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    QTemporaryDir fConfig;
    // Holds a.qgf and b.qgf, which are written once and shared by the tests. A test that saved
    // over them would change what the later ones load.
    QTemporaryDir fDir;
    QString path(const QString &name) const { return fDir.filePath(name); }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        SetConfigFolderForTesting(fConfig.path());
        WriteProject(path(QStringLiteral("a.qgf")), 3); // four tabs with "All Sites"
        WriteProject(path(QStringLiteral("b.qgf")), 1);
    }
    void cleanup() {
        TMsgBox::SetTestHandler({});
        // The handler set in print_toPdfAsShown refers to a local path of that test and must not
        // outlive it.
        SetPrintDialogHandler({});
    }

    // A row gives the file on the command line, whether the last file is to be reopened, the
    // stored tab, and then the file and tab expected. The last file is a.qgf throughout, and its
    // valid tab indexes are 0 to 3.
    void startupActions_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<int>("lastTab");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("tab");
        QTest::newRow("command line wins, tab not applied") << "b.qgf" << true << 2 << "b.qgf" << 0;
        // gone.qgf does not exist, so start-up falls back to the last file as if no path had been
        // given, and its stored tab applies again.
        QTest::newRow("missing command line: last file") << "gone.qgf" << true << 2 << "a.qgf" << 2;
        QTest::newRow("last file with its tab") << "" << true << 3 << "a.qgf" << 3;
        QTest::newRow("tab -1 ignored") << "" << true << -1 << "a.qgf" << 0;
        // With four tabs, 4 is the first index out of range, so this row guards the upper limit
        // exactly.
        QTest::newRow("tab past the end ignored") << "" << true << 4 << "a.qgf" << 0;
        QTest::newRow("reopen off") << "" << false << 2 << "" << 0;
    }
    void startupActions() {
        QFETCH(QString, commandLine);
        QFETCH(bool, reopen);
        QFETCH(int, lastTab);
        QFETCH(QString, opened);
        QFETCH(int, tab);
        TMsgBoxScript msgs;
        TFrmMain w;
        // Keeps the version check out of the test, which is about files and tabs.
        w.Settings.Options.CheckNewVersionStartup = false;
        w.Settings.Options.ReopenLastFile = reopen;
        w.Settings.LastLoadedFile = path(QStringLiteral("a.qgf"));
        w.Settings.LastTabIndex = lastTab;
        // The members that StartupActions works from have to be filled in before it is called. An
        // empty name stays empty here, since path() would turn it into the folder itself.
        w.CommandLineFile = commandLine.isEmpty() ? QString() : path(commandLine);
        w.StartupActions();
        QCOMPARE(w.CurrentFileName, opened.isEmpty() ? QString() : path(opened));
        QCOMPARE(w.Taskbar->currentIndex(), tab);
        QVERIFY(msgs.Asked.isEmpty()); // a path that fails its test is ignored silently
        // Tells the window that its settings are already written. close_writesTheSettings leaves
        // this unset because it needs the real write.
        w.SettingsSaved = true;
    }

    void startupActions_searchDownShowsTheBar() {
        TFrmMain w;
        w.Settings.Options.CheckNewVersionStartup = false;
        w.Settings.SearchDown = true;
        // The window is shown first because the bar of a hidden window would report itself
        // invisible in any case.
        w.show();
        QVERIFY(!w.PanelSearch->isVisible());
        w.StartupActions();
        QVERIFY(w.PanelSearch->isVisible());
        QVERIFY(w.Cmd.CmdFind->isChecked());
        w.SettingsSaved = true;
    }

    void drop_opensTheFirstFileOnly() {
        // dropEvent is protected in TFrmMain; the using declaration makes it callable on this
        // local type, so the test can deliver a drop without a real drag.
        struct TDropTarget : TFrmMain {
            using TFrmMain::dropEvent;
        } w;
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path(QStringLiteral("b.qgf"))),
                       QUrl::fromLocalFile(path(QStringLiteral("a.qgf"))), QUrl::fromLocalFile(fDir.path())});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        w.dropEvent(&drop);
        // The file may be opened after the event handler has returned, so the name is polled. The
        // short wait that follows gives a wrongly queued a.qgf the time to appear.
        QTRY_COMPARE(w.CurrentFileName, path(QStringLiteral("b.qgf")));
        QTest::qWait(50);
        QCOMPARE(w.CurrentFileName, path(QStringLiteral("b.qgf")));
        // The event does not take ownership of the mime data, so it is freed here, once the drop
        // has been handled.
        delete mime;
        w.SettingsSaved = true;
    }

    // A file handed over while a dialog is open waits for it: opening at once would replace
    // the document under the dialog.
    void handOver_waitsForTheOpenDialog() {
        TFrmMain w;
        QDialog dialog(&w);
        dialog.setModal(true);
        dialog.show();
        // The hand-over must come when the dialog really is the active modal widget, or there
        // would be nothing to wait for.
        QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
        const QString before = w.CurrentFileName;
        w.OpenHandedOverFile(path(QStringLiteral("a.qgf")));
        w.OpenHandedOverFile(path(QStringLiteral("b.qgf")));
        // Events keep running during this wait, so a file opened too early would change the name.
        QTest::qWait(600);
        QCOMPARE(w.CurrentFileName, before);
        dialog.close();
        // Two files were handed over while the dialog was up; the later one is the document that
        // ends up open.
        QTRY_COMPARE(w.CurrentFileName, path(QStringLiteral("b.qgf")));
        w.SettingsSaved = true;
    }

    void close_writesTheSettings() {
        {
            // The inner block destroys the window before the file is read, so the values checked
            // below come from disk and not from a live window.
            TFrmMain w;
            w.LoadFile(path(QStringLiteral("a.qgf")));
            w.Taskbar->setCurrentIndex(2);
            QVERIFY(w.close());
        }
        TAppSettings s;
        LoadSettings(GetSettingsFileName(), s);
        QCOMPARE(s.LastLoadedFile, path(QStringLiteral("a.qgf")));
        QCOMPARE(s.LastTabIndex, 2);
        QCOMPARE(s.RecentFiles.value(0), path(QStringLiteral("a.qgf")));

        // A settings file that cannot be written is reported by its path.
        QTemporaryDir blocked;
        SetConfigFolderForTesting(blocked.path());
        const QString file = GetSettingsFileName();
        // A folder in place of the file makes the write fail for any user. Removing write
        // permission would not stop a run as root.
        QVERIFY(QDir().mkpath(file)); // a folder where the file should go
        TMsgBoxScript msgs;
        {
            TFrmMain w;
            // The close still succeeds: settings that cannot be written are reported but do not
            // keep the window open.
            QVERIFY(w.close());
        }
        // The folder is put back before the comparison, because a failing QCOMPARE returns at once
        // and would leave the later tests with a folder that has been deleted.
        SetConfigFolderForTesting(fConfig.path());
        QCOMPARE(msgs.MainTexts(), QStringList{QStringLiteral("Unable to write to %1").arg(file)});
    }

    void print_toPdfAsShown() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        TFrmMain w;
        w.LoadFile(path(QStringLiteral("a.qgf")));
        QHeaderView *h = w.Lista->header();
        const auto title = [&](int c) { return w.ListModel->headerData(c, Qt::Horizontal).toString(); };
        h->hideSection(2);
        // moveSection expects visual positions, not column numbers, so column 3 is looked up
        // first. The order shown becomes 0, 3, 1, with column 2 hidden.
        h->moveSection(h->visualIndex(3), 1); // column 3 shows second
        const QString pdf = fDir.filePath(QStringLiteral("list.pdf"));
        // Stands in for the print dialog: it directs the printer to a PDF file, and returning true
        // counts as accepting.
        SetPrintDialogHandler([&](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        w.CmdPrintExecute();
        QProcess conv;
        // -layout keeps the columns of a line in their printed order, and the final "-" sends the
        // text to standard output.
        conv.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(conv.waitForFinished(30000));
        const QString text = QString::fromUtf8(conv.readAllStandardOutput());
        // The headings share one line of text, so increasing positions mean the order from left to
        // right: column 0, then 3, then 1.
        const int first = text.indexOf(title(0)), moved = text.indexOf(title(3)), next = text.indexOf(title(1));
        QVERIFY2(first >= 0 && moved > first && next > moved, qPrintable(text));
        QVERIFY2(!text.contains(title(2)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("printed-user")));
        QVERIFY(text.contains(QStringLiteral("Site 2")));

        // Cancelled dialog: nothing printed.
        QFile::remove(pdf);
        // The earlier PDF has been removed, so a file found afterwards could only come from a
        // second print.
        SetPrintDialogHandler([](QPrinter &) { return false; });
        w.CmdPrintExecute();
        QVERIFY(!QFile::exists(pdf));
        w.SettingsSaved = true;
    }

    // The real program twice, with its own settings and runtime folders: the second start hands
    // its file to the first and ends; the file the first holds is locked for other users.
    void twoProcesses_handOverAndLock() {
        const QString exe = QStringLiteral(QG_BIN_DIR "/quillgate");
        if (!QFileInfo(exe).isExecutable())
            QSKIP("the program is not built");
        QTemporaryDir home;
        const QString cfg = home.filePath(QStringLiteral("config")), run = home.filePath(QStringLiteral("run"));
        QDir().mkpath(cfg + QStringLiteral("/Veldmark/Quillgate"));
        QDir().mkpath(run);
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            // The block closes the file, which flushes it before the first process starts. Locking
            // is switched on because the checks below depend on it, and reopening is off so that
            // the file comes from the command line.
            QFile ini(cfg + QStringLiteral("/Veldmark/Quillgate/Quillgate.Settings"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[General]\r\nLockOpenedFiles=1\r\nCheckNewVersionStartup=0\r\nReopenLastFile=0\r\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the processes run without a display. All three get the same
        // environment, and so share the settings and runtime folders.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), cfg);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        const QString titleFile = home.filePath(QStringLiteral("title"));
        const QString a = path(QStringLiteral("a.qgf")), b = path(QStringLiteral("b.qgf"));

        // The process objects are declared after `home`, so if a check fails early they are
        // destroyed first, which kills a running program before its folders are removed.
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(exe, {QStringLiteral("--title-file"), titleFile, a});
        QVERIFY(first.waitForStarted());
        // The program writes its window title to this file, which is how the test sees from
        // outside which document is open. Start-up takes an unknown time, so the title is polled
        // for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(ReadText(titleFile), QStringLiteral("a.qgf - Quillgate"), 20000);
        QVERIFY(IsFileLocked(a));
        { // another user of the same file is told it is locked
            // The window in the test process plays the other user, as the lock is held by a
            // different process.
            TMsgBoxScript msgs;
            TFrmMain w;
            w.LoadFile(a);
            QCOMPARE(msgs.MainTexts(), QStringList{QStringLiteral("The file \"a.qgf\" is locked for editing")});
            w.SettingsSaved = true;
        }

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(exe, {b});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        // The second process may end before the first has loaded the file, so the new title is
        // awaited before the locks are checked. By then the lock has moved from a.qgf to b.qgf.
        QTRY_COMPARE_WITH_TIMEOUT(ReadText(titleFile), QStringLiteral("b.qgf - Quillgate"), 20000);
        QVERIFY(!IsFileLocked(a));
        QVERIFY(IsFileLocked(b));

        QProcess third; // no path: only brings the first to the front
        third.setProcessEnvironment(env);
        third.start(exe, QStringList{});
        QVERIFY(third.waitForFinished(20000));
        QCOMPARE(third.exitCode(), 0);
        // With no path to hand over, the first process must keep its document, and so its title.
        QCOMPARE(ReadText(titleFile), QStringLiteral("b.qgf - Quillgate"));
        QCOMPARE(first.state(), QProcess::Running);

        // On Unix this sends SIGTERM. NormalExit below shows that the program ended by itself and
        // was not killed by the signal.
        first.terminate(); // closes the window the normal way
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QVERIFY(!IsFileLocked(b));
        TAppSettings s;
        LoadSettings(cfg + QStringLiteral("/Veldmark/Quillgate/Quillgate.Settings"), s);
        // The stored file is the one handed over later, not the one from the first command line,
        // so the settings were written at the close.
        QCOMPARE(s.LastLoadedFile, b);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
