// Secrets given to quillgate-cli as "-": read from standard input, as other tools do.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs quillgate-cli as a child process with secrets on its standard input, and judges it by exit
// code, output and the files it leaves behind. Both tests call cli(), which passes the program's
// path to run(); run() builds the environment, feeds the bytes, closes the pipe and packs the
// outcome into a Run. The temporary directory is shared, so the two tests use different project
// file names. Order matters within a test: the project is created, then gets its file password,
// and later commands need that password.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestCliSecrets : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns the default Run, with code -1, when the program does not start or runs past 60
    // seconds. A null envPassword leaves QUILLGATE_PASSWORD unset; an empty, non-null one would
    // set it to nothing.
    Run run(const QString &program, const QStringList &args, const QByteArray &stdinData = {},
            const QString &envPassword = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
        if (!envPassword.isNull())
            env.insert(QStringLiteral("QUILLGATE_PASSWORD"), envPassword);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(program, args);
        p.write(stdinData);
        // The pending bytes are still delivered before the channel closes. Without the close, a
        // child reading to the end of its input would hang until the timeout.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        // An exit code means nothing after a crash, so a crash becomes -1, a value none of the
        // checks accept.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    Run cli(const QStringList &args, const QByteArray &stdinData = {}, const QString &envPassword = {})
    {
        return run(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), args, stdinData, envPassword);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The file password and a user's password each come from standard input; one trailing
    // newline is dropped, as from a file.
    void dash_readsStandardInput()
    {
        const QString file = path(QStringLiteral("in.qgf"));
        QCOMPARE(cli({QStringLiteral("new"), file}).code, 0);
        const Run set = cli({QStringLiteral("set-file-password"), file, QStringLiteral("--new-password-file"),
                             QStringLiteral("-")},
                            "from stdin\n");
        QCOMPARE(set.code, 0);
        QCOMPARE(cli({QStringLiteral("sites"), file}, {}, QStringLiteral("from stdin")).code, 0);
        // The environment value is taken as it stands, newline included, so this failure next to
        // the success above shows that the stored password has no newline.
        QCOMPARE(cli({QStringLiteral("sites"), file}, {}, QStringLiteral("from stdin\n")).code, 1);

        const Run open = cli({QStringLiteral("--password-file"), QStringLiteral("-"), QStringLiteral("sites"), file},
                             "from stdin\n");
        QCOMPARE(open.code, 0);
        QVERIFY2(open.out.contains("Default Site"), open.out);

        // The file password moves to the environment here, which leaves standard input free for
        // ann's. Her line ends in \r\n, and both bytes must go for the htpasswd check below to
        // pass.
        const Run add = cli({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Default Site"),
                             QStringLiteral("ann"), QStringLiteral("--password-file"), QStringLiteral("-")},
                            "ann's secret\r\n", QStringLiteral("from stdin"));
        QCOMPARE(add.code, 0);
        // The working directory is the temporary one, so a "-" taken as an output file name would
        // appear here.
        QVERIFY(!QFile::exists(path(QStringLiteral("-"))));
        const Run lines = cli({QStringLiteral("htpasswd"), file, QStringLiteral("--site"), QStringLiteral("Default Site"),
                               QStringLiteral("-o"), path(QStringLiteral("ht"))},
                              {}, QStringLiteral("from stdin"));
        QCOMPARE(lines.code, 0);
        // Apache's own tool agrees on the stored password.
        const Run check = run(QStringLiteral("htpasswd"),
                              {QStringLiteral("-v"), QStringLiteral("-i"), path(QStringLiteral("ht")), QStringLiteral("ann")},
                              "ann's secret");
        QVERIFY2(check.code == 0, check.err);
    }

    // Standard input holds one secret: a second "-" in the same run is refused before anything
    // changes, instead of passing an empty password on.
    void dash_twice_refused()
    {
        const QString file = path(QStringLiteral("twice.qgf"));
        QCOMPARE(cli({QStringLiteral("new"), file}).code, 0);
        QCOMPARE(cli({QStringLiteral("set-file-password"), file, QStringLiteral("--new-password-file"),
                      QStringLiteral("-")},
                     "first\n")
                     .code,
                 0);
        const QByteArray before = read(QStringLiteral("twice.qgf"));
        const Run r = cli({QStringLiteral("--password-file"), QStringLiteral("-"), QStringLiteral("set-file-password"),
                           file, QStringLiteral("--new-password-file"), QStringLiteral("-")},
                          "first\n");
        // "first" is the right file password, so the exit code cannot come from a failed unlock.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("standard input"), r.err);
        QCOMPARE(read(QStringLiteral("twice.qgf")), before);
    }
};

QTEST_GUILESS_MAIN(TestCliSecrets)
#include "tst_cli_secrets.moc"
