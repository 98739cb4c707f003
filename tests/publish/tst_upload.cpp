#include "ftptestserver.h"
#include "model/document.h"
#include "publish/publishjob.h"
#include "publish/upload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qg;

namespace {

const QByteArray kHtPasswd("alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\r\nbob:$2y$05$VwXyZaBcDeFgHiJkLmNoPq\r\n");
// What a Unix server stores after an ASCII-mode transfer.
const QByteArray kStored("alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\nbob:$2y$05$VwXyZaBcDeFgHiJkLmNoPq\n");

QByteArray ReadFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestUpload : public QObject {
    Q_OBJECT

    TestFtpServer fServer;

    TUsers Site(const QString &remoteDir = QStringLiteral("www/members")) const {
        TUsers site;
        site.isFolder = true;
        site.FTPSettings = true;
        site.SiteAddr = QStringLiteral("127.0.0.1");
        site.SitePort = fServer.Port();
        site.SiteUser = fServer.Settings().User;
        site.SitePassword = fServer.Settings().Password;
        site.SiteRemoteDir = remoteDir;
        return site;
    }
    TUploadRequest Request(const TUsers &site, bool passive = true) const {
        TUploadRequest request;
        request.Site = site;
        request.Content = kHtPasswd;
        request.Options.Passive = passive;
        return request;
    }
    QString Remote(const QString &dir = QStringLiteral("www/members")) const {
        return fServer.Home() + u'/' + dir + QStringLiteral("/.htpasswd");
    }

private slots:
    void initTestCase() { QVERIFY2(fServer.Start(), qPrintable(fServer.Error())); }
    void init() {
        QDir(fServer.Home() + QStringLiteral("/www")).removeRecursively();
        QVERIFY(QDir(fServer.Home()).mkpath(QStringLiteral("www/members")));
    }

    void uploadArrivesAsHtpasswd_data() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void uploadArrivesAsHtpasswd() {
        QFETCH(bool, passive);
        QStringList seen;
        const TPublishResult result =
            UploadHtPasswd(Request(Site(), passive), [&seen](TFtpLogKind, const QString &line) { seen << line; });
        QVERIFY2(result.Ok, qPrintable(result.Error));
        QCOMPARE(ReadFile(Remote()), kStored);
        QCOMPARE(result.Log, seen);
        QCOMPARE(result.Log.first() == QLatin1String("Connection in Passive Mode"), passive);
        QVERIFY(result.Log.contains(QStringLiteral("STOR .htpasswd")));
        QCOMPARE(result.Log.last(), QStringLiteral("Disconnected."));
        QVERIFY(!result.LogText().contains(fServer.Settings().Password));
        // No local folder: nothing is written locally and the message has no link.
        QVERIFY(result.LocalCopyFolder.isEmpty());
        QVERIFY(UploadSuccessText(result).isEmpty());
    }

    // A site whose local folder exists keeps a copy there, byte for byte, and the message
    // links to that folder.
    void localFolderKeepsACopy() {
        QTemporaryDir local;
        TUsers site = Site();
        site.LocalDir = local.path();
        const TPublishResult result = UploadHtPasswd(Request(site));
        QVERIFY2(result.Ok, qPrintable(result.Error));
        QCOMPARE(ReadFile(local.path() + QStringLiteral("/.htpasswd")), kHtPasswd);
        QCOMPARE(ReadFile(Remote()), kStored);
        const QString folder = local.path() + u'/';
        QCOMPARE(result.LocalCopyFolder, folder);
        QCOMPARE(UploadSuccessText(result),
                 QStringLiteral("A copy was also stored in <a href=\"%1\">%1</a>").arg(folder));
    }

    void localCopyPathNeedsAnExistingAbsoluteFolder_data() {
        QTest::addColumn<QString>("localDir");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("relative") << QStringLiteral("tmp") << false;
        QTest::newRow("missing") << QStringLiteral("/nonexistent/quillgate") << false;
        QTest::newRow("existing") << QDir::tempPath() << true;
        QTest::newRow("trailing slash") << QDir::tempPath() + u'/' << true;
    }
    void localCopyPathNeedsAnExistingAbsoluteFolder() {
        QFETCH(QString, localDir);
        QFETCH(bool, kept);
        TUsers site;
        site.LocalDir = localDir;
        const QString path = HtPasswdLocalCopyPath(site);
        QCOMPARE(!path.isEmpty(), kept);
        if (kept)
            QCOMPARE(path, QDir::tempPath() + QStringLiteral("/.htpasswd"));
    }

    // Each failure comes back with the reason (the server's reply where there is one) and the
    // whole log, and never with the password.
    void failuresCarryTheReasonAndTheLog_data() {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logged");
        QTest::newRow("wrong password") << "password"
                                        << "530"
                                        << "PASS ********";
        QTest::newRow("missing remote folder") << "folder"
                                               << "550"
                                               << "CWD www/absent";
        QTest::newRow("closed port") << "port"
                                     << "Could not connect"
                                     << "Connecting to 127.0.0.1.";
        QTest::newRow("unknown scheme") << "scheme"
                                        << "unknown protocol"
                                        << "";
    }
    void failuresCarryTheReasonAndTheLog() {
        QFETCH(QString, case_);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        TUsers site = Site();
        if (case_ == QLatin1String("password"))
            site.SitePassword = QStringLiteral("Wrong-Pa55word");
        else if (case_ == QLatin1String("folder"))
            site.SiteRemoteDir = QStringLiteral("www/absent");
        else if (case_ == QLatin1String("port"))
            site.SitePort = ClosedLoopbackPort();
        else
            site.SiteAddr = QStringLiteral("gopher://127.0.0.1");
        const TPublishResult result = UploadHtPasswd(Request(site));
        QVERIFY(!result.Ok);
        QVERIFY(!result.Cancelled);
        QVERIFY2(result.Error.contains(reason), qPrintable(result.Error));
        if (!logged.isEmpty())
            QVERIFY2(result.Log.contains(logged), qPrintable(result.LogText()));
        QVERIFY(!result.LogText().contains(site.SitePassword));
        QVERIFY(!result.Error.contains(site.SitePassword));
        QCOMPARE(ReadFile(Remote()), QByteArray("<missing>"));
    }

    // A local copy that cannot be written stops the upload before anything is sent.
    void unwritableLocalCopyStopsTheUpload() {
        QTemporaryDir local;
        QVERIFY(QDir(local.path()).mkdir(QStringLiteral(".htpasswd"))); // a folder in the file's place
        TUsers site = Site();
        site.LocalDir = local.path();
        const TPublishResult result = UploadHtPasswd(Request(site));
        QVERIFY(!result.Ok);
        QVERIFY2(result.Error.startsWith(QLatin1String("Could not write ")), qPrintable(result.Error));
        QVERIFY(!result.Log.contains(QStringLiteral("STOR .htpasswd")));
        QCOMPARE(ReadFile(Remote()), QByteArray("<missing>"));
    }

    // Without a stored FTP password the prompt's password is used, for this upload only.
    void typedPasswordIsUsedWhenNoneIsStored() {
        TUsers site = Site();
        site.SitePassword.clear();
        QVERIFY(NeedsFtpPasswordPrompt(site));
        QCOMPARE(FtpPasswordPromptText(site), QStringLiteral("Enter password for FTP connection (user webadmin)"));
        TUploadRequest request = Request(site);
        request.Password = fServer.Settings().Password;
        const TPublishResult result = UploadHtPasswd(request);
        QVERIFY2(result.Ok, qPrintable(result.Error));
        QCOMPARE(ReadFile(Remote()), kStored);
    }

    // The site's users are hashed off a copy taken when the upload is set up, and the file that
    // arrives passes Apache's own check.
    void uploadHashesASnapshotOfTheSite() {
        TDocument doc;
        TNode *site = doc.AddSite(QStringLiteral("Members"), {}, true, QStringLiteral("127.0.0.1"),
                                  QString::number(fServer.Port()), fServer.Settings().User, fServer.Settings().Password,
                                  QStringLiteral("www/members"));
        TNode *alice = doc.AddUserNode(site);
        alice->Data.Username = QStringLiteral("alice");
        alice->Data.Password = QStringLiteral("Secret-1");
        alice->Data.NeverExpires = true;
        TNode *bob = doc.AddUserNode(site);
        bob->Data.Username = QStringLiteral("bob");
        bob->Data.Password = QStringLiteral("Secret-2");
        bob->Data.NeverExpires = true;
        bob->Data.Disabled = true;

        TUploadRequest request = Request(site->Data);
        request.Content.clear();
        request.Source = SiteHtPasswdSource(alice);
        alice->Data.Username = QStringLiteral("mallory"); // too late for this upload
        const TPublishResult result = UploadHtPasswd(request);
        QVERIFY2(result.Ok, qPrintable(result.Error));

        const QByteArray stored = ReadFile(Remote());
        QVERIFY2(stored.startsWith("alice:$2a$04$") && stored.endsWith("\n") && stored.count('\n') == 1,
                 stored.constData());
        QProcess htpasswd;
        htpasswd.start(QStringLiteral("htpasswd"), {QStringLiteral("-v"), QStringLiteral("-b"), Remote(),
                                                    QStringLiteral("alice"), QStringLiteral("Secret-1")});
        QVERIFY(htpasswd.waitForFinished(30000));
        QCOMPARE(htpasswd.exitCode(), 0);
    }

    // A site whose file cannot be made stops before anything is stored, here or there.
    void sourceErrorStopsTheUpload() {
        TDocument doc;
        TNode *site = doc.AddSite(QStringLiteral("Members"));
        TNode *user = doc.AddUserNode(site);
        user->Data.Username = QStringLiteral("eve\nroot");
        user->Data.NeverExpires = true;
        QTemporaryDir local;
        TUsers siteData = Site();
        siteData.LocalDir = local.path();
        TUploadRequest request = Request(siteData);
        request.Source = SiteHtPasswdSource(site);
        const TPublishResult result = UploadHtPasswd(request);
        QVERIFY(!result.Ok);
        QVERIFY2(result.Error.contains(QLatin1String("line break")), qPrintable(result.Error));
        QCOMPARE(ReadFile(Remote()), QByteArray("<missing>"));
        QVERIFY(!QFile::exists(local.path() + QStringLiteral("/.htpasswd")));
    }

    void uploadFromAFile() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/export.htpasswd");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kHtPasswd);
        file.close();
        TUploadRequest request = Request(Site());
        request.Content.clear();
        request.ContentFile = path;
        const TPublishResult result = UploadHtPasswd(request);
        QVERIFY2(result.Ok, qPrintable(result.Error));
        QCOMPARE(ReadFile(Remote()), kStored);
    }

    void siteWithoutFtpSettingsDoesNotConnect() {
        TUsers site = Site();
        site.FTPSettings = false;
        const TPublishResult result = UploadHtPasswd(Request(site));
        QVERIFY(!result.Ok);
        QVERIFY(result.Log.isEmpty());
    }

    void connectionTest_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        QTest::newRow("success") << QString() << "www/members" << true << "";
        QTest::newRow("missing folder") << QString() << "www/absent" << false << "550";
        QTest::newRow("empty port") << ""
                                    << "www/members" << false << "not a valid port";
        QTest::newRow("port not a number") << "21a"
                                           << "www/members" << false << "not a valid port";
        QTest::newRow("port out of range") << "70000"
                                           << "www/members" << false << "not a valid port";
    }
    void connectionTest() {
        QFETCH(QString, port);
        QFETCH(QString, remoteDir);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        TConnectionTestRequest request;
        request.Host = QStringLiteral("127.0.0.1");
        request.Port = port.isNull() ? QString::number(fServer.Port()) : port;
        request.User = fServer.Settings().User;
        request.Password = fServer.Settings().Password;
        request.RemoteDir = remoteDir;
        const TPublishResult result = TestFtpConnection(request);
        QCOMPARE(result.Ok, ok);
        if (ok) {
            QVERIFY(result.Log.contains(QStringLiteral("CWD www/members")));
            QVERIFY(!result.Log.contains(QStringLiteral("STOR .htpasswd")));
        } else {
            QVERIFY2(result.Error.contains(reason), qPrintable(result.Error));
        }
        QVERIFY(!result.LogText().contains(request.Password));
    }

    // The job runs the upload off the calling thread: its lines and its end arrive through the
    // event loop of the thread that started it.
    void jobReportsThroughSignals() {
        std::unique_ptr<TPublishJob> job(TPublishJob::Upload(Request(Site())));
        QStringList lines;
        int linesAtFinish = -1;
        // Receivers in this thread get the worker's lines queued, all of them before Finished.
        connect(job.get(), &TPublishJob::LogLine, this, [&lines, this](TFtpLogKind, const QString &line) {
            QCOMPARE(QThread::currentThread(), thread());
            lines << line;
        });
        connect(job.get(), &TPublishJob::Finished, this, [&] { linesAtFinish = int(lines.size()); });
        QSignalSpy finished(job.get(), &TPublishJob::Finished);
        QVERIFY(!job->IsRunning());
        job->Start();
        QVERIFY(job->IsRunning());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!job->IsRunning());
        const TPublishResult result = job->Result();
        QVERIFY2(result.Ok, qPrintable(result.Error));
        QCOMPARE(linesAtFinish, int(result.Log.size()));
        QCOMPARE(lines, result.Log);
        QCOMPARE(ReadFile(Remote()), kStored);
    }

    // Cancel ends a connection attempt that would otherwise wait for a silent server.
    void jobCancelStopsTheWait() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        QCOMPARE(listen(fd, 4), 0); // accepts connections, never greets
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        TUsers site = Site();
        site.SitePort = ntohs(addr.sin_port);

        std::unique_ptr<TPublishJob> job(TPublishJob::Upload(Request(site)));
        QSignalSpy finished(job.get(), &TPublishJob::Finished);
        job->Start();
        QTest::qWait(300);
        QVERIFY(job->IsRunning());
        QElapsedTimer timer;
        timer.start();
        job->Cancel();
        QVERIFY(finished.wait(10000));
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(!job->Result().Ok);
        QVERIFY(job->Result().Cancelled);
        close(fd);
    }
};

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
