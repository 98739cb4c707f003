// quillgate-cli verify and sync, run as a cron job or a deployment script would run them:
// local folders, a project whose users changed, the passing of an expiry date, and an FTP
// server on 127.0.0.1. Hash lines from Apache's own htpasswd check that we accept its files.
#include "../needsroot.h"
#include <unistd.h>
#include "clirun.h"
#include "ftptestserver.h"
#include "publish/ftpclient.h"
#include "vsftpdtestserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = qgtest::CliRun;

// A missing file reads as empty, so a comparison with expected content fails instead of crashing.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. It is closed on return, before the next program reads it.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An Apache htpasswd line ("name:$2y$04$...") with CR LF, made by the peer tool.
QByteArray apacheLine(const QString &user, const QString &password) {
    // The option -n prints the line instead of changing a file, -b takes the password as an
    // argument and -B chooses bcrypt; 4 is the lowest bcrypt cost and therefore quick. htpasswd
    // adds an empty line after its output, which trimmed() removes before CR LF is put on.
    QProcess p;
    p.start(QStringLiteral("htpasswd"), {QStringLiteral("-nbB"), QStringLiteral("-C"), QStringLiteral("4"), user,
                                          password});
    p.waitForFinished();
    return p.readAllStandardOutput().trimmed() + "\r\n";
}

// Adds or replaces a user in file with Apache's htpasswd, in the form option chooses.
bool apacheAdd(const QString &file, const QString &form, const QString &user, const QString &password) {
    // form is a single option letter, so "B" gives "-bB", or "-bBc" when the file has to be
    // created. Using c on an existing file would wipe the lines already there.
    QStringList args{QStringLiteral("-b") + form};
    if (!QFile::exists(file))
        args[0] += u'c';
    QProcess p;
    p.start(QStringLiteral("htpasswd"), args + QStringList{file, user, password});
    // False if htpasswd is not installed, crashes or reports an error, so callers only need to
    // check this one value.
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Makes a file of size bytes that holds nothing, without writing them.
bool makeSparseFile(const QString &path, qint64 size) {
    // resize() beyond the end extends the file without writing data, so 400 MB take hardly any
    // time or, where the file system supports holes, disk space.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(size);
}

// A port nothing listens on: the connection is refused at once.
quint16 closedPort() {
    // Port 0 lets the system choose a free port. The number is read while the socket still
    // listens, and the socket closes on return. The result is 0 if listening failed, which callers
    // check.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Output that is not valid JSON gives an empty array, so the size check in the test fails first.
QJsonArray syncedFiles(const QByteArray &json) {
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("files")).toArray();
}

// Keeps a carriage return at the end of a line, unlike a text reader, because the tests compare
// bytes: "a\r\nb\r\n" gives "a\r" and "b\r". Only the empty piece after the last line feed is
// dropped, so an empty file has no lines.
QList<QByteArray> lines(const QByteArray &bytes) {
    QList<QByteArray> result = bytes.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

// The tests share one folder and one FTP server, started in initTestCase(). Nothing is reset
// between them, so they keep apart by using their own names for projects and folders. project()
// sets up a site through the program itself, run() executes the command under test, and the
// deployed files are then read directly from disk.
class TestCliDeploy : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Its port, user and password go into the projects through ftpOptions(), which therefore works
    // only after the server has started.
    TestFtpServer m_server;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // peakKiB, when given, receives the largest resident size the program reached, as the kernel
    // counted it for the child (python's getrusage of its own children).
    Run run(const QStringList &args, const QString &today = {}, long *peakKiB = nullptr) {
        // Only tests about expiry on a certain day pass today; for the others this function leaves
        // the variable unset.
        QHash<QString, QString> env;
        if (!today.isEmpty())
            env.insert(QStringLiteral("QUILLGATE_TEST_TODAY"), today);
        const QString rss = path(QStringLiteral("peak-rss"));
        // Stays empty unless the memory is to be measured, and then the program is started by a
        // small Python script. The script gets the path of the result file first and the real
        // command after it. subprocess.call waits for the child, without which RUSAGE_CHILDREN
        // would not count it, and the child's exit code is passed on.
        QStringList launcher;
        if (peakKiB)
            launcher = {QStringLiteral("python3"), QStringLiteral("-c"),
                        QStringLiteral("import resource, subprocess, sys\n"
                                       "code = subprocess.call(sys.argv[2:])\n"
                                       "open(sys.argv[1], 'w').write(str(resource.getrusage("
                                       "resource.RUSAGE_CHILDREN).ru_maxrss))\n"
                                       "sys.exit(code)\n"),
                        rss};
        Run r = qgtest::runCli(m_dir.path(), args, env, launcher);
        // ru_maxrss is in KiB on Linux. If no number was written, toLong() gives 0, which is why
        // the tests also check that the peak is above 0.
        if (peakKiB)
            *peakKiB = readFile(rss).toLong();
        return r;
    }

    // A project with site "S" deploying into folder; users are "name" or "name:option:value".
    // Every user's password is "pw-" + name, so two projects hash alike.
    QString project(const QString &name, const QString &folder, const QStringList &users,
                    const QStringList &siteOptions = {}) {
        // Returns the path of the project, or an empty string as soon as one command fails; tests
        // check for that before going on.
        const QString file = path(name);
        // Lets a test with several data rows use the same project name and still begin with a new
        // file in each row.
        QFile::remove(file);
        // mkpath(".") creates the folder itself along with missing parents. An existing folder
        // keeps its files, which sync_afterChanges_keepsOtherLinesBytes needs.
        QDir(path(folder)).mkpath(QStringLiteral("."));
        if (run({QStringLiteral("new"), file}).code != 0)
            return {};
        if (run(QStringList{QStringLiteral("add-site"), file, QStringLiteral("S"), QStringLiteral("--local-dir"),
                            path(folder)} +
                siteOptions)
                .code != 0)
            return {};
        for (const QString &spec : users) {
            // "bob:--expires:2030-03-10" splits into the name and two arguments that are added to
            // the command as they are. An option value with a colon in it could not be given this
            // way.
            const QStringList parts = spec.split(QLatin1Char(':'));
            writeFile(path(QStringLiteral("pw")), "pw-" + parts[0].toUtf8());
            if (run(QStringList{QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("S"),
                                parts[0], QStringLiteral("--password-file"), path(QStringLiteral("pw"))} +
                    parts.mid(1))
                    .code != 0)
                return {};
        }
        return file;
    }

    // The password travels in a file written by initTestCase(). The folder is its own list element
    // "www", which remote_hugeFileIsRefused looks up and replaces.
    QStringList ftpOptions() const {
        return {QStringLiteral("--ftp-host"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--ftp-port"), QString::number(m_server.port()),
                QStringLiteral("--ftp-user"), m_server.settings().user,
                QStringLiteral("--ftp-dir"),  QStringLiteral("www"),
                QStringLiteral("--ftp-password-file"), path(QStringLiteral("ftp-pw"))};
    }

private slots:
    // Runs once before the tests. Everything here is needed later, so a failure stops the whole
    // run.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        writeFile(path(QStringLiteral("ftp-pw")), m_server.settings().password.toUtf8());
    }

    // The contract cron and deployment tools rely on: a second run changes no byte and says nothing.
    void sync_twice_leavesFileAndOutputAlone() {
        // alice and bob are active, so both must appear in the first output, in the order of the
        // project.
        const QString file = project(QStringLiteral("twice.qgf"), QStringLiteral("twice"),
                                     {QStringLiteral("alice"), QStringLiteral("bob")});
        QVERIFY(!file.isEmpty());
        const QString deployed = path(QStringLiteral("twice/.htpasswd"));
        Run r = run({QStringLiteral("sync"), file});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(r.out, QByteArray("S: " + deployed.toUtf8() + ": added alice, bob\n"));
        const QByteArray first = readFile(deployed);
        QCOMPARE(lines(first).size(), 2);
        // The program writes the prefix $2a$ and Apache's htpasswd writes $2y$, so the prefix
        // tells who made a line.
        QVERIFY(first.startsWith("alice:$2a$"));

        r = run({QStringLiteral("sync"), file});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.err, QByteArray());
        // bcrypt uses a fresh random salt for each hash, so equal bytes show that the old lines
        // were kept and not hashed again.
        QCOMPARE(readFile(deployed), first);
        QCOMPARE(run({QStringLiteral("verify"), file, QStringLiteral("--site"), QStringLiteral("S")}).code, 0);
        // A dry run gives 0 when there is nothing to do; the next test shows 3 when there is.
        QCOMPARE(run({QStringLiteral("sync"), file, QStringLiteral("--dry-run")}).code, 0);
    }

    // The same users, one of them now disabled and one with a new password: exactly those lines change.
    void sync_afterChanges_keepsOtherLinesBytes() {
        const QString folder = QStringLiteral("changes");
        // Both projects of this test deploy into the same folder, so the second one meets the file
        // that the first one wrote.
        const QString before = project(QStringLiteral("before.qgf"), folder,
                                       {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
                                        QStringLiteral("dave")});
        QVERIFY(!before.isEmpty());
        QCOMPARE(run({QStringLiteral("sync"), before}).code, 0);
        const QString deployed = path(folder + QStringLiteral("/.htpasswd"));
        const QList<QByteArray> old = lines(readFile(deployed));

        // The passwords are the same as before, so the deployed lines of alice and carol still
        // verify and there is no reason to touch them.
        const QString after = project(QStringLiteral("after.qgf"), folder,
                                      {QStringLiteral("alice"), QStringLiteral("bob:--disabled"),
                                       QStringLiteral("carol"), QStringLiteral("dave")});
        QVERIFY(!after.isEmpty());
        // dave's stored password changes; his deployed line no longer verifies.
        writeFile(deployed, old[0] + '\n' + old[1] + '\n' + old[2] + '\n' + "dave:" + apacheLine(
                                QStringLiteral("dave"), QStringLiteral("old-password")).mid(5));
        const QList<QByteArray> edited = lines(readFile(deployed));

        Run r = run({QStringLiteral("sync"), after, QStringLiteral("--dry-run")});
        // Code 3 means that there are differences, and the file must be as it was after a dry run.
        QCOMPARE(r.code, 3);
        QVERIFY2(r.out.contains("would change: removed bob; re-hashed dave"), r.out.constData());
        QCOMPARE(lines(readFile(deployed)), edited);

        // --quiet hides the report of a successful change, not the change itself.
        r = run({QStringLiteral("sync"), after, QStringLiteral("--quiet")});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(r.out, QByteArray());
        const QList<QByteArray> now = lines(readFile(deployed));
        // bob's line is gone, so carol moves from index 2 to index 1 and dave from 3 to 2.
        QCOMPARE(now.size(), 3);
        QCOMPARE(now[0], old[0]);
        QCOMPARE(now[1], old[2]);
        // The prefix shows that the program made this line. Its cost is 4, like that of the Apache
        // line it replaces.
        QVERIFY(now[2].startsWith("dave:$2a$04$"));
        QVERIFY(now[2] != edited[3]);
        // The option -v lets Apache's own tool check the password against the new line,
        // independent of the program's own verification.
        QCOMPARE(QProcess::execute(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), deployed, QStringLiteral("dave"),
                                                                 QStringLiteral("pw-dave")}),
                 0);
    }

    // Expiry takes effect at the first sync after the day, with no one touching the project.
    void sync_removesUserTheDayAfterExpiry() {
        const QString file = project(QStringLiteral("expiry.qgf"), QStringLiteral("expiry"),
                                     {QStringLiteral("alice"), QStringLiteral("bob:--expires:2030-03-10")});
        QVERIFY(!file.isEmpty());
        const QString deployed = path(QStringLiteral("expiry/.htpasswd"));
        // On the expiry date itself bob is still allowed in, so two lines are expected; the next
        // run, one day later, removes him.
        QCOMPARE(run({QStringLiteral("sync"), file}, QStringLiteral("2030-03-10")).code, 0);
        const QList<QByteArray> before = lines(readFile(deployed));
        QCOMPARE(before.size(), 2);

        const Run r = run({QStringLiteral("sync"), file}, QStringLiteral("2030-03-11"));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QByteArray("S: " + deployed.toUtf8() + ": removed bob\n"));
        // alice's line must be the same bytes as the day before.
        QCOMPARE(lines(readFile(deployed)), QList<QByteArray>{before[0]});
    }

    // Each kind of difference, in a file written by Apache's tool; the JSON is read by Python.
    void verify_findsEachDifference_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("check"); // a Python expression over the parsed report d
        QTest::addColumn<QByteArray>("text");
        // The hashes are made here by Apache's tool from the passwords that project() will give
        // the users, so these two lines alone are a file in sync.
        const QByteArray alice = apacheLine(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        const QByteArray bob = apacheLine(QStringLiteral("bob"), QStringLiteral("pw-bob"));
        const QByteArray good = alice + bob;
        QTest::newRow("in sync") << good << 0 << QStringLiteral("d['inSync'] and d['exists']") << QByteArray("in sync");
        QTest::newRow("missing") << alice << 3 << QStringLiteral("d['missing'] == ['bob']")
                                 << QByteArray("missing: bob");
        QTest::newRow("unknown") << good + apacheLine(QStringLiteral("mallory"), QStringLiteral("x")) << 3
                                 << QStringLiteral("d['extra'] == [{'line': 3, 'name': 'mallory', 'reason': 'no such user'}]")
                                 << QByteArray("extra line 3: mallory (no such user)");
        // carol's hash is right. She is reported because the project has her disabled, not because
        // of her password.
        QTest::newRow("disabled") << good + apacheLine(QStringLiteral("carol"), QStringLiteral("pw-carol")) << 3
                                  << QStringLiteral("d['extra'][0]['reason'] == 'disabled'")
                                  << QByteArray("carol (disabled)");
        // erin is placed first so that the reported number is 1 and not just the end of the file.
        QTest::newRow("expired") << apacheLine(QStringLiteral("erin"), QStringLiteral("pw-erin")) + good << 3
                                 << QStringLiteral("d['extra'] == [{'line': 1, 'name': 'erin', 'reason': 'expired'}]")
                                 << QByteArray("erin (expired)");
        // A wrong password is a difference of its own: bob has a line, so he must not be counted
        // as missing too.
        QTest::newRow("wrong hash") << alice + apacheLine(QStringLiteral("bob"), QStringLiteral("guess")) << 3
                                    << QStringLiteral("d['mismatched'] == ['bob'] and d['missing'] == []")
                                    << QByteArray("password does not match: bob");
        QTest::newRow("duplicate") << good + bob << 3 << QStringLiteral("d['duplicates'] == ['bob']")
                                   << QByteArray("duplicate: bob");
        QTest::newRow("not a user line") << good + "garbage\r\n" << 3
                                         << QStringLiteral("d['extra'][0]['reason'] == 'not a user line'")
                                         << QByteArray("extra line 3: not a user line");
    }
    void verify_findsEachDifference() {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QString, check);
        QFETCH(QByteArray, text);
        // Rebuilt for each row. erin's date lies far enough back that the real clock can be used.
        const QString file =
            project(QStringLiteral("verify.qgf"), QStringLiteral("verify"),
                    {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol:--disabled"),
                     QStringLiteral("erin:--expires:2020-01-01")});
        QVERIFY(!file.isEmpty());
        // Lies outside the site's folder, so a report about its content shows that --htpasswd was
        // followed.
        const QString deployed = path(QStringLiteral("elsewhere.htpasswd"));
        writeFile(deployed, content);
        const QStringList args{QStringLiteral("verify"), file, QStringLiteral("--site"), QStringLiteral("S"),
                               QStringLiteral("--htpasswd"), deployed};
        Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(text), r.out.constData());

        // The same check again as JSON, which must give the same exit code.
        r = run(args + QStringList{QStringLiteral("--json")});
        QCOMPARE(r.code, code);
        QProcess python;
        // %1 becomes True or False from the expected code and %2 the row's expression. The second
        // assert prints the whole report when it fails.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, sys\nd = json.load(sys.stdin)\nassert d['site'] == 'S'\n"
                                     "assert d['inSync'] == (%1)\nassert %2, d\n")
                          .arg(code == 0 ? QStringLiteral("True") : QStringLiteral("False"), check)});
        python.write(r.out);
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished());
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    }

    // A file Apache's htpasswd wrote with a line of each form it offers: every one is checked and
    // found right, and a wrong one of the same forms is found wrong.
    void verify_apacheFormsAreInSync() {
        const QString file = project(QStringLiteral("forms.qgf"), QStringLiteral("forms"),
                                     {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
                                      QStringLiteral("dave")});
        QVERIFY(!file.isEmpty());
        const QString deployed = path(QStringLiteral("forms/.htpasswd"));
        // Starts with no file, so the first apacheAdd() creates it and the later ones add to it.
        QFile::remove(deployed);
        // In order bcrypt, Apache MD5, SHA-1 and the traditional crypt, one for each user below.
        // crypt looks at the first eight characters only, and "pw-dave" has seven.
        const QStringList forms{QStringLiteral("B"), QStringLiteral("m"), QStringLiteral("s"), QStringLiteral("d")};
        const QStringList users{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
                                QStringLiteral("dave")};
        for (int i = 0; i < users.size(); ++i)
            QVERIFY(apacheAdd(deployed, forms[i], users[i], QStringLiteral("pw-") + users[i]));
        const QStringList verify{QStringLiteral("verify"), file, QStringLiteral("--site"), QStringLiteral("S")};
        Run r = run(verify);
        QVERIFY2(r.code == 0 && r.out.contains("in sync"), r.out.constData());
        // sync must accept the foreign formats as well, and not plan to replace lines that are
        // correct by its own bcrypt ones.
        QCOMPARE(run({QStringLiteral("sync"), file, QStringLiteral("--dry-run")}).code, 0);

        // Starts at 1, so alice keeps a correct line and the report must name the other three
        // only.
        for (int i = 1; i < users.size(); ++i)
            QVERIFY(apacheAdd(deployed, forms[i], users[i], QStringLiteral("wrong")));
        r = run(verify);
        QCOMPARE(r.code, 3);
        QVERIFY2(r.out.contains("password does not match: bob, carol, dave"), r.out.constData());
    }

    // Big files cost little memory: one above the limit is refused with a message naming it and
    // the limit; one just below it, of one endless line or of other users' lines, gives a short report.
    void verify_bigFiles_boundedMemory_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("says");
        // The limit of 64 MiB is 67,108,864 bytes. 400 MB is well above it and must be an error
        // with code 1, while the two files of about 60 MB are read and compared, giving code 3.
        QTest::newRow("400 MB") << QByteArray("sparse") << 1 << QByteArray("larger than 64 MiB");
        QTest::newRow("60 MB in one line") << QByteArray("line") << 3 << QByteArray("extra line 1: not a user line");
        QTest::newRow("60 MB of other users")
            << QByteArray("users") << 3 << QByteArray("more extra lines of users who are not active");
    }
    void verify_bigFiles_boundedMemory() {
        QFETCH(QByteArray, kind);
        QFETCH(int, code);
        QFETCH(QByteArray, says);
        const QString file = project(QStringLiteral("big.qgf"), QStringLiteral("big"), {QStringLiteral("alice")});
        QVERIFY(!file.isEmpty());
        // A folder of its own, so the big file is also removed when a check returns early.
        QTemporaryDir dir;
        const QString deployed = dir.filePath(QStringLiteral(".htpasswd"));
        if (kind == "sparse") {
            QVERIFY(makeSparseFile(deployed, qint64(400) * 1000 * 1000));
        } else {
            // The file object ends with this block, which writes out what is still buffered before
            // the program reads the file.
            QFile f(deployed);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A block is 1 MiB of one letter without a line feed, or 20,000 lines of 46 bytes,
            // 920,000 bytes in all.
            const QByteArray block = kind == "line" ? QByteArray(1 << 20, 'x')
                                                    : QByteArray("someone:$apr1$abcdefgh$ABCDEFGHIJKLMNOPQRSTUV\n")
                                                          .repeated(20000);
            // Stops at the first block that reaches 60,000,000 bytes: 58 blocks of the one-line
            // kind or 66 of the other, about 60.8 and 60.7 million bytes, both still below the
            // limit.
            while (f.size() < 60 * 1000 * 1000)
                QVERIFY(f.write(block) == block.size());
        }
        // The bound further down is 48 MiB, about 50.3 million bytes. That is less than either
        // readable file, so a program that loaded the file whole would exceed it.
        long peakKiB = 0;
        const Run r = run({QStringLiteral("verify"), file, QStringLiteral("--site"), QStringLiteral("S"),
                           QStringLiteral("--htpasswd"), deployed},
                          {}, &peakKiB);
        // Removed before the checks so that the space is free again whatever they find.
        QFile::remove(deployed);
        QCOMPARE(r.code, code);
        // A refusal is written to stderr and a report to stdout, so both are searched.
        QVERIFY2((r.out + r.err).contains(says), (r.out + r.err).constData());
        QVERIFY2((r.out + r.err).contains(deployed.toUtf8()), (r.out + r.err).constData());
        // The file of other users has 1.32 million lines. The report must cut the list short and
        // sum up the rest.
        QVERIFY2(r.out.count('\n') < 1100, qPrintable(QString::number(r.out.count('\n'))));
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's shadow and its quarantine of freed blocks say nothing of what the
        // program holds, so the bound is checked in the plain build only.
        QVERIFY2(peakKiB > 0 && peakKiB < 48 * 1024, qPrintable(QString::number(peakKiB)));
#endif
    }

    // The same round trip through an FTP server: verify --remote, sync uploads, repairs, then rests.
    void remote_verifyAndSync() {
        QDir(m_server.home()).mkpath(QStringLiteral("www"));
        const QString remote = m_server.home() + QStringLiteral("/www/.htpasswd");
        // The test begins with no file on the server, whatever ran before.
        QFile::remove(remote);
        const QString file = project(QStringLiteral("remote.qgf"), QStringLiteral("remote-local"),
                                     {QStringLiteral("alice"), QStringLiteral("bob")}, ftpOptions());
        QVERIFY(!file.isEmpty());
        const QStringList verify{QStringLiteral("verify"), file, QStringLiteral("--site"), QStringLiteral("S"),
                                 QStringLiteral("--remote"), QStringLiteral("--json")};
        // A file that does not exist on the server is a difference, code 3, and not a failed
        // connection or an error.
        Run r = run(verify);
        QCOMPARE(r.code, 3);
        QVERIFY2(r.out.contains("\"exists\": false"), r.out.constData());
        QCOMPARE(r.err, QByteArray()); // no FTP log without --verbose

        r = run({QStringLiteral("sync"), file});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(r.out.count('\n'), 2); // the local copy and the server
        QVERIFY(r.out.contains("127.0.0.1:" + QByteArray::number(m_server.port()) + " www/.htpasswd: added alice, bob"));
        QCOMPARE(r.err, QByteArray());
        const QByteArray uploaded = readFile(remote);
        QCOMPARE(lines(uploaded).size(), 2);
        QCOMPARE(run(verify).code, 0);

        // Appended behind the program's back, as if someone had edited the file on the server.
        writeFile(remote, uploaded + apacheLine(QStringLiteral("mallory"), QStringLiteral("x")));
        r = run(verify);
        QCOMPARE(r.code, 3);
        QVERIFY(r.out.contains("mallory"));
        // The local copy needs no change and is reported as "in sync", while the server's copy
        // loses mallory. The FTP commands go to stderr, apart from the report.
        r = run({QStringLiteral("sync"), file, QStringLiteral("--verbose")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("www/.htpasswd: removed mallory") && r.out.contains("in sync"), r.out.constData());
        QVERIFY(r.err.contains("STOR .htpasswd"));
        // Repairing the file must give back the first upload byte for byte, so alice and bob were
        // not hashed again.
        QCOMPARE(readFile(remote), uploaded);

        r = run({QStringLiteral("sync"), file});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out + r.err, QByteArray());
    }

    // A huge file on the server: the download stops at the limit, so memory stays bounded.
    void remote_hugeFileIsRefused() {
        // Uses its own folder on the server, so the file in "www" is not affected.
        QDir(m_server.home()).mkpath(QStringLiteral("huge"));
        const QString remote = m_server.home() + QStringLiteral("/huge/.htpasswd");
        QVERIFY(makeSparseFile(remote, qint64(400) * 1000 * 1000));
        QStringList options = ftpOptions();
        // Swaps the folder in the list of options; the other settings stay those of the shared
        // server.
        options[options.indexOf(QStringLiteral("www"))] = QStringLiteral("huge");
        const QString file = project(QStringLiteral("huge.qgf"), QStringLiteral("huge-local"),
                                     {QStringLiteral("alice")}, options);
        QVERIFY(!file.isEmpty());
        // Measured against 256 MiB below, about 268 million bytes. Two buffers of 64 MiB fit into
        // that, the file of 400 million bytes does not.
        long peakKiB = 0;
        const Run r = run({QStringLiteral("verify"), file, QStringLiteral("--site"), QStringLiteral("S"),
                           QStringLiteral("--remote")},
                          {}, &peakKiB);
        QFile::remove(remote);
        // Refusing to read the file is an error, code 1, and must not look like a difference, code
        // 3.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("huge/.htpasswd: the file is larger than 64 MiB"), r.err.constData());
        // At most the limit's worth is held (twice while a buffer grows), never the file.
        QVERIFY2(peakKiB > 0 && peakKiB < 256 * 1024, qPrintable(QString::number(peakKiB)));
    }

    // The whole round by FTPS against Debian's vsftpd: upload, verify --remote, a change, sync.
    void ftps_vsftpd_uploadVerifySync() {
        if (::geteuid() != 0)
            QG_SKIP_NEEDS_ROOT("vsftpd with its own PAM file needs root");
        if (const QString why = TestVsftpd::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Local to this test, unlike m_server, because it needs root and an installed vsftpd.
        TestVsftpd server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        const QString remote = server.makeFolder(QStringLiteral("www")) + QStringLiteral("/.htpasswd");
        writeFile(path(QStringLiteral("vsftpd-pw")), server.settings().password.toUtf8());
        // The site's options are spelled out because ftpOptions() describes the other server.
        const QString file = project(QStringLiteral("vsftpd.qgf"), QStringLiteral("vsftpd"), {QStringLiteral("alice")},
                                     {QStringLiteral("--ftp-host"), server.hostField(), QStringLiteral("--ftp-port"),
                                      QString::number(server.port()), QStringLiteral("--ftp-user"),
                                      server.settings().user, QStringLiteral("--ftp-dir"), QStringLiteral("www"),
                                      QStringLiteral("--ftp-password-file"), path(QStringLiteral("vsftpd-pw"))});
        QVERIFY(!file.isEmpty());
        // Passed to the commands that connect, so that they accept the certificate of this server.
        // add-user below does not connect and goes without it.
        const QStringList trust{QStringLiteral("--trust-fingerprint"), qg::formatFingerprint(server.fingerprint())};
        const QStringList site{QStringLiteral("--site"), QStringLiteral("S")};

        // On failure the message includes the server's log, since the client's error often does
        // not tell why the server refused.
        Run r = run(QStringList{QStringLiteral("upload"), file} + site + trust);
        QVERIFY2(r.code == 0, (r.err + server.log().toUtf8()).constData());
        QVERIFY(readFile(remote).startsWith("alice:$2"));
        const QStringList verify =
            QStringList{QStringLiteral("verify"), file, QStringLiteral("--remote")} + site + trust;
        r = run(verify);
        QVERIFY2(r.code == 0 && r.out.contains("in sync"), (r.out + r.err).constData());

        writeFile(path(QStringLiteral("pw")), "pw-bob");
        QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("S"),
                      QStringLiteral("bob"), QStringLiteral("--password-file"), path(QStringLiteral("pw"))})
                     .code,
                 0);
        // Shows that the server's copy is really out of date, so the following sync has something
        // to do.
        QCOMPARE(run(verify).code, 3);
        // No --site is given: sync then handles all sites of the project, here the one.
        r = run(QStringList{QStringLiteral("sync"), file} + trust);
        QVERIFY2(r.code == 0, (r.err + server.log().toUtf8()).constData());
        QVERIFY2(r.out.contains("www/.htpasswd: added bob"), r.out.constData());
        QCOMPARE(lines(readFile(remote)).size(), 2);
        QCOMPARE(run(verify).code, 0);
    }

    void remote_failureShowsLog() {
        const QString file = project(QStringLiteral("badftp.qgf"), QStringLiteral("badftp"), {QStringLiteral("alice")},
                                     ftpOptions());
        QVERIFY(!file.isEmpty());
        // The project holds the right password; the file given on the command line must take
        // precedence for the login to fail.
        writeFile(path(QStringLiteral("wrong-pw")), "wrong");
        const Run r = run({QStringLiteral("sync"), file, QStringLiteral("--ftp-password-file"),
                           path(QStringLiteral("wrong-pw"))});
        QCOMPARE(r.code, 1);
        // 530 is the FTP reply for a refused login. The log appears without --verbose because
        // something failed, and the password in it must be masked.
        QVERIFY2(r.err.contains("530") && r.err.contains("PASS ********"), r.err.constData());
        // The local folder is still brought in sync; only the server failed.
        QVERIFY(r.out.contains("badftp/.htpasswd: added alice"));
    }

    // A cron job runs sync --quiet: a server that cannot be reached gives its one error line,
    // not the FTP log before it.
    void remote_failureWithQuiet_printsTheErrorLineOnly() {
        // The connection is refused at once, so the test does not have to wait for a timeout, and
        // the user name and password are never used.
        const quint16 port = closedPort();
        QVERIFY(port);
        const QString file =
            project(QStringLiteral("quietftp.qgf"), QStringLiteral("quietftp"), {QStringLiteral("alice")},
                    {QStringLiteral("--ftp-host"), QStringLiteral("127.0.0.1"), QStringLiteral("--ftp-port"),
                     QString::number(port), QStringLiteral("--ftp-user"), QStringLiteral("u"),
                     QStringLiteral("--ftp-dir"), QStringLiteral("www"), QStringLiteral("--ftp-password-file"),
                     path(QStringLiteral("ftp-pw"))});
        QVERIFY(!file.isEmpty());
        Run r = run({QStringLiteral("sync"), file});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.count('\n') > 1, r.err.constData()); // without --quiet the log comes first
        r = run({QStringLiteral("sync"), file, QStringLiteral("--quiet")});
        QCOMPARE(r.code, 1);
        // --quiet silences the report and the log but not the error itself.
        QCOMPARE(r.out, QByteArray());
        // The line must name the program, the site and the server, as it is all that ends up in a
        // cron mail.
        QVERIFY2(r.err.startsWith("quillgate-cli: site \"S\": cannot read 127.0.0.1:") && r.err.count('\n') == 1,
                 r.err.constData());
    }

    // sync --json: one entry per file of every site, with what changed there, and the errors.
    void sync_json_reportsWhatChangedPerSite() {
        const quint16 port = closedPort();
        QVERIFY(port);
        // Site S has only a local folder. Site T, added below, has a folder and a server that
        // cannot be reached, and no users.
        const QString file = project(QStringLiteral("json.qgf"), QStringLiteral("json"),
                                     {QStringLiteral("alice"), QStringLiteral("bob")});
        QVERIFY(!file.isEmpty());
        QDir(path(QStringLiteral("json2"))).mkpath(QStringLiteral("."));
        QCOMPARE(run({QStringLiteral("add-site"), file, QStringLiteral("T"), QStringLiteral("--local-dir"),
                      path(QStringLiteral("json2")), QStringLiteral("--ftp-host"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("--ftp-port"), QString::number(port), QStringLiteral("--ftp-user"),
                      QStringLiteral("u"), QStringLiteral("--ftp-dir"), QStringLiteral("www"),
                      QStringLiteral("--ftp-password-file"), path(QStringLiteral("ftp-pw"))})
                     .code,
                 0);
        Run r = run({QStringLiteral("sync"), file, QStringLiteral("--json"), QStringLiteral("--dry-run")});
        // S would change, which alone would give 3, but the error at T's server comes first and
        // makes it 1.
        QCOMPARE(r.code, 1);
        QCOMPARE(QJsonDocument::fromJson(r.out)[QStringLiteral("dryRun")].toBool(), true);
        QJsonArray list = syncedFiles(r.out);
        // The local file of S, the local file of T and the server's file of T, in this order.
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0][QStringLiteral("site")].toString(), QStringLiteral("S"));
        QCOMPARE(list[0][QStringLiteral("file")].toString(), path(QStringLiteral("json/.htpasswd")));
        QCOMPARE(list[0][QStringLiteral("changed")].toBool(), true);
        QCOMPARE(list[0][QStringLiteral("added")].toArray(), QJsonArray({QStringLiteral("alice"), QStringLiteral("bob")}));
        QCOMPARE(list[0][QStringLiteral("error")].toString(), QString());
        QCOMPARE(list[1][QStringLiteral("site")].toString(), QStringLiteral("T"));
        QCOMPARE(list[1][QStringLiteral("remote")].toBool(), false);
        QCOMPARE(list[1][QStringLiteral("changed")].toBool(), true); // a missing file is written, even empty
        QCOMPARE(list[2][QStringLiteral("remote")].toBool(), true);
        // A file that could not be read is not reported as changed; its entry has an error text
        // instead.
        QCOMPARE(list[2][QStringLiteral("changed")].toBool(), false);
        QVERIFY(list[2][QStringLiteral("error")].toString().startsWith(QStringLiteral("cannot read 127.0.0.1:")));
        // The dry run announced a change but must not have created the file.
        QVERIFY(!QFile::exists(path(QStringLiteral("json/.htpasswd"))));

        // This run writes both local files, although the unreachable server still makes it end
        // with 1. The run after it must find nothing left to change in them.
        QCOMPARE(run({QStringLiteral("sync"), file, QStringLiteral("--json")}).code, 1);
        r = run({QStringLiteral("sync"), file, QStringLiteral("--json")});
        QCOMPARE(r.code, 1);
        list = syncedFiles(r.out);
        QCOMPARE(list[0][QStringLiteral("changed")].toBool(), false);
        QCOMPARE(list[0][QStringLiteral("added")].toArray(), QJsonArray());
        QCOMPARE(list[1][QStringLiteral("changed")].toBool(), false);
    }

    // The site's server lives in the settings: setting it alone leaves the project file as it
    // was, and it follows the site to another folder.
    void server_keptOutsideTheProjectAndFollowsTheFolder() {
        const QString file = project(QStringLiteral("server.qgf"), QStringLiteral("server1"), {QStringLiteral("alice")});
        QVERIFY(!file.isEmpty());
        // Taken before the server is chosen, to show that edit-site leaves the project's bytes
        // alone.
        const QByteArray before = readFile(file);
        Run r = run({QStringLiteral("edit-site"), file, QStringLiteral("S"), QStringLiteral("--server"),
                     QStringLiteral("haproxy")});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(readFile(file), before);
        QCOMPARE(run({QStringLiteral("sync"), file}).code, 0);
        // The chosen server decides the name and the format of the file: for haproxy a userlist
        // named after the site, and no .htpasswd beside it.
        QVERIFY(readFile(path(QStringLiteral("server1/userlist.cfg"))).startsWith("userlist S\n    user alice password $2a$"));
        QVERIFY(!QFile::exists(path(QStringLiteral("server1/.htpasswd"))));

        QDir(path(QStringLiteral("server2"))).mkpath(QStringLiteral("."));
        // Only the folder changes here. The next sync must still write userlist.cfg, which shows
        // that the choice of server was carried over.
        QCOMPARE(run({QStringLiteral("edit-site"), file, QStringLiteral("S"), QStringLiteral("--local-dir"),
                      path(QStringLiteral("server2"))})
                     .code,
                 0);
        QCOMPARE(run({QStringLiteral("sync"), file}).code, 0);
        QVERIFY(QFile::exists(path(QStringLiteral("server2/userlist.cfg"))));
        // A server it does not know is wrong usage, code 2, and the message lists the names that
        // are accepted.
        r = run({QStringLiteral("edit-site"), file, QStringLiteral("S"), QStringLiteral("--server"),
                 QStringLiteral("iis")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("apache, caddy, haproxy, kubernetes"), r.err.constData());
    }

    // A link planted at the site's .htpasswd is never written through, nor replaced: each
    // writer names it and leaves the file it points to as it was.
    void localWrites_refuseASymbolicLink_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("sync") << "sync";
        QTest::newRow("htpasswd -o") << "htpasswd";
        QTest::newRow("upload with a local copy") << "upload";
    }
    void localWrites_refuseASymbolicLink() {
        QFETCH(QString, command);
        // Each command gets its own folder, project and target file, so the rows cannot affect one
        // another.
        const QString folder = QStringLiteral("linked-") + command;
        const QString file = project(folder + QStringLiteral(".qgf"), folder, {QStringLiteral("alice")},
                                     command == QLatin1String("upload") ? ftpOptions() : QStringList());
        QVERIFY(!file.isEmpty());
        const QString victim = path(folder + QStringLiteral("-important.conf"));
        writeFile(victim, "keep me\n");
        const QString link = path(folder + QStringLiteral("/.htpasswd"));
        // Creates the link at .htpasswd pointing to the other file. It has to come after
        // project(), which creates the folder.
        QVERIFY(QFile::link(victim, link));

        QStringList args{command, file};
        // sync works without a site, while the other two are given one. htpasswd needs the link as
        // its output path; the others find it through the site's folder.
        if (command != QLatin1String("sync"))
            args << QStringLiteral("--site") << QStringLiteral("S");
        if (command == QLatin1String("htpasswd"))
            args << QStringLiteral("-o") << link;
        if (command == QLatin1String("upload"))
            args << QStringLiteral("--ftp-password-file") << path(QStringLiteral("ftp-pw"));
        const Run r = run(args);
        // The command must fail with a message naming the link, so that a script notices that
        // nothing was deployed.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(link.toUtf8() + " is a symbolic link; the .htpasswd was not written. Point the site at "
                                                "the real folder instead."),
                 r.err.constData());
        QCOMPARE(readFile(victim), QByteArray("keep me\n"));
        // Checked as well as the content, because writing a new file and renaming it over the link
        // would leave the other file unharmed but lose the link.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), victim);
    }

    void commands_refuseBadUse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // A piece of the error message, so that a row cannot pass by failing for some other
        // reason.
        QTest::addColumn<QByteArray>("reason");
        // Only the path is worked out here; the test function creates the project.
        const QString f = path(QStringLiteral("errors.qgf"));
        const QString site = QStringLiteral("--site");
        QTest::newRow("verify without site") << QStringList{QStringLiteral("verify"), f} << 2 << QByteArray("--site");
        QTest::newRow("verify unknown site")
            << QStringList{QStringLiteral("verify"), f, site, QStringLiteral("Nope")} << 1 << QByteArray("Nope");
        QTest::newRow("verify path and remote")
            << QStringList{QStringLiteral("verify"), f, site, QStringLiteral("Bare"), QStringLiteral("--remote"),
                           QStringLiteral("--htpasswd"), QStringLiteral("x")}
            << 2 << QByteArray("at most one");
        QTest::newRow("verify no local folder")
            << QStringList{QStringLiteral("verify"), f, site, QStringLiteral("Bare")} << 1
            << QByteArray("no local folder");
        QTest::newRow("verify remote without ftp")
            << QStringList{QStringLiteral("verify"), f, site, QStringLiteral("Bare"), QStringLiteral("--remote")} << 1
            << QByteArray("no FTP settings");
        // A folder is given as the file to read. That fails for root too, which a file without
        // read permission would not.
        QTest::newRow("verify unreadable")
            << QStringList{QStringLiteral("verify"), f, site, QStringLiteral("Bare"), QStringLiteral("--htpasswd"),
                           m_dir.path()}
            << 1 << QByteArray("cannot read");
        // One above the highest accepted cost; the row with 3 at the end is one below the lowest.
        QTest::newRow("sync cost too high")
            << QStringList{QStringLiteral("sync"), f, QStringLiteral("--cost"), QStringLiteral("18")} << 2
            << QByteArray("4 to 17");
        QTest::newRow("sync quiet and verbose")
            << QStringList{QStringLiteral("sync"), f, QStringLiteral("--quiet"), QStringLiteral("--verbose")} << 2
            << QByteArray("at most one");
        // --site may be repeated. Bare exists, so the message has to point to the second name.
        QTest::newRow("sync unknown site")
            << QStringList{QStringLiteral("sync"), f, site, QStringLiteral("Bare"), site, QStringLiteral("Nope")} << 1
            << QByteArray("Nope");
        QTest::newRow("sync site with nowhere to go")
            << QStringList{QStringLiteral("sync"), f, site, QStringLiteral("Bare")} << 1
            << QByteArray("neither a local folder nor FTP settings");
        QTest::newRow("htpasswd cost too low")
            << QStringList{QStringLiteral("htpasswd"), f, site, QStringLiteral("Bare"), QStringLiteral("--cost"),
                           QStringLiteral("3")}
            << 2 << QByteArray("4 to 17");
    }
    void commands_refuseBadUse() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, reason);
        const QString f = path(QStringLiteral("errors.qgf"));
        // Created by whichever row runs first, so that a single row can also be run alone. The
        // site Bare has neither a folder nor a server, which several rows depend on.
        if (!QFile::exists(f)) {
            QCOMPARE(run({QStringLiteral("new"), f}).code, 0);
            QCOMPARE(run({QStringLiteral("add-site"), f, QStringLiteral("Bare")}).code, 0);
        }
        const Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(reason), r.err.constData());
    }

    // -o - and --cost on the commands that existed before sync.
    void outputs_toStandardOutputAndCost() {
        const QString file = project(QStringLiteral("out.qgf"), QStringLiteral("out"), {QStringLiteral("alice")});
        QVERIFY(!file.isEmpty());
        // "-" stands for standard output. The cost of 5 must show up in the hash as "$05$", and
        // the lines end in CR LF there as well.
        Run r = run({QStringLiteral("htpasswd"), file, QStringLiteral("--site"), QStringLiteral("S"),
                     QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("--cost"), QStringLiteral("5")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("alice:$2a$05$") && r.out.endsWith("\r\n"), r.out.constData());
        r = run({QStringLiteral("export-csv"), file, QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(r.code, 0);
        // The CSV export contains the password in clear text, as an import elsewhere needs it.
        QVERIFY(r.out.contains("pw-alice"));
        r = run({QStringLiteral("export-html"), file, QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("<table"));
        // Makes sure that "-" was not taken for the name of a file in the test folder.
        QVERIFY(!QFile::exists(path(QStringLiteral("-"))));
        r = run({QStringLiteral("--help")});
        // The general help has to explain exit code 3, which scripts rely on, and mention the
        // settings.
        QVERIFY(r.out.contains("3 differences") && r.out.contains("settings"));
        r = run({QStringLiteral("sync"), QStringLiteral("--help")});
        QVERIFY(r.out.contains("default: the bcrypt cost of the"));
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc include has to follow
// the class, which is declared in this source file.
QTEST_GUILESS_MAIN(TestCliDeploy)
#include "tst_cli_deploy.moc"
