// The administrator's commands of quillgate-cli, run as a process on real files the way a
// script or a configuration-management tool would: edit, delete and move users, edit and
// delete sites, duplicate names, imports into an existing site, JSON listings.
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// code stays -1 when the program could not be started, ran past the time limit or crashed, so it
// can't be mistaken for the exit codes 0, 1 and 2 that the tests expect.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The CLI runs with this day as today, so dates compare the same when the run crosses midnight.
const QDate kToday(2025, 6, 15);

// Turns an offset from kToday into the ISO form the CLI reads and prints: day(30) is "2025-07-15"
// and day(-1) is "2025-06-14".
QString day(int fromToday) {
    return kToday.addDays(fromToday).toString(Qt::ISODate);
}

} // namespace

// The tests see the program only from outside. init() builds a fresh project before each test
// function and data row, ok() and cli() run commands on it, and users() and siteNames() read the
// result back through the listing commands. The folder outlives the single tests, so helper files
// such as "pw" are overwritten rather than made anew.
class TestCliAdmin : public QObject {
    Q_OBJECT
private:
    // Also the working directory of the programs started here, which is why the tests can pass
    // bare names such as "pw" or "names.txt" as arguments.
    QTemporaryDir m_dir;
    // Set by init(). ok() puts it into its command lines, so it must be set before ok() is first
    // used.
    QString m_file;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // WriteOnly empties an existing file first, so writing "pw" again leaves only the latest
    // password. The QFile closes at the end of the function, so the bytes are on disk before the
    // next program starts.
    void write(const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that is missing or cannot be opened reads as empty bytes.
    QByteArray read(const QString &name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Starts a program directly, without a shell, so arguments with spaces such as "Default Site"
    // need no quoting. It waits for the end and collects both output streams.
    Run runProgram(const QString &program, const QStringList &args, const QByteArray &input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A value set in the shell of whoever runs the tests would otherwise reach the program and
        // make the results depend on the machine.
        env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
        // Keeps configuration that is looked up through the XDG variable inside the test folder
        // instead of the developer's home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        // With this platform plugin a Qt GUI program can start on a machine that has no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Must be the same day that day() counts from; jsonListingsParseInPython relies on day(-1)
        // being in the past for the program.
        env.insert(QStringLiteral("QUILLGATE_TEST_TODAY"), kToday.toString(Qt::ISODate));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(program, args);
        p.write(input);
        // Sends end of file after the input. A reader such as json.load(sys.stdin) reads until
        // then and would otherwise wait until the time limit.
        p.closeWriteChannel();
        // False after 60 seconds and also when the program cannot be started. The default Run is
        // returned, with code -1, and the QProcess destructor kills a child that is still running.
        if (!p.waitForFinished(60000))
            return {};
        // exitCode() means nothing after a crash, so a crash is reported as -1 too.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // Passes the arguments as they are. Use it instead of ok() when a refusal is expected, since
    // it hands back the exit code and stderr, or when the command takes no project file.
    Run cli(const QStringList &args, const QByteArray &input = {}) {
        return runProgram(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), args, input);
    }
    // Runs a command that must succeed on the test's project file (the file is put after the
    // command name).
    QByteArray ok(QStringList args, const QByteArray &input = {}) {
        // {"sites", "--json"} becomes {"sites", m_file, "--json"}. The list must hold at least the
        // command name.
        args.insert(1, m_file);
        const Run r = cli(args, input);
        // A failure is not recorded here: the warning shows the command with its code and stderr,
        // and the caller gets "<failed>", which matches none of the expected outputs.
        if (r.code != 0)
            qWarning().noquote() << args.join(u' ') << "->" << r.code << r.err;
        return r.code == 0 ? r.out : QByteArrayLiteral("<failed>");
    }
    // The users of a site as "name:state:expires:display name:e-mail:password" lines.
    QStringList users(const QString &site) {
        QStringList lines;
        for (const QByteArray &line :
             ok({QStringLiteral("users"), QStringLiteral("--site"), site, QStringLiteral("--show-passwords")})
                 .split('\n')) {
            // Eight tab-separated fields make a user line; fields 0 and 4 are left out of the
            // result. The empty piece after the last line feed and the text "<failed>" have only
            // one field, so they are dropped and a failed command gives an empty list. A user
            // without display name and e-mail becomes "bob:active:never:::bob-pw".
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 8)
                lines << QString::fromUtf8(f[1] + ':' + f[2] + ':' + f[3] + ':' + f[5] + ':' + f[6] + ':' + f[7]);
        }
        return lines;
    }
    // Takes the first column of the listing and keeps its order. A failed command shows up as a
    // site called "<failed>".
    QStringList siteNames() {
        QStringList names;
        for (const QByteArray &line : ok({QStringLiteral("sites")}).split('\n'))
            if (!line.isEmpty())
                names << QString::fromUtf8(line.split('\t').first());
        return names;
    }
    // The password is always the name plus "-pw", so alice gets "alice-pw" and the tests can tell
    // which user a listed password belongs to. Options in more go at the end of the command.
    void addUser(const QString &site, const QString &name, const QStringList &more = {}) {
        write(QStringLiteral("pw"), name.toUtf8() + "-pw");
        QVERIFY(ok(QStringList{QStringLiteral("add-user"), QStringLiteral("--site"), site, name,
                               QStringLiteral("--password-file"), QStringLiteral("pw")} +
                   more) != "<failed>");
    }

private slots:
    // Qt Test calls this before each test function and each data row. They all start with alice
    // and bob in "Default Site" and carol in "Shop", whatever the one before did.
    void init() {
        m_file = path(QStringLiteral("w.qgf"));
        // Returns false on the first call, when there is no file yet; that is fine, so the result
        // is not checked.
        QFile::remove(m_file);
        QCOMPARE(cli({QStringLiteral("new"), m_file}).code, 0);
        // Comparing with empty output checks two things at once: the command succeeded, since a
        // failure gives "<failed>", and it printed nothing.
        QCOMPARE(ok({QStringLiteral("add-site"), QStringLiteral("Shop")}), QByteArray());
        // No command here adds "Default Site": a new project has to contain it already, or this
        // would fail.
        addUser(QStringLiteral("Default Site"), QStringLiteral("alice"),
                {QStringLiteral("--display-name"), QStringLiteral("Alice A"), QStringLiteral("--email"),
                 QStringLiteral("a@example.org")});
        addUser(QStringLiteral("Default Site"), QStringLiteral("bob"));
        addUser(QStringLiteral("Shop"), QStringLiteral("carol"));
    }

    void editUserChangesOnlyWhatIsGiven() {
        const QString ds = QStringLiteral("Default Site");
        ok({QStringLiteral("edit-user"), QStringLiteral("--site"), ds, QStringLiteral("alice"),
            QStringLiteral("--disable"), QStringLiteral("--expires"), day(30)});
        // The name, display name, e-mail and password of alice were not mentioned in the command
        // and must survive, as must all of bob's line.
        QCOMPARE(users(ds),
                 (QStringList{QStringLiteral("alice:disabled:%1:Alice A:a@example.org:alice-pw").arg(day(30)),
                              QStringLiteral("bob:active:never:::bob-pw")}));

        // The line feed at the end must not become part of the password: the listing below expects
        // "fresh secret" without it.
        write(QStringLiteral("new"), "fresh secret\n");
        // Several changes in one command, and the user is looked up by the old name although it is
        // being renamed. An empty --email is a value, not a missing option, and clears the
        // address.
        ok({QStringLiteral("edit-user"), QStringLiteral("--site"), ds, QStringLiteral("alice"),
            QStringLiteral("--rename"), QStringLiteral("alicia"), QStringLiteral("--enable"),
            QStringLiteral("--never-expires"), QStringLiteral("--password-file"), QStringLiteral("new"),
            QStringLiteral("--email"), QString()});
        // The display name was not given and stays, while the cleared e-mail leaves the two colons
        // next to each other.
        QCOMPARE(users(ds).first(), QStringLiteral("alicia:active:never:Alice A::fresh secret"));

        // --generate prints the password it stored, and nothing else.
        const QByteArray printed = ok({QStringLiteral("edit-user"), QStringLiteral("--site"), ds, QStringLiteral("bob"),
                                       QStringLiteral("--generate")})
                                       .trimmed();
        // Without this, an empty printout and an empty stored password would agree in the next
        // comparison.
        QVERIFY(!printed.isEmpty());
        QCOMPARE(users(ds).last(), QStringLiteral("bob:active:never:::") + QString::fromUtf8(printed));
    }

    // Every refusal leaves the file exactly as it was.
    void refusalsChangeNothing_data() {
        // The rows leave out the project file, which the test inserts. Code 2 goes with command
        // lines refused as written, such as --enable with --disable; code 1 with those that fail
        // on names or the project's contents, such as an unknown user or a name already taken.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        const QString ds = QStringLiteral("Default Site");
        const QString site = QStringLiteral("--site");
        QTest::newRow("edit: nothing to change") << QStringList{"edit-user", site, ds, "alice"} << 2;
        QTest::newRow("edit: unknown user") << QStringList{"edit-user", site, ds, "zed", "--disable"} << 1;
        QTest::newRow("edit: unknown site") << QStringList{"edit-user", site, "Nope", "alice", "--disable"} << 1;
        QTest::newRow("edit: enable and disable")
            << QStringList{"edit-user", site, ds, "alice", "--enable", "--disable"} << 2;
        QTest::newRow("edit: two password sources")
            << QStringList{"edit-user", site, ds, "alice", "--generate", "--password-stdin"} << 2;
        // The form is right but February 2027 has 28 days, so the date has to be checked against
        // the calendar and not just by its pattern.
        QTest::newRow("edit: bad date") << QStringList{"edit-user", site, ds, "alice", "--expires", "2027-02-30"} << 2;
        QTest::newRow("edit: rename onto another user")
            << QStringList{"edit-user", site, ds, "alice", "--rename", "bob"} << 1;
        // A colon separates the name from the hash in an htpasswd line, so a user name cannot
        // contain one.
        QTest::newRow("edit: rename with a colon")
            << QStringList{"edit-user", site, ds, "alice", "--rename", "a:b"} << 1;
        QTest::newRow("add: duplicate name") << QStringList{"add-user", site, ds, "bob", "--generate"} << 1;
        // alice exists and zed does not. As the file must stay the same, one unknown name has to
        // stop the deletion of the known one too.
        QTest::newRow("delete: one name unknown") << QStringList{"delete-user", site, ds, "alice", "zed"} << 1;
        QTest::newRow("move: target has the name") << QStringList{"move-user", site, "Shop", "carol", "--to", ds}
                                                   << -1; // set up below: Default Site gets a carol
        QTest::newRow("move: same site") << QStringList{"move-user", site, ds, "alice", "--to", ds} << 2;
        QTest::newRow("move: no --to") << QStringList{"move-user", site, ds, "alice"} << 2;
        QTest::newRow("site: rename onto another") << QStringList{"edit-site", "Shop", "--rename", ds} << 1;
        // Shop has no FTP server at this point, so a user name alone has nothing to belong to.
        // editAndDeleteSites shows that a single detail is accepted once a host is set.
        QTest::newRow("site: ftp detail without ftp") << QStringList{"edit-site", "Shop", "--ftp-user", "u"} << 2;
        QTest::newRow("site: no-ftp with ftp host")
            << QStringList{"edit-site", "Shop", "--no-ftp", "--ftp-host", "h"} << 2;
        QTest::newRow("site: delete unknown") << QStringList{"delete-site", "Nope"} << 1;
        QTest::newRow("import into unknown site")
            << QStringList{"import-text", "names.txt", "--generate", site, "Nope"} << 1;
    }
    void refusalsChangeNothing() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // The marker -1 stands for a row that needs a second carol. She is added before the file
        // is read into before, so that this change is not taken for one made by the refused
        // command. The expected code is then 1.
        if (code == -1) {
            addUser(QStringLiteral("Default Site"), QStringLiteral("carol"));
            code = 1;
        }
        // Needed by the import row only. The file has to exist there, so that the unknown site is
        // the reason for the refusal and not a missing input file.
        write(QStringLiteral("names.txt"), "x\ny\n");
        const QByteArray before = read(QStringLiteral("w.qgf"));
        // cli() is used because the code and the message matter here, so the project file goes in
        // by hand at the place where ok() would put it.
        args.insert(1, m_file);
        const Run r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY(!r.err.isEmpty());
        // Compares bytes, so saving the same users again in a slightly different form would fail
        // as well.
        QCOMPARE(read(QStringLiteral("w.qgf")), before);
    }

    void deleteAndMoveUsers() {
        const QString ds = QStringLiteral("Default Site");
        // Without --allow-duplicate the command is refused, as the "add: duplicate name" row
        // shows.
        addUser(ds, QStringLiteral("bob"), {QStringLiteral("--allow-duplicate")});
        addUser(ds, QStringLiteral("dave"));
        // alice, bob, bob and dave.
        QCOMPARE(users(ds).size(), 4);
        // A duplicate cannot be edited by name, but delete-user removes every user of the name.
        QCOMPARE(cli({QStringLiteral("edit-user"), m_file, QStringLiteral("--site"), ds, QStringLiteral("bob"),
                      QStringLiteral("--disable")})
                     .code,
                 1);
        ok({QStringLiteral("delete-user"), QStringLiteral("--site"), ds, QStringLiteral("bob")});
        // Both bobs went with one command; alice and dave are left.
        QCOMPARE(users(ds).size(), 2);

        // The names are given in the opposite order to the site's own, to show below that moved
        // users are appended in the order of the command: carol, dave, alice.
        ok({QStringLiteral("move-user"), QStringLiteral("--site"), ds, QStringLiteral("dave"), QStringLiteral("alice"),
            QStringLiteral("--to"), QStringLiteral("Shop")});
        QVERIFY(users(ds).isEmpty());
        QStringList names;
        for (const QString &line : users(QStringLiteral("Shop")))
            names << line.section(u':', 0, 0);
        QCOMPARE(names, (QStringList{QStringLiteral("carol"), QStringLiteral("dave"), QStringLiteral("alice")}));
        // Moving keeps every field.
        QCOMPARE(users(QStringLiteral("Shop")).last(),
                 QStringLiteral("alice:active:never:Alice A:a@example.org:alice-pw"));
    }

    void editAndDeleteSites() {
        write(QStringLiteral("ftp"), "ftp-secret");
        // Renames the site and sets its folder and server in one step. Nothing in this test
        // creates the folder "out", so a path that does not exist yet has to be accepted.
        ok({QStringLiteral("edit-site"), QStringLiteral("Shop"), QStringLiteral("--rename"), QStringLiteral("Store"),
            QStringLiteral("--local-dir"), path(QStringLiteral("out")), QStringLiteral("--ftp-host"),
            QStringLiteral("ftp.example.org"), QStringLiteral("--ftp-user"), QStringLiteral("up"),
            QStringLiteral("--ftp-password-file"), QStringLiteral("ftp")});
        // Index 1 is the renamed Shop, which keeps its place after "Default Site".
        QJsonObject store = QJsonDocument::fromJson(ok({QStringLiteral("sites"), QStringLiteral("--json")}))
                                .object()[QStringLiteral("sites")]
                                .toArray()[1]
                                .toObject();
        QCOMPARE(store[QStringLiteral("name")].toString(), QStringLiteral("Store"));
        QCOMPARE(store[QStringLiteral("localDir")].toString(), path(QStringLiteral("out")));
        // No port was given above, so this is the default, the standard FTP port.
        QCOMPARE(store[QStringLiteral("ftp")].toObject()[QStringLiteral("port")].toInt(), 21);
        QCOMPARE(store[QStringLiteral("ftp")].toObject()[QStringLiteral("user")].toString(), QStringLiteral("up"));
        // The listing may name the server and its user but must not give away the stored password.
        QVERIFY(!ok({QStringLiteral("sites"), QStringLiteral("--json")}).contains("ftp-secret"));

        // Only the port is given, which is allowed now because the site already has a host; the
        // host must still be there afterwards.
        ok({QStringLiteral("edit-site"), QStringLiteral("Store"), QStringLiteral("--ftp-port"),
            QStringLiteral("2121")});
        QVERIFY(ok({QStringLiteral("sites")}).contains("Store\t1\t1\tftp.example.org"));
        ok({QStringLiteral("edit-site"), QStringLiteral("Store"), QStringLiteral("--no-ftp")});
        // A site without a server shows "-" in the column that held the host.
        QVERIFY(ok({QStringLiteral("sites")}).contains("Store\t1\t1\t-"));

        // The site still contains carol, and that does not stop its deletion.
        ok({QStringLiteral("delete-site"), QStringLiteral("Store")});
        QCOMPARE(siteNames(), QStringList{QStringLiteral("Default Site")});
    }

    // Imports into an existing site leave out the names it has, so a second run adds nothing.
    void importsIntoAnExistingSite() {
        const QString ds = QStringLiteral("Default Site");
        // bob is already in the site, erin and frank are new. The text after $05$ is a single
        // letter and no full bcrypt hash, and the import must still take the lines when a fixed
        // password is given.
        write(QStringLiteral("in.htpasswd"), "bob:$2y$05$x\nerin:$2y$05$y\nfrank:$2y$05$z\n");
        write(QStringLiteral("fixed"), "same-pw");
        const QStringList import{
            QStringLiteral("import-htpasswd"), QStringLiteral("in.htpasswd"), QStringLiteral("--fixed-password-file"),
            QStringLiteral("fixed"),           QStringLiteral("--site"),      ds};
        ok(import);
        // Still two sites: with --site the import must not create one of its own.
        QCOMPARE(siteNames().size(), 2);
        QStringList names;
        for (const QString &line : users(ds))
            names << line.section(u':', 0, 0);
        // Sorted so that the check is about who is there, not about where new users are placed.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("erin"),
                                     QStringLiteral("frank")}));
        QVERIFY(users(ds).contains(QStringLiteral("bob:active:never:::bob-pw"))); // kept, not replaced
        ok(import);
        // The second import finds all three names present and leaves the site at four users.
        QCOMPARE(users(ds).size(), 4);

        // A CSV file's rows all go into the named site, whatever site they name.
        ok({QStringLiteral("export-csv"), QStringLiteral("-o"), path(QStringLiteral("all.csv"))});
        // The exported file holds five rows, and carol's is left out because Shop has her already.
        // The other four are added, although their rows come from "Default Site".
        ok({QStringLiteral("import-csv"), path(QStringLiteral("all.csv")), QStringLiteral("--site"),
            QStringLiteral("Shop")});
        QCOMPARE(users(QStringLiteral("Shop")).size(), 5); // carol, then alice, bob, erin, frank
        QCOMPARE(siteNames().size(), 2);
    }

    void jsonListingsParseInPython() {
        const QString ds = QStringLiteral("Default Site");
        ok({QStringLiteral("edit-user"), QStringLiteral("--site"), ds, QStringLiteral("bob"),
            QStringLiteral("--expires"), day(-1)});
        // Without --site the listing covers both sites, which is why the script also expects
        // carol.
        const QByteArray json = ok({QStringLiteral("users"), QStringLiteral("--json")});
        // Python's parser serves as an independent reader of the JSON. A failed assert ends the
        // script with a nonzero code and a traceback on stderr, which QVERIFY2 prints. Dates must
        // have the ten characters of yyyy-mm-dd, and the password must be absent as
        // --show-passwords was not given.
        const char *check =
            "import json, sys\n"
            "d = json.load(sys.stdin)\n"
            "u = {x['username']: x for x in d['users']}\n"
            "assert set(u) == {'alice', 'bob', 'carol'}, u\n"
            "a = u['alice']\n"
            "assert a['site'] == 'Default Site' and a['state'] == 'active' and a['enabled'] is True\n"
            "assert a['expires'] is None and a['displayName'] == 'Alice A' and a['email'] == 'a@example.org'\n"
            "assert len(a['created']) == 10 and 'password' not in a\n"
            "assert u['bob']['state'] == 'expired' and len(u['bob']['expires']) == 10\n"
            "print('ok')\n";
        Run r = runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(check)}, json);
        QVERIFY2(r.code == 0, r.err.constData());
        // The counts are alice and bob, then carol; a user who has expired is still counted. A
        // site without a server must give null for ftp.
        r = runProgram(QStringLiteral("python3"),
                       {QStringLiteral("-c"), QStringLiteral("import json,sys; d=json.load(sys.stdin); "
                                                             "assert [s['users'] for s in d['sites']] == [2, 1]; "
                                                             "assert d['sites'][0]['ftp'] is None")},
                       ok({QStringLiteral("sites"), QStringLiteral("--json")}));
        QVERIFY2(r.code == 0, r.err.constData());
    }

    void expiringWithin() {
        const QString ds = QStringLiteral("Default Site");
        // Names the cases around a window of three days. Both ends belong to it: 0 and 3 are
        // listed, while 4 is too late and -1 has already expired. A disabled user or one without a
        // date is not listed even if the rest would fit.
        struct {
            const char *name;
            int expires; // days from today; 999 for never
            bool disabled;
        } const cases[] = {{"today", 0, false}, {"soon", 3, false}, {"later", 4, false},
                           {"gone", -1, false}, {"off", 1, true},   {"never", 999, false}};
        for (const auto &c : cases) {
            QStringList more;
            // The value 999 is never passed on; leaving out --expires is what makes a user without
            // an end date.
            if (c.expires != 999)
                more << QStringLiteral("--expires") << day(c.expires);
            if (c.disabled)
                more << QStringLiteral("--disabled");
            addUser(ds, QString::fromLatin1(c.name), more);
        }
        QStringList listed;
        for (const QByteArray &line :
             ok({QStringLiteral("users"), QStringLiteral("--expiring-within"), QStringLiteral("3")}).split('\n'))
            if (!line.isEmpty())
                listed << QString::fromUtf8(line.split('\t')[1]);
        QCOMPARE(listed, (QStringList{QStringLiteral("today"), QStringLiteral("soon")}));
        // A negative window is refused as wrong usage instead of listing users who have already
        // expired.
        QCOMPARE(cli({QStringLiteral("users"), m_file, QStringLiteral("--expiring-within"), QStringLiteral("-1")}).code,
                 2);
    }

    void versionOfBothPrograms() {
        // Works without a project file, so cli() is called and not ok().
        const Run c = cli({QStringLiteral("--version")});
        QCOMPARE(c.code, 0);
        QVERIFY(c.out.startsWith("quillgate-cli " QG_VERSION));
        // Started through runProgram() so that the second program gets the same test environment.
        // Its version may stand anywhere in the output, while the CLI must begin with its name and
        // version.
        const Run w = runProgram(QStringLiteral(QG_BIN_DIR "/quillgate"), {QStringLiteral("--version")});
        QCOMPARE(w.code, 0);
        QVERIFY2(w.out.contains(QG_VERSION), w.out.constData());
    }
};

// Creates a QCoreApplication only, so the test itself needs no display. The moc file is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCliAdmin)
#include "tst_cli_admin.moc"
