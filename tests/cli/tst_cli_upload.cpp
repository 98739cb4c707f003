// quillgate-cli upload against an FTP server on 127.0.0.1, run as a script would run it.
#include "ftptestserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TRun {
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

} // namespace

class TstCliUpload : public QObject {
    Q_OBJECT
    TestFtpServer fServer;
    QTemporaryDir fDir;
    QString fFile;

    QString path(const QString &name) const { return fDir.filePath(name); }
    QString remote() const { return fServer.Home() + QStringLiteral("/www/.htpasswd"); }
    void write(const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TRun run(const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(fDir.path());
        p.start(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), args);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    static bool verifies(const QString &file, const QString &user, const QString &password) {
        return QProcess::execute(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), file, user, password}) == 0;
    }

private slots:
    // One workspace: "Stored" keeps the FTP password, "Asks" has none, both upload into www.
    void initTestCase() {
        QVERIFY2(fServer.Start(), qPrintable(fServer.Error()));
        fFile = path(QStringLiteral("sites.qgf"));
        QCOMPARE(run({QStringLiteral("new"), fFile}).Code, 0);
        write(QStringLiteral("ftp-pw"), fServer.Settings().Password.toUtf8() + '\n');
        write(QStringLiteral("wrong-pw"), "Wrong-Pa55word\n");
        write(QStringLiteral("alice-pw"), "alice-secret\n");
        const QStringList ftp{QStringLiteral("--ftp-host"),     QStringLiteral("127.0.0.1"),
                              QStringLiteral("--ftp-port"),     QString::number(fServer.Port()),
                              QStringLiteral("--ftp-user"),     fServer.Settings().User,
                              QStringLiteral("--ftp-dir"),      QStringLiteral("www")};
        QCOMPARE(run(QStringList{QStringLiteral("add-site"), fFile, QStringLiteral("Stored")} + ftp +
                     QStringList{QStringLiteral("--ftp-password-file"), path(QStringLiteral("ftp-pw"))})
                     .Code,
                 0);
        QCOMPARE(run(QStringList{QStringLiteral("add-site"), fFile, QStringLiteral("Asks")} + ftp).Code, 0);
        for (const QString &site : {QStringLiteral("Stored"), QStringLiteral("Asks")})
            QCOMPARE(run({QStringLiteral("add-user"), fFile, QStringLiteral("--site"), site, QStringLiteral("alice"),
                          QStringLiteral("--password-file"), path(QStringLiteral("alice-pw"))})
                         .Code,
                     0);
    }
    void init() {
        QDir(fServer.Home() + QStringLiteral("/www")).removeRecursively();
        QVERIFY(QDir(fServer.Home()).mkpath(QStringLiteral("www")));
    }

    void upload_arrivesAsHtpasswd_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("passive");
        const QString pwFile = path(QStringLiteral("ftp-pw"));
        QTest::newRow("stored password, passive")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Stored"), QStringLiteral("--passive")} << true;
        QTest::newRow("stored password, active")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Stored"), QStringLiteral("--active")} << false;
        QTest::newRow("password file")
            << QStringList{QStringLiteral("--site"), QStringLiteral("Asks"), QStringLiteral("--ftp-password-file"),
                           pwFile}
            << false;
    }
    void upload_arrivesAsHtpasswd() {
        QFETCH(QStringList, extra);
        QFETCH(bool, passive);
        const TRun r = run(QStringList{QStringLiteral("upload"), fFile} + extra);
        QVERIFY2(r.Code == 0, r.Err.constData());
        QVERIFY(r.Out.contains("The .htpasswd file has been uploaded to the site"));
        QCOMPARE(r.Err.startsWith("Connection in Passive Mode\n"), passive);
        QVERIFY(r.Err.contains("STOR .htpasswd"));
        QVERIFY(!r.Err.contains(fServer.Settings().Password.toUtf8()));
        QVERIFY(verifies(remote(), QStringLiteral("alice"), QStringLiteral("alice-secret")));
    }

    void upload_failsClearly_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("wrong password") << QStringList{QStringLiteral("--site"), QStringLiteral("Asks"),
                                                       QStringLiteral("--ftp-password-file"),
                                                       path(QStringLiteral("wrong-pw"))}
                                        << 1 << QByteArray("530");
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
        const TRun r = run(QStringList{QStringLiteral("upload"), fFile} + extra);
        QCOMPARE(r.Code, code);
        QVERIFY2(r.Err.contains(reason), r.Err.constData());
        QVERIFY(!r.Err.contains("Wrong-Pa55word"));
        QVERIFY(!QFile::exists(remote()));
    }

    // A missing remote folder: the server's refusal, exit 1.
    void upload_missingRemoteFolderFails() {
        QDir(fServer.Home() + QStringLiteral("/www")).removeRecursively();
        const TRun r = run({QStringLiteral("upload"), fFile, QStringLiteral("--site"), QStringLiteral("Stored")});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains("quillgate-cli: Could not upload the .htpasswd file: ") && r.Err.contains("550"), r.Err.constData());
        QVERIFY(r.Err.contains("CWD www"));
    }
};

QTEST_GUILESS_MAIN(TstCliUpload)
#include "tst_cli_upload.moc"
