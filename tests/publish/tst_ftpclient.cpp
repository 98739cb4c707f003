/*
 * Drives FtpClient against live servers on the loopback interface: one shared TestFtpServer for
 * ordinary sessions, separate ones for TLS, shutdown and SSH cases, and two small socket servers
 * here that stay silent or break off an upload. Prepare() gives a client the shared server's login
 * and sends its log to m_log; the tests then compare the FtpResult, the logged conversation and
 * the files on the server's disk. The shared server has to be up before the other tests, which
 * initTestCase() sees to.
 */
#include "ftptestserver.h"
#include "publish/ftpclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qg;

namespace {

struct LogLine {
    FtpLogKind kind;
    QString text;
};

// "<missing>" tells an absent file from an empty one; otherwise the "empty file" upload would pass
// even if nothing had arrived.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int listenOnLoopback(int *port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0 here, so the kernel picks a free port, and getsockname() below reads
    // back which one it was.
    bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// A loopback port that accepts TCP connections (the kernel completes them) but never says a word.
struct SilentServer {
    int fd = -1;
    int port = 0;
    // accept() is never called: connections wait in the listen backlog, so the client's connect
    // succeeds and its wait for a greeting does not end.
    SilentServer() { fd = listenOnLoopback(&port); }
    ~SilentServer() { close(fd); }
};

// A server that logs in, answers STOR with "150 go" and then drops every connection, as a
// server does that dies or is cut off in the middle of an upload.
struct DroppingServer {
    int fd = -1;
    int port = 0;
    std::thread thread;
    DroppingServer() {
        fd = listenOnLoopback(&port);
        // The thread reads fd, so it may start only after the socket has been opened.
        thread = std::thread([this] { serve(); });
    }
    // The order matters: shutdown() wakes a thread still blocked in accept(), join() waits until
    // it has left serve(), and only then is the descriptor closed. Closing first could let its
    // number be reused while the thread still uses it.
    ~DroppingServer() {
        shutdown(fd, SHUT_RDWR);
        thread.join();
        close(fd);
    }
    // The result of write() is dropped on purpose; a client that has gone away shows up at the
    // next read().
    static void say(int c, const char *line) { (void)!write(c, line, strlen(line)); }
    // Handles a single control connection and then ends, so each test that needs this behaviour
    // makes its own server.
    void serve() {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0)
            return;
        // A client that goes quiet without closing ends the read after 5 seconds, so the join() in
        // the destructor cannot wait forever.
        timeval wait{5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        int dataFd = -1;
        say(c, "220 ready\r\n");
        QByteArray buf;
        char chunk[512];
        for (;;) {
            // TCP does not keep line borders, so bytes collect in buf until a whole line is there.
            // After "USER a\r\nPA" the line "USER a" is answered and "PA" stays until the rest of
            // the command arrives.
            const qsizetype eol = buf.indexOf("\r\n");
            if (eol < 0) {
                const ssize_t n = read(c, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                buf.append(chunk, n);
                continue;
            }
            const QByteArray line = buf.left(eol);
            buf.remove(0, eol + 2);
            if (line.startsWith("USER")) {
                say(c, "331 password please\r\n");
            } else if (line.startsWith("PASS")) {
                say(c, "230 in\r\n");
            } else if (line.startsWith("PWD")) {
                say(c, "257 \"/\"\r\n");
            } else if (line.startsWith("PASV")) {
                int dataPort = 0;
                dataFd = listenOnLoopback(&dataPort);
                // PASV gives the port as two decimal bytes, high byte first: 40001 is sent as
                // 156,65, since 156 * 256 + 65 = 40001. EPSV has no branch of its own and gets the
                // general 200 instead of the 229 that would accept it.
                say(c, QByteArray("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(dataPort / 256) + ',' +
                                  QByteArray::number(dataPort % 256) + ")\r\n")
                           .constData());
            } else if (line.startsWith("TYPE")) {
                say(c, "200 Type set to: ASCII\r\n");
            } else if (line.startsWith("STOR")) {
                say(c, "150 go\r\n");
                // The data connection is taken and closed at once, and leaving the loop closes the
                // control connection too. The client has seen 150 but never gets the 226 that
                // would confirm the transfer.
                if (dataFd >= 0) {
                    const int d = accept(dataFd, nullptr, nullptr);
                    if (d >= 0)
                        close(d);
                }
                break;
            } else {
                say(c, "200 ok\r\n");
            }
        }
        if (dataFd >= 0)
            close(dataFd);
        close(c);
    }
};

// The SHA-256 fingerprint of a PEM certificate as openssl prints it.
QString opensslFingerprint(const QString &certFile) {
    QProcess p;
    // The openssl tool gives a value computed independently of the client code under test.
    p.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                                        QStringLiteral("-sha256"), QStringLiteral("-in"), certFile});
    p.waitForFinished(30000);
    const QString out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    // The output looks like "sha256 Fingerprint=AA:BB:...", and the part after the equals sign is
    // kept. Without one, indexOf() gives -1 and the whole output is returned.
    return out.mid(out.indexOf(u'=') + 1);
}

} // namespace

// The test functions share m_server, m_log and a certificate that is made on first use; clients
// and special servers are local to each test.
class TestFtpClient : public QObject {
    Q_OBJECT

    TestFtpServer m_server;
    // Collects the lines of the prepared clients in the order they are logged, whatever their
    // kind.
    QList<LogLine> m_log;

    // Clears the log first, so in a test with several clients the later log checks concern only
    // the one prepared last. Servers other than m_server get the same login, as the TLS tests rely
    // on.
    void Prepare(FtpClient &ftp) {
        m_log.clear();
        ftp.username = m_server.settings().user;
        ftp.password = m_server.settings().password;
        ftp.setLog([this](FtpLogKind kind, const QString &line) { m_log.append({kind, line}); });
    }
    // Without a kind, the lines of all kinds are returned, still in logged order.
    QStringList lines(std::optional<FtpLogKind> kind = {}) const {
        QStringList out;
        for (const LogLine &l : m_log)
            if (!kind || l.kind == *kind)
                out << l.text;
        return out;
    }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.error())); }

    void parseHost_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("host");
        // The enum travels through the table as int, which QTest can store and print without a
        // metatype declaration.
        const int plain = int(FtpSecurity::Plain);
        QTest::newRow("bare name") << "ftp.example.org" << true << plain << "ftp.example.org";
        QTest::newRow("blanks around") << "  example.org " << true << plain << "example.org";
        QTest::newRow("ftp scheme") << "ftp://example.org" << true << plain << "example.org";
        QTest::newRow("explicit tls, any case")
            << "FTPES://example.org" << true << int(FtpSecurity::ExplicitTls) << "example.org";
        QTest::newRow("implicit tls") << "ftps://10.0.0.1" << true << int(FtpSecurity::ImplicitTls) << "10.0.0.1";
        QTest::newRow("sftp") << "sftp://example.org" << true << int(FtpSecurity::Sftp) << "example.org";
        QTest::newRow("ipv6 in brackets") << "[::1]" << true << plain << "::1";
        // In the rows marked false, the security and host columns are mere fillers that
        // parseHost() does not fetch.
        QTest::newRow("empty") << "" << false << 0 << "";
        QTest::newRow("scheme only") << "ftpes://" << false << 0 << "";
        QTest::newRow("unknown scheme") << "http://example.org" << false << 0 << "";
        QTest::newRow("path") << "example.org/other" << false << 0 << "";
        QTest::newRow("user info") << "evil@example.org" << false << 0 << "";
        // A port inside the host field is refused; connect() takes the port as a separate
        // argument.
        QTest::newRow("port") << "example.org:2121" << false << 0 << "";
        QTest::newRow("query") << "example.org?x" << false << 0 << "";
        // If the line break got through, the text after it could reach the server as a command of
        // its own.
        QTest::newRow("line break") << "example.org\r\nQUIT" << false << 0 << "";
        QTest::newRow("inner blank") << "exa mple.org" << false << 0 << "";
    }
    void parseHost() {
        QFETCH(QString, field);
        QFETCH(bool, valid);
        QString error;
        const auto parsed = parseFtpHost(field, &error);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QFETCH(int, security);
            QCOMPARE(int(parsed->security), security);
            QFETCH(QString, host);
            QCOMPARE(parsed->host, host);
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
        // The dollar signs and colons make the lines look like real .htpasswd entries; only the
        // line ends differ between the two texts.
        const QByteArray crlf("alice:$2y$05$abc\r\nbob:$2y$05$def\r\n");
        const QByteArray lf("alice:$2y$05$abc\nbob:$2y$05$def\n");
        QTest::newRow("passive ascii crlf") << true << true << crlf << lf;
        QTest::newRow("active ascii crlf") << false << true << crlf << lf;
        // Text that already has LF line ends has to come out of ASCII mode with the same bytes.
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
        // The folder is made directly on the server's disk, because changeDir() is expected to
        // enter it, not to create it.
        QVERIFY(QDir(m_server.home()).mkpath(QStringLiteral("www/members")));
        FtpClient ftp;
        Prepare(ftp);
        ftp.passive = passive;
        ftp.asciiMode = ascii;
        FtpResult r = ftp.connect(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(ftp.connected());
        r = ftp.changeDir(QStringLiteral("www/members"));
        QVERIFY2(r.ok, qPrintable(r.error));
        r = ftp.put(sent, QStringLiteral(".htpasswd"));
        QVERIFY2(r.ok, qPrintable(r.error));
        ftp.disconnect();
        QVERIFY(!ftp.connected());
        QCOMPARE(readFile(m_server.home() + QStringLiteral("/www/members/.htpasswd")), stored);
        const QStringList sentLines = lines(FtpLogKind::Sent);
        // PORT carries the client's address as an argument, so it is matched by its prefix, while
        // EPSV and PASV stand alone on their lines. The log thus proves which side opened the data
        // connection, which the stored bytes could not show.
        const bool sentPort = std::any_of(sentLines.begin(), sentLines.end(),
                                          [](const QString &l) { return l.startsWith(QLatin1String("PORT ")); });
        QCOMPARE(sentPort, !passive);
        QCOMPARE(sentLines.contains(QStringLiteral("EPSV")) || sentLines.contains(QStringLiteral("PASV")), passive);
        QVERIFY(sentLines.contains(ascii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I")));
    }

    void logShowsStatusAndConversationButNeverThePassword() {
        FtpClient ftp;
        Prepare(ftp);
        QVERIFY(ftp.connect(QStringLiteral("127.0.0.1"), m_server.port()).ok);
        ftp.disconnect();
        // The status lines are compared as a whole list, so an extra, missing or reordered line
        // fails the test.
        QCOMPARE(lines(FtpLogKind::Status),
                 QStringList({QStringLiteral("Resolving hostname 127.0.0.1."),
                              QStringLiteral("Connecting to 127.0.0.1."), QStringLiteral("Connected."),
                              QStringLiteral("Disconnecting."), QStringLiteral("Disconnected.")}));
        const QStringList all = lines();
        QVERIFY(all.contains(QStringLiteral("220 Quillgate test server ready.")));
        QVERIFY(all.contains(QStringLiteral("USER ") + m_server.settings().user));
        QVERIFY(all.contains(QStringLiteral("PASS ********")));
        QVERIFY(all.contains(QStringLiteral("QUIT")));
        // The search covers the joined log of all kinds, so it would also find the password
        // outside the PASS line.
        QVERIFY(!all.join(u'\n').contains(m_server.settings().password));
    }

    // Whatever the folder is called, it reaches the server as one CWD argument, as typed.
    void remoteFolderIsSentVerbatim() {
        // Each odd part would change if the name were treated as a URL: %41 would decode to A,
        // ;type=i would set the transfer type, and # or ? would cut the path short.
        const QString folder = QStringLiteral("a b%41;type=i#x?y");
        QVERIFY(QDir(m_server.home()).mkpath(folder));
        FtpClient ftp;
        Prepare(ftp);
        QVERIFY(ftp.connect(QStringLiteral("127.0.0.1"), m_server.port()).ok);
        const FtpResult r = ftp.changeDir(folder);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(ftp.put("x\n", QStringLiteral(".htpasswd")).ok);
        QVERIFY(lines(FtpLogKind::Sent).contains(QStringLiteral("CWD ") + folder));
        QCOMPARE(readFile(m_server.home() + u'/' + folder + QStringLiteral("/.htpasswd")), QByteArray("x\n"));
    }

    // Text that would end an FTP command early is refused before anything is sent.
    void lineBreaksAreRefused_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("remoteName");
        const QString ok = QStringLiteral("ok");
        // Each row spoils one field and leaves the others at "ok", so a refusal can only come from
        // that field.
        QTest::newRow("user") << "webadmin\r\nDELE x" << ok << ok << ok;
        QTest::newRow("password") << ok << QStringLiteral("pw\nDELE x") << ok << ok;
        QTest::newRow("folder") << ok << ok << "x\r\nRMD y" << ok;
        QTest::newRow("folder nul") << ok << ok << QStringLiteral("x") + QChar(0) + QStringLiteral("y") << ok;
        QTest::newRow("remote name") << ok << ok << ok << ".htpasswd\r\nDELE y";
        // No line break here: put() must also refuse a name that leads out of the current folder.
        QTest::newRow("remote name with folder") << ok << ok << ok << "../.htpasswd";
    }
    void lineBreaksAreRefused() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, folder);
        QFETCH(QString, remoteName);
        QVERIFY(QDir(m_server.home()).mkpath(QStringLiteral("ok")));
        FtpClient ftp;
        Prepare(ftp);
        // A bad user name or password is refused by connect() itself. The empty log shows that not
        // even the host lookup was begun.
        if (user != QLatin1String("ok") || password != QLatin1String("ok")) {
            ftp.username = user;
            ftp.password = password;
            const FtpResult r = ftp.connect(QStringLiteral("127.0.0.1"), m_server.port());
            QVERIFY(!r.ok);
            QVERIFY(m_log.isEmpty());
            return;
        }
        QVERIFY(ftp.connect(QStringLiteral("127.0.0.1"), m_server.port()).ok);
        // Drops the login conversation, so that only what changeDir() and put() send is examined.
        m_log.clear();
        FtpResult r = ftp.changeDir(folder);
        // The folder rows already fail in changeDir(); the remote name rows pass it with "ok" and
        // have to fail in put().
        if (r)
            r = ftp.put("x", remoteName);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        for (const QString &line : lines(FtpLogKind::Sent))
            QVERIFY2(!line.startsWith(QLatin1String("DELE")) && !line.startsWith(QLatin1String("RMD")),
                     qPrintable(line));
        // A refused argument is the caller's mistake, not a broken session, so the connection must
        // stay usable.
        QVERIFY(ftp.connected());
    }

    // A server that goes away mid-session fails the next step and leaves us disconnected.
    void serverGoneMidSession() {
        // A server of its own, since stopping the shared one would break the tests that follow.
        TestFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        FtpClient ftp;
        Prepare(ftp);
        QVERIFY(ftp.connect(QStringLiteral("127.0.0.1"), server.port()).ok);
        server.stop();
        QElapsedTimer timer;
        timer.start();
        const FtpResult r = ftp.put("x\n", QStringLiteral(".htpasswd"));
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(!ftp.connected());
        // Disconnecting a client that has already lost its server must return quickly too, so it
        // counts towards the time limit below.
        ftp.disconnect();
        QVERIFY(timer.elapsed() < 5000);
    }

    // A server that drops the connection in the middle of STOR: the message says so instead of
    // quoting its last reply, which only said the transfer could begin.
    void connectionLostDuringUpload_saysSo() {
        // Declared before the client and therefore destroyed after it: if a check fails early, the
        // client's connection closes first and the server thread can end without waiting for its
        // read timeout.
        DroppingServer dropping;
        FtpClient ftp;
        Prepare(ftp);
        ftp.passive = true;
        ftp.timeoutSeconds = 5;
        FtpResult r = ftp.connect(QStringLiteral("127.0.0.1"), dropping.port);
        QVERIFY2(r.ok, qPrintable(r.error));
        r = ftp.put(QByteArray(256 * 1024, 'x'), QStringLiteral(".htpasswd"));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("The connection to the server was lost during the transfer of \".htpasswd\"."));
        QVERIFY(!ftp.connected());
    }

    void serverThatNeverAnswersTimesOut() {
        SilentServer silent;
        FtpClient ftp;
        Prepare(ftp);
        // The value is also part of the expected message, "within 1 seconds", so the two have to
        // change together.
        ftp.timeoutSeconds = 1;
        QElapsedTimer timer;
        timer.start();
        const FtpResult r = ftp.connect(QStringLiteral("127.0.0.1"), silent.port);
        QVERIFY(!r.ok);
        // The TCP connection came up; the greeting never did.
        QCOMPARE(r.error, QStringLiteral("The server did not answer within 1 seconds."));
        // The wide margin above the one-second timeout keeps a slow machine from failing the test.
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!ftp.connected());
    }

    void cancelStopsAWaitingConnect() {
        SilentServer silent;
        FtpClient ftp;
        Prepare(ftp);
        std::atomic_bool cancel{false};
        ftp.setCancelFlag(&cancel);
        // The 300 ms give connect() time to reach its wait for the greeting, so the flag has to
        // interrupt a wait in progress.
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel.store(true);
        });
        QElapsedTimer timer;
        timer.start();
        const FtpResult r = ftp.connect(QStringLiteral("127.0.0.1"), silent.port);
        // Joined before the first check, because a failing QVERIFY returns from the function, and
        // destroying a thread that is still joinable ends the whole program.
        canceller.join();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("Operation cancelled."));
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
        // Made on first use and then shared, so each TLS test also works when it is run alone.
        if (m_cert.isEmpty())
            QVERIFY(makeTestCertificate(m_certDir.path(), &m_cert, &m_key));
        TestFtpServer tls;
        TestFtpServer::Options options;
        options.certFile = m_cert;
        options.keyFile = m_key;
        options.implicitTls = scheme == QLatin1String("ftps://");
        QVERIFY2(tls.start(options), qPrintable(tls.error()));
        QVERIFY(QDir(tls.home()).mkpath(QStringLiteral("secure")));
        const QString host = scheme + QStringLiteral("127.0.0.1");

        // No caFile is set for this client, so nothing vouches for the self-signed certificate.
        FtpClient untrusted;
        Prepare(untrusted);
        FtpResult r = untrusted.connect(host, tls.port());
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QLatin1String("certificate could not be verified")), qPrintable(r.error));

        FtpClient ftp;
        // This clears the failed client's lines, so the commands checked below belong to the
        // successful session alone.
        Prepare(ftp);
        ftp.passive = passive;
        // The certificate is self-signed, so it can serve as its own CA file.
        ftp.caFile = m_cert;
        r = ftp.connect(host, tls.port());
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(ftp.changeDir(QStringLiteral("secure")).ok);
        r = ftp.put("carol:$2y$05$xyz\r\n", QStringLiteral(".htpasswd"));
        QVERIFY2(r.ok, qPrintable(r.error));
        ftp.disconnect();
        QCOMPARE(readFile(tls.home() + QStringLiteral("/secure/.htpasswd")), QByteArray("carol:$2y$05$xyz\n"));
        const QStringList sent = lines(FtpLogKind::Sent);
        // Implicit TLS has no upgrade step, so AUTH TLS must appear only in the explicit rows.
        // PROT P, which asks for encrypted data connections, is needed in both modes.
        QCOMPARE(sent.contains(QStringLiteral("AUTH TLS")), !options.implicitTls);
        QVERIFY(sent.contains(QStringLiteral("PROT P")));
        // Expected in the "active asked" row too, where the client switches to passive mode and
        // logs a note about it.
        QVERIFY(sent.contains(QStringLiteral("PASV")));
        QCOMPARE(lines(FtpLogKind::Note).contains(QStringLiteral("Secure FTP uses passive mode.")), !passive);
        QVERIFY(!lines().join(u'\n').contains(m_server.settings().password));
    }

    // A TLS data connection the server drops in its handshake fails the upload with the reason,
    // not with a reply read out of turn ("Bad PASV/EPSV response: 200"), and the server's file
    // stays as it was.
    void droppedTlsDataConnectionSaysWhy() {
        if (m_cert.isEmpty())
            QVERIFY(makeTestCertificate(m_certDir.path(), &m_cert, &m_key));
        TestFtpServer tls;
        TestFtpServer::Options options;
        options.certFile = m_cert;
        options.keyFile = m_key;
        // Only the data connection is dropped; the control connection still completes its TLS
        // handshake, so the login below succeeds.
        options.dropTlsData = true;
        QVERIFY2(tls.start(options), qPrintable(tls.error()));
        FtpClient ftp;
        Prepare(ftp);
        ftp.caFile = m_cert;
        FtpResult r = ftp.connect(QStringLiteral("ftpes://127.0.0.1"), tls.port());
        QVERIFY2(r.ok, qPrintable(r.error));
        r = ftp.replace("carol:$2y$05$xyz\r\n", QStringLiteral(".htpasswd"));
        QVERIFY(!r.ok);
        // The result itself has to state that the target is untouched; the folder listing at the
        // end confirms it on disk.
        QVERIFY(r.targetUnchanged);
        // Depending on how far the handshake got when the server cut it, the reason is the TLS
        // set-up or the connection itself.
        QVERIFY2((r.error.startsWith(QLatin1String("The secure connection could not be set up: ")) ||
                  r.error.startsWith(QLatin1String("Could not connect to 127.0.0.1 on port "))) &&
                     !r.error.contains(QLatin1String("PASV")),
                 qPrintable(r.error));
        // Neither .htpasswd nor a partial upload under another name may be left. QDir::Hidden is
        // needed because names that begin with a dot are not listed otherwise.
        QCOMPARE(QDir(tls.home()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A self-signed certificate is refused with its fingerprint; trusting that fingerprint lets
    // the upload through, and a server that later shows another certificate is refused again.
    void trustedFingerprint_acceptsThatCertificateOnly() {
        if (m_cert.isEmpty())
            QVERIFY(makeTestCertificate(m_certDir.path(), &m_cert, &m_key));
        QTemporaryDir otherDir;
        QString otherCert, otherKey;
        QVERIFY(makeTestCertificate(otherDir.path(), &otherCert, &otherKey));
        const QString expected = opensslFingerprint(m_cert);
        // A SHA-256 digest has 32 bytes: 64 hex digits plus 31 colons make 95 characters. This
        // catches a failed openssl run before the value is used below.
        QCOMPARE(expected.size(), 95);
        const QString host = QStringLiteral("ftpes://localhost"); // the certificate also names 127.0.0.1

        TestFtpServer tls;
        TestFtpServer::Options options;
        options.certFile = m_cert;
        options.keyFile = m_key;
        QVERIFY2(tls.start(options), qPrintable(tls.error()));

        FtpClient unknown;
        Prepare(unknown);
        FtpResult r = unknown.connect(host, tls.port());
        QVERIFY(!r.ok);
        // The refused result carries the server's fingerprint, so a caller can show it and store
        // it for a later attempt.
        QCOMPARE(formatFingerprint(r.untrustedCertificate), expected);
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));

        FtpClient trusting;
        Prepare(trusting);
        // No caFile is set here either, so the fingerprint alone makes the certificate acceptable.
        trusting.trustedFingerprint = *parseFingerprint(expected);
        r = trusting.connect(host, tls.port());
        QVERIFY2(r.ok, qPrintable(r.error));
        r = trusting.put("dave:$2y$05$abc\r\n", QStringLiteral(".htpasswd"));
        QVERIFY2(r.ok, qPrintable(r.error));
        trusting.disconnect();
        QCOMPARE(readFile(tls.home() + QStringLiteral("/.htpasswd")), QByteArray("dave:$2y$05$abc\n"));
        QVERIFY(lines(FtpLogKind::Sent).contains(QStringLiteral("PROT P")));

        // Same server, new certificate: the old trust does not cover it.
        TestFtpServer changed;
        options.certFile = otherCert;
        options.keyFile = otherKey;
        QVERIFY2(changed.start(options), qPrintable(changed.error()));
        FtpClient stale;
        Prepare(stale);
        stale.trustedFingerprint = *parseFingerprint(expected);
        r = stale.connect(host, changed.port());
        QVERIFY(!r.ok);
        // The result must report the certificate now presented, not the one that was trusted
        // before.
        QCOMPARE(formatFingerprint(r.untrustedCertificate), opensslFingerprint(otherCert));
        QVERIFY2(r.error.contains(QLatin1String("not the certificate trusted")), qPrintable(r.error));
    }

    void fingerprintText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // 64 digits in mixed case; formatFingerprint() must turn them into upper case pairs joined
        // by colons.
        const QString hex = QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff");
        QTest::newRow("plain hex") << hex << true;
        // fromHex() and toHex(':') rebuild the digits as colon-separated pairs, and the prefix
        // imitates what openssl prints, which parseFingerprint() has to skip.
        QTest::newRow("openssl output") << QStringLiteral("sha256 Fingerprint=") + QString::fromLatin1(
                                               QByteArray::fromHex(hex.toLatin1()).toHex(':')) << true;
        // 62 digits are only 31 bytes, one fewer than a SHA-256 digest.
        QTest::newRow("one pair short") << hex.left(62) << false;
        // Replaces just the first digit, so the length is still right and only the letter is
        // wrong.
        QTest::newRow("not hex") << QString(hex).replace(0, 1, u'g') << false;
        QTest::newRow("empty") << QString() << false;
    }
    void fingerprintText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = parseFingerprint(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(formatFingerprint(*parsed),
                     QStringLiteral("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:"
                                    "AA:BB:CC:DD:EE:FF"));
    }

    // SFTP talks only to a server whose host key is already known for that host and port.
    void sftpChecksTheHostKey() {
        TestSshServer ssh;
        QVERIFY2(ssh.start(), qPrintable(ssh.error()));
        const QString host = QStringLiteral("sftp://127.0.0.1");

        FtpClient unknown;
        Prepare(unknown);
        // The file exists but holds no keys, so the refusal is due to the unlisted key and not to
        // an unreadable file.
        unknown.knownHostsFile = ssh.emptyKnownHostsFile();
        FtpResult r = unknown.connect(host, ssh.port());
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QLatin1String("host key is not known")), qPrintable(r.error));

        // With the key listed, the connection gets as far as the login, which no one passes here.
        FtpClient known;
        Prepare(known);
        known.knownHostsFile = ssh.knownHostsFile();
        r = known.connect(host, ssh.port());
        QVERIFY(!r.ok);
        // Being refused at the login proves that the host key check before it was passed.
        QVERIFY2(r.error.contains(QLatin1String("refused the login")), qPrintable(r.error));
        QVERIFY(lines(FtpLogKind::Status).contains(QStringLiteral("Connected.")));
        QVERIFY(!lines().join(u'\n').contains(m_server.settings().password));
    }

private:
    // Lives as long as the test object, so the certificate and key paths below stay valid in all
    // tests that share them.
    QTemporaryDir m_certDir;
    // Empty until makeTestCertificate() has run, which is how the TLS tests know whether they
    // still have to make the files.
    QString m_cert;
    QString m_key;
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
