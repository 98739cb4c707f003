// The Upload command and the site dialog's connection test, driven through the real windows
// against an FTP server on 127.0.0.1.
#include "ftptestserver.h"
#include "model/document.h"
#include "ui/connectiontest.h"
#include "ui/frmaddsite.h"
#include "ui/frmpassword.h"
#include "ui/frmstatus.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/ui_common_shell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

// Every box the command shows, answered with OK, with the log window's state at that moment.
struct TBoxes {
    // The two lists run in parallel: entry n of LogWindowVisible belongs to box n.
    QList<TMsgBox> Boxes;
    QList<bool> LogWindowVisible;
    TBoxes() {
        // The handler captures this, so the object must stay where it was built. It has to exist
        // before the command runs, as the boxes are answered from inside that call.
        TMsgBox::SetTestHandler([this](const TMsgBox &box, bool *) {
            Boxes.append(box);
            // Sampled while the box is up, because the log window is gone once the command has
            // returned and could not be examined then.
            LogWindowVisible.append(CurrentLogWindow && CurrentLogWindow->isVisible());
            return mrOk;
        });
    }
    // Removes the handler before the lists it writes to disappear.
    ~TBoxes() { TMsgBox::SetTestHandler({}); }
};

// With -v htpasswd checks a password instead of setting one, and -b takes it from the command
// line. Exit code 0 means a match; a tool that cannot be started gives a negative result and so
// counts as false.
bool HtpasswdVerifies(const QString &file, const QString &user, const QString &password) {
    return QProcess::execute(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), file, user, password}) == 0;
}

} // namespace

// The server and the configuration folder are shared by all tests, while each test builds its own
// window. What carries over on the server's disk is wiped by init before every row.
class TestUploadWindow : public QObject {
    Q_OBJECT
    TestFtpServer fServer;
    // A member and not a local of initTestCase, because the folder is deleted together with this
    // object and has to last for the whole run.
    QTemporaryDir fConfig;

    // The place on disk where an upload should land. It repeats the SiteRemoteDir set in Window,
    // so the two must change together.
    QString Remote() const { return fServer.Home() + QStringLiteral("/www/members/.htpasswd"); }

    // A window with one FTP site pointing at the test server and two users, the site selected.
    std::unique_ptr<TFrmMain> Window(bool passive = true) {
        auto w = std::make_unique<TFrmMain>();
        w->Settings.Options.PassiveMode = passive;
        // 4 is the lowest cost bcrypt accepts, and each step up doubles the work, so hashing stays
        // quick in tests.
        w->Settings.Options.BcryptCost = 4;
        TDocument *doc = w->Document();
        // A new window's document already has a site, which is filled in here rather than added.
        TNode *site = doc->Site(0);
        site->Data.FTPSettings = true;
        site->Data.SiteAddr = QStringLiteral("127.0.0.1");
        // The port is known only once the server runs, so initTestCase must have succeeded first.
        site->Data.SitePort = fServer.Port();
        site->Data.SiteUser = fServer.Settings().User;
        site->Data.SitePassword = fServer.Settings().Password;
        site->Data.SiteRemoteDir = QStringLiteral("www/members");
        for (const char *name : {"alice", "bob"}) {
            TNode *u = doc->AddUserNode(site);
            u->Data.Username = QLatin1String(name);
            // Gives "alice-pw" and "bob-pw", the passwords that the htpasswd checks rely on.
            u->Data.Password = QLatin1String(name) + QStringLiteral("-pw");
            u->Data.NeverExpires = true;
        }
        // Ends with one child of the site selected, not the site node itself, so the command has
        // to find the site from a user.
        doc->ClearSelection();
        doc->SetSelected(site->Child(1), true);
        doc->SetFocusedNode(site->Child(1));
        // Text is put here on purpose: the later checks for an empty panel then prove that the
        // command cleared it.
        w->PanelStatus->setText(QStringLiteral(" 2 users in current site"));
        return w;
    }
    // Returns a reference into the document, so changes made through it are what the upload will
    // see. It must not be used after the window is destroyed.
    TUsers &SiteOf(TFrmMain &w) { return w.Document()->Site(0)->Data; }

private slots:
    // Redirects the settings locations before the first window is created, so the user's own
    // configuration is left out of the tests.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_CONFIG_HOME", fConfig.path().toLocal8Bit());
        QVERIFY2(fServer.Start(), qPrintable(fServer.Error()));
    }
    // Removing the whole tree keeps a file from an earlier row from satisfying, or spoiling, a
    // later check for its existence.
    void init() {
        QDir(fServer.Home() + QStringLiteral("/www")).removeRecursively();
        QVERIFY(QDir(fServer.Home()).mkpath(QStringLiteral("www/members")));
    }
    // Runs even when a test stops early at a failed check. One test installs a handler that refers
    // to a local list, which must not be called once that list is gone.
    void cleanup() { SetShellOpenHandler({}); }

    // The file arrives as ".htpasswd" and Apache's own tool accepts the users' passwords;
    // passive mode is announced first; the status text ends empty.
    void upload_arrivesAndVerifies_data() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void upload_arrivesAndVerifies() {
        QFETCH(bool, passive);
        auto w = Window(passive);
        TBoxes boxes;
        w->CmdUploadPassFileExecute();
        QCOMPARE(boxes.Boxes.size(), 1);
        const TMsgBox &box = boxes.Boxes.first();
        // Not a QCOMPARE, so that a failure prints the reason and the connection log instead of
        // two headings.
        QVERIFY2(box.FMainText == QLatin1String("The .htpasswd file has been uploaded to the site"),
                 qPrintable(box.FSecondText + u'\n' + box.FDetailsText));
        QCOMPARE(box.FIcon, kIconInformation);
        QCOMPARE(box.FDetailsCaption, QStringLiteral("Connection log"));
        QVERIFY(!box.FDetailsExpanded);
        QVERIFY(box.FSecondText.isEmpty()); // no local folder, no link
        // The log window has to be hidden before the result box opens, not merely by the time the
        // command returns.
        QVERIFY(!boxes.LogWindowVisible.first());
        const QStringList log = box.FDetailsText.split(u'\n');
        // Comparing with passive tests both directions: the announcement must come first in
        // passive mode, and must not be first in active mode.
        QCOMPARE(log.first() == QLatin1String("Connection in Passive Mode"), passive);
        QVERIFY(log.contains(QStringLiteral("STOR .htpasswd")));
        QVERIFY(!box.FDetailsText.contains(fServer.Settings().Password));

        QVERIFY(HtpasswdVerifies(Remote(), QStringLiteral("alice"), QStringLiteral("alice-pw")));
        QVERIFY(HtpasswdVerifies(Remote(), QStringLiteral("bob"), QStringLiteral("bob-pw")));
        // Trying alice's password on bob shows that the users have separate hashes. It means
        // something only after the matches above, since a missing tool would also give false.
        QVERIFY(!HtpasswdVerifies(Remote(), QStringLiteral("bob"), QStringLiteral("alice-pw")));
        QVERIFY(w->PanelStatus->text().isEmpty());
        QVERIFY(!CurrentLogWindow);
        // No copy of the password file may stay behind in the temporary folder.
        QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/.htpasswd")));
    }

    // A site with a local folder keeps its copy there; the message links to that folder and
    // opens nothing else.
    void upload_keepsLocalCopyAndLinksItsFolder() {
        QTemporaryDir local;
        auto w = Window();
        // Set after Window and before the command; the other tests leave the local folder unset
        // and expect no second text.
        SiteOf(*w).LocalDir = local.path();
        TBoxes boxes;
        w->CmdUploadPassFileExecute();
        QCOMPARE(boxes.Boxes.size(), 1);
        const TMsgBox &box = boxes.Boxes.first();
        const QString folder = local.path() + u'/';
        // arg replaces both occurrences of %1, so the target and the visible text of the link are
        // the same folder, trailing slash included.
        QCOMPARE(box.FSecondText, QStringLiteral("A copy was also stored in <a href=\"%1\">%1</a>").arg(folder));
        QVERIFY(box.FHyperlinks);
        QVERIFY(HtpasswdVerifies(local.path() + QStringLiteral("/.htpasswd"), QStringLiteral("alice"),
                                 QStringLiteral("alice-pw")));
        QVERIFY(QFile::exists(Remote()));

        QStringList opened;
        SetShellOpenHandler([&opened](const QString &target) { opened << target; });
        // Calls the handler as a click would, after the command has returned. The folder is opened
        // and the foreign target is ignored, leaving exactly one entry.
        box.FLinkHandler(folder);
        box.FLinkHandler(QStringLiteral("file:///etc"));
        QCOMPARE(opened, QStringList{folder});
    }

    // No stored FTP password: asked each time, used, not stored; a cancelled prompt touches
    // nothing.
    void upload_promptsForMissingPassword() {
        auto w = Window();
        SiteOf(*w).SitePassword.clear();
        {
            // nullopt stands for a cancelled prompt: no box may follow, and no file may reach the
            // server.
            TPasswordScript script({std::nullopt});
            TBoxes boxes;
            w->CmdUploadPassFileExecute();
            QCOMPARE(script.Asked.size(), 1);
            QCOMPARE(script.Asked.first().Explanation,
                     QStringLiteral("Enter password for FTP connection (user %1)").arg(fServer.Settings().User));
            QVERIFY(boxes.Boxes.isEmpty());
            QVERIFY(!QFile::exists(Remote()));
        }
        // The first script and boxes had to go out of scope before these are made, because the
        // destructor of TBoxes clears the one shared handler and would take a newer one with it.
        TPasswordScript script({fServer.Settings().Password});
        TBoxes boxes;
        w->CmdUploadPassFileExecute();
        QCOMPARE(script.Asked.size(), 1);
        QCOMPARE(boxes.Boxes.size(), 1);
        QCOMPARE(boxes.Boxes.first().FMainText, QStringLiteral("The .htpasswd file has been uploaded to the site"));
        QVERIFY(QFile::exists(Remote()));
        // The typed password is used once and not written back to the site, so the next upload has
        // to ask again.
        QVERIFY(SiteOf(*w).SitePassword.isEmpty());
        QVERIFY(!boxes.Boxes.first().FDetailsText.contains(fServer.Settings().Password));
    }

    // Each failure: the failure message with the server's reason, the footer and the whole log,
    // never the password, the status text emptied.
    void upload_failureShowsReasonAndLog_data() {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("reason");
        // 530 and 550 are FTP reply codes, for a refused login and an unavailable file or folder.
        // With a closed port no server replies, so the expected reason is the program's own text.
        QTest::newRow("wrong password") << "password" << "530";
        QTest::newRow("missing remote folder") << "folder" << "550";
        QTest::newRow("closed port") << "port" << "Could not connect";
    }
    void upload_failureShowsReasonAndLog() {
        QFETCH(QString, case_);
        QFETCH(QString, reason);
        auto w = Window();
        // Being a reference, site also gives the later checks the password really used, which is
        // the wrong one in the first row.
        TUsers &site = SiteOf(*w);
        if (case_ == QLatin1String("password"))
            site.SitePassword = QStringLiteral("Wrong-Pa55word");
        else if (case_ == QLatin1String("folder"))
            site.SiteRemoteDir = QStringLiteral("www/absent");
        else
            site.SitePort = ClosedLoopbackPort();
        TBoxes boxes;
        w->CmdUploadPassFileExecute();
        QCOMPARE(boxes.Boxes.size(), 1);
        const TMsgBox &box = boxes.Boxes.first();
        QCOMPARE(box.FMainText, QStringLiteral("Could not upload the .htpasswd file"));
        QVERIFY2(box.FSecondText.contains(reason), qPrintable(box.FSecondText));
        QCOMPARE(box.FFooterText, QStringLiteral("Please verify the connection settings in the Site properties"));
        QCOMPARE(box.FFooterIcon, kIconInformation);
        QCOMPARE(box.FIcon, kIconError);
        QCOMPARE(box.FDetailsCaption, QStringLiteral("Connection log"));
        // The log must show the connection attempt in every row, including the one where nothing
        // listens on the port.
        QVERIFY(box.FDetailsText.contains(QStringLiteral("Connecting to 127.0.0.1.")));
        QVERIFY(!box.FDetailsText.contains(site.SitePassword));
        QVERIFY(!box.FSecondText.contains(site.SitePassword));
        QVERIFY(!boxes.LogWindowVisible.first());
        QVERIFY(w->PanelStatus->text().isEmpty());
        QVERIFY(!QFile::exists(Remote()));
    }

    // Nothing selected: the warning and nothing else.
    void upload_withoutSelectionWarns() {
        auto w = Window();
        // The focused node set by Window is not touched, so this also shows that the command goes
        // by the selection and not by the focus.
        w->Document()->ClearSelection();
        TBoxes boxes;
        w->CmdUploadPassFileExecute();
        QCOMPARE(boxes.Boxes.size(), 1);
        QCOMPARE(boxes.Boxes.first().FMainText, QStringLiteral("Please select a site or user from the site"));
        QCOMPARE(boxes.Boxes.first().FSecondText, QStringLiteral("Only the current site will be uploaded"));
        QCOMPARE(boxes.Boxes.first().FIcon, kIconWarning);
    }

    // The window keeps painting during a transfer, and the log window's Cancel ends one that
    // waits for a server that never answers, without a message.
    void upload_cancelFromLogWindow() {
        // The system accepts connections for a listening socket by itself, but no greeting is ever
        // sent, so the client connects and then waits.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto w = Window();
        SiteOf(*w).SitePort = silent.serverPort();
        bool ticked = false;
        bool sawLogWindow = false;
        // Armed before the upload because that call does not return until the transfer ends. It
        // can fire during the transfer only if the command keeps processing events.
        QTimer::singleShot(400, [&] {
            ticked = true; // runs only while the window's event loop is alive
            // The pointer is tested first, as the log window may not exist; the title is read only
            // when the window is visible.
            sawLogWindow = CurrentLogWindow && CurrentLogWindow->isVisible() &&
                           CurrentLogWindow->windowTitle() == QLatin1String("Uploading .htpasswd file to the FTP Server");
            if (CurrentLogWindow)
                CurrentLogWindow->BtnCancel->click();
        });
        TBoxes boxes;
        QElapsedTimer timer;
        timer.start();
        w->CmdUploadPassFileExecute();
        QVERIFY(ticked);
        QVERIFY(sawLogWindow);
        // The limit makes the test fail if Cancel does not end the wait promptly.
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(boxes.Boxes.isEmpty());
        QVERIFY(w->PanelStatus->text().isEmpty());
        QVERIFY(!CurrentLogWindow);
    }

    // The site dialog's Test Connection: success and failure messages with the log.
    void connectionTest_throughSiteDialog_data() {
        // The port is text, as in the dialog's field, which makes the empty port row possible.
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("reason");
        // Qt Test runs initTestCase before it asks for data, so the server already has its port
        // here.
        const QString ok = QString::number(fServer.Port());
        QTest::newRow("success") << ok << "www/members" << "Connection was successful" << "";
        QTest::newRow("missing folder") << ok << "www/absent" << "Could not connect to FTP server" << "550";
        QTest::newRow("empty port") << "" << "www" << "Could not connect to FTP server" << "port";
        QTest::newRow("closed port") << QString::number(ClosedLoopbackPort()) << "www"
                                     << "Could not connect to FTP server" << "Could not connect";
    }
    void connectionTest_throughSiteDialog() {
        QFETCH(QString, port);
        QFETCH(QString, remoteDir);
        QFETCH(QString, mainText);
        QFETCH(QString, reason);
        auto w = Window();
        // Declared after w and therefore destroyed first, while its parent window still exists.
        TFrmAddSite dialog(w.get());
        TFtpOptions options;
        options.Passive = true;
        // Supplies the dialog's OnTestConnection callback, which must be set before it is called
        // below.
        InstallConnectionTest(dialog, options);
        QVERIFY(dialog.OnTestConnection);
        // The dialog is never shown; the test takes its connection values from these fields, not
        // from the site in the document.
        dialog.txtSiteAddress->setText(QStringLiteral("127.0.0.1"));
        dialog.TxtPort->setText(port);
        dialog.TxtFtpUsername->setText(fServer.Settings().User);
        dialog.TxtPassword->setText(fServer.Settings().Password);
        dialog.TxtRemoteDir->setText(remoteDir);
        TBoxes boxes;
        dialog.OnTestConnection(dialog);
        QCOMPARE(boxes.Boxes.size(), 1);
        const TMsgBox &box = boxes.Boxes.first();
        QCOMPARE(box.FMainText, mainText);
        QVERIFY(!boxes.LogWindowVisible.first());
        QVERIFY(!CurrentLogWindow);
        // An empty reason marks the success row, where no failure footer or reason is looked for.
        if (reason.isEmpty()) {
            QCOMPARE(box.FIcon, kIconInformation);
        } else {
            QVERIFY2(box.FSecondText.contains(reason), qPrintable(box.FSecondText));
            QCOMPARE(box.FIcon, kIconError);
            QCOMPARE(box.FFooterText, QStringLiteral("Please verify the connection settings"));
            QCOMPARE(box.FFooterIcon, kIconInformation);
            QCOMPARE(box.FDetailsCaption, QStringLiteral("Connection log"));
            QVERIFY(!box.FDetailsText.contains(fServer.Settings().Password));
        }
        // The values stay in the dialog.
        QCOMPARE(dialog.TxtRemoteDir->text(), remoteDir);
    }
};

// Real windows are created, so the generated main has to provide a QApplication.
QTEST_MAIN(TestUploadWindow)
#include "tst_uploadwindow.moc"
