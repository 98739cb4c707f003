// quillgate-cli upload against an FTP server on 127.0.0.1, run as a script would run it.
#include "ftptestserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs quillgate-cli upload against local FTP servers and checks the exit code, the two output
// streams and the file that arrives. initTestCase() starts the plain server and builds one project
// with two sites; the tests add options to the same upload command and read the result from the
// server's home directory. init() gives each test and data row an empty www folder. The FTPS test
// starts a second server with its own home and certificate, and deletes the site it added so that
// the shared project is unchanged.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestCliUpload : public QObject {
    Q_OBJECT
    TestFtpServer m_server;
    QTemporaryDir m_dir;
    QString m_file;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Both sites of the shared project upload to this one path, which is why init() has to clear
    // it between rows.
    QString remote() const { return m_server.home() + QStringLiteral("/www/.htpasswd"); }
    void write(const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The password variable is removed and standard input is closed, so a password can come from
    // the project or an option but not from the caller's surroundings. The result has code -1
    // after a timeout, a failed start or a crash.
    Run run(const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), args);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // True when htpasswd accepts the pair. A missing tool gives a negative result from execute()
    // and so counts as false.
    static bool verifies(const QString &file, const QString &user, const QString &password) {
        return QProcess::execute(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), file, user, password}) == 0;
    }

private slots:
    // One workspace: "Stored" keeps the FTP password, "Asks" has none, both upload into www.
    void initTestCase() {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_file = path(QStringLiteral("sites.qgf"));
        QCOMPARE(run({QStringLiteral("new"), m_file}).code, 0);
        write(QStringLiteral("ftp-pw"), m_server.settings().password.toUtf8() + '\n');
        // upload_failsClearly() searches the error output for this same text, so the two must be
        // changed together.
        write(QStringLiteral("wrong-pw"), "Wrong-Pa55word\n");
        write(QStringLiteral("alice-pw"), "alice-secret\n");
        // The password is left out of the shared options on purpose: "Stored" adds it below, and
        // "Asks" has to stay without one for the rows that supply it or go without.
        const QStringList ftp{QStringLiteral("--ftp-host"),     QStringLiteral("127.0.0.1"),
                              QStringLiteral("--ftp-port"),     QString::number(m_server.port()),
                              QStringLiteral("--ftp-user"),     m_server.settings().user,
                              QStringLiteral("--ftp-dir"),      QStringLiteral("www")};
        QCOMPARE(run(QStringList{QStringLiteral("add-site"), m_file, QStringLiteral("Stored")} + ftp +
                     QStringList{QStringLiteral("--ftp-password-file"), path(QStringLiteral("ftp-pw"))})
                     .code,
                 0);
        QCOMPARE(run(QStringList{QStringLiteral("add-site"), m_file, QStringLiteral("Asks")} + ftp).code, 0);
        // Both sites need alice, because the upload checks log in as her whichever site a row
        // names.
        for (const QString &site : {QStringLiteral("Stored"), QStringLiteral("Asks")})
            QCOMPARE(run({QStringLiteral("add-user"), m_file, QStringLiteral("--site"), site, QStringLiteral("alice"),
                          QStringLiteral("--password-file"), path(QStringLiteral("alice-pw"))})
                         .code,
                     0);
    }
    void init() {
        QDir(m_server.home() + QStringLiteral("/www")).removeRecursively();
        QVERIFY(QDir(m_server.home()).mkpath(QStringLiteral("www")));
    }

    void upload_arrivesAsHtpasswd_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("passive");
        const QString pwFile = path(QStringLiteral("ftp-pw"));
        QTest::newRow("stored password, passive")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Stored"), QStringLiteral("--passive"),
                           QStringLiteral("--verbose")} << true;
        QTest::newRow("stored password, active")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Stored"), QStringLiteral("--active"),
                           QStringLiteral("--verbose")} << false;
        // Neither --passive nor --active is given here, and the row expects no passive line: a new
        // site uses active mode unless told otherwise.
        QTest::newRow("password file")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Asks"), QStringLiteral("--ftp-password-file"),
                           pwFile, QStringLiteral("--verbose")}
            << false;
    }
    void upload_arrivesAsHtpasswd() {
        QFETCH(QStringList, extra);
        QFETCH(bool, passive);
        const Run r = run(QStringList{QStringLiteral("upload"), m_file} + extra);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(r.out.contains("The .htpasswd file has been uploaded to the site"));
        // The transcript of --verbose goes to standard error, while the success message above is
        // on standard output. The comparison works both ways, so an active run that announced
        // passive mode would fail as well.
        QCOMPARE(r.err.startsWith("Connection in Passive Mode\n"), passive);
        QVERIFY(r.err.contains("STOR .htpasswd"));
        // The transcript shows the FTP commands, so it must not carry the password sent at login.
        QVERIFY(!r.err.contains(m_server.settings().password.toUtf8()));
        QVERIFY(verifies(remote(), QStringLiteral("alice"), QStringLiteral("alice-secret")));
    }

    // An FTPS server with a self-signed certificate: refused with its fingerprint and what to
    // do; with --trust-fingerprint the upload goes through and the trust is kept for later runs.
    void upload_ftpsTrustedByFingerprint() {
        QTemporaryDir certDir;
        QString cert, key;
        QVERIFY(makeTestCertificate(certDir.path(), &cert, &key));
        TestFtpServer tls;
        TestFtpServer::Options options;
        options.certFile = cert;
        options.keyFile = key;
        QVERIFY2(tls.start(options), qPrintable(tls.error()));
        // init() prepares the folder for m_server alone; this server has a home of its own.
        QVERIFY(QDir(tls.home()).mkpath(QStringLiteral("www")));
        // The site gets the password file written for m_server, so this depends on both servers
        // being set up with the same password.
        QCOMPARE(run({QStringLiteral("add-site"), m_file, QStringLiteral("Secure"), QStringLiteral("--ftp-host"),
                      QStringLiteral("ftpes://127.0.0.1"), QStringLiteral("--ftp-port"), QString::number(tls.port()),
                      QStringLiteral("--ftp-user"), tls.settings().user, QStringLiteral("--ftp-dir"),
                      QStringLiteral("www"), QStringLiteral("--ftp-password-file"), path(QStringLiteral("ftp-pw"))})
                     .code,
                 0);
        const QStringList upload{QStringLiteral("upload"), m_file, QStringLiteral("--site"), QStringLiteral("Secure")};

        // Must come before the runs that use --trust-fingerprint, since a kept trust would let
        // this one through.
        const Run refused = run(upload);
        QCOMPARE(refused.code, 1);
        // The expected fingerprint comes from openssl rather than from the program under test, so
        // the two have to agree independently.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-noout"),
                                                  QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                                                  QStringLiteral("-in"), cert});
        QVERIFY(openssl.waitForFinished(30000));
        const QByteArray line = openssl.readAllStandardOutput().trimmed();
        // openssl prints a label, an equals sign and the value. For "sha256 Fingerprint=AB:CD"
        // this leaves "AB:CD".
        const QByteArray fingerprint = line.mid(line.indexOf('=') + 1);
        // SHA-256 gives 32 bytes: 64 hex digits and 31 colons make 95 characters. A failed openssl
        // run with no output is caught here, before an empty fingerprint could match the error
        // text.
        QCOMPARE(fingerprint.size(), 95);
        QVERIFY2(refused.err.contains("--trust-fingerprint " + fingerprint), refused.err.constData());
        QVERIFY(!QFile::exists(tls.home() + QStringLiteral("/www/.htpasswd")));

        // Two bytes cannot be a SHA-256 fingerprint, so this is refused as a wrong option, exit 2,
        // and not as a failed connection.
        const Run bad = run(upload + QStringList{QStringLiteral("--trust-fingerprint"), QStringLiteral("AB:CD")});
        QCOMPARE(bad.code, 2);

        // The certificate as a private CA (it names 127.0.0.1) also lets the upload through.
        const Run viaCa = run(upload + QStringList{QStringLiteral("--ca-file"), cert});
        QVERIFY2(viaCa.code == 0, viaCa.err.constData());
        // The check on the removal also proves that the upload through the CA file had arrived.
        QVERIFY(QFile::remove(tls.home() + QStringLiteral("/www/.htpasswd")));
        QCOMPARE(run(upload + QStringList{QStringLiteral("--ca-file"), path(QStringLiteral("no-such.pem"))}).code, 1);
        QCOMPARE(run(upload).code, 1); // nothing was kept by that

        const Run trusted =
            run(upload + QStringList{QStringLiteral("--trust-fingerprint"), QString::fromLatin1(fingerprint)});
        QVERIFY2(trusted.code == 0, trusted.err.constData());
        QVERIFY(QFile::exists(tls.home() + QStringLiteral("/www/.htpasswd")));

        // Kept in the settings: the next run needs no option.
        QFile::remove(tls.home() + QStringLiteral("/www/.htpasswd"));
        // The uploaded file was removed just before, so the one found afterwards can only come
        // from this run.
        const Run again = run(upload);
        QVERIFY2(again.code == 0, again.err.constData());
        QVERIFY(QFile::exists(tls.home() + QStringLiteral("/www/.htpasswd")));
        // The other tests share the project, and this site's server stops when the test ends.
        QCOMPARE(run({QStringLiteral("delete-site"), m_file, QStringLiteral("Secure")}).code, 0);
    }

    // Code 1 stands for a run that failed, at the server or for want of a site or password; code 2
    // for options that contradict each other.
    void upload_failsClearly_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("reason");
        // 530 is the FTP reply for a login that was not accepted, so the server's own answer must
        // reach the user.
        QTest::newRow("wrong password") << QStringList{QStringLiteral("--site"), QStringLiteral("Asks"),
                                                       QStringLiteral("--ftp-password-file"),
                                                       path(QStringLiteral("wrong-pw"))}
                                        << 1 << QByteArray("530");
        // Standard input is closed and the site stores no password, so the program has to name the
        // option instead of waiting for an answer.
        QTest::newRow("no password and no terminal")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Asks")} << 1
            << QByteArray("give it with --ftp-password-file");
        QTest::newRow("unknown site") << QStringList{QStringLiteral("--site"), QStringLiteral("Nope")} << 1
                                      << QByteArray("no site named \"Nope\"");
        QTest::newRow("passive and active")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Stored"), QStringLiteral("--passive"),
                           QStringLiteral("--active")}
            << 2 << QByteArray("at most one of --passive and --active");
    }
    void upload_failsClearly() {
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QByteArray, reason);
        const Run r = run(QStringList{QStringLiteral("upload"), m_file} + extra);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(reason), r.err.constData());
        // The text matters in the row that uses wrong-pw; for the others the check simply holds.
        QVERIFY(!r.err.contains("Wrong-Pa55word"));
        QVERIFY(!QFile::exists(remote()));
    }

    // A missing remote folder: the server's refusal, exit 1.
    void upload_missingRemoteFolderFails() {
        // Undoes what init() has just made. The login then succeeds and the failure comes at the
        // change of folder.
        QDir(m_server.home() + QStringLiteral("/www")).removeRecursively();
        const Run r = run({QStringLiteral("upload"), m_file, QStringLiteral("--site"), QStringLiteral("Stored")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("quillgate-cli: Could not upload the .htpasswd file: ") && r.err.contains("550"), r.err.constData());
        // This run has no --verbose, so a failed upload shows the FTP commands by itself.
        QVERIFY(r.err.contains("CWD www"));
    }
};

QTEST_GUILESS_MAIN(TestCliUpload)
#include "tst_cli_upload.moc"
