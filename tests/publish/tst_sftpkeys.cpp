// SFTP logins with SSH keys against OpenSSH's own server: keys from the agent and from a key
// file, no password asked while the keys work, the password asked once the server refuses
// them, and a server whose host key is not known refused whatever the keys.
#include "publish/sshkey.h"
#include "publish/upload.h"
#include "sshtestserver.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace qg;

namespace {

const QByteArray kHtPasswd("alice:$2y$05$AbCdEfGhIjKlMnOpQrStUu\nbob:$2y$05$VwXyZaBcDeFgHiJkLmNoPq\n");

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSftpKeys : public QObject {
    Q_OBJECT

    TestOpenSshServer m_server;
    TestSshAgent m_agent;      // holds the key the server accepts
    TestSshAgent m_wrongAgent; // holds only a key the server does not know
    int m_asked = 0;

    QString remoteFile() const { return m_server.remoteDir() + QStringLiteral("/.htpasswd"); }

    // An SFTP site that stores no password, with the test's known hosts.
    UploadRequest request(const QString &keyFile = {}, const QString &passphrase = {}) {
        UploadRequest r;
        r.site.isFolder = true;
        r.site.ftpSettings = true;
        r.site.siteAddr = QStringLiteral("sftp://127.0.0.1");
        r.site.sitePort = m_server.port();
        r.site.siteUser = m_server.user();
        r.site.siteRemoteDir = m_server.remoteDir();
        r.content = kHtPasswd;
        r.localCopy = false;
        r.options.knownHostsFile = m_server.knownHostsFile();
        r.options.sshKeyFile = keyFile;
        r.options.sshKeyPassphrase = passphrase;
        r.options.timeoutSeconds = 20;
        // Counts every question, so a test can say none was asked.
        r.askPassword = [this]() -> std::optional<QString> {
            ++m_asked;
            return std::nullopt;
        };
        return r;
    }

private slots:
    void initTestCase() {
        if (!TestOpenSshServer::available())
            QSKIP("OpenSSH's server is not installed (openssh-server)");
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY2(m_agent.start(), qPrintable(m_agent.error()));
        QVERIFY2(m_agent.add(m_server.acceptedKey()), qPrintable(m_agent.error()));
        QVERIFY2(m_wrongAgent.start(), qPrintable(m_wrongAgent.error()));
        QVERIFY2(m_wrongAgent.add(m_server.unknownKey()), qPrintable(m_wrongAgent.error()));
    }
    void init() {
        m_asked = 0;
        QFile::remove(remoteFile());
    }

    // Upload and read back, with the key from the agent or from a file, never asking.
    void keysLogInWithoutAsking_data() {
        QTest::addColumn<bool>("useAgent");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("passphrase");
        QTest::newRow("agent") << true << QString() << QString();
        QTest::newRow("key file") << false << m_server.acceptedKey() << QString();
        QTest::newRow("encrypted key file")
            << false << m_server.lockedKey() << TestOpenSshServer::lockedKeyPassphrase();
        // The agent's keys are not refused because a key file is named too.
        QTest::newRow("agent and unknown key file") << true << m_server.unknownKey() << QString();
    }
    void keysLogInWithoutAsking() {
        QFETCH(bool, useAgent);
        QFETCH(QString, keyFile);
        QFETCH(QString, passphrase);
        const ScopedAgentSocket agent(useAgent ? m_agent.socket() : QString());
        const UploadRequest r = request(keyFile, passphrase);
        QVERIFY(!needsFtpPasswordPrompt(r.site));

        const PublishResult up = uploadHtPasswd(r);
        QVERIFY2(up.ok, qPrintable(up.error + u'\n' + up.logText() + u'\n' + m_server.log()));
        QCOMPARE(readFile(remoteFile()), kHtPasswd);

        const DownloadResult down = downloadHtPasswd(r);
        QVERIFY2(down.ok, qPrintable(down.error));
        QCOMPARE(down.bytes, kHtPasswd);
        QCOMPARE(m_asked, 0);
    }

    // Keys the server refuses: the password is asked for once, then tried; without an answer
    // the error says the keys were refused. A site that stores a password asks nothing.
    void refusedKeysAskForThePassword_data() {
        QTest::addColumn<QString>("agentSocket");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("error");
        const QString refused = QStringLiteral("refused the login with the SSH keys");
        const QString denied = QStringLiteral("The server refused the login");
        QTest::newRow("unknown agent key, no answer")
            << m_wrongAgent.socket() << QString() << QString() << QString() << 1 << refused;
        QTest::newRow("unknown key file, typed password")
            << QString() << m_server.unknownKey() << QString() << QStringLiteral("guess") << 1 << denied;
        QTest::newRow("no keys at all") << QString() << QString() << QString() << QStringLiteral("guess") << 1
                                        << denied;
        QTest::newRow("stored password") << m_wrongAgent.socket() << QString() << QStringLiteral("stored") << QString()
                                         << 0 << denied;
    }
    void refusedKeysAskForThePassword() {
        QFETCH(QString, agentSocket);
        QFETCH(QString, keyFile);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(int, asked);
        QFETCH(QString, error);
        const ScopedAgentSocket agent(agentSocket);
        UploadRequest r = request(keyFile);
        r.site.sitePassword = stored;
        r.askPassword = [this, typed]() -> std::optional<QString> {
            ++m_asked;
            return typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
        };
        const PublishResult up = uploadHtPasswd(r);
        QVERIFY(!up.ok);
        QVERIFY2(up.error.contains(error), qPrintable(up.error));
        QCOMPARE(m_asked, asked);
        QVERIFY(!QFile::exists(remoteFile()));
    }

    // A working key does not make an unknown server trusted.
    void unknownHostKeyRefusedWithWorkingKeys() {
        const ScopedAgentSocket agent(m_agent.socket());
        UploadRequest r = request(m_server.acceptedKey());
        r.options.knownHostsFile = m_server.emptyKnownHostsFile();
        const PublishResult up = uploadHtPasswd(r);
        QVERIFY(!up.ok);
        QVERIFY2(up.error.contains(QLatin1String("host key is not known")), qPrintable(up.error));
        QCOMPARE(m_asked, 0);
        QVERIFY(!QFile::exists(remoteFile()));
    }

    void keyFileKinds_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("encrypted"); // -1: refused with a reason
        QTest::newRow("plain") << m_server.acceptedKey() << 0;
        QTest::newRow("encrypted") << m_server.lockedKey() << 1;
        QTest::newRow("public key") << m_server.acceptedKey() + QStringLiteral(".pub") << -1;
        QTest::newRow("missing") << m_server.acceptedKey() + QStringLiteral(".gone") << -1;
    }
    void keyFileKinds() {
        QFETCH(QString, file);
        QFETCH(int, encrypted);
        QString error;
        const std::optional<bool> result = sshKeyIsEncrypted(file, &error);
        QCOMPARE(result.has_value(), encrypted >= 0);
        if (result)
            QCOMPARE(int(*result), encrypted);
        else
            QVERIFY(error.contains(file));
    }
};

QTEST_GUILESS_MAIN(TestSftpKeys)
#include "tst_sftpkeys.moc"
