#include "ftptestserver.h"
#include "publish/ftpclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qg;

namespace {

struct LogLine {
    TFtpLogKind kind;
    QString text;
};

QByteArray ReadFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A loopback port that accepts TCP connections (the kernel completes them) but never says a word.
struct SilentServer {
    int fd = -1;
    int port = 0;
    SilentServer() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        listen(fd, 4);
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentServer() { close(fd); }
};

} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT

    TestFtpServer fServer;
    QList<LogLine> fLog;

    void Prepare(TFtpClient &ftp) {
        fLog.clear();
        ftp.Username = fServer.Settings().User;
        ftp.Password = fServer.Settings().Password;
        ftp.SetLog([this](TFtpLogKind kind, const QString &line) { fLog.append({kind, line}); });
    }
    QStringList Lines(std::optional<TFtpLogKind> kind = {}) const {
        QStringList out;
        for (const LogLine &l : fLog)
            if (!kind || l.kind == *kind)
                out << l.text;
        return out;
    }

private slots:
    void initTestCase() { QVERIFY2(fServer.Start(), qPrintable(fServer.Error())); }

    void parseHost_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("host");
        const int plain = int(TFtpSecurity::Plain);
        QTest::newRow("bare name") << "ftp.example.org" << true << plain << "ftp.example.org";
        QTest::newRow("blanks around") << "  example.org " << true << plain << "example.org";
        QTest::newRow("ftp scheme") << "ftp://example.org" << true << plain << "example.org";
        QTest::newRow("explicit tls, any case")
            << "FTPES://example.org" << true << int(TFtpSecurity::ExplicitTls) << "example.org";
        QTest::newRow("implicit tls") << "ftps://10.0.0.1" << true << int(TFtpSecurity::ImplicitTls) << "10.0.0.1";
        QTest::newRow("sftp") << "sftp://example.org" << true << int(TFtpSecurity::Sftp) << "example.org";
        QTest::newRow("ipv6 in brackets") << "[::1]" << true << plain << "::1";
        QTest::newRow("empty") << "" << false << 0 << "";
        QTest::newRow("scheme only") << "ftpes://" << false << 0 << "";
        QTest::newRow("unknown scheme") << "http://example.org" << false << 0 << "";
        QTest::newRow("path") << "example.org/other" << false << 0 << "";
        QTest::newRow("user info") << "evil@example.org" << false << 0 << "";
        QTest::newRow("port") << "example.org:2121" << false << 0 << "";
        QTest::newRow("query") << "example.org?x" << false << 0 << "";
        QTest::newRow("line break") << "example.org\r\nQUIT" << false << 0 << "";
        QTest::newRow("inner blank") << "exa mple.org" << false << 0 << "";
    }
    void parseHost() {
        QFETCH(QString, field);
        QFETCH(bool, valid);
        QString error;
        const auto parsed = ParseFtpHost(field, &error);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QFETCH(int, security);
            QCOMPARE(int(parsed->Security), security);
            QFETCH(QString, host);
            QCOMPARE(parsed->Host, host);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    // ASCII mode sends CR LF line ends on the wire, which a Unix server stores as LF; binary
    // mode keeps the bytes as they are. Passive and active data connections behave alike.
    void putArrivesWithTheTransferModesBytes_data() {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("ascii");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray crlf("alice:$2y$05$abc\r\nbob:$2y$05$def\r\n");
        const QByteArray lf("alice:$2y$05$abc\nbob:$2y$05$def\n");
        QTest::newRow("passive ascii crlf") << true << true << crlf << lf;
        QTest::newRow("active ascii crlf") << false << true << crlf << lf;
        QTest::newRow("passive ascii lf") << true << true << lf << lf;
        QTest::newRow("passive binary") << true << false << crlf << crlf;
        QTest::newRow("active binary") << false << false << crlf << crlf;
        QTest::newRow("empty file") << true << true << QByteArray("") << QByteArray("");
    }
    void putArrivesWithTheTransferModesBytes() {
        QFETCH(bool, passive);
        QFETCH(bool, ascii);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, stored);
        QVERIFY(QDir(fServer.Home()).mkpath(QStringLiteral("www/members")));
        TFtpClient ftp;
        Prepare(ftp);
        ftp.Passive = passive;
        ftp.AsciiMode = ascii;
        TFtpResult r = ftp.Connect(QStringLiteral("127.0.0.1"), fServer.Port());
        QVERIFY2(r.Ok, qPrintable(r.Error));
        QVERIFY(ftp.Connected());
        r = ftp.ChangeDir(QStringLiteral("www/members"));
        QVERIFY2(r.Ok, qPrintable(r.Error));
        r = ftp.Put(sent, QStringLiteral(".htpasswd"));
        QVERIFY2(r.Ok, qPrintable(r.Error));
        ftp.Disconnect();
        QVERIFY(!ftp.Connected());
        QCOMPARE(ReadFile(fServer.Home() + QStringLiteral("/www/members/.htpasswd")), stored);
        const QStringList sentLines = Lines(TFtpLogKind::Sent);
        const bool sentPort = std::any_of(sentLines.begin(), sentLines.end(),
                                          [](const QString &l) { return l.startsWith(QLatin1String("PORT ")); });
        QCOMPARE(sentPort, !passive);
        QCOMPARE(sentLines.contains(QStringLiteral("EPSV")) || sentLines.contains(QStringLiteral("PASV")), passive);
        QVERIFY(sentLines.contains(ascii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I")));
    }

    void logShowsStatusAndConversationButNeverThePassword() {
        TFtpClient ftp;
        Prepare(ftp);
        QVERIFY(ftp.Connect(QStringLiteral("127.0.0.1"), fServer.Port()).Ok);
        ftp.Disconnect();
        QCOMPARE(Lines(TFtpLogKind::Status),
                 QStringList({QStringLiteral("Resolving hostname 127.0.0.1."),
                              QStringLiteral("Connecting to 127.0.0.1."), QStringLiteral("Connected."),
                              QStringLiteral("Disconnecting."), QStringLiteral("Disconnected.")}));
        const QStringList all = Lines();
        QVERIFY(all.contains(QStringLiteral("220 Quillgate test server ready.")));
        QVERIFY(all.contains(QStringLiteral("USER ") + fServer.Settings().User));
        QVERIFY(all.contains(QStringLiteral("PASS ********")));
        QVERIFY(all.contains(QStringLiteral("QUIT")));
        QVERIFY(!all.join(u'\n').contains(fServer.Settings().Password));
    }

    // Whatever the folder is called, it reaches the server as one CWD argument, as typed.
    void remoteFolderIsSentVerbatim() {
        const QString folder = QStringLiteral("a b%41;type=i#x?y");
        QVERIFY(QDir(fServer.Home()).mkpath(folder));
        TFtpClient ftp;
        Prepare(ftp);
        QVERIFY(ftp.Connect(QStringLiteral("127.0.0.1"), fServer.Port()).Ok);
        const TFtpResult r = ftp.ChangeDir(folder);
        QVERIFY2(r.Ok, qPrintable(r.Error));
        QVERIFY(ftp.Put("x\n", QStringLiteral(".htpasswd")).Ok);
        QVERIFY(Lines(TFtpLogKind::Sent).contains(QStringLiteral("CWD ") + folder));
        QCOMPARE(ReadFile(fServer.Home() + u'/' + folder + QStringLiteral("/.htpasswd")), QByteArray("x\n"));
    }

    // Text that would end an FTP command early is refused before anything is sent.
    void lineBreaksAreRefused_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("remoteName");
        const QString ok = QStringLiteral("ok");
        QTest::newRow("user") << "webadmin\r\nDELE x" << ok << ok << ok;
        QTest::newRow("password") << ok << QStringLiteral("pw\nDELE x") << ok << ok;
        QTest::newRow("folder") << ok << ok << "x\r\nRMD y" << ok;
        QTest::newRow("folder nul") << ok << ok << QStringLiteral("x") + QChar(0) + QStringLiteral("y") << ok;
        QTest::newRow("remote name") << ok << ok << ok << ".htpasswd\r\nDELE y";
        QTest::newRow("remote name with folder") << ok << ok << ok << "../.htpasswd";
    }
    void lineBreaksAreRefused() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, folder);
        QFETCH(QString, remoteName);
        QVERIFY(QDir(fServer.Home()).mkpath(QStringLiteral("ok")));
        TFtpClient ftp;
        Prepare(ftp);
        if (user != QLatin1String("ok") || password != QLatin1String("ok")) {
            ftp.Username = user;
            ftp.Password = password;
            const TFtpResult r = ftp.Connect(QStringLiteral("127.0.0.1"), fServer.Port());
            QVERIFY(!r.Ok);
            QVERIFY(fLog.isEmpty());
            return;
        }
        QVERIFY(ftp.Connect(QStringLiteral("127.0.0.1"), fServer.Port()).Ok);
        fLog.clear();
        TFtpResult r = ftp.ChangeDir(folder);
        if (r)
            r = ftp.Put("x", remoteName);
        QVERIFY(!r.Ok);
        QVERIFY(!r.Error.isEmpty());
        for (const QString &line : Lines(TFtpLogKind::Sent))
            QVERIFY2(!line.startsWith(QLatin1String("DELE")) && !line.startsWith(QLatin1String("RMD")),
                     qPrintable(line));
        QVERIFY(ftp.Connected());
    }

    // A server that goes away mid-session fails the next step and leaves us disconnected.
    void serverGoneMidSession() {
        TestFtpServer server;
        QVERIFY2(server.Start(), qPrintable(server.Error()));
        TFtpClient ftp;
        Prepare(ftp);
        QVERIFY(ftp.Connect(QStringLiteral("127.0.0.1"), server.Port()).Ok);
        server.Stop();
        QElapsedTimer timer;
        timer.start();
        const TFtpResult r = ftp.Put("x\n", QStringLiteral(".htpasswd"));
        QVERIFY(!r.Ok);
        QVERIFY(!r.Error.isEmpty());
        QVERIFY(!ftp.Connected());
        ftp.Disconnect();
        QVERIFY(timer.elapsed() < 5000);
    }

    void serverThatNeverAnswersTimesOut() {
        SilentServer silent;
        TFtpClient ftp;
        Prepare(ftp);
        ftp.TimeoutSeconds = 1;
        QElapsedTimer timer;
        timer.start();
        const TFtpResult r = ftp.Connect(QStringLiteral("127.0.0.1"), silent.port);
        QVERIFY(!r.Ok);
        // The TCP connection came up; the greeting never did.
        QCOMPARE(r.Error, QStringLiteral("The server did not answer within 1 seconds."));
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!ftp.Connected());
    }

    void cancelStopsAWaitingConnect() {
        SilentServer silent;
        TFtpClient ftp;
        Prepare(ftp);
        std::atomic_bool cancel{false};
        ftp.SetCancelFlag(&cancel);
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel.store(true);
        });
        QElapsedTimer timer;
        timer.start();
        const TFtpResult r = ftp.Connect(QStringLiteral("127.0.0.1"), silent.port);
        canceller.join();
        QVERIFY(!r.Ok);
        QCOMPARE(r.Error, QStringLiteral("Operation cancelled."));
        QVERIFY(timer.elapsed() < 5000);
    }

    // TLS against a server with a certificate made for this test: trusted through the CA file,
    // the upload arrives; without it the certificate check fails and says so. Active mode is
    // not used with TLS, since libcurl would send the data connection unencrypted.
    void tlsVerifiesTheCertificate_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("passive");
        QTest::newRow("explicit, passive") << "ftpes://" << true;
        QTest::newRow("explicit, active asked") << "ftpes://" << false;
        QTest::newRow("implicit") << "ftps://" << true;
    }
    void tlsVerifiesTheCertificate() {
        QFETCH(QString, scheme);
        QFETCH(bool, passive);
        if (fCert.isEmpty())
            QVERIFY(MakeTestCertificate(fCertDir.path(), &fCert, &fKey));
        TestFtpServer tls;
        TestFtpServer::Options options;
        options.CertFile = fCert;
        options.KeyFile = fKey;
        options.ImplicitTls = scheme == QLatin1String("ftps://");
        QVERIFY2(tls.Start(options), qPrintable(tls.Error()));
        QVERIFY(QDir(tls.Home()).mkpath(QStringLiteral("secure")));
        const QString host = scheme + QStringLiteral("127.0.0.1");

        TFtpClient untrusted;
        Prepare(untrusted);
        TFtpResult r = untrusted.Connect(host, tls.Port());
        QVERIFY(!r.Ok);
        QVERIFY2(r.Error.contains(QLatin1String("certificate could not be verified")), qPrintable(r.Error));

        TFtpClient ftp;
        Prepare(ftp);
        ftp.Passive = passive;
        ftp.CaFile = fCert;
        r = ftp.Connect(host, tls.Port());
        QVERIFY2(r.Ok, qPrintable(r.Error));
        QVERIFY(ftp.ChangeDir(QStringLiteral("secure")).Ok);
        r = ftp.Put("carol:$2y$05$xyz\r\n", QStringLiteral(".htpasswd"));
        QVERIFY2(r.Ok, qPrintable(r.Error));
        ftp.Disconnect();
        QCOMPARE(ReadFile(tls.Home() + QStringLiteral("/secure/.htpasswd")), QByteArray("carol:$2y$05$xyz\n"));
        const QStringList sent = Lines(TFtpLogKind::Sent);
        QCOMPARE(sent.contains(QStringLiteral("AUTH TLS")), !options.ImplicitTls);
        QVERIFY(sent.contains(QStringLiteral("PROT P")));
        QVERIFY(sent.contains(QStringLiteral("EPSV")));
        QCOMPARE(Lines(TFtpLogKind::Note).contains(QStringLiteral("Secure FTP uses passive mode.")), !passive);
        QVERIFY(!Lines().join(u'\n').contains(fServer.Settings().Password));
    }

    // SFTP talks only to a server whose host key is already known for that host and port.
    void sftpChecksTheHostKey() {
        TestSshServer ssh;
        QVERIFY2(ssh.Start(), qPrintable(ssh.Error()));
        const QString host = QStringLiteral("sftp://127.0.0.1");

        TFtpClient unknown;
        Prepare(unknown);
        unknown.KnownHostsFile = ssh.EmptyKnownHostsFile();
        TFtpResult r = unknown.Connect(host, ssh.Port());
        QVERIFY(!r.Ok);
        QVERIFY2(r.Error.contains(QLatin1String("host key is not known")), qPrintable(r.Error));

        // With the key listed, the connection gets as far as the login, which no one passes here.
        TFtpClient known;
        Prepare(known);
        known.KnownHostsFile = ssh.KnownHostsFile();
        r = known.Connect(host, ssh.Port());
        QVERIFY(!r.Ok);
        QVERIFY2(r.Error.contains(QLatin1String("refused the login")), qPrintable(r.Error));
        QVERIFY(Lines(TFtpLogKind::Status).contains(QStringLiteral("Connected.")));
        QVERIFY(!Lines().join(u'\n').contains(fServer.Settings().Password));
    }

private:
    QTemporaryDir fCertDir;
    QString fCert;
    QString fKey;
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
