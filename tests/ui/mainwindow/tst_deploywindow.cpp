// Check Deployed Files, driven as a user does: rows clicked, the command bar's button pressed,
// the report's buttons clicked; against a local folder and an FTP server on 127.0.0.1.
#include "app/settings.h"
#include "ui/mainwindow/filecommands.h"
#include "crypto/bcrypt.h"
#include "file/projectfile.h"
#include "ftptestserver.h"
#include "ui/dialogs/deploymentreportdialog.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/commandbar.h"
#include "windowdriver.h"
#include "uitesthelpers.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

using namespace qg;
using namespace qgtest;
using qgtest::WindowDriver;

namespace {

QByteArray line(const char *name, const QString &password) {
    return QByteArray(name) + ':' + BCrypt::hashPassword(password, 4).hash.toLatin1();
}

bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the report dialog showed, and what it showed after Bring in Sync when that was pressed.
struct Report {
    bool shown = false;
    bool syncOffered = false;
    QString heading;
    QString text;
    QString afterSync;
};

} // namespace

class TestDeployWindow : public QObject {
    Q_OBJECT
    TestFtpServer m_server;
    QTemporaryDir m_config;
    QTemporaryDir m_files;

    QString remote() const { return m_server.home() + QStringLiteral("/www/members/.htpasswd"); }

    // A window with the file of one site (alice, bob, carol active; dave disabled) open, setup
    // having arranged the site first.
    std::unique_ptr<MainWindow> window(const std::function<void(Record &site)> &setup = {}) {
        Document doc;
        Node *site = doc.addSite(QStringLiteral("members"));
        doc.setExpanded(site, true);
        for (const char *name : {"alice", "bob", "carol", "dave"}) {
            Node *u = doc.addUserNode(site);
            u->data.username = QLatin1String(name);
            u->data.password = QLatin1String(name) + QStringLiteral("-pw");
            u->data.neverExpires = true;
            u->data.disabled = qstrcmp(name, "dave") == 0;
        }
        if (setup)
            setup(site->data);
        const QString path = m_files.filePath(QStringLiteral("sites.qgf"));
        const SaveResult saved = saveProject(path, doc, {});
        if (!saved.ok)
            qWarning("%s", qPrintable(saved.errorText));
        auto w = std::make_unique<MainWindow>();
        w->leaveSettingsAlone();
        w->settings().options.bcryptCost = 4;
        w->settings().options.passiveMode = true;
        w->files()->loadFile(path);
        return w;
    }
    void useFtp(Record &site) {
        site.ftpSettings = true;
        site.siteAddr = QStringLiteral("127.0.0.1");
        site.sitePort = m_server.port();
        site.siteUser = m_server.settings().user;
        site.sitePassword = m_server.settings().password;
        site.siteRemoteDir = QStringLiteral("www/members");
    }

    static QToolButton *toolsButton(MainWindow &w) {
        for (auto *b : testAccess(w).commandBar()->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->objectName() == QLatin1String("CmdCheckDeployedFiles") &&
                b->isVisible())
                return b;
        return nullptr;
    }

    // Selects the site's row, presses the command's button and reads the report; presses Bring
    // in Sync when sync is set (and it is offered), then Close.
    Report run(MainWindow &w, bool sync) {
        WindowDriver d(w);
        if (!d.show())
            return {};
        d.click(w.document()->site(0));
        Report report;
        qgtest::whenShown<DeploymentReportDialog>([&report, sync](DeploymentReportDialog &dlg) {
            report.shown = true;
            report.text = dlg.text();
            report.heading = dlg.m_heading->text();
            report.syncOffered = dlg.m_syncButton->isEnabled();
            if (sync && report.syncOffered) {
                QTest::mouseClick(dlg.m_syncButton, Qt::LeftButton);
                report.afterSync = dlg.text();
            }
            QTest::mouseClick(dlg.m_closeButton, Qt::LeftButton);
        });
        QToolButton *button = toolsButton(w);
        if (!button)
            return {};
        QTest::mouseClick(button, Qt::LeftButton);
        // The check runs behind the log window while this waits, as the user does.
        QElapsedTimer waited;
        waited.start();
        while (!(report.shown && !QApplication::activeModalWidget()) && waited.elapsed() < 20000)
            QTest::qWait(10);
        return report;
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }
    void init() {
        QDir(m_server.home() + QStringLiteral("/www")).removeRecursively();
        QVERIFY(QDir(m_server.home()).mkpath(QStringLiteral("www/members")));
    }

    // Every kind of difference is named; Bring in Sync keeps alice's line byte for byte, re-hashes
    // bob, adds carol, drops the rest; a second check finds the folder in sync.
    void localFolder_reportsEachDifferenceAndSyncs() {
        QTemporaryDir local;
        auto w = window([&local](Record &site) { site.localDir = local.path(); });
        const QString file = local.filePath(QStringLiteral(".htpasswd"));
        const QByteArray alice = line("alice", QStringLiteral("alice-pw"));
        const QByteArray deployed = alice + '\n' + line("bob", QStringLiteral("old-pw")) + '\n' +
                                    line("dave", QStringLiteral("dave-pw")) + '\n' +
                                    line("ghost", QStringLiteral("x")) + "\nno colon here\n" +
                                    line("alice", QStringLiteral("alice-pw")) + '\n';
        QVERIFY(writeAll(file, deployed));

        const Report first = run(*w, true);
        QVERIFY(first.shown);
        QVERIFY(first.syncOffered);
        QCOMPARE(first.heading, QStringLiteral("The deployed files differ from the sites' active users."));
        for (const char *expected : {": differs", "missing users: carol", "extra line 3: dave (disabled)",
                                     "extra line 4: ghost (no such user)", "extra line 5: not a user line",
                                     "password does not match: bob", "duplicate names: alice"})
            QVERIFY2(first.text.contains(QLatin1String(expected)),
                     qPrintable(QString::fromLatin1(expected) + u'\n' + first.text));
        QVERIFY2(first.afterSync.contains(QStringLiteral("added carol")), qPrintable(first.afterSync));
        QVERIFY2(first.afterSync.contains(QStringLiteral("re-hashed bob")), qPrintable(first.afterSync));

        // The lines as written, line ends aside (the writer ends them with CR LF).
        const QList<QByteArray> lines = readAll(file).replace('\r', "").trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], alice);
        QVERIFY(lines[1].startsWith("bob:"));
        QVERIFY(lines[2].startsWith("carol:"));
        QVERIFY(htpasswdVerifies(file, QStringLiteral("bob"), QStringLiteral("bob-pw")));
        QVERIFY(htpasswdVerifies(file, QStringLiteral("carol"), QStringLiteral("carol-pw")));

        const QByteArray synced = readAll(file);
        const Report second = run(*w, true);
        QVERIFY2(second.text.endsWith(QStringLiteral(": in sync")), qPrintable(second.text));
        QCOMPARE(second.heading, QStringLiteral("The deployed files are in sync with the sites' active users."));
        QVERIFY(!second.syncOffered);
        QCOMPARE(readAll(file), synced);
    }

    // Bring in Sync never writes through a link planted at the site's .htpasswd: the report
    // names the link and the file it points to keeps its bytes.
    void localFolder_linkIsRefused() {
        QTemporaryDir local;
        auto w = window([&local](Record &site) { site.localDir = local.path(); });
        const QString victim = m_files.filePath(QStringLiteral("important.conf"));
        QVERIFY(writeAll(victim, "keep me\n"));
        const QString link = local.filePath(QStringLiteral(".htpasswd"));
        QVERIFY(QFile::link(victim, link));
        const Report report = run(*w, true);
        QVERIFY(report.syncOffered);
        QVERIFY2(
            report.afterSync.contains(link + QStringLiteral(" is a symbolic link; the .htpasswd was not written.")),
            qPrintable(report.afterSync));
        QCOMPARE(readAll(victim), QByteArray("keep me\n"));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // The server's file: missing at first, uploaded by Bring in Sync (the FTP password asked
    // once, as the upload asks it), then in sync.
    void ftpServer_missingFileIsUploadedThenInSync() {
        auto w = window([this](Record &site) {
            useFtp(site);
            site.sitePassword.clear();
        });
        PasswordScript script({m_server.settings().password, m_server.settings().password});

        const Report first = run(*w, true);
        QCOMPARE(script.asked.size(), 1);
        QVERIFY2(first.text.contains(QStringLiteral("the file does not exist")), qPrintable(first.text));
        QVERIFY(first.text.contains(QStringLiteral("missing users: alice, bob, carol")));
        QVERIFY2(first.afterSync.contains(QStringLiteral("added alice, bob, carol")), qPrintable(first.afterSync));
        QVERIFY(htpasswdVerifies(remote(), QStringLiteral("alice"), QStringLiteral("alice-pw")));
        QVERIFY(!htpasswdVerifies(remote(), QStringLiteral("dave"), QStringLiteral("dave-pw")));
        QVERIFY(w->document()->site(0)->data.sitePassword.isEmpty());

        const Report second = run(*w, false);
        QVERIFY2(second.text.endsWith(QStringLiteral(": in sync")), qPrintable(second.text));
        QVERIFY(!second.syncOffered);
    }

    // Failures and refusals land in the report; nothing is offered for them.
    void errors_appearInTheReport_data() {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong FTP password") << "password"
                                            << "530";
        QTest::newRow("closed port") << "port"
                                     << "Could not connect";
        QTest::newRow("no targets") << "none"
                                    << "neither a local folder nor FTP settings";
        QTest::newRow("unreadable local file") << "unreadable"
                                               << "cannot read";
        QTest::newRow("damaged password") << "damaged"
                                          << "could not be read from the project file";
    }
    void errors_appearInTheReport() {
        QFETCH(QString, case_);
        QFETCH(QString, expected);
        auto w = window([&](Record &site) {
            if (case_ == QLatin1String("unreadable")) {
                // A folder where the file should be: it exists and cannot be read as one.
                const QString local = m_files.filePath(QStringLiteral("unreadable"));
                QDir().mkpath(local + QStringLiteral("/.htpasswd"));
                site.localDir = local;
                return;
            }
            if (case_ != QLatin1String("none"))
                useFtp(site);
            if (case_ == QLatin1String("password"))
                site.sitePassword = QStringLiteral("Wrong-Pa55word");
            else if (case_ == QLatin1String("port"))
                site.sitePort = closedLoopbackPort();
        });
        if (case_ == QLatin1String("damaged")) {
            Record &bob = w->document()->site(0)->child(1)->data;
            bob.password.clear();
            bob.damagedPasswordField = "\x01\x02";
        }
        const Report report = run(*w, true);
        QVERIFY(report.shown);
        QVERIFY2(report.text.contains(expected), qPrintable(report.text));
        QCOMPARE(report.heading, QStringLiteral("Some deployed files could not be checked."));
        QVERIFY(!report.syncOffered);
        QVERIFY(!QFile::exists(remote()));
    }

    // A locked window offers no check, and a click on the button does nothing.
    void lockedWindow_cannotCheck() {
        auto w = window();
        WindowDriver d(*w);
        QVERIFY(d.show());
        d.click(w->document()->site(0));
        QToolButton *button = toolsButton(*w);
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        w->lockWindow(true);
        QVERIFY(!button->isEnabled());
        // The check would run, and its report show, inside the command's trigger: a click that
        // triggers nothing has started nothing.
        QSignalSpy triggered(button->defaultAction(), &QAction::triggered);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(triggered.count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        w->lockWindow(false);
        QVERIFY(button->isEnabled());
    }
};

QTEST_MAIN(TestDeployWindow)
#include "tst_deploywindow.moc"
