// One site's users deployed by quillgate-cli to each web server Debian ships, in that server's
// form, and checked with HTTP requests against the running server: enabled users get in,
// disabled and expired ones and wrong passwords do not, and a new password works after a sync
// (and the reload the server needs). The Kubernetes Secret is read back as YAML.
#include "webserver.h"
#include "clirun.h"

#include "interchange/serverforms.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using qgtest::WebServer;

// Deploys one project's users through quillgate-cli in several server forms and tests the result
// from the outside, by HTTP logins, a YAML reader or the program's own verify. makeSite() builds
// the same three users for each test, sync writes them into the site's folder, and the checks then
// look at that file or at a server started on it. init() replaces the temporary directory, so
// projects and settings do not carry over between rows. A failure inside makeSite() does not stop
// its caller, so the tests ask for it before going on.
Q_DECLARE_METATYPE(qgtest::WebServer::Kind)

namespace {

using Run = qgtest::CliRun;

// A file that cannot be opened reads as empty, so callers notice it by the content.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file, and counts a write that took fewer bytes than given as a failure.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

const QString kAlice = QStringLiteral("alice");
// The space and the a-umlaut, two bytes in UTF-8, make this password depend on the same encoding
// in the password file, the hash and the HTTP login.
const QString kAlicePassword = QStringLiteral("Tulip-42 \u00e4");
// Basic authentication joins name and password with a colon and splits at the first one:
// alice:n3w:Tulip must still give the password n3w:Tulip.
const QString kAliceNew = QStringLiteral("n3w:Tulip");

} // namespace

class TestCliWebServers : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    Run run(const QStringList &args) { return qgtest::runCli(m_dir->path(), args); }

    // The file name comes from the password's hash, so the same password maps to the same file
    // within a run and is rewritten with equal bytes. No newline is added, so the file holds just
    // the password.
    QString passwordFile(const QString &password) {
        const QString file = path(QStringLiteral("pw-%1").arg(qHash(password)));
        writeFile(file, password.toUtf8());
        return file;
    }

    // A project with site S deploying to folder in form: alice enabled, bob disabled, carol
    // expired. Returns false (with a failed check) when a command fails.
    void makeSite(const QString &project, const QString &folder, const QString &form) {
        QVERIFY(QDir().mkpath(folder));
        const QString p = project;
        const QString s = QStringLiteral("S");
        QCOMPARE(run({QStringLiteral("new"), p}).code, 0);
        Run r = run({QStringLiteral("add-site"), p, s, QStringLiteral("--local-dir"), folder, QStringLiteral("--server"),
                     form});
        QVERIFY2(r.code == 0, r.err.constData());
        // Each row is a name, a password and then extra add-user options. The expiry date lies in
        // the past, so carol is expired from the start.
        const QList<QStringList> users = {
            {kAlice, kAlicePassword},
            {QStringLiteral("bob"), QStringLiteral("bob-pass"), QStringLiteral("--disabled")},
            {QStringLiteral("carol"), QStringLiteral("carol-pass"), QStringLiteral("--expires"),
             QStringLiteral("2020-01-01")}};
        for (const QStringList &u : users) {
            // u.mid(2) passes on what follows the password: nothing for alice, --disabled for bob,
            // --expires 2020-01-01 for carol.
            r = run(QStringList{QStringLiteral("add-user"), p, QStringLiteral("--site"), s, u[0],
                                QStringLiteral("--password-file"), passwordFile(u[1])} +
                    u.mid(2));
            QVERIFY2(r.code == 0, r.err.constData());
        }
    }

    // bob and carol send their correct passwords, so their 401 comes from being disabled or
    // expired. The "x" added to alice's password rules out a server that lets in a known name with
    // whatever it sends.
    void checkLogins(const WebServer &server, const QString &alicePassword) {
        QCOMPARE(server.statusFor(kAlice, alicePassword), 200);
        QCOMPARE(server.statusFor(kAlice, alicePassword + QStringLiteral("x")), 401);
        QCOMPARE(server.statusFor(QStringLiteral("bob"), QStringLiteral("bob-pass")), 401);
        QCOMPARE(server.statusFor(QStringLiteral("carol"), QStringLiteral("carol-pass")), 401);
        QCOMPARE(server.statusFor(QStringLiteral("nobody"), alicePassword), 401);
    }

private slots:
    void init() {
        // Assigning a new directory destroys the old one and removes its files, so a row starts
        // without an earlier deployment.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qgtest::openToOthers(m_dir->path());
    }

    void deployedSite_letsInActiveUsersOnly_data() {
        // An enum can be a column because of the Q_DECLARE_METATYPE at the top; QFETCH needs the
        // same type name again.
        QTest::addColumn<WebServer::Kind>("kind");
        QTest::addColumn<QString>("form");
        // nginx and lighttpd read the .htpasswd form, so "apache" appears for both; the other two
        // servers have forms of their own.
        QTest::addRow("nginx") << WebServer::Kind::Nginx << QStringLiteral("apache");
        QTest::addRow("lighttpd") << WebServer::Kind::Lighttpd << QStringLiteral("apache");
        QTest::addRow("caddy") << WebServer::Kind::Caddy << QStringLiteral("caddy");
        QTest::addRow("haproxy") << WebServer::Kind::HaProxy << QStringLiteral("haproxy");
    }
    void deployedSite_letsInActiveUsersOnly() {
        QFETCH(WebServer::Kind, kind);
        QFETCH(QString, form);
        // Skips this row alone, so the servers that are installed are still tested.
        if (const QString why = WebServer::unavailableReason(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString project = path(QStringLiteral("site.qgf"));
        const QString folder = path(QStringLiteral("site"));
        makeSite(project, folder, form);
        // The checks in makeSite() return from makeSite() and no further, so the recorded failure
        // has to be looked up here.
        if (QTest::currentTestFailed())
            return;

        // The first sync writes the file, named for the form, in the site's folder.
        Run r = run({QStringLiteral("sync"), project});
        QVERIFY2(r.code == 0, r.err.constData());
        // The file name is taken from the form itself instead of being repeated here. The
        // dereference needs a form name that serverFormNamed() knows, so a new row in the table
        // must use one.
        const QString deployed = folder + QLatin1Char('/') + qg::serverFormFileName(*qg::serverFormNamed(form));
        QVERIFY2(r.out.contains(deployed.toUtf8() + ": added alice"), r.out.constData());
        qgtest::openToOthers(folder);
        qgtest::openToOthers(deployed);

        WebServer server;
        QVERIFY2(server.start(kind, deployed), qPrintable(server.error()));
        checkLogins(server, kAlicePassword);
        // Run while the project and the deployed file still agree; it is the counterpart of the
        // verify after the password change, which must find a difference.
        r = run({QStringLiteral("verify"), project, QStringLiteral("--site"), QStringLiteral("S")});
        QVERIFY2(r.code == 0, r.out.constData());

        // A new password reaches the server with the next sync; only alice's line changes.
        r = run({QStringLiteral("edit-user"), project, QStringLiteral("--site"), QStringLiteral("S"), kAlice,
                 QStringLiteral("--password-file"), passwordFile(kAliceNew)});
        QVERIFY2(r.code == 0, r.err.constData());
        r = run({QStringLiteral("verify"), project, QStringLiteral("--site"), QStringLiteral("S")});
        // The project has the new password and the deployed file the old hash. Exit 3 reports that
        // mismatch, apart from 1 for a command that failed.
        QCOMPARE(r.code, 3);
        r = run({QStringLiteral("sync"), project});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(r.out.contains("re-hashed alice"), r.out.constData());
        // The sync has written the file again, so this is repeated before the server is told to
        // reload it.
        qgtest::openToOthers(deployed);
        QVERIFY2(server.reload(), qPrintable(server.error()));
        checkLogins(server, kAliceNew);
        // checkLogins() tries the new password and a variant of it, but not the old one, which has
        // to stop working too.
        QCOMPARE(server.statusFor(kAlice, kAlicePassword), 401);
    }

    // The manifest as a YAML reader sees it holds the .htpasswd in data.auth; that value passes
    // the check verify runs, and verify reads the manifest itself as well.
    void kubernetesSecret_holdsTheHtpasswdVerifyAccepts() {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        const QString project = path(QStringLiteral("k.qgf"));
        const QString folder = path(QStringLiteral("k"));
        makeSite(project, folder, QStringLiteral("kubernetes"));
        if (QTest::currentTestFailed())
            return;
        Run r = run({QStringLiteral("sync"), project});
        QVERIFY2(r.code == 0, r.err.constData());
        const QString manifest = folder + QStringLiteral("/htpasswd-secret.yaml");

        QProcess py;
        // With -c the manifest path arrives as sys.argv[1]. The decoded bytes go to
        // sys.stdout.buffer, so Python adds no newline and changes no encoding before they are
        // compared.
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, yaml, base64\n"
                                                       "d = yaml.safe_load(open(sys.argv[1], 'rb'))\n"
                                                       "assert d['kind'] == 'Secret', d\n"
                                                       "sys.stdout.buffer.write(base64.b64decode(d['data']['auth']))\n"),
                  manifest});
        QVERIFY(py.waitForFinished(30000));
        // A failed assert or a missing key ends Python with a nonzero code, and its traceback
        // becomes the failure message.
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        const QByteArray auth = py.readAllStandardOutput();
        // A single newline means a single line, alice's, so bob and carol are left out of the
        // Secret. $2a$ marks a bcrypt hash.
        QVERIFY2(auth.startsWith("alice:$2a$") && auth.count('\n') == 1, auth.constData());
        const QString authFile = path(QStringLiteral("auth"));
        QVERIFY(writeFile(authFile, auth));

        // The site's form is kubernetes, so --format has to say that this file is a plain
        // .htpasswd.
        r = run({QStringLiteral("verify"), project, QStringLiteral("--site"), QStringLiteral("S"),
                 QStringLiteral("--htpasswd"), authFile, QStringLiteral("--format"), QStringLiteral("apache")});
        QVERIFY2(r.code == 0, r.out.constData());
        // Without --htpasswd the site's own deployed file is read, which here is the manifest.
        r = run({QStringLiteral("verify"), project, QStringLiteral("--site"), QStringLiteral("S")});
        QVERIFY2(r.code == 0, r.out.constData());
        // An auth value of another password is a mismatch, as in any .htpasswd.
        QVERIFY(writeFile(manifest, readFile(manifest).replace(auth.toBase64(), auth.left(10).toBase64())));
        // The first ten bytes of the value are "alice:$2a$", so the manifest now names alice with
        // the start of a hash and nothing after it. It is still valid base64, so the result is a
        // mismatch, exit 3, and not a failed run.
        r = run({QStringLiteral("verify"), project, QStringLiteral("--site"), QStringLiteral("S")});
        QCOMPARE(r.code, 3);
    }

    // A name Caddy or HAProxy would read as configuration is refused for that form, naming the
    // user; nothing is written. The same site still deploys as a .htpasswd.
    void unsafeName_isRefusedForTheFormsItWouldBreak_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        // "}" has a meaning in a Caddyfile and "#" starts a comment for HAProxy, while the space
        // would split the name into two words. "eve x" appears again in the apache row, where it
        // is allowed.
        QTest::addRow("caddy brace") << QStringLiteral("caddy") << QStringLiteral("eve}") << true;
        QTest::addRow("caddy space") << QStringLiteral("caddy") << QStringLiteral("eve x") << true;
        QTest::addRow("haproxy hash") << QStringLiteral("haproxy") << QStringLiteral("eve#x") << true;
        QTest::addRow("haproxy quote") << QStringLiteral("haproxy") << QStringLiteral("eve\"x") << true;
        QTest::addRow("apache space") << QStringLiteral("apache") << QStringLiteral("eve x") << false;
    }
    void unsafeName_isRefusedForTheFormsItWouldBreak() {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const QString project = path(QStringLiteral("u.qgf"));
        const QString folder = path(QStringLiteral("u"));
        makeSite(project, folder, form);
        if (QTest::currentTestFailed())
            return;
        // The project accepts the name whatever the form. The refusal belongs to writing the file,
        // so this step must succeed in each row.
        Run r = run({QStringLiteral("add-user"), project, QStringLiteral("--site"), QStringLiteral("S"), name,
                     QStringLiteral("--password-file"), passwordFile(QStringLiteral("x"))});
        QVERIFY2(r.code == 0, r.err.constData());
        const QString out = path(QStringLiteral("out"));
        // No --format is given, so the site's own form applies.
        r = run({QStringLiteral("htpasswd"), project, QStringLiteral("--site"), QStringLiteral("S"),
                 QStringLiteral("-o"), out});
        QCOMPARE(r.code, refused ? 1 : 0);
        // A refused run must not leave even a partial output file.
        QCOMPARE(QFile::exists(out), !refused);
        if (refused)
            QVERIFY2(QString::fromUtf8(r.err).contains(QLatin1Char('"') + name + QLatin1Char('"')), r.err.constData());
        r = run({QStringLiteral("sync"), project});
        QCOMPARE(r.code, refused ? 1 : 0);
        // One refused name holds back the whole file, alice's line included, so the folder stays
        // empty. QDir::Hidden is needed because .htpasswd is a dot file and would otherwise go
        // uncounted.
        QCOMPARE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), refused);
        // --format overrides the site's form for this run, and without -o the lines go to standard
        // output. This also shows that the refusals above left the project usable.
        r = run({QStringLiteral("htpasswd"), project, QStringLiteral("--site"), QStringLiteral("S"),
                 QStringLiteral("--format"), QStringLiteral("apache")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(name.toUtf8() + ":$2a$"));
    }
};

QTEST_GUILESS_MAIN(TestCliWebServers)
#include "tst_cli_webservers.moc"
