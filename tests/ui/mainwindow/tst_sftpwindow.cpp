// The window's Upload and deployment sync to an SFTP site against OpenSSH's own server: the
// SSH agent's keys or the site's key file log in without a password prompt; the prompt comes
// only once the server refuses the keys.
#include "app/settings.h"
#include "model/document.h"
#include "publish/sshkey.h"
#include "sshtestserver.h"
#include "ui/dialogs/connectiontest.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "publish/deploymentrun.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/publishcommands.h"
#include "uitesthelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// Every box the window shows, answered with OK.
struct Boxes {
    // Copies in the order the boxes came, so a test can check how many there were as well as what
    // the first one said.
    QList<TaskMessage> boxes;
    // The handler captures this object, so a Boxes must stay where it was made and outlive the
    // action that shows a box. The destructor takes the handler away again, before a later test
    // could call into a dead list.
    Boxes() {
        TaskMessage::setTestHandler([this](const TaskMessage &box, bool *) {
            boxes.append(box);
            return OkResult;
        });
    }
    ~Boxes() { TaskMessage::setTestHandler({}); }
};

} // namespace

// One server and two agents are started in initTestCase() and serve all the tests, while each test
// that uploads or syncs builds its own window with window(). A test picks the agent through
// ScopedAgentSocket and the key file through the settings file or the dialog, then counts the
// password prompts and the boxes.
class TestSftpWindow : public QObject {
    Q_OBJECT
    TestOpenSshServer m_server;
    // Holds the key the server accepts; m_wrongAgent holds one the server does not know, so it
    // answers but cannot log in.
    TestSshAgent m_agent;
    TestSshAgent m_wrongAgent;
    // Serves both as the home folder, for .ssh/known_hosts, and as the parent of the settings
    // folder.
    QTemporaryDir m_home;

    // The server runs on this machine, so its remote folder is a local one and the tests read or
    // remove the uploaded file directly.
    QString remote() const { return m_server.remoteDir() + QStringLiteral("/.htpasswd"); }

    // A window with one SFTP site that stores no password, one user, the site selected.
    std::unique_ptr<MainWindow> window() {
        auto w = std::make_unique<MainWindow>();
        // 4 is the lowest cost bcrypt allows; it keeps the hashing in these tests quick.
        w->settings().options.bcryptCost = 4;
        Document *doc = w->document();
        Node *site = doc->site(0);
        site->data.ftpSettings = true;
        // Address, port and user must be the same three that setKeyFile() puts into its key, or
        // the key file would be stored for another site.
        site->data.siteAddr = QStringLiteral("sftp://127.0.0.1");
        site->data.sitePort = m_server.port();
        site->data.siteUser = m_server.user();
        site->data.siteRemoteDir = m_server.remoteDir();
        Node *u = doc->addUserNode(site);
        u->data.username = QStringLiteral("alice");
        // The password that goes hashed into .htpasswd. It has nothing to do with the login to the
        // server.
        u->data.password = QStringLiteral("alice-pw");
        u->data.neverExpires = true;
        // uploadHtpasswd() is given no site, so the selection and the focus set here have to point
        // to the right one.
        doc->clearSelection();
        doc->setSelected(site, true);
        doc->setFocusedNode(site);
        return w;
    }
    // The path goes into the settings file under a key made of address, port and user, not into
    // the document. It therefore outlives the window of the test that set it.
    void setKeyFile(const QString &path) {
        QVERIFY(writeSshKeyFile(getSettingsFileName(),
                                sshKeyFileKey(QStringLiteral("sftp://127.0.0.1"), m_server.port(), m_server.user()),
                                path));
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase() skips all the tests of the class, not just this step.
        if (!TestOpenSshServer::available())
            QSKIP("OpenSSH's server is not installed (openssh-server)");
        // Both redirections come before the first window is made, so the tests neither read nor
        // change the settings of whoever runs them.
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_home.path() + QStringLiteral("/config"));
        // The client checks host keys against ~/.ssh/known_hosts.
        qputenv("HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // QFile::copy() makes no folders, so .ssh has to exist before known_hosts is copied into
        // it.
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral(".ssh")));
        QVERIFY(QFile::copy(m_server.knownHostsFile(), m_home.path() + QStringLiteral("/.ssh/known_hosts")));
        QVERIFY2(m_agent.start(), qPrintable(m_agent.error()));
        // The agent has to be running before it can take a key.
        QVERIFY2(m_agent.add(m_server.acceptedKey()), qPrintable(m_agent.error()));
        QVERIFY2(m_wrongAgent.start(), qPrintable(m_wrongAgent.error()));
        QVERIFY2(m_wrongAgent.add(m_server.unknownKey()), qPrintable(m_wrongAgent.error()));
    }
    // Runs before each test and each data row. A file left by an earlier upload would satisfy the
    // content check without a new upload, and would break the check that a cancelled one writes
    // nothing.
    void init() { QFile::remove(remote()); }

    // Keys that work: no prompt, the file arrives. An encrypted key file asks for its
    // passphrase, never for the password.
    void upload_withKeysAsksNoPassword_data() {
        QTest::addColumn<bool>("agent");
        QTest::addColumn<QString>("keyFile");
        // How many prompts the row expects: none for the agent or a plain key file, one for the
        // locked key, whose passphrase the script supplies.
        QTest::addColumn<int>("prompts");
        QTest::newRow("agent") << true << QString() << 0;
        QTest::newRow("key file") << false << m_server.acceptedKey() << 0;
        QTest::newRow("encrypted key file") << false << m_server.lockedKey() << 1;
    }
    void upload_withKeysAsksNoPassword() {
        QFETCH(bool, agent);
        QFETCH(QString, keyFile);
        QFETCH(int, prompts);
        setKeyFile(keyFile);
        const ScopedAgentSocket socket(agent ? m_agent.socket() : QString());
        auto w = window();
        // The answer lies ready in each row, so a prompt that should not come is counted in asked
        // instead of stopping the test.
        PasswordScript script({TestOpenSshServer::lockedKeyPassphrase()});
        Boxes boxes;
        w->publish()->uploadHtpasswd();
        QCOMPARE(script.asked.size(), prompts);
        // With no prompt the list is empty and first() must not be called.
        if (prompts)
            QCOMPARE(script.asked.first().explanation, sshKeyPassphrasePromptText(keyFile));
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes.first().mainText == QLatin1String("The .htpasswd file has been uploaded to the site"),
                 qPrintable(boxes.boxes.first().secondText + u'\n' + boxes.boxes.first().detailsText));
        // bcrypt salts each hash anew, so the file cannot be compared byte for byte; the password
        // is checked against the hash in it.
        QVERIFY(htpasswdVerifies(remote(), QStringLiteral("alice"), QStringLiteral("alice-pw")));
        // Takes the setting back, since the next tests share the settings file and expect their
        // agent alone to decide the login.
        setKeyFile({});
    }

    // Keys the server refuses: the password prompt, once; cancelled, nothing is written and
    // the message says why.
    void upload_refusedKeysAskForThePassword() {
        const ScopedAgentSocket socket(m_wrongAgent.socket());
        auto w = window();
        // std::nullopt stands for a cancelled prompt.
        PasswordScript script({std::nullopt});
        Boxes boxes;
        w->publish()->uploadHtpasswd();
        // Exactly one: asking again after the cancel would make it two.
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(script.asked.first().explanation,
                 QStringLiteral("Enter password for FTP connection (user %1)").arg(m_server.user()));
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes.first().secondText.contains(QLatin1String("refused the login with the SSH keys")),
                 qPrintable(boxes.boxes.first().secondText));
        QVERIFY(!QFile::exists(remote()));
    }

    // Check Deployed Files' sync works on a worker thread: keys log in there too, and refused
    // keys ask once for the check and the sync together.
    void deploymentSync_withKeys() {
        auto w = window();
        int asked = 0;
        DeploymentSite site = deploymentSite(w->document()->site(0));
        // Counts the prompts and answers each as cancelled. The counter is captured by reference,
        // so it has to live until the sync and the check below have returned.
        site.askFtpPassword = [&asked]() -> std::optional<QString> {
            ++asked;
            return std::nullopt;
        };
        DeploymentOptions options;
        options.cost = 4;
        options.today = QDate::currentDate();
        {
            // The block ends this socket's scope before the wrong agent's socket is set further
            // down.
            const ScopedAgentSocket socket(m_agent.socket());
            const QList<DeploymentOutcome> synced = syncDeployment({site}, options);
            QCOMPARE(synced.size(), 1);
            QVERIFY2(synced.first().error.isEmpty(), qPrintable(synced.first().error));
            // init() removed the remote file, so the sync has something to write and must report a
            // change.
            QVERIFY(synced.first().sync.changed);
            QVERIFY(htpasswdVerifies(remote(), QStringLiteral("alice"), QStringLiteral("alice-pw")));
            QCOMPARE(asked, 0);
        }
        const ScopedAgentSocket socket(m_wrongAgent.socket());
        const QList<DeploymentOutcome> checked = checkDeployment({site}, options);
        // The count was still 0 after the sync, so this one prompt belongs to the check with the
        // refused keys.
        QCOMPARE(asked, 1);
        QVERIFY(checked.first().error.contains(QLatin1String("refused the login with the SSH keys")));
    }

    // The site dialog's connection test logs in with the key file typed in the dialog.
    void connectionTest_usesTheDialogsKeyFile_data() {
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("reason");
        QTest::newRow("accepted key") << m_server.acceptedKey() << "Connection was successful"
                                      << "";
        // The expected text ends after the key's path with the bracket still open, so the message
        // may go on behind it.
        QTest::newRow("unknown key") << m_server.unknownKey() << "Could not connect to FTP server"
                                     << "refused the login with the SSH keys (" + m_server.unknownKey();
    }
    void connectionTest_usesTheDialogsKeyFile() {
        QFETCH(QString, keyFile);
        QFETCH(QString, mainText);
        QFETCH(QString, reason);
        // Braces are needed: with round brackets this line would declare a function and the agent
        // socket would stay as it was.
        const ScopedAgentSocket noAgent{QString()};
        auto w = window();
        SiteDialog dialog(w.get());
        // Has to come before onTestConnection() is called below.
        installConnectionTest(dialog, FtpOptions());
        dialog.m_ftpCheck->setChecked(true);
        dialog.txtSiteAddress->setText(QStringLiteral("sftp://127.0.0.1"));
        dialog.m_portEdit->setText(QString::number(m_server.port()));
        dialog.m_ftpUsernameEdit->setText(m_server.user());
        dialog.m_remoteDirEdit->setText(m_server.remoteDir());
        // Only the dialog gets this path; nothing is accepted or written to the settings, so a
        // login with it shows that the test reads the dialog.
        dialog.setSshKeyFile(keyFile);
        Boxes boxes;
        dialog.onTestConnection(dialog);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().mainText, mainText);
        QVERIFY2(boxes.boxes.first().secondText.contains(reason), qPrintable(boxes.boxes.first().secondText));
    }

    // The site dialog refuses a key file that is no private key, and one for a site that is
    // not SFTP.
    void siteDialog_refusesUnusableKeyFiles_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("keyFile");
        // Stands for two things at once: the dialog closes as accepted, and it shows no box.
        QTest::addColumn<bool>("accepted");
        QTest::newRow("private key") << QStringLiteral("sftp://example.org") << m_server.acceptedKey() << true;
        QTest::newRow("public key") << QStringLiteral("sftp://example.org")
                                    << m_server.acceptedKey() + QStringLiteral(".pub") << false;
        // The key is the one accepted in the first row, so only the address can be the reason for
        // the refusal.
        QTest::newRow("plain FTP") << QStringLiteral("example.org") << m_server.acceptedKey() << false;
    }
    void siteDialog_refusesUnusableKeyFiles() {
        QFETCH(QString, host);
        QFETCH(QString, keyFile);
        QFETCH(bool, accepted);
        SiteDialog dialog;
        Record site;
        // The other fields are filled in so that the key file and the address decide alone whether
        // the dialog accepts.
        site.name = QStringLiteral("Members");
        site.ftpSettings = true;
        site.siteAddr = host;
        site.sitePort = 22;
        site.siteUser = QStringLiteral("deploy");
        site.siteRemoteDir = QStringLiteral("www");
        dialog.loadFromSite(site);
        // Set after loadFromSite(), so that loading the site cannot replace it.
        dialog.setSshKeyFile(keyFile);
        Boxes boxes;
        // Called directly, without exec(). A refusal leaves result() at its initial value, which
        // is QDialog::Rejected.
        dialog.accept();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(boxes.boxes.isEmpty(), accepted);
        // A refused path stays in the dialog, where the user can correct it.
        QCOMPARE(dialog.sshKeyFile(), keyFile);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included here at the
// end.
QTEST_MAIN(TestSftpWindow)
#include "tst_sftpwindow.moc"
