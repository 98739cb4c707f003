// Replacing the .htpasswd over SFTP on Debian's OpenSSH server, whose SFTP version 3 renames
// only onto a free name.
#include "../needsroot.h"
#include "publish/upload.h"
#include "sftppamserver.h"
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

using namespace qg;

// One server serves both rows, so each row uploads into a folder of its own and neither meets
// files the other left.
class TestSftpReplace : public QObject {
    Q_OBJECT

    TestSftpPamServer m_server;

private slots:
    void initTestCase() {
        // A skip inside initTestCase makes Qt Test leave out every test of the class, so no row
        // runs without a started server.
        if (::geteuid() != 0)
            QG_SKIP_NEEDS_ROOT("sshd with its own PAM file needs root");
        if (const QString why = TestSftpPamServer::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }

    // Whether or not a file is there already, the new one takes its name whole and nothing
    // else stays in the folder.
    void uploadTakesTheNameWhole_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("replacing a file") << true;
        QTest::newRow("first upload") << false;
    }
    void uploadTakesTheNameWhole() {
        QFETCH(bool, existing);
        const QString folder = m_server.folder() + (existing ? QStringLiteral("/replace") : QStringLiteral("/first"));
        QVERIFY(QDir().mkpath(folder));
        const QString live = folder + QStringLiteral("/.htpasswd");
        // The stream to the old file is closed when this block ends, so its line is on disk before
        // the upload starts.
        if (existing) {
            QFile old(live);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("carol:$2y$05$OldOldOldOldOldOldOldOlu\n");
        }
        UploadRequest request;
        request.site.isFolder = true;
        request.site.ftpSettings = true;
        request.site.siteAddr = QStringLiteral("sftp://127.0.0.1");
        request.site.sitePort = m_server.port();
        request.site.siteUser = m_server.user();
        request.site.sitePassword = m_server.password();
        request.site.siteRemoteDir = folder;
        request.options.knownHostsFile = m_server.knownHostsFile();
        // The CR LF must come back unchanged below: SFTP moves plain bytes, with no ASCII mode to
        // turn line ends into LF.
        request.content = "alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\r\n";
        const PublishResult r = uploadHtPasswd(request);
        QVERIFY2(r.ok, qPrintable(r.error + u'\n' + r.logText()));
        QFile file(live);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), request.content);
        // Hidden is needed because the names of interest start with a dot; without it even
        // .htpasswd would be missing from the list.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral(".htpasswd")});
        // Compared with the row's flag, this works both ways: the line must appear when a file was
        // replaced and must be absent on a first upload.
        QCOMPARE(r.logText().contains(QLatin1String("Moving the old .htpasswd aside as .htpasswd.qgold-")), existing);
    }
};

QTEST_GUILESS_MAIN(TestSftpReplace)
#include "tst_sftpreplace.moc"
