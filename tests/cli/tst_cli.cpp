// Runs the built quillgate-cli on real files, as a script would.
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Run run(const QStringList &args, const QByteArray &stdinData = {}, const QString &envPassword = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
        if (!envPassword.isNull())
            env.insert(QStringLiteral("QUILLGATE_PASSWORD"), envPassword);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), args);
        p.write(stdinData);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // A file with two sites and three users; returns its path.
    QString makeWorkspace(const QString &name)
    {
        const QString file = path(name);
        [&] {
            QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
            write(QStringLiteral("pw-alice"), "alice-pass\n");
            QCOMPARE(run({QStringLiteral("add-site"), file, QStringLiteral("Shop"), QStringLiteral("--ftp-host"),
                          QStringLiteral("ftp.shop.test"), QStringLiteral("--ftp-port"), QStringLiteral("2121"),
                          QStringLiteral("--ftp-user"), QStringLiteral("up"), QStringLiteral("--ftp-dir"),
                          QStringLiteral("/www")})
                         .code,
                     0);
            QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Shop"),
                          QStringLiteral("alice"), QStringLiteral("--password-file"), path(QStringLiteral("pw-alice")),
                          QStringLiteral("--name"), QStringLiteral("Alice\tA"), QStringLiteral("--email"),
                          QStringLiteral("alice@shop.test")})
                         .code,
                     0);
            QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Shop"),
                          QStringLiteral("bob"), QStringLiteral("--password-stdin"), QStringLiteral("--expires"),
                          QStringLiteral("2001-02-03")},
                         "bob-pass\n")
                         .code,
                     0);
            QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Shop"),
                          QStringLiteral("carol"), QStringLiteral("--generate"), QStringLiteral("--disabled")})
                         .code,
                     0);
        }();
        return file;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void listings_showWhatWasAdded()
    {
        const QString file = makeWorkspace(QStringLiteral("list.qgf"));
        const Run sites = run({QStringLiteral("sites"), file});
        QCOMPARE(sites.code, 0);
        QCOMPARE(sites.out, QByteArray("Default Site\t0\t0\t-\nShop\t3\t1\tftp.shop.test\n"));

        const Run users = run({QStringLiteral("users"), file, QStringLiteral("--site"), QStringLiteral("Shop")});
        QCOMPARE(users.code, 0);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QList<QByteArray> lines = users.out.split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("Shop\talice\tactive\tnever\t%1\tAlice\\tA\talice@shop.test").arg(today).toUtf8());
        QCOMPARE(lines.value(1), QStringLiteral("Shop\tbob\texpired\t2001-02-03\t%1\t\t").arg(today).toUtf8());
        QVERIFY(lines.value(2).startsWith("Shop\tcarol\tdisabled\tnever\t"));
        QVERIFY(!users.out.contains("alice-pass"));

        const Run shown = run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")});
        QVERIFY(shown.out.contains("\talice@shop.test\talice-pass\n"));
        QVERIFY(shown.out.contains("\tbob-pass\n"));
    }

    void generate_printsThePasswordItStores()
    {
        const QString file = path(QStringLiteral("gen.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        const Run add = run({QStringLiteral("add-user"), file, QStringLiteral("--site"),
                              QStringLiteral("Default Site"), QStringLiteral("dave"), QStringLiteral("--generate")});
        QCOMPARE(add.code, 0);
        const QByteArray generated = add.out.trimmed();
        QCOMPARE(generated.size(), 10);
        QVERIFY(run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")}).out.endsWith("\t" + generated + "\n"));
    }

    void htpasswd_onlyActiveUsers_acceptedByApache()
    {
        const QString file = makeWorkspace(QStringLiteral("ht.qgf"));
        const Run r = run({QStringLiteral("htpasswd"), file, QStringLiteral("--site"), QStringLiteral("Shop")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith("alice:$2a$04$"));
        QVERIFY(r.out.endsWith("\r\n"));
        QCOMPARE(r.out.count('\n'), 1); // bob expired, carol disabled
        QCOMPARE(run({QStringLiteral("htpasswd"), file, QStringLiteral("--site"), QStringLiteral("Shop"),
                      QStringLiteral("-o"), path(QStringLiteral("out.htpasswd"))})
                     .code,
                 0);
        QProcess check;
        check.start(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), path(QStringLiteral("out.htpasswd")),
                                                  QStringLiteral("alice"), QStringLiteral("alice-pass")});
        QVERIFY(check.waitForFinished());
        QCOMPARE(check.exitCode(), 0);
    }

    void exportsAndCsvImport_roundTrip()
    {
        const QString file = makeWorkspace(QStringLiteral("exp.qgf"));
        QCOMPARE(run({QStringLiteral("export-csv"), file, QStringLiteral("-o"), path(QStringLiteral("u.csv"))}).code, 0);
        QVERIFY(read(QStringLiteral("u.csv")).startsWith("\xEF\xBB\xBFSite,Username,Password"));
        QCOMPARE(run({QStringLiteral("export-html"), file, QStringLiteral("-o"), path(QStringLiteral("u.html"))}).code, 0);
        QVERIFY(read(QStringLiteral("u.html")).contains("<td>Shop</td><td>alice</td><td>alice-pass</td>"));

        const QString target = path(QStringLiteral("imp.qgf"));
        QCOMPARE(run({QStringLiteral("new"), target}).code, 0);
        QCOMPARE(run({QStringLiteral("import-csv"), target, path(QStringLiteral("u.csv"))}).code, 0);
        const QByteArray before = run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")}).out;
        QCOMPARE(run({QStringLiteral("users"), target, QStringLiteral("--show-passwords")}).out, before);
    }

    void importNames_newSiteWithFixedOrGeneratedPasswords()
    {
        const QString file = path(QStringLiteral("names.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        write(QStringLiteral("in.htpasswd"), "bob:$2y$05$abc\r\n\r\n");
        write(QStringLiteral("fixed"), "same\n");
        QCOMPARE(run({QStringLiteral("import-htpasswd"), file, path(QStringLiteral("in.htpasswd")),
                      QStringLiteral("--fixed-password-file"), path(QStringLiteral("fixed"))})
                     .code,
                 0);
        write(QStringLiteral("in.txt"), "x1\ny2\n");
        QCOMPARE(run({QStringLiteral("import-text"), file, path(QStringLiteral("in.txt")), QStringLiteral("--generate")}).code, 0);
        const QByteArray users = run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")}).out;
        QVERIFY(users.contains("Import from HTPasswd file - "));
        QVERIFY(users.contains("\tbob\tactive\tnever\t"));
        QCOMPARE(users.count("\tsame\n"), 2); // bob and the empty name of the blank line
        QVERIFY(users.contains("Import from file in.txt - "));
        QCOMPARE(run({QStringLiteral("sites"), file}).out.count('\n'), 3);
    }

    void protectedFile_passwordFromEnvironmentOrFile()
    {
        const QString file = makeWorkspace(QStringLiteral("prot.qgf"));
        write(QStringLiteral("newpw"), "s3cret\n");
        QCOMPARE(run({QStringLiteral("set-file-password"), file, QStringLiteral("--new-password-file"),
                      path(QStringLiteral("newpw"))})
                     .code,
                 0);
        const QByteArray saved = read(QStringLiteral("prot.qgf"));

        // No password and no terminal: a clear refusal.
        const Run none = run({QStringLiteral("sites"), file});
        QCOMPARE(none.code, 1);
        QVERIFY(none.err.contains("protected"));
        // Wrong password, also one differing in case only: exit 1, file untouched.
        for (const char *wrong : {"wrong", "S3CRET"}) {
            const Run bad = run({QStringLiteral("add-site"), file, QStringLiteral("X")}, {}, QString::fromLatin1(wrong));
            QCOMPARE(bad.code, 1);
            QVERIFY(bad.err.contains("invalid password"));
            QCOMPARE(bad.err.count('\n'), 1);
        }
        QCOMPARE(read(QStringLiteral("prot.qgf")), saved);

        QCOMPARE(run({QStringLiteral("sites"), file}, {}, QStringLiteral("s3cret")).code, 0);
        const Run viaFile = run({QStringLiteral("--password-file"), path(QStringLiteral("newpw")),
                                  QStringLiteral("add-site"), file, QStringLiteral("Blog")});
        QCOMPARE(viaFile.code, 0);
        // The change kept the password.
        QVERIFY(run({QStringLiteral("sites"), file}, {}, QStringLiteral("s3cret")).out.contains("Blog\t0\t0\t-\n"));
        QCOMPARE(run({QStringLiteral("sites"), file}).code, 1);

        QCOMPARE(run({QStringLiteral("set-file-password"), file, QStringLiteral("--remove")}, {}, QStringLiteral("s3cret")).code, 0);
        QCOMPARE(run({QStringLiteral("sites"), file}).code, 0);
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        const QString ws = QStringLiteral("err.qgf");
        QTest::newRow("no command") << QStringList{} << 2 << QByteArray("no command");
        QTest::newRow("unknown command") << QStringList{QStringLiteral("frob")} << 2 << QByteArray("unknown command");
        QTest::newRow("missing file argument") << QStringList{QStringLiteral("sites")} << 2 << QByteArray("wrong number");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("sites"), ws, QStringLiteral("--bogus")} << 2
                                        << QByteArray("unknown option");
        QTest::newRow("no password source")
            << QStringList{QStringLiteral("add-user"), ws, QStringLiteral("--site"), QStringLiteral("Default Site"),
                           QStringLiteral("u")}
            << 2 << QByteArray("exactly one");
        QTest::newRow("bad expiry") << QStringList{QStringLiteral("add-user"), ws, QStringLiteral("--site"),
                                                   QStringLiteral("Default Site"), QStringLiteral("u"),
                                                   QStringLiteral("--generate"), QStringLiteral("--expires"),
                                                   QStringLiteral("31/12/2030")}
                                    << 2 << QByteArray("YYYY-MM-DD");
        QTest::newRow("colon in user name")
            << QStringList{QStringLiteral("add-user"), ws, QStringLiteral("--site"), QStringLiteral("Default Site"),
                           QStringLiteral("a:b"), QStringLiteral("--generate")}
            << 2 << QByteArray("colon");
        QTest::newRow("port beyond 32 bits")
            << QStringList{QStringLiteral("add-site"), ws, QStringLiteral("S"), QStringLiteral("--ftp-host"),
                           QStringLiteral("h"), QStringLiteral("--ftp-port"), QStringLiteral("99999999999")}
            << 2 << QByteArray("--ftp-port");
        QTest::newRow("unknown site") << QStringList{QStringLiteral("htpasswd"), ws, QStringLiteral("--site"),
                                                     QStringLiteral("default site")}
                                      << 1 << QByteArray("no site named");
        QTest::newRow("missing file") << QStringList{QStringLiteral("sites"), QStringLiteral("nope.qgf")} << 1
                                      << QByteArray("not found");
        QTest::newRow("not a project") << QStringList{QStringLiteral("sites"), QStringLiteral("junk.qgf")} << 1
                                       << QByteArray("Invalid File");
        QTest::newRow("bad csv") << QStringList{QStringLiteral("import-csv"), ws, QStringLiteral("bad.csv")} << 1
                                 << QByteArray("Not a valid CSV File to import");
        QTest::newRow("bad date in csv") << QStringList{QStringLiteral("import-csv"), ws, QStringLiteral("date.csv")}
                                         << 1 << QByteArray("nothing was imported");
        QTest::newRow("unwritable output") << QStringList{QStringLiteral("export-csv"), ws, QStringLiteral("-o"),
                                                          QStringLiteral("/nonexistent-dir/x.csv")}
                                           << 1 << QByteArray("x.csv");
    }

    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        if (!QFile::exists(path(QStringLiteral("err.qgf")))) {
            QCOMPARE(run({QStringLiteral("new"), path(QStringLiteral("err.qgf"))}).code, 0);
            write(QStringLiteral("junk.qgf"), "this is no zip archive");
            write(QStringLiteral("bad.csv"), "a,b\r\n1,2\r\n");
            write(QStringLiteral("date.csv"), "h1,h2,h3,h4,h5,h6,h7,h8,h9\r\n"
                                              "\"S\",\"u\",\"p\",\"No\",\"not a date\",\"\",\"\",\"\",\"\"\r\n");
        }
        const QByteArray before = read(QStringLiteral("err.qgf"));
        const Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(read(QStringLiteral("err.qgf")), before);
    }

    void help_everywhere()
    {
        const Run top = run({QStringLiteral("--help")});
        QCOMPARE(top.code, 0);
        QVERIFY(top.out.contains("set-file-password"));
        for (const char *cmd : {"new", "sites", "users", "add-site", "add-user", "htpasswd", "export-csv",
                                "export-html", "import-csv", "import-htpasswd", "import-text", "set-file-password"}) {
            const Run r = run({QString::fromLatin1(cmd), QStringLiteral("--help")});
            QCOMPARE(r.code, 0);
            QVERIFY2(r.out.startsWith(cmd), cmd);
        }
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
