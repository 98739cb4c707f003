// The Upload command and the site dialog's connection test, driven through the real windows
// against an FTP server on 127.0.0.1.
#include "app/settings.h"
#include "ftptestserver.h"
#include "model/document.h"
#include "ui/dialogs/certificatetrust.h"
#include "ui/dialogs/connectiontest.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/dialogs/connectionlogdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/publishcommands.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/common/desktopshell.h"
#include "uitesthelpers.h"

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
using namespace qgtest;

namespace {

// Every box the command shows, answered with OK, with the log window's state at that moment.
struct Boxes {
    // Filled in step with logWindowVisible, so index i in both lists belongs to the same box. The
    // boxes are kept as copies, which lets a test read their texts after the command has returned.
    QList<TaskMessage> boxes;
    QList<bool> logWindowVisible;
    Boxes() {
        // The handler holds this object's address, so a Boxes has to stay where it was built for
        // as long as the handler is installed.
        TaskMessage::setTestHandler([this](const TaskMessage &box, bool *) {
            boxes.append(box);
            // False covers two cases, no log window at all and one that exists but is hidden. The
            // pointer is tested first because it is null between transfers.
            logWindowVisible.append(CurrentLogWindow && CurrentLogWindow->isVisible());
            return OkResult;
        });
    }
    // Without this, a box shown after the test would call a handler whose object is gone.
    ~Boxes() { TaskMessage::setTestHandler({}); }
};

} // namespace

// Each test builds a fresh window with window(), changes the one or two site settings it is about,
// runs the command and then checks the boxes shown and the files on the server's disk. The FTP
// server is shared: initTestCase() starts it once and init() empties its folder before each test.
class TestUploadWindow : public QObject {
    Q_OBJECT
    TestFtpServer m_server;
    QTemporaryDir m_config;

    // Where an upload lands on the local disk. It must match the siteRemoteDir that window() sets;
    // a test that changes the remote folder cannot find its file here.
    QString Remote() const { return m_server.home() + QStringLiteral("/www/members/.htpasswd"); }

    // A window with one FTP site pointing at the test server and two users, the site selected.
    std::unique_ptr<MainWindow> window(bool passive = true) {
        auto w = std::make_unique<MainWindow>();
        w->settings().options.passiveMode = passive;
        // Four is the lowest cost bcrypt accepts, 2^4 = 16 rounds, so hashing the two passwords
        // takes next to no time.
        w->settings().options.bcryptCost = 4;
        Document *doc = w->document();
        // Relies on a new window's document already holding one site.
        Node *site = doc->site(0);
        site->data.ftpSettings = true;
        site->data.siteAddr = QStringLiteral("127.0.0.1");
        // The port is known only once the server runs, so window() may not be called before
        // initTestCase() has started it.
        site->data.sitePort = m_server.port();
        site->data.siteUser = m_server.settings().user;
        site->data.sitePassword = m_server.settings().password;
        site->data.siteRemoteDir = QStringLiteral("www/members");
        // Each password is derived from its name, alice getting "alice-pw"; the htpasswd checks in
        // the tests spell out the same values.
        for (const char *name : {"alice", "bob"}) {
            Node *u = doc->addUserNode(site);
            u->data.username = QLatin1String(name);
            u->data.password = QLatin1String(name) + QStringLiteral("-pw");
            u->data.neverExpires = true;
        }
        doc->clearSelection();
        // The selection is a user, not the site node, yet the tests expect both users in the
        // uploaded file: the command works on the whole site the selection belongs to.
        doc->setSelected(site->child(1), true);
        doc->setFocusedNode(site->child(1));
        // A text put there on purpose. The tests that expect an empty status label afterwards
        // prove something only because it was not empty before.
        testAccess(*w).statusLabel()->setText(QStringLiteral(" 2 users in current site"));
        return w;
    }
    // A reference into the document, not a copy, so an assignment through it changes what the next
    // upload uses.
    Record &siteOf(MainWindow &w) { return w.document()->site(0)->data; }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Has to come before the first MainWindow is built, so that its settings are kept in the
        // temporary folder.
        setConfigFolderForTesting(m_config.path());
        // A failure here makes Qt Test skip the test functions, which could not do anything useful
        // without the server.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }
    // Qt Test calls this before every test function and again for every data row, so a file left
    // by the passive row cannot make the active row pass.
    void init() {
        QDir(m_server.home() + QStringLiteral("/www")).removeRecursively();
        QVERIFY(QDir(m_server.home()).mkpath(QStringLiteral("www/members")));
    }
    // Runs even when a check has ended the test early, so a handler that refers to a test's local
    // variables does not outlive it.
    void cleanup() { setShellOpenHandler({}); }

    // The file arrives as ".htpasswd" and Apache's own tool accepts the users' passwords;
    // passive mode is announced first; the status text ends empty.
    void upload_arrivesAndVerifies_data() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void upload_arrivesAndVerifies() {
        QFETCH(bool, passive);
        auto w = window(passive);
        Boxes boxes;
        // Returns only when the transfer is over and its message has been answered, which is why
        // the checks can follow without waiting.
        w->publish()->uploadHtpasswd();
        QCOMPARE(boxes.boxes.size(), 1);
        const TaskMessage &box = boxes.boxes.first();
        // Written with QVERIFY2 so that a failed run prints the reason and the connection log
        // instead of just two differing titles.
        QVERIFY2(box.mainText == QLatin1String("The .htpasswd file has been uploaded to the site"),
                 qPrintable(box.secondText + u'\n' + box.detailsText));
        QCOMPARE(box.icon, kIconInformation);
        QCOMPARE(box.detailsCaption, QStringLiteral("Connection log"));
        QVERIFY(!box.detailsExpanded);
        QVERIFY(box.secondText.isEmpty()); // no local folder, no link
        QVERIFY(!boxes.logWindowVisible.first());
        const QStringList log = box.detailsText.split(u'\n');
        // Checks both directions: the passive row needs the announcement as its first line, and
        // the active row fails if it is there.
        QCOMPARE(log.first() == QLatin1String("Connection in Passive Mode"), passive);
        // RNTO is the second half of an FTP rename, so the file must get its final name by
        // renaming and not by being stored under it directly.
        QVERIFY(log.contains(QStringLiteral("RNTO .htpasswd")));
        QVERIFY(!box.detailsText.contains(m_server.settings().password));

        QVERIFY(htpasswdVerifies(Remote(), QStringLiteral("alice"), QStringLiteral("alice-pw")));
        QVERIFY(htpasswdVerifies(Remote(), QStringLiteral("bob"), QStringLiteral("bob-pw")));
        // The counter-check: it would fail if the verification accepted just any password.
        QVERIFY(!htpasswdVerifies(Remote(), QStringLiteral("bob"), QStringLiteral("alice-pw")));
        QVERIFY(testAccess(*w).statusLabel()->text().isEmpty());
        QVERIFY(!CurrentLogWindow);
        QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/.htpasswd")));
    }

    // An FTPS server with a self-signed certificate: the window shows its fingerprint and asks;
    // once trusted the upload goes through, and the next upload asks nothing.
    void upload_ftpsAsksToTrustTheCertificate() {
        // Declared before the server and so destroyed after it, which keeps the certificate and
        // key files in place while the server runs.
        QTemporaryDir certDir;
        QString cert, key;
        QVERIFY(makeTestCertificate(certDir.path(), &cert, &key));
        TestFtpServer tls;
        TestFtpServer::Options options;
        options.certFile = cert;
        options.keyFile = key;
        QVERIFY2(tls.start(options), qPrintable(tls.error()));
        // init() prepares only the shared server's folder, so this second server needs its own.
        QVERIFY(QDir(tls.home()).mkpath(QStringLiteral("www/members")));
        // The expected fingerprint comes from the openssl tool, so the window's text is compared
        // with an independent calculation.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-noout"),
                                                  QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                                                  QStringLiteral("-in"), cert});
        QVERIFY(openssl.waitForFinished(30000));
        const QString line = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
        // The tool prints a label, an equals sign and the fingerprint. If there were no equals
        // sign, indexOf would give -1 and mid(0) would keep the whole line.
        const QString fingerprint = line.mid(line.indexOf(u'=') + 1);

        auto w = window();
        // The ftpes scheme asks for explicit TLS: the connection starts in plain FTP and is then
        // upgraded on the same port.
        siteOf(*w).siteAddr = QStringLiteral("ftpes://127.0.0.1");
        siteOf(*w).sitePort = tls.port();
        QList<TaskMessage> asked;
        // Boxes will not do here, because it answers OK to everything and the certificate question
        // needs its own answer.
        TaskMessage::setTestHandler([&asked](const TaskMessage &box, bool *) {
            asked.append(box);
            return box.mainText == QLatin1String("The server's certificate is not known") ? TrustCertificateResult
                                                                                          : OkResult;
        });
        w->publish()->uploadHtpasswd();
        // The order matters: first the certificate question, then the result of the upload.
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[0].secondText.contains(fingerprint), qPrintable(asked[0].secondText));
        QVERIFY2(asked[1].mainText == QStringLiteral("The .htpasswd file has been uploaded to the site"),
                 qPrintable(asked[1].mainText + u'\n' + asked[1].secondText + u'\n' + asked[1].detailsText));
        const QString remote = tls.home() + QStringLiteral("/www/members/.htpasswd");
        QVERIFY(htpasswdVerifies(remote, QStringLiteral("alice"), QStringLiteral("alice-pw")));

        asked.clear();
        // With the first file gone, finding one afterwards proves that the second upload really
        // transferred it.
        QVERIFY(QFile::remove(remote));
        w->publish()->uploadHtpasswd();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].mainText, QStringLiteral("The .htpasswd file has been uploaded to the site"));
        QVERIFY(QFile::exists(remote));
        TaskMessage::setTestHandler({});
    }

    // A site with a local folder keeps its copy there; the message links to that folder and
    // opens nothing else.
    void upload_keepsLocalCopyAndLinksItsFolder() {
        QTemporaryDir local;
        auto w = window();
        siteOf(*w).localDir = local.path();
        Boxes boxes;
        w->publish()->uploadHtpasswd();
        QCOMPARE(boxes.boxes.size(), 1);
        const TaskMessage &box = boxes.boxes.first();
        const QString folder = local.path() + u'/';
        // A single arg() fills both places, since it replaces every occurrence of the
        // lowest-numbered marker.
        QCOMPARE(box.secondText, QStringLiteral("A copy was also stored in <a href=\"%1\">%1</a>").arg(folder));
        QVERIFY(box.hyperlinks);
        QVERIFY(htpasswdVerifies(local.path() + QStringLiteral("/.htpasswd"), QStringLiteral("alice"),
                                 QStringLiteral("alice-pw")));
        QVERIFY(QFile::exists(Remote()));

        QStringList opened;
        setShellOpenHandler([&opened](const QString &target) { opened << target; });
        box.linkHandler(folder);
        // A target other than the stored folder must be ignored, so the list below still holds one
        // entry.
        box.linkHandler(QStringLiteral("file:///etc"));
        QCOMPARE(opened, QStringList{folder});
    }

    // No stored FTP password: asked each time, used, not stored; a cancelled prompt touches
    // nothing.
    void upload_promptsForMissingPassword() {
        auto w = window();
        siteOf(*w).sitePassword.clear();
        {
            // An empty optional plays the cancelled prompt. The inner block matters: the
            // destructor of its Boxes clears the handler, and has to do so before the next Boxes
            // installs its own.
            PasswordScript script({std::nullopt});
            Boxes boxes;
            w->publish()->uploadHtpasswd();
            QCOMPARE(script.asked.size(), 1);
            QCOMPARE(script.asked.first().explanation,
                     QStringLiteral("Enter password for FTP connection (user %1)").arg(m_server.settings().user));
            QVERIFY(boxes.boxes.isEmpty());
            QVERIFY(!QFile::exists(Remote()));
        }
        PasswordScript script({m_server.settings().password});
        Boxes boxes;
        w->publish()->uploadHtpasswd();
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().mainText, QStringLiteral("The .htpasswd file has been uploaded to the site"));
        QVERIFY(QFile::exists(Remote()));
        // The typed password serves this one upload and must not find its way into the site's
        // record.
        QVERIFY(siteOf(*w).sitePassword.isEmpty());
        QVERIFY(!boxes.boxes.first().detailsText.contains(m_server.settings().password));
    }

    // Each failure: the failure message with the server's reason, the footer and the whole log,
    // never the password, the status text emptied.
    void upload_failureShowsReasonAndLog_data() {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("reason");
        // 530 and 550 are the FTP replies for a refused login and an unavailable file or folder.
        // The closed port yields no reply at all, so that row looks for the client's own wording.
        QTest::newRow("wrong password") << "password" << "530";
        QTest::newRow("missing remote folder") << "folder" << "550";
        QTest::newRow("closed port") << "port" << "Could not connect";
    }
    void upload_failureShowsReasonAndLog() {
        QFETCH(QString, case_);
        QFETCH(QString, reason);
        auto w = window();
        Record &site = siteOf(*w);
        // Exactly one setting is spoiled per row; the rest stay valid, so the reason shown can
        // only come from that one.
        if (case_ == QLatin1String("password"))
            site.sitePassword = QStringLiteral("Wrong-Pa55word");
        else if (case_ == QLatin1String("folder"))
            site.siteRemoteDir = QStringLiteral("www/absent");
        else
            site.sitePort = closedLoopbackPort();
        Boxes boxes;
        w->publish()->uploadHtpasswd();
        QCOMPARE(boxes.boxes.size(), 1);
        const TaskMessage &box = boxes.boxes.first();
        QCOMPARE(box.mainText, QStringLiteral("Could not upload the .htpasswd file"));
        QVERIFY2(box.secondText.contains(reason), qPrintable(box.secondText));
        QCOMPARE(box.footerText, QStringLiteral("Please verify the connection settings in the Site properties"));
        QCOMPARE(box.footerIcon, kIconInformation);
        QCOMPARE(box.icon, kIconError);
        QCOMPARE(box.detailsCaption, QStringLiteral("Connection log"));
        QVERIFY(box.detailsText.contains(QStringLiteral("Connecting to 127.0.0.1.")));
        // Compares with the password actually used, which in the first row is the wrong one: a
        // refused password must stay out of the log too.
        QVERIFY(!box.detailsText.contains(site.sitePassword));
        QVERIFY(!box.secondText.contains(site.sitePassword));
        QVERIFY(!boxes.logWindowVisible.first());
        QVERIFY(testAccess(*w).statusLabel()->text().isEmpty());
        QVERIFY(!QFile::exists(Remote()));
    }

    // Nothing selected: the warning and nothing else.
    void upload_withoutSelectionWarns() {
        auto w = window();
        // window() leaves a user selected, so the selection has to be removed to reach the
        // warning.
        w->document()->clearSelection();
        Boxes boxes;
        w->publish()->uploadHtpasswd();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().mainText, QStringLiteral("Please select a site or user from the site"));
        QCOMPARE(boxes.boxes.first().secondText, QStringLiteral("Only the current site will be uploaded"));
        QCOMPARE(boxes.boxes.first().icon, kIconWarning);
    }

    // The window keeps painting during a transfer, and the log window's Cancel ends one that
    // waits for a server that never answers, without a message.
    void upload_cancelFromLogWindow() {
        // It listens but never sends anything. The TCP connection succeeds, and the client then
        // waits for a greeting that does not come.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto w = window();
        siteOf(*w).sitePort = silent.serverPort();
        bool ticked = false;
        bool sawLogWindow = false;
        // Must be set up before the command, which does not return until the transfer ends; the
        // timer fires inside the command's own event loop.
        QTimer::singleShot(400, [&] {
            ticked = true; // runs only while the window's event loop is alive
            sawLogWindow = CurrentLogWindow && CurrentLogWindow->isVisible() &&
                           CurrentLogWindow->windowTitle() == QLatin1String("Uploading .htpasswd file to the FTP Server");
            if (CurrentLogWindow)
                CurrentLogWindow->m_cancelButton->click();
        });
        Boxes boxes;
        QElapsedTimer timer;
        timer.start();
        w->publish()->uploadHtpasswd();
        QVERIFY(ticked);
        QVERIFY(sawLogWindow);
        // Cancel is clicked after about 400 ms, so ten seconds leaves ample room on a slow machine
        // and still catches a command that ignores the click.
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(testAccess(*w).statusLabel()->text().isEmpty());
        QVERIFY(!CurrentLogWindow);
    }

    // The site dialog's Test Connection: success and failure messages with the log.
    void connectionTest_throughSiteDialog_data() {
        // Text, not a number, because it goes into the dialog's edit field and one row needs that
        // field empty.
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("reason");
        const QString ok = QString::number(m_server.port());
        // An empty reason marks the row that should succeed and selects the branch of checks in
        // the test.
        QTest::newRow("success") << ok << "www/members" << "Connection was successful" << "";
        QTest::newRow("missing folder") << ok << "www/absent" << "Could not connect to FTP server" << "550";
        QTest::newRow("empty port") << "" << "www" << "Could not connect to FTP server" << "port";
        QTest::newRow("closed port") << QString::number(closedLoopbackPort()) << "www"
                                     << "Could not connect to FTP server" << "Could not connect";
    }
    void connectionTest_throughSiteDialog() {
        QFETCH(QString, port);
        QFETCH(QString, remoteDir);
        QFETCH(QString, mainText);
        QFETCH(QString, reason);
        auto w = window();
        SiteDialog dialog(w.get());
        FtpOptions options;
        options.passive = true;
        installConnectionTest(dialog, options);
        // The hook is called directly below, so it must have been set by installConnectionTest().
        QVERIFY(dialog.onTestConnection);
        dialog.txtSiteAddress->setText(QStringLiteral("127.0.0.1"));
        dialog.m_portEdit->setText(port);
        dialog.m_ftpUsernameEdit->setText(m_server.settings().user);
        dialog.m_passwordEdit->setText(m_server.settings().password);
        dialog.m_remoteDirEdit->setText(remoteDir);
        Boxes boxes;
        // The dialog is never shown; the test reads the field contents set above and, like the
        // upload, has finished when the call returns.
        dialog.onTestConnection(dialog);
        QCOMPARE(boxes.boxes.size(), 1);
        const TaskMessage &box = boxes.boxes.first();
        QCOMPARE(box.mainText, mainText);
        QVERIFY(!boxes.logWindowVisible.first());
        QVERIFY(!CurrentLogWindow);
        if (reason.isEmpty()) {
            QCOMPARE(box.icon, kIconInformation);
        } else {
            QVERIFY2(box.secondText.contains(reason), qPrintable(box.secondText));
            QCOMPARE(box.icon, kIconError);
            QCOMPARE(box.footerText, QStringLiteral("Please verify the connection settings"));
            QCOMPARE(box.footerIcon, kIconInformation);
            QCOMPARE(box.detailsCaption, QStringLiteral("Connection log"));
            QVERIFY(!box.detailsText.contains(m_server.settings().password));
        }
        // The values stay in the dialog.
        QCOMPARE(dialog.m_remoteDirEdit->text(), remoteDir);
    }
};

// Supplies main() with a QApplication. The moc include has to follow because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestUploadWindow)
#include "tst_uploadwindow.moc"
