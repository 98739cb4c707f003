// An administrator adopts an existing site: Apache's own htpasswd made the file, quillgate-cli
// imports it keeping the passwords and writes it out again, and a live Apache still lets every
// user in with the old password. A new password set afterwards replaces just that user's line.
#include "apacheserver.h"
#include "clirun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = qgtest::CliRun;

// An unreadable file gives empty bytes, which then fail the line counts and comparisons below.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Drops one carriage return from the end of a line and skips empty lines, so files with LF and
// with CR LF endings compare equal when their entries do: "a\r\n\r\nb\n" gives "a" and "b".
QList<QByteArray> lines(const QByteArray &bytes) {
    QList<QByteArray> result;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            result << line;
    }
    return result;
}

// Users and the hash format Apache's htpasswd gives each: bcrypt, Apache MD5, SHA-1.
struct User {
    QString name;
    QString password;
    // The htpasswd option that picks the hash format, kept with its dash; the test cuts the dash
    // off to join it with -b.
    QString flag;
};
// The order matters, as the test refers to lines and users by index. The passwords contain an
// apostrophe, spaces, a non-ASCII letter and a colon. HTTP Basic authentication splits at the
// first colon, so a colon is possible in a password though not in a name.
const QList<User> kUsers = {{QStringLiteral("alice"), QStringLiteral("Tulip-42"), QStringLiteral("-B")},
                            {QStringLiteral("bob"), QStringLiteral("b0b's p\u00e4ss"), QStringLiteral("-m")},
                            {QStringLiteral("carol"), QStringLiteral("c:a r=o;l"), QStringLiteral("-s")}};

} // namespace

// One long test in which each step needs the one before: make the file, import it, write it out,
// serve it, then change one password and serve that. The files live in m_dir and the commands go
// through run().
class TestCliApache : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    Run run(const QStringList &args) { return qgtest::runCli(m_dir.path(), args); }

private slots:
    void keptPasswords_letEveryUserInOnALiveApache() {
        // A machine without a usable Apache skips the test with the reason instead of failing it.
        if (const QString why = qgtest::ApacheServer::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (QStandardPaths::findExecutable(QStringLiteral("htpasswd")).isEmpty())
            QSKIP("htpasswd (apache2-utils) is not installed");
        QVERIFY(m_dir.isValid());

        // The site's file as the administrator has it, made by Apache's own tool.
        const QString original = path(QStringLiteral("original.htpasswd"));
        for (const User &u : kUsers) {
            // Gives "-bB", "-bm" or "-bs"; -b makes htpasswd take the password from the command
            // line instead of asking for it.
            QStringList args{QStringLiteral("-b") + u.flag.mid(1)};
            // For the first user "-bB" becomes "-cbB", which creates the file. With -c again for
            // later users, htpasswd would start the file over and lose the earlier lines.
            if (!QFile::exists(original))
                args[0].insert(1, QLatin1Char('c'));
            // The cost applies to bcrypt only. Cost 5 keeps the hashing quick and is what the
            // "$05$" below checks.
            if (u.flag == QStringLiteral("-B"))
                args << QStringLiteral("-C") << QStringLiteral("5");
            QCOMPARE(QProcess::execute(QStringLiteral("htpasswd"), args << original << u.name << u.password), 0);
        }
        const QList<QByteArray> originalLines = lines(readFile(original));
        QCOMPARE(originalLines.size(), kUsers.size());
        // Makes sure that the three formats are really present before the import is judged by
        // them.
        QVERIFY(originalLines[0].startsWith("alice:$2y$05$"));
        QVERIFY(originalLines[1].startsWith("bob:$apr1$"));
        QVERIFY(originalLines[2].startsWith("carol:{SHA}"));

        const QString project = path(QStringLiteral("site.qgf"));
        const QString site = path(QStringLiteral("site"));
        QVERIFY(QDir().mkpath(site));
        // QTemporaryDir makes its folder accessible to the owner only. A server running under
        // another account has to pass through the parent folder to reach the site, so both are
        // shared.
        qgtest::ApacheServer::shareFolder(m_dir.path());
        qgtest::ApacheServer::shareFolder(site);
        QCOMPARE(run({QStringLiteral("new"), project}).code, 0);
        QCOMPARE(
            run({QStringLiteral("add-site"), project, QStringLiteral("S"), QStringLiteral("--local-dir"), site}).code,
            0);
        // --keep-passwords takes over the hashes, from which the passwords themselves cannot be
        // read back.
        Run r = run({QStringLiteral("import-htpasswd"), project, original, QStringLiteral("--keep-passwords"),
                     QStringLiteral("--site"), QStringLiteral("S")});
        QVERIFY2(r.code == 0, r.err.constData());

        // Written out again: every line as Apache's tool made it.
        const QString deployed = site + QStringLiteral("/.htpasswd");
        r = run({QStringLiteral("htpasswd"), project, QStringLiteral("--site"), QStringLiteral("S"),
                 QStringLiteral("-o"), deployed});
        QVERIFY2(r.code == 0, r.err.constData());
        // Even the salts must match, so the lines cannot have been hashed anew.
        QCOMPARE(lines(readFile(deployed)), originalLines);

        qgtest::ApacheServer apache;
        QVERIFY2(apache.start(deployed), qPrintable(apache.error()));
        for (const User &u : kUsers) {
            // The right password must open the page and the same one with an added "x" must not,
            // which rules out a server that lets anyone in.
            QCOMPARE(apache.statusFor(u.name, u.password), 200);
            QCOMPARE(apache.statusFor(u.name, u.password + QStringLiteral("x")), 401);
        }
        // No file is named, so verify looks in the site's local folder, where the deployed file
        // is.
        r = run({QStringLiteral("verify"), project, QStringLiteral("--site"), QStringLiteral("S")});
        QVERIFY2(r.code == 0, r.out.constData());
        QVERIFY2(r.out.contains("in sync"), r.out.constData());

        // A new password for bob ends keeping his line; the others are still written as they were.
        QFile pw(path(QStringLiteral("bob-new")));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("n3w for bob");
        // Closed by hand because pw lives until the end of the test, and the program must find the
        // bytes written.
        pw.close();
        r = run({QStringLiteral("edit-user"), project, QStringLiteral("--site"), QStringLiteral("S"),
                 QStringLiteral("bob"), QStringLiteral("--password-file"), pw.fileName()});
        QVERIFY2(r.code == 0, r.err.constData());
        // Writes to the path Apache is already using. Apache reads the password file when it
        // checks a request, so the server is not restarted before the last checks.
        r = run({QStringLiteral("htpasswd"), project, QStringLiteral("--site"), QStringLiteral("S"),
                 QStringLiteral("-o"), deployed});
        QVERIFY2(r.code == 0, r.err.constData());
        const QList<QByteArray> after = lines(readFile(deployed));
        QCOMPARE(after.size(), 3);
        // alice and carol must keep their lines byte for byte and in place; only the line at index
        // 1, bob's, may differ.
        QCOMPARE(after[0], originalLines[0]);
        QVERIFY(after[1] != originalLines[1]);
        QCOMPARE(after[2], originalLines[2]);
        QCOMPARE(apache.statusFor(QStringLiteral("bob"), QStringLiteral("n3w for bob")), 200);
        // The old password must stop working, not just the new one start to.
        QCOMPARE(apache.statusFor(QStringLiteral("bob"), kUsers[1].password), 401);
        QCOMPARE(apache.statusFor(QStringLiteral("alice"), kUsers[0].password), 200);
    }
};

QTEST_GUILESS_MAIN(TestCliApache)
#include "tst_cli_apache.moc"
