/*
 * Uploads a .htpasswd file over FTP to a local test server and judges the outcome by the returned
 * result, its log and the bytes found on the server's disk. site() builds a record that points at
 * the server, Request() wraps it with content, and uploadHtPasswd() or a PublishJob runs it, so a
 * test changes just the fields its case is about. The shared server is started once, while init()
 * empties its www folder before each test row, so a file found there comes from the current row.
 * The job tests near the end run the upload on another thread and need this thread's event loop to
 * hear that it finished.
 */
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
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qg;

namespace {

// The CR LF ends make the transfer mode visible: an upload in binary mode would keep them on the
// server and fail the comparison with kStored. Local copies are compared with this constant
// instead.
const QByteArray kHtPasswd("alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\r\nbob:$2y$05$VwXyZaBcDeFgHiJkLmNoPq\r\n");
// What a Unix server stores after an ASCII-mode transfer.
const QByteArray kStored("alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\nbob:$2y$05$VwXyZaBcDeFgHiJkLmNoPq\n");

// The names in a remote folder, hidden ones included.
QStringList folderNames(const QString &dir) {
    // An upload's temporary name, .htpasswd.qgtmp- and a suffix, starts with a dot, so without
    // Hidden a leftover would go unnoticed.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A file that cannot be opened gives a marker instead of empty bytes, so a test can tell "nothing
// was stored" from "an empty file was stored".
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Tests share m_server with its normal behaviour. A test that needs dropped connections starts a
// server of its own, because those options are given at start.
class TestUpload : public QObject {
    Q_OBJECT

    TestFtpServer m_server;

    // The remote folder is relative to the login folder, which is why Remote() finds the same file
    // under the server's home. No local folder is set, so a test that wants a local copy must set
    // localDir itself.
    Record site(const QString &remoteDir = QStringLiteral("www/members")) const {
        Record siteRecord;
        siteRecord.isFolder = true;
        siteRecord.ftpSettings = true;
        siteRecord.siteAddr = QStringLiteral("127.0.0.1");
        siteRecord.sitePort = m_server.port();
        siteRecord.siteUser = m_server.settings().user;
        siteRecord.sitePassword = m_server.settings().password;
        siteRecord.siteRemoteDir = remoteDir;
        return siteRecord;
    }
    // content is always filled here. Tests that take the file from a source or from disk clear it
    // when they must show that the bytes did not come from here.
    UploadRequest Request(const Record &siteRecord, bool passive = true) const {
        UploadRequest request;
        request.site = siteRecord;
        request.content = kHtPasswd;
        request.options.passive = passive;
        return request;
    }
    // The path on the local disk, not the one used in the FTP session: tests read the stored file
    // directly and do not rely on a download.
    QString Remote(const QString &dir = QStringLiteral("www/members")) const {
        return m_server.home() + u'/' + dir + QStringLiteral("/.htpasswd");
    }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.error())); }
    void init() {
        // The whole tree goes, not just the file, so leftovers under other names cannot reach the
        // next row's folder listing.
        QDir(m_server.home() + QStringLiteral("/www")).removeRecursively();
        QVERIFY(QDir(m_server.home()).mkpath(QStringLiteral("www/members")));
    }

    // The port the failure tests connect to stays bound for the whole run: another process
    // can neither take it nor start listening there and turn a refusal into a connection.
    void closedPort_staysBoundAndRefuses() {
        const int port = closedLoopbackPort();
        QVERIFY(port > 0);
        QVERIFY(!loopbackPortAccepts(port));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The result is kept and compared only after the close, because a failing QCOMPARE returns
        // from the function at once and would leave the socket open.
        const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::close(fd);
        QCOMPARE(bound, -1);
    }

    void uploadArrivesAsHtpasswd_data() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void uploadArrivesAsHtpasswd() {
        QFETCH(bool, passive);
        QStringList seen;
        const PublishResult result =
            uploadHtPasswd(Request(site(), passive), [&seen](FtpLogKind, const QString &line) { seen << line; });
        // The error text is printed when the upload fails, as ok alone would not tell why.
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(Remote()), kStored);
        // The callback must have received the same lines in the same order as the log in the
        // result, with none added or lost on either side.
        QCOMPARE(result.log, seen);
        // Tested in both directions: the passive row must start with this line and the active row
        // must not.
        QCOMPARE(result.log.first() == QLatin1String("Connection in Passive Mode"), passive);
        // The file arrives under a temporary name and takes the place of the old one at the end.
        QVERIFY(result.logText().contains(QLatin1String("\nSTOR .htpasswd.qgtmp-")));
        // log is a list, so this matches a whole line. The STOR check above searches the joined
        // text instead, since the temporary name ends in a suffix the test does not know.
        QVERIFY(result.log.contains(QStringLiteral("RNTO .htpasswd")));
        // The exact list also proves that the temporary file is gone after the rename.
        QCOMPARE(folderNames(m_server.home() + QStringLiteral("/www/members")),
                 QStringList{QStringLiteral(".htpasswd")});
        QCOMPARE(result.log.last(), QStringLiteral("Disconnected."));
        QVERIFY(!result.logText().contains(m_server.settings().password));
        // No local folder: nothing is written locally and the message has no link.
        QVERIFY(result.localCopyFolder.isEmpty());
        QVERIFY(uploadSuccessText(result).isEmpty());
    }

    // A site whose local folder exists keeps a copy there, byte for byte, and the message
    // links to that folder.
    void localFolderKeepsACopy() {
        QTemporaryDir local;
        Record siteRecord = site();
        siteRecord.localDir = local.path();
        const PublishResult result = uploadHtPasswd(Request(siteRecord));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(local.path() + QStringLiteral("/.htpasswd")), kHtPasswd);
        QCOMPARE(readFile(Remote()), kStored);
        // The reported folder ends in a slash although localDir was given without one, and the
        // link in the message uses the same form.
        const QString folder = local.path() + u'/';
        QCOMPARE(result.localCopyFolder, folder);
        QCOMPARE(uploadSuccessText(result),
                 QStringLiteral("A copy was also stored in <a href=\"%1\">%1</a>").arg(folder));
    }

    void localCopyPathNeedsAnExistingAbsoluteFolder_data() {
        QTest::addColumn<QString>("localDir");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("relative") << QStringLiteral("tmp") << false;
        QTest::newRow("missing") << QStringLiteral("/nonexistent/quillgate") << false;
        QTest::newRow("existing") << QDir::tempPath() << true;
        // Must give the same path as the row above, without a doubled slash: with a temporary
        // folder of /tmp, both /tmp and /tmp/ lead to /tmp/.htpasswd.
        QTest::newRow("trailing slash") << QDir::tempPath() + u'/' << true;
    }
    void localCopyPathNeedsAnExistingAbsoluteFolder() {
        QFETCH(QString, localDir);
        QFETCH(bool, kept);
        Record siteRecord;
        siteRecord.localDir = localDir;
        const QString path = htPasswdLocalCopyPath(siteRecord);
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
        // The logged text is compared with whole log lines, so this row also proves that the
        // password is masked in the PASS line.
        QTest::newRow("wrong password") << "password"
                                        << "530"
                                        << "PASS ********";
        QTest::newRow("missing remote folder") << "folder"
                                               << "550"
                                               << "CWD www/absent";
        QTest::newRow("closed port") << "port"
                                     << "Could not connect"
                                     << "Connecting to 127.0.0.1.";
        // An empty logged column turns the log check off for this row; only the reason is
        // compared.
        QTest::newRow("unknown scheme") << "scheme"
                                        << "unknown protocol"
                                        << "";
    }
    void failuresCarryTheReasonAndTheLog() {
        QFETCH(QString, case_);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        Record siteRecord = site();
        // The last branch catches every other name, so a new row needs a branch of its own here or
        // it would run as the unknown scheme case.
        if (case_ == QLatin1String("password"))
            siteRecord.sitePassword = QStringLiteral("Wrong-Pa55word");
        else if (case_ == QLatin1String("folder"))
            siteRecord.siteRemoteDir = QStringLiteral("www/absent");
        else if (case_ == QLatin1String("port"))
            siteRecord.sitePort = closedLoopbackPort();
        else
            siteRecord.siteAddr = QStringLiteral("gopher://127.0.0.1");
        const PublishResult result = uploadHtPasswd(Request(siteRecord));
        QVERIFY(!result.ok);
        QVERIFY(!result.cancelled);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        if (!logged.isEmpty())
            QVERIFY2(result.log.contains(logged), qPrintable(result.logText()));
        // This is the password actually sent: the wrong one in the first row, the server's own in
        // the others.
        QVERIFY(!result.logText().contains(siteRecord.sitePassword));
        QVERIFY(!result.error.contains(siteRecord.sitePassword));
        QCOMPARE(readFile(Remote()), QByteArray("<missing>"));
    }

    // An upload that fails midway leaves the server's file byte for byte as it was, says so,
    // and removes its temporary file: on the same connection when the server kept it, on a
    // second one when not.
    void failedUploadLeavesTheServersFileAlone_data() {
        // Both dropped connection rows leave the reason empty, and contains() is true for an empty
        // string, so for them only the closing sentence of the error is checked.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("data connection dropped") << "data"
                                                 << "";
        QTest::newRow("whole connection dropped") << "control"
                                                  << "";
        QTest::newRow("rename refused") << "rename"
                                        << "550";
    }
    void failedUploadLeavesTheServersFileAlone() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        TestFtpServer server;
        TestFtpServer::Options options;
        // The rename row keeps the default options: its upload must arrive complete so that the
        // failure comes from the rename. In the data row dropControl stays false, which leaves the
        // control connection usable for the clean-up.
        if (failure != QLatin1String("rename")) {
            options.dropUploadAfter = 64 * 1024;
            options.dropControl = failure == QLatin1String("control");
        }
        QVERIFY2(server.start(options), qPrintable(server.error()));
        const QString folder = server.home() + QStringLiteral("/www");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray old("carol:$2y$05$OldOldOldOldOldOldOldOlu\n");
        if (failure == QLatin1String("rename")) {
            // A folder that is not empty cannot be renamed over.
            QVERIFY(QDir(folder).mkpath(QStringLiteral(".htpasswd/inside")));
        } else {
            QFile file(folder + QStringLiteral("/.htpasswd"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        Record siteRecord = site(QStringLiteral("www"));
        // site() fills in the shared server's port, so it has to be redirected to the server
        // started above.
        siteRecord.sitePort = server.port();
        // The loop below adds numbered users to the two lines already there until the content
        // reaches 4 MiB. That is 4194304 bytes, 64 times the 65536 after which the server drops
        // the upload, so the drop falls well inside the transfer.
        UploadRequest request = Request(siteRecord);
        // Far more than the server takes and than the loopback buffers hold.
        for (int i = 0; request.content.size() < 4 * 1024 * 1024; ++i)
            request.content +=
                "user" + QByteArray::number(i) + ":$2y$05$AbCdEfGhIjKlMnOpQrStUuVwXyZaBcDeFgHiJkLmNoPq\r\n";

        const PublishResult result = uploadHtPasswd(request);
        QVERIFY(!result.ok);
        // In the rename row .htpasswd is a folder and has no bytes to compare, so its inner folder
        // must still be there instead.
        if (failure == QLatin1String("rename"))
            QVERIFY(QFileInfo(folder + QStringLiteral("/.htpasswd/inside")).isDir());
        else
            QCOMPARE(readFile(folder + QStringLiteral("/.htpasswd")), old);
        // The line break in the expected ending means the sentence stands on a line of its own,
        // after the reason for the failure.
        QVERIFY2(result.error.endsWith(QLatin1String("\nThe .htpasswd file on the server was not changed.")),
                 qPrintable(result.error));
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        // The listing shows that the temporary file is really gone; the DELE line checked next
        // shows that it was the client that asked for its removal.
        QCOMPARE(folderNames(folder), QStringList{QStringLiteral(".htpasswd")});
        QVERIFY2(result.logText().contains(QLatin1String("\nDELE .htpasswd.qgtmp-")), qPrintable(result.logText()));
    }

    // A local copy that cannot be written stops the upload before anything is sent.
    void unwritableLocalCopyStopsTheUpload() {
        QTemporaryDir local;
        QVERIFY(QDir(local.path()).mkdir(QStringLiteral(".htpasswd"))); // a folder in the file's place
        Record siteRecord = site();
        siteRecord.localDir = local.path();
        const PublishResult result = uploadHtPasswd(Request(siteRecord));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.startsWith(QLatin1String("Could not write ")), qPrintable(result.error));
        // No STOR in the log means the upload stopped before any file transfer, not that a
        // transfer was undone.
        QVERIFY(!result.logText().contains(QLatin1String("STOR ")));
        QCOMPARE(readFile(Remote()), QByteArray("<missing>"));
    }

    // Without a stored FTP password the prompt's password is used, for this upload only.
    void typedPasswordIsUsedWhenNoneIsStored() {
        Record siteRecord = site();
        siteRecord.sitePassword.clear();
        QVERIFY(needsFtpPasswordPrompt(siteRecord));
        // The expected text contains the test server's user name, so this line has to follow if
        // that setting changes.
        QCOMPARE(ftpPasswordPromptText(siteRecord), QStringLiteral("Enter password for FTP connection (user webadmin)"));
        UploadRequest request = Request(siteRecord);
        // The typed password travels in the request and the record stays without one.
        request.password = m_server.settings().password;
        const PublishResult result = uploadHtPasswd(request);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(Remote()), kStored);
    }

    // The site's users are hashed off a copy taken when the upload is set up, and the file that
    // arrives passes Apache's own check.
    void uploadHashesASnapshotOfTheSite() {
        Document doc;
        Node *siteRecord = doc.addSite(QStringLiteral("Members"), {}, true, QStringLiteral("127.0.0.1"),
                                  QString::number(m_server.port()), m_server.settings().user, m_server.settings().password,
                                  QStringLiteral("www/members"));
        Node *alice = doc.addUserNode(siteRecord);
        alice->data.username = QStringLiteral("alice");
        alice->data.password = QStringLiteral("Secret-1");
        alice->data.neverExpires = true;
        Node *bob = doc.addUserNode(siteRecord);
        bob->data.username = QStringLiteral("bob");
        bob->data.password = QStringLiteral("Secret-2");
        bob->data.neverExpires = true;
        // A disabled user must be left out of the file; the check for a single line below depends
        // on it.
        bob->data.disabled = true;

        UploadRequest request = Request(siteRecord->data);
        // With content empty, the stored bytes can come only from the source.
        request.content.clear();
        // The source is made from a user node here and from the site node in
        // sourceErrorStopsTheUpload, so both kinds have to work.
        request.source = siteHtPasswdSource(alice);
        alice->data.username = QStringLiteral("mallory"); // too late for this upload
        const PublishResult result = uploadHtPasswd(request);
        QVERIFY2(result.ok, qPrintable(result.error));

        const QByteArray stored = readFile(Remote());
        // Bcrypt salts each hash, so only the start can be compared. The 04 is the bcrypt cost,
        // 2^4 = 16 rounds. One line break, at the very end, means one user: alice under her old
        // name, without bob.
        QVERIFY2(stored.startsWith("alice:$2a$04$") && stored.endsWith("\n") && stored.count('\n') == 1,
                 stored.constData());
        QProcess htpasswd;
        // With -v the tool checks a password against the file and changes nothing, and -b takes
        // the password from the command line. Exit code 0 means it matches. The tool must be
        // installed, or the wait below fails.
        htpasswd.start(QStringLiteral("htpasswd"), {QStringLiteral("-v"), QStringLiteral("-b"), Remote(),
                                                    QStringLiteral("alice"), QStringLiteral("Secret-1")});
        QVERIFY(htpasswd.waitForFinished(30000));
        QCOMPARE(htpasswd.exitCode(), 0);
    }

    // A site whose file cannot be made stops before anything is stored, here or there.
    void sourceErrorStopsTheUpload() {
        Document doc;
        Node *siteRecord = doc.addSite(QStringLiteral("Members"));
        Node *user = doc.addUserNode(siteRecord);
        // Written out as it is, this name would split into two lines and add an entry for root, so
        // making the file has to fail.
        user->data.username = QStringLiteral("eve\nroot");
        user->data.neverExpires = true;
        QTemporaryDir local;
        Record siteData = site();
        siteData.localDir = local.path();
        UploadRequest request = Request(siteData);
        // content still holds kHtPasswd here, so the test also proves that a failing source does
        // not fall back to it.
        request.source = siteHtPasswdSource(siteRecord);
        const PublishResult result = uploadHtPasswd(request);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QLatin1String("line break")), qPrintable(result.error));
        QCOMPARE(readFile(Remote()), QByteArray("<missing>"));
        QVERIFY(!QFile::exists(local.path() + QStringLiteral("/.htpasswd")));
    }

    void uploadFromAFile() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/export.htpasswd");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kHtPasswd);
        // Closing writes out the buffered bytes; the upload opens the file by its path and could
        // otherwise find it empty.
        file.close();
        UploadRequest request = Request(site());
        request.content.clear();
        request.contentFile = path;
        const PublishResult result = uploadHtPasswd(request);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(Remote()), kStored);
    }

    void siteWithoutFtpSettingsDoesNotConnect() {
        Record siteRecord = site();
        siteRecord.ftpSettings = false;
        const PublishResult result = uploadHtPasswd(Request(siteRecord));
        QVERIFY(!result.ok);
        // Even the closed port case logs a "Connecting to" line, so an empty log means that no
        // attempt was made.
        QVERIFY(result.log.isEmpty());
    }

    void connectionTest_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        // A null port stands for the test server's real one, while the "" in the empty port row is
        // empty but not null and is passed on as typed.
        QTest::newRow("success") << QString() << "www/members" << true << "";
        QTest::newRow("missing folder") << QString() << "www/absent" << false << "550";
        QTest::newRow("empty port") << ""
                                    << "www/members" << false << "not a valid port";
        QTest::newRow("port not a number") << "21a"
                                           << "www/members" << false << "not a valid port";
        // The highest TCP port is 65535, so 70000 is a number but not a port.
        QTest::newRow("port out of range") << "70000"
                                           << "www/members" << false << "not a valid port";
    }
    void connectionTest() {
        QFETCH(QString, port);
        QFETCH(QString, remoteDir);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        ConnectionTestRequest request;
        request.host = QStringLiteral("127.0.0.1");
        // isNull() and not isEmpty(): the latter would replace the empty port too, and that row
        // would connect and succeed.
        request.port = port.isNull() ? QString::number(m_server.port()) : port;
        request.user = m_server.settings().user;
        request.password = m_server.settings().password;
        request.remoteDir = remoteDir;
        const PublishResult result = testFtpConnection(request);
        QCOMPARE(result.ok, ok);
        if (ok) {
            QVERIFY(result.log.contains(QStringLiteral("CWD www/members")));
            // The test goes as far as changing into the remote folder and must not send a file.
            QVERIFY(!result.logText().contains(QLatin1String("STOR ")));
        } else {
            QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        }
        QVERIFY(!result.logText().contains(request.password));
    }

    // The job runs the upload off the calling thread: its lines and its end arrive through the
    // event loop of the thread that started it.
    void jobReportsThroughSignals() {
        std::unique_ptr<PublishJob> job(PublishJob::upload(Request(site())));
        QStringList lines;
        int linesAtFinish = -1;
        // Receivers in this thread get the worker's lines queued, all of them before Finished.
        connect(job.get(), &PublishJob::LogLine, this, [&lines, this](FtpLogKind, const QString &line) {
            // Passing this as the context object ties the lambda to this thread. Without it the
            // lambda would run in the worker, and lines would be used from two threads at once.
            QCOMPARE(QThread::currentThread(), thread());
            lines << line;
        });
        // Takes the count at the moment of the signal. Compared with the log's size later, it
        // shows that no line arrived after the end; it stays -1 if the signal never comes.
        connect(job.get(), &PublishJob::finished, this, [&] { linesAtFinish = int(lines.size()); });
        // The spy is set up before start(), so even a very quick end cannot be missed.
        QSignalSpy finished(job.get(), &PublishJob::finished);
        QVERIFY(!job->isRunning());
        job->start();
        QVERIFY(job->isRunning());
        // wait() runs this thread's event loop, which also delivers the queued log lines.
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!job->isRunning());
        const PublishResult result = job->result();
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(linesAtFinish, int(result.log.size()));
        QCOMPARE(lines, result.log);
        QCOMPARE(readFile(Remote()), kStored);
    }

    // Cancel ends a connection attempt that would otherwise wait for a silent server.
    void jobCancelStopsTheWait() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind() picks a free one, and getsockname() below reads back which
        // one it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        QCOMPARE(listen(fd, 4), 0); // accepts connections, never greets
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        Record siteRecord = site();
        siteRecord.sitePort = ntohs(addr.sin_port);

        std::unique_ptr<PublishJob> job(PublishJob::upload(Request(siteRecord)));
        QSignalSpy finished(job.get(), &PublishJob::finished);
        job->start();
        // The job's connection reaches the listening socket: from here it waits for a greeting
        // that never comes.
        pollfd pending{fd, POLLIN, 0};
        // A listening socket becomes readable when a connection is waiting, and poll() then
        // returns 1, or 0 after ten seconds without one. Blocking here does not hold up the job,
        // which runs on its own thread. Cancelling only after this point makes sure the job is
        // past connecting.
        QCOMPARE(poll(&pending, 1, 10000), 1);
        QVERIFY(job->isRunning());
        QElapsedTimer timer;
        timer.start();
        job->cancel();
        QVERIFY(finished.wait(10000));
        // Tighter than the ten seconds allowed above, so a job that ends late by some other way
        // still fails the test.
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(!job->result().ok);
        // The flag sets a cancelled upload apart from a failed one;
        // failuresCarryTheReasonAndTheLog checks that it stays false there.
        QVERIFY(job->result().cancelled);
        close(fd);
    }
};

// Provides an application object without a display, which is enough for the event loop the job
// tests need.
QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
