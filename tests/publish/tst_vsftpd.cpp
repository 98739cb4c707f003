// Upload, download and the connection test against Debian's vsftpd with explicit TLS, as a
// hosting provider runs it: the certificate is self-signed and trusted by its fingerprint.
#include "../needsroot.h"
#include "publish/upload.h"
#include "vsftpdtestserver.h"
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

using namespace qg;

class TestVsftpdPublish : public QObject {
    Q_OBJECT

    TestVsftpd m_server;

    Record site() const {
        Record record;
        record.isFolder = true;
        record.ftpSettings = true;
        record.siteAddr = m_server.hostField();
        record.sitePort = m_server.port();
        record.siteUser = m_server.settings().user;
        record.sitePassword = m_server.settings().password;
        record.siteRemoteDir = QStringLiteral("www");
        return record;
    }
    UploadRequest request(const QByteArray &content) const {
        UploadRequest r;
        r.site = site();
        r.content = content;
        r.options.trustedFingerprint = m_server.fingerprint();
        return r;
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QG_SKIP_NEEDS_ROOT("vsftpd with its own PAM file needs root");
        if (const QString why = TestVsftpd::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_server.makeFolder(QStringLiteral("www"));
    }

    // The connection test refuses the unknown certificate, naming its fingerprint, and passes
    // once that fingerprint is trusted.
    void connectionTestTrustsTheFingerprint() {
        ConnectionTestRequest test;
        test.host = m_server.hostField();
        test.port = QString::number(m_server.port());
        test.user = m_server.settings().user;
        test.password = m_server.settings().password;
        test.remoteDir = QStringLiteral("www");
        PublishResult r = testFtpConnection(test);
        QVERIFY(!r.ok);
        QCOMPARE(r.untrustedCertificate, m_server.fingerprint());
        test.options.trustedFingerprint = m_server.fingerprint();
        r = testFtpConnection(test);
        QVERIFY2(r.ok, qPrintable(r.error + u'\n' + r.logText()));
        QVERIFY(r.log.contains(QStringLiteral("AUTH TLS")));
        test.password = QStringLiteral("wrong");
        r = testFtpConnection(test);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QLatin1String("530")), qPrintable(r.error));
    }

    // A first upload creates the file, a second replaces it by rename; both read back byte for
    // byte, and no temporary file stays behind.
    void uploadReplacesAndReadsBack() {
        const QByteArray first("alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\r\n");
        const QByteArray second("alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\r\nbob:$2y$05$VwXyZaBcDeFgHiJkLmNoPq\r\n");
        const QString remote = m_server.home() + QStringLiteral("/www/.htpasswd");
        for (const QByteArray &content : {first, second}) {
            const PublishResult r = uploadHtPasswd(request(content));
            QVERIFY2(r.ok, qPrintable(r.error + u'\n' + r.logText() + u'\n' + m_server.log()));
            QFile file(remote);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // vsftpd keeps an ASCII upload's CR LF line ends unless told otherwise.
            QCOMPARE(file.readAll(), content);
            QCOMPARE(QDir(m_server.home() + QStringLiteral("/www")).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral(".htpasswd")});
        }
        const DownloadResult d = downloadHtPasswd(request({}));
        QVERIFY2(d.ok, qPrintable(d.error));
        QCOMPARE(d.bytes, second);
    }
};

QTEST_GUILESS_MAIN(TestVsftpdPublish)
#include "tst_vsftpd.moc"
