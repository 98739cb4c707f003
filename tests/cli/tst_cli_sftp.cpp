// quillgate-cli upload, sync and verify by SFTP against OpenSSH's own server, logging in with
// SSH keys: from an agent, from the site's key file (kept in the settings), encrypted or not.
// Standard input is closed, so a command that tried to ask for a password would fail.
#include "sshtestserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives quillgate-cli against a real OpenSSH server on this machine and checks the file that
// lands in the server's directory. initTestCase() starts the server and two agents and creates one
// project with the site "Keys"; the tests then choose the login by changing that site's key file
// and by passing run() an agent socket or none. The project and the settings outlive a test, so a
// test sets the key file it needs before connecting. init() puts back what lies outside the
// project: the remote file and the known hosts.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestCliSftp : public QObject {
    Q_OBJECT
    TestOpenSshServer m_server;
    TestSshAgent m_agent;
    // Holds a key the server does not accept, so a login through this agent reaches the server and
    // is turned down there.
    TestSshAgent m_wrongAgent;
    QTemporaryDir m_dir;
    QString m_file;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The server's directory is local, so the tests can read, empty or delete the uploaded file
    // without going through SFTP.
    QString remote() const { return m_server.remoteDir() + QStringLiteral("/.htpasswd"); }
    void write(const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // HOME holds the known hosts; without an agent socket only the key file can log in.
    Run run(const QStringList &args, const QString &agentSocket = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
        env.remove(QStringLiteral("SSH_AUTH_SOCK"));
        // The caller's own SSH_AUTH_SOCK was removed above. Leaving it in would let a developer's
        // agent take part in the rows that are meant to have none.
        if (!agentSocket.isEmpty())
            env.insert(QStringLiteral("SSH_AUTH_SOCK"), agentSocket);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), args);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        // A crash is reported as -1, the same code as a timeout or a failed start, so it cannot
        // pass for one of the program's own exit codes.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // Puts the options after the site, so command("verify", {"--remote"}) becomes: verify, the
    // project file, --site Keys --remote.
    QStringList command(const QString &name, const QStringList &extra = {}) const {
        return QStringList{name, m_file, QStringLiteral("--site"), QStringLiteral("Keys")} + extra;
    }
    // Asks Apache's htpasswd to check the password. QProcess::execute() gives a negative value
    // when the tool cannot start or crashes, so that counts as not verified too.
    static bool verifies(const QString &file, const QString &user, const QString &password) {
        return QProcess::execute(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), file, user, password}) == 0;
    }
    // QFile::copy() does not overwrite, so the old file has to go first. The result of the removal
    // is ignored because there is no file yet before the first test.
    void useKnownHosts(const QString &file) {
        QFile::remove(path(QStringLiteral("home/.ssh/known_hosts")));
        QVERIFY(QFile::copy(file, path(QStringLiteral("home/.ssh/known_hosts"))));
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, so the tests do not run against a server
        // that is not there.
        if (!TestOpenSshServer::available())
            QSKIP("OpenSSH's server is not installed (openssh-server)");
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY2(m_agent.start(), qPrintable(m_agent.error()));
        QVERIFY2(m_agent.add(m_server.acceptedKey()), qPrintable(m_agent.error()));
        QVERIFY2(m_wrongAgent.start(), qPrintable(m_wrongAgent.error()));
        QVERIFY2(m_wrongAgent.add(m_server.unknownKey()), qPrintable(m_wrongAgent.error()));
        // init() copies known_hosts into this folder before the first test, and the copy would
        // fail if the folder did not exist.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("home/.ssh")));
        // The file ends in a newline that is not part of the passphrase, so the encrypted key row
        // also shows that the newline is dropped when the file is read.
        write(QStringLiteral("passphrase"), TestOpenSshServer::lockedKeyPassphrase().toUtf8() + '\n');
        write(QStringLiteral("ftp-pw"), "not-the-password\n");
        write(QStringLiteral("alice-pw"), "alice-secret\n");

        m_file = path(QStringLiteral("sites.qgf"));
        QCOMPARE(run({QStringLiteral("new"), m_file}).code, 0);
        // No stored password: the keys are all the login has.
        QCOMPARE(
            run({QStringLiteral("add-site"), m_file, QStringLiteral("Keys"), QStringLiteral("--ftp-host"),
                 QStringLiteral("sftp://127.0.0.1"), QStringLiteral("--ftp-port"), QString::number(m_server.port()),
                 QStringLiteral("--ftp-user"), m_server.user(), QStringLiteral("--ftp-dir"), m_server.remoteDir()})
                .code,
            0);
        QCOMPARE(run({QStringLiteral("add-user"), m_file, QStringLiteral("--site"), QStringLiteral("Keys"),
                      QStringLiteral("alice"), QStringLiteral("--password-file"), path(QStringLiteral("alice-pw"))})
                     .code,
                 0);
    }
    // Runs before each test and each data row. A file left by an earlier row would otherwise
    // satisfy the upload check, or break the check that nothing was uploaded, and refusedClearly()
    // may have left the empty known hosts in place.
    void init() {
        QFile::remove(remote());
        useKnownHosts(m_server.knownHostsFile());
    }

    // Upload, then sync a file that lost its users, then verify: no password asked anywhere.
    void uploadSyncVerifyWithKeys_data() {
        QTest::addColumn<bool>("agent");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QStringList>("extra");
        // The empty key file name clears the setting, so the agent is the one source of a key in
        // this row.
        QTest::newRow("agent") << true << QString() << QStringList();
        QTest::newRow("key file") << false << m_server.acceptedKey() << QStringList();
        QTest::newRow("encrypted key file")
            << false << m_server.lockedKey()
            << QStringList{QStringLiteral("--key-passphrase-file"), path(QStringLiteral("passphrase"))};
    }
    void uploadSyncVerifyWithKeys() {
        QFETCH(bool, agent);
        QFETCH(QString, keyFile);
        QFETCH(QStringList, extra);
        // The null string makes run() leave SSH_AUTH_SOCK out, so the key file rows cannot succeed
        // through the agent.
        const QString socket = agent ? m_agent.socket() : QString();
        const Run set = run(
            {QStringLiteral("edit-site"), m_file, QStringLiteral("Keys"), QStringLiteral("--ssh-key-file"), keyFile});
        QVERIFY2(set.code == 0, set.err.constData());

        Run r = run(command(QStringLiteral("upload"), extra), socket);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(verifies(remote(), QStringLiteral("alice"), QStringLiteral("alice-secret")));

        // Truncating keeps the file but drops its users. Sync then has a difference to repair and
        // must report "added alice"; an untouched file would give it nothing to add.
        QFile emptied(remote());
        QVERIFY(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
        emptied.close();
        r = run(command(QStringLiteral("sync"), extra), socket);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(r.out.contains("added alice"), r.out.constData());
        QVERIFY(verifies(remote(), QStringLiteral("alice"), QStringLiteral("alice-secret")));

        // The sync just before has restored alice, so the server's file and the project have to
        // agree by now.
        r = run(command(QStringLiteral("verify"), QStringList{QStringLiteral("--remote")} + extra), socket);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(r.out.contains("in sync"));
    }

    // The key file lives in the settings under user@host:port, not in the project file, and
    // follows the login when its port changes.
    void keyFileKeptInTheSettings() {
        QCOMPARE(run({QStringLiteral("edit-site"), m_file, QStringLiteral("Keys"), QStringLiteral("--ssh-key-file"),
                      m_server.acceptedKey()})
                     .code,
                 0);
        QFile settings(path(QStringLiteral("config/Veldmark/Quillgate/Quillgate.Settings")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        settings.close();
        const QByteArray entry = m_server.user().toUtf8() + "@127.0.0.1:" + QByteArray::number(m_server.port()) + '=' +
                                 m_server.acceptedKey().toUtf8();
        QVERIFY2(text.contains("[SshKeyFiles]") && text.contains(entry), text.constData());

        // Any port but the current one will do, since edit-site is the one command run with it and
        // nothing connects. If the server itself has 65000, 65001 is used.
        const int other = m_server.port() == 65000 ? 65001 : 65000;
        QCOMPARE(run({QStringLiteral("edit-site"), m_file, QStringLiteral("Keys"), QStringLiteral("--ftp-port"),
                      QString::number(other)})
                     .code,
                 0);
        // Opened again rather than kept open, so that the text read is what the second command
        // wrote.
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("@127.0.0.1:" + QByteArray::number(other) + '='));
        settings.close();
        // The later tests connect through the same site, so the real port has to come back.
        QCOMPARE(run({QStringLiteral("edit-site"), m_file, QStringLiteral("Keys"), QStringLiteral("--ftp-port"),
                      QString::number(m_server.port())})
                     .code,
                 0);

        // Not a private key, and a site that is not SFTP: refused, nothing kept.
        const Run pub = run({QStringLiteral("edit-site"), m_file, QStringLiteral("Keys"),
                             QStringLiteral("--ssh-key-file"), m_server.acceptedKey() + QStringLiteral(".pub")});
        QCOMPARE(pub.code, 1);
        QVERIFY2(pub.err.contains("holds no SSH private key"), pub.err.constData());
        const Run ftp = run({QStringLiteral("add-site"), m_file, QStringLiteral("Plain"), QStringLiteral("--ftp-host"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("--ssh-key-file"), m_server.acceptedKey()});
        QCOMPARE(ftp.code, 2);
        // An empty value removes the key file, which leaves the site as initTestCase() made it.
        QCOMPARE(run({QStringLiteral("edit-site"), m_file, QStringLiteral("Keys"), QStringLiteral("--ssh-key-file"),
                      QString()})
                     .code,
                 0);
    }

    void refusedClearly_data() {
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<bool>("wrongAgent");
        QTest::addColumn<bool>("knownHost");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QByteArray>("reason");
        // The keys refused and no terminal to ask on: the error says what happened.
        QTest::newRow("keys refused") << QString() << true << true << QStringList()
                                      << QByteArray("refused the login with the SSH keys");
        // The password from the file is tried once the keys are refused.
        QTest::newRow("keys refused, password file")
            << QString() << true << true
            << QStringList{QStringLiteral("--ftp-password-file"), path(QStringLiteral("ftp-pw"))}
            << QByteArray("The server refused the login: ");
        // The agent in this row holds the accepted key, and the run must still stop at the locked
        // key file. A working agent does not hide the missing passphrase.
        QTest::newRow("encrypted key, no passphrase") << m_server.lockedKey() << false << true << QStringList()
                                                      << QByteArray("give its passphrase with --key-passphrase-file");
        // The key file and the agent are both good here, which leaves the host key as the one
        // thing that can be refused.
        QTest::newRow("unknown host key")
            << m_server.acceptedKey() << false << false << QStringList() << QByteArray("host key is not known");
    }
    void refusedClearly() {
        QFETCH(QString, keyFile);
        QFETCH(bool, wrongAgent);
        QFETCH(bool, knownHost);
        QFETCH(QStringList, extra);
        QFETCH(QByteArray, reason);
        QCOMPARE(run({QStringLiteral("edit-site"), m_file, QStringLiteral("Keys"), QStringLiteral("--ssh-key-file"),
                      keyFile})
                     .code,
                 0);
        // init() has just installed the full known hosts file, so a row has to swap in the empty
        // one itself, before the first connection.
        if (!knownHost)
            useKnownHosts(m_server.emptyKnownHostsFile());
        const QString socket = wrongAgent ? m_wrongAgent.socket() : m_agent.socket();
        for (const QString &name : {QStringLiteral("upload"), QStringLiteral("sync")}) {
            const Run r = run(command(name, extra), socket);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(reason), r.err.constData());
            // init() removed the remote file, so one found here would have been written by a
            // command that reported failure.
            QVERIFY(!QFile::exists(remote()));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliSftp)
#include "tst_cli_sftp.moc"
