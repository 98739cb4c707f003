// Runs the built quillgate-cli on real files, as a script would.
#include "file/filelock.h"
#include "file/projectfile.h"
#include "file/scrambler.h"
#include "file/zipcontainer.h"
#include "model/document.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace qg;

namespace {

// What one run of the program left behind. The code stays -1 after a crash or a time-out, so a
// comparison with 0, 1 or 2 fails in those cases too.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The CLI runs with this day as today, so dates compare the same when the run crosses midnight.
const QDate kToday(2025, 6, 15);

} // namespace

// Each test starts the program as a separate process and judges it by exit code, output and the
// files it leaves. The tests share one temporary folder, so each takes project file names of its
// own; a name used twice would let one test see another's data. Exit code 1 stands for a command
// that failed, 2 for a command line that was refused.
class TestCli : public QObject {
    Q_OBJECT
private:
    // Holds the files of the whole run and is removed with the test object. It is also the working
    // directory of the programs started, so bare file names in arguments resolve here.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Replaces a file of the same name, as opening with WriteOnly truncates it. Tests rely on this
    // when they reuse names such as "newpw".
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives an empty array for a file that cannot be opened. Tests use it to take a project's
    // bytes before a command and compare them afterwards, which shows that a refused command wrote
    // nothing.
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Sets the environment and folder for a process that has not started yet. It is apart from
    // run() because the tests for parallel and waiting commands start their processes themselves
    // and need the same surroundings.
    void prepare(QProcess &p, const QString &envPassword = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A password in the caller's environment would open protected files in tests that expect a
        // refusal.
        env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
        // A null string leaves the variable unset; an empty string that is not null would set it
        // to an empty value.
        if (!envPassword.isNull())
            env.insert(QStringLiteral("QUILLGATE_PASSWORD"), envPassword);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        // The same day as kToday, so that expected listings can be built from the constant.
        env.insert(QStringLiteral("QUILLGATE_TEST_TODAY"), kToday.toString(Qt::ISODate));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
    }
    // Runs the program to its end and collects everything. The stdin data is given in full and the
    // channel closed, so the program meets an end of input rather than waiting for more. A run
    // over 60 seconds returns a default Run with code -1.
    Run run(const QStringList &args, const QByteArray &stdinData = {}, const QString &envPassword = {},
             bool limitMemory = false)
    {
        QProcess p;
        prepare(p, envPassword);
#if !defined(__SANITIZE_ADDRESS__)
        // Left out under AddressSanitizer, which reserves far more address space than the limit
        // allows, so the program could not even start.
        if (limitMemory)
            p.setChildProcessModifier([] {
                // 1 << 30 bytes is 1 GiB, set as both the soft and the hard limit. The modifier
                // runs in the child before the program is loaded, so the test process itself keeps
                // its memory.
                const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
                setrlimit(RLIMIT_AS, &limit);
            });
#else
        Q_UNUSED(limitMemory)
#endif
        p.start(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), args);
        p.write(stdinData);
        // The channel closes once the buffered data has been written, so closing it here does not
        // cut the input short.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        // An exit code means something only after a normal exit; a crash is turned into -1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // A file with two sites and three users; returns its path.
    QString makeWorkspace(const QString &name)
    {
        // The users cover three states: alice is active, bob has expired and carol is disabled.
        // Commands that publish or list users are then expected to tell them apart.
        const QString file = path(name);
        // A failing QCOMPARE executes a bare return, which does not compile in a function that
        // returns a QString. The checks therefore sit in a lambda without a result.
        [&] {
            QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
            // The line end is not part of the password: later tests find "alice-pass" directly
            // before the end of the listed line.
            write(QStringLiteral("pw-alice"), "alice-pass\n");
            QCOMPARE(run({QStringLiteral("add-site"), file, QStringLiteral("Shop"), QStringLiteral("--ftp-host"),
                          QStringLiteral("ftp.shop.test"), QStringLiteral("--ftp-port"), QStringLiteral("2121"),
                          QStringLiteral("--ftp-user"), QStringLiteral("up"), QStringLiteral("--ftp-dir"),
                          QStringLiteral("/www")})
                         .code,
                     0);
            // The tab in the name is there on purpose, since listings separate their columns by
            // tabs and must escape it.
            QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Shop"),
                          QStringLiteral("alice"), QStringLiteral("--password-file"), path(QStringLiteral("pw-alice")),
                          QStringLiteral("--name"), QStringLiteral("Alice\tA"), QStringLiteral("--email"),
                          QStringLiteral("alice@shop.test")})
                         .code,
                     0);
            // The date lies well before kToday, which makes bob expired.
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

    // Four bytes with the lowest first, whatever the byte order of the machine: 25 becomes 19 00
    // 00 00 in hexadecimal.
    static QByteArray le32(int32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        return QByteArray(b, 4);
    }
    // A chunk is its type, the length of its body and the body. With an empty body it takes 8
    // bytes, the smallest node that can be written.
    static QByteArray chunk(int32_t type, const QByteArray &body) { return le32(type) + le32(int32_t(body.size())) + body; }
    // A project archive around an inner stream of one site node with the given body.
    static QByteArray projectAround(const QByteArray &siteNodeBody)
    {
        // The header is 256 zero bytes whose first 7 are then overwritten; memcpy leaves out the
        // literal's closing zero byte.
        QByteArray header(256, '\0');
        std::memcpy(header.data(), "\x06QGPF10", 7);
        // The length is given because the bytes contain zeros, at which a construction from the
        // literal alone would stop.
        const QByteArray magic("\x45\x20\x56\x00\x54\x00\x03\x00\x20\x00\x46\x20", 12);
        ZipArchiveWriter zip(QString(), QDateTime::currentDateTime());
        // The last number is the length of the node body that follows, so the stream is consistent
        // on the outside and a reader gets as far as the body under test.
        const QByteArray head = header + magic + le32(1) + le32(1) + le32(int32_t(siteNodeBody.size()));
        // Head and body are written one after the other, which spares another joined copy of a
        // body that can reach 80 million bytes.
        zip.write(head.constData(), head.size());
        zip.write(siteNodeBody.constData(), siteNodeBody.size());
        return zip.finish();
    }
    // Makes the inputs for hostileInputs_endInAClearError(). That test takes the existence of
    // hostile.qgf as the sign that this has run, so the file must keep this name.
    void makeHostileFiles()
    {
        QCOMPARE(run({QStringLiteral("new"), path(QStringLiteral("hostile.qgf"))}).code, 0);
        // Rows padded to the widest would take rows x widest cells.
        QByteArray ragged = "h1,h2,h3,h4,h5,h6,h7,h8,h9\r\n";
        // With the header and the wide last row there are 20002 rows, and 40000 commas make 40001
        // cells. Padded to that width the table would have about 800 million cells, though the
        // file is well under a megabyte.
        for (int i = 0; i < 20000; ++i)
            ragged += "a\r\n";
        ragged += QByteArray(40000, ',') + "\r\n";
        write(QStringLiteral("ragged.csv"), ragged);
        // Opening a FIFO for reading blocks until someone opens it for writing, which nobody does
        // here. A program that did not look at the file type first would hang.
        QCOMPARE(mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
        // resize() sets the length without writing data, and file systems that support sparse
        // files store next to nothing. The cast to qint64 comes before the shift because 5 << 30
        // does not fit into 32 bits.
        for (const char *name : {"huge.csv", "huge.qgf"}) {
            QFile f(path(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(5) << 30));
        }
        // A site whose base chunk claims ten million children, each an empty node chunk: read
        // as nodes they once took gigabytes. The archive stays small.
        const int32_t bare = 10000000;
        // The first number is the count of children the chunk claims, and it is true: as many
        // empty chunks follow, so the refusal cannot rest on a count that does not match.
        QByteArray base = le32(bare) + le32(25) + le32(0x81) + QByteArray(7, '\0');
        const QByteArray empty = chunk(1, QByteArray());
        QByteArray children;
        // 8 bytes for each of ten million children make 80 million bytes; reserving them at once
        // avoids growing the array again and again.
        children.reserve(qsizetype(empty.size()) * bare);
        for (int i = 0; i < bare; ++i)
            children += empty;
        write(QStringLiteral("bare.qgf"), projectAround(chunk(2, base + children)));
        // A record whose expiry holds the bits of a NaN.
        Record nan;
        // NaN compares false with every number, so a range check written as "too small or too
        // large" would let it pass.
        nan.expiresOn = qQNaN();
        Document doc;
        doc.addSite(QStringLiteral("S"))->data = nan;
        // Saving accepts the value, which leaves it to the reading side to refuse the file.
        QVERIFY(saveProject(path(QStringLiteral("nan.qgf")), doc, QString()).ok);
    }

private slots:
    // Qt Test runs this slot first and skips the others when it fails, so a missing folder gives
    // one failure rather than one for each test.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Checks the exact lines of both listings, since scripts split them at tabs and depend on the
    // number and order of the columns.
    void listings_showWhatWasAdded()
    {
        const QString file = makeWorkspace(QStringLiteral("list.qgf"));
        const Run sites = run({QStringLiteral("sites"), file});
        QCOMPARE(sites.code, 0);
        // "new" makes the Default Site, which has no user here and shows "-" for the missing FTP
        // host. The 3 counts alice, bob and carol, whatever their state.
        QCOMPARE(sites.out, QByteArray("Default Site\t0\t0\t-\nShop\t3\t1\tftp.shop.test\n"));

        const Run users = run({QStringLiteral("users"), file, QStringLiteral("--site"), QStringLiteral("Shop")});
        QCOMPARE(users.code, 0);
        const QString today = kToday.toString(Qt::ISODate);
        const QList<QByteArray> lines = users.out.split('\n');
        // The tab in the name is printed as a backslash and a t, so the line still splits into
        // seven columns.
        QCOMPARE(lines.value(0), QStringLiteral("Shop\talice\tactive\tnever\t%1\tAlice\\tA\talice@shop.test").arg(today).toUtf8());
        // Bob has neither name nor email. Both columns are still printed empty, hence the two tabs
        // at the end.
        QCOMPARE(lines.value(1), QStringLiteral("Shop\tbob\texpired\t2001-02-03\t%1\t\t").arg(today).toUtf8());
        QVERIFY(lines.value(2).startsWith("Shop\tcarol\tdisabled\tnever\t"));
        // Passwords stay out of the listing unless --show-passwords is given, which adds them as
        // the last column.
        QVERIFY(!users.out.contains("alice-pass"));

        const Run shown = run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")});
        QVERIFY(shown.out.contains("\talice@shop.test\talice-pass\n"));
        QVERIFY(shown.out.contains("\tbob-pass\n"));
    }

    // Names and notes come from whoever wrote the file; printed raw, ESC and OSC sequences would
    // rewrite the terminal of the one who lists them.
    void controlCharacters_escapedInListingsAndErrors()
    {
        const QString file = path(QStringLiteral("esc.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        // The literal is split after \x07 because a hex escape takes as many hex digits as follow,
        // and the E of "Eve" is one.
        QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Default Site"),
                      QStringLiteral("eve"), QStringLiteral("--generate"), QStringLiteral("--name"),
                      QStringLiteral("\x1b]0;owned\x07" "Eve"), QStringLiteral("--notes"), QStringLiteral("\x1b[2Jgone")})
                     .code,
                 0);
        const Run plain = run({QStringLiteral("users"), file});
        QCOMPARE(plain.code, 0);
        // The doubled backslash in the source stands for a single one: the output holds the four
        // visible characters \x1b in place of the ESC byte.
        QVERIFY2(plain.out.contains("\\x1b]0;owned\\x07Eve"), plain.out.constData());
        const Run json = run({QStringLiteral("users"), file, QStringLiteral("--json")});
        QCOMPARE(json.code, 0);
        for (const Run &r : {plain, json}) {
            QVERIFY(!r.out.contains('\x1b'));
            QVERIFY(!r.out.contains('\x07'));
        }
        // The note's readable rest must still be there, so escaping has not dropped the value.
        QVERIFY(json.out.contains("gone"));

        // A C1 control (CSI as one character) in an error message, and ESC too.
        const Run err = run({QStringLiteral("users"), file, QStringLiteral("--site"),
                             QString(QChar(0x9B)) + QStringLiteral("2J\x1b[H")});
        QCOMPARE(err.code, 1);
        QVERIFY2(err.err.contains("\\x9b2J\\x1b[H"), err.err.constData());
        // C2 9B is the UTF-8 form of U+009B. Looking for ESC alone would miss it, as it starts a
        // control sequence in a single character.
        QVERIFY(!err.err.contains("\xc2\x9b"));
    }

    // The printed password is the user's only notice of it, so it has to equal the stored one.
    // With a single user in the file the listing ends with that password, which the last check
    // uses.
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

    // Checks the lines written, then lets Apache's own htpasswd tool confirm that the hash matches
    // the password. That tool must be installed and on the search path.
    void htpasswd_onlyActiveUsers_acceptedByApache()
    {
        const QString file = makeWorkspace(QStringLiteral("ht.qgf"));
        const Run r = run({QStringLiteral("htpasswd"), file, QStringLiteral("--site"), QStringLiteral("Shop")});
        QCOMPARE(r.code, 0);
        // $2a$ marks a bcrypt hash and 04 its cost. The salt differs from run to run, so the rest
        // of the line cannot be compared with a fixed text.
        QVERIFY(r.out.startsWith("alice:$2a$04$"));
        QVERIFY(r.out.endsWith("\r\n"));
        QCOMPARE(r.out.count('\n'), 1); // bob expired, carol disabled
        QCOMPARE(run({QStringLiteral("htpasswd"), file, QStringLiteral("--site"), QStringLiteral("Shop"),
                      QStringLiteral("-o"), path(QStringLiteral("out.htpasswd"))})
                     .code,
                 0);
        QProcess check;
        // With -v the tool verifies a password instead of setting it, and -b takes the password
        // from the arguments. It exits with 0 on a match.
        check.start(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), path(QStringLiteral("out.htpasswd")),
                                                  QStringLiteral("alice"), QStringLiteral("alice-pass")});
        QVERIFY(check.waitForFinished());
        QCOMPARE(check.exitCode(), 0);
    }

    // Exports a workspace, imports the CSV into a new file and expects the same listing, passwords
    // included. The sample covers a tab in a name, an expiry date and a disabled user, so losing
    // one of these on the way would show.
    void exportsAndCsvImport_roundTrip()
    {
        const QString file = makeWorkspace(QStringLiteral("exp.qgf"));
        QCOMPARE(run({QStringLiteral("export-csv"), file, QStringLiteral("-o"), path(QStringLiteral("u.csv"))}).code, 0);
        // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding.
        QVERIFY(read(QStringLiteral("u.csv")).startsWith("\xEF\xBB\xBFSite,Username,Password"));
        QCOMPARE(run({QStringLiteral("export-html"), file, QStringLiteral("-o"), path(QStringLiteral("u.html"))}).code, 0);
        QVERIFY(read(QStringLiteral("u.html")).contains("<td>Shop</td><td>alice</td><td>alice-pass</td>"));

        const QString target = path(QStringLiteral("imp.qgf"));
        QCOMPARE(run({QStringLiteral("new"), target}).code, 0);
        QCOMPARE(run({QStringLiteral("import-csv"), target, path(QStringLiteral("u.csv"))}).code, 0);
        const QByteArray before = run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")}).out;
        // The Default Site does not disturb the comparison: it has no users and so no line in
        // either listing.
        QCOMPARE(run({QStringLiteral("users"), target, QStringLiteral("--show-passwords")}).out, before);
    }

    // Each import makes a site of its own, named after its source. These files bring no readable
    // passwords, so the caller picks one for all users or has them generated.
    void importNames_newSiteWithFixedOrGeneratedPasswords()
    {
        const QString file = path(QStringLiteral("names.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        write(QStringLiteral("in.htpasswd"), "bob:$2y$05$abc\r\n\r\n");
        write(QStringLiteral("fixed"), "same\n");
        // A fixed password comes from a file rather than an argument, as arguments can be seen in
        // the process list. Its line end is dropped: the listing shows "same".
        QCOMPARE(run({QStringLiteral("import-htpasswd"), file, path(QStringLiteral("in.htpasswd")),
                      QStringLiteral("--fixed-password-file"), path(QStringLiteral("fixed"))})
                     .code,
                 0);
        write(QStringLiteral("in.txt"), "x1\ny2\n");
        QCOMPARE(run({QStringLiteral("import-text"), file, path(QStringLiteral("in.txt")), QStringLiteral("--generate")}).code, 0);
        const QByteArray users = run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")}).out;
        QVERIFY(users.contains("Import from HTPasswd file - "));
        QVERIFY(users.contains("\tbob\tactive\tnever\t"));
        QCOMPARE(users.count("\tsame\n"), 1); // bob; the blank line is no user
        QVERIFY(users.contains("Import from file in.txt - "));
        // The Default Site and one site for each of the two imports.
        QCOMPARE(run({QStringLiteral("sites"), file}).out.count('\n'), 3);
    }

    // Walks one file through its protection: setting a password, opening with none, a wrong one
    // and the right one, changing the content, and removing the password again.
    void protectedFile_passwordFromEnvironmentOrFile()
    {
        const QString file = makeWorkspace(QStringLiteral("prot.qgf"));
        write(QStringLiteral("newpw"), "s3cret\n");
        QCOMPARE(run({QStringLiteral("set-file-password"), file, QStringLiteral("--new-password-file"),
                      path(QStringLiteral("newpw"))})
                     .code,
                 0);
        // The bytes right after protection was set. The attempts with no or a wrong password are
        // compared with them below.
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
            // One line in all: the failure is told once, with no second message after it.
            QCOMPARE(bad.err.count('\n'), 1);
        }
        QCOMPARE(read(QStringLiteral("prot.qgf")), saved);

        QCOMPARE(run({QStringLiteral("sites"), file}, {}, QStringLiteral("s3cret")).code, 0);
        // The option for the file's password stands before the command here. The file ends with a
        // line break while the variable above has none, and both open the project.
        const Run viaFile = run({QStringLiteral("--password-file"), path(QStringLiteral("newpw")),
                                  QStringLiteral("add-site"), file, QStringLiteral("Blog")});
        QCOMPARE(viaFile.code, 0);
        // The change kept the password.
        QVERIFY(run({QStringLiteral("sites"), file}, {}, QStringLiteral("s3cret")).out.contains("Blog\t0\t0\t-\n"));
        // Still refused without a password, so saving the new site has not left the file
        // unprotected.
        QCOMPARE(run({QStringLiteral("sites"), file}).code, 1);

        // Taking the protection off needs the present password too; afterwards the file opens
        // without one.
        QCOMPARE(run({QStringLiteral("set-file-password"), file, QStringLiteral("--remove")}, {}, QStringLiteral("s3cret")).code, 0);
        QCOMPARE(run({QStringLiteral("sites"), file}).code, 0);
    }

    // A new password gets AES-256, --legacy and --aes switch the protection keeping the
    // password, other commands keep what the file has, and the listings read both.
    void fileProtection_aesAndLegacy()
    {
        const QString file = makeWorkspace(QStringLiteral("kind.qgf"));
        // In a ZIP file the compression method is a 16-bit little-endian number at offset 8 of the
        // first local header. AES entries carry 99 there, while legacy encryption leaves the real
        // method, 8 for deflate. The file is read anew on each call, so the value is the state
        // after the last command.
        const auto method = [&] { return qFromLittleEndian<uint16_t>(read(QStringLiteral("kind.qgf")).constData() + 8); };
        const QString pw = QStringLiteral("Long pass 42");
        write(QStringLiteral("newpw"), pw.toUtf8() + '\n');
        const QStringList setPw{QStringLiteral("set-file-password"), file};

        QCOMPARE(run(setPw + QStringList{QStringLiteral("--aes")}).code, 1); // no password yet
        QCOMPARE(run(setPw + QStringList{QStringLiteral("--new-password-file"), path(QStringLiteral("newpw"))}).code, 0);
        QCOMPARE(method(), uint16_t(99));
        // A command that merely edits has to save with the protection it found; the method is
        // checked again right after it.
        QCOMPARE(run({QStringLiteral("add-site"), file, QStringLiteral("Blog")}, {}, pw).code, 0);
        QCOMPARE(method(), uint16_t(99));

        QCOMPARE(run(setPw + QStringList{QStringLiteral("--legacy")}, {}, pw).code, 0);
        QCOMPARE(method(), uint16_t(8));
        // The same for a legacy file: it must not be moved to AES without being asked.
        QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Blog"),
                      QStringLiteral("ann"), QStringLiteral("--generate")},
                     {}, pw)
                     .code,
                 0);
        QCOMPARE(method(), uint16_t(8));
        QVERIFY(run({QStringLiteral("users"), file}, {}, pw).out.contains("ann"));

        QCOMPARE(run(setPw + QStringList{QStringLiteral("--aes")}, {}, pw).code, 0);
        QCOMPARE(method(), uint16_t(99));
        // The site added under AES and the user added under the legacy protection are both there
        // after two conversions.
        QVERIFY(run({QStringLiteral("sites"), file}, {}, pw).out.contains("Blog\t1\t"));
        QVERIFY(run({QStringLiteral("users"), file}, {}, pw).out.contains("ann"));
        // Differs from the password in the case of its first letter alone.
        const Run wrong = run({QStringLiteral("sites"), file}, {}, QStringLiteral("long pass 42"));
        QCOMPARE(wrong.code, 1);
        QVERIFY(wrong.err.contains("invalid password"));

        const QByteArray before = read(QStringLiteral("kind.qgf"));
        // Two kinds at once, removing while choosing a kind, and no option at all are each refused
        // as a wrong command line, before the file is touched.
        for (const QStringList &bad : {QStringList{QStringLiteral("--aes"), QStringLiteral("--legacy")},
                                       QStringList{QStringLiteral("--remove"), QStringLiteral("--aes")},
                                       QStringList{}})
            QCOMPARE(run(setPw + bad, {}, pw).code, 2);
        QCOMPARE(read(QStringLiteral("kind.qgf")), before);
    }

    // Code 2 is for a command line that is wrong in itself, 1 for one that is well formed but
    // fails on the data or the files. The message is a part of the error text, not the whole of
    // it. The file names are relative and resolve in the test folder.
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
        // The command adds a user without any of the password options; it must name the need for
        // exactly one instead of storing an empty password.
        QTest::newRow("no password source")
            << QStringList{QStringLiteral("add-user"), ws, QStringLiteral("--site"), QStringLiteral("Default Site"),
                           QStringLiteral("u")}
            << 2 << QByteArray("exactly one");
        QTest::newRow("bad expiry") << QStringList{QStringLiteral("add-user"), ws, QStringLiteral("--site"),
                                                   QStringLiteral("Default Site"), QStringLiteral("u"),
                                                   QStringLiteral("--generate"), QStringLiteral("--expires"),
                                                   QStringLiteral("31/12/2030")}
                                    << 2 << QByteArray("YYYY-MM-DD");
        // In an .htpasswd line the first colon ends the user name, so "a:b" would be read back as
        // user "a".
        QTest::newRow("colon in user name")
            << QStringList{QStringLiteral("add-user"), ws, QStringLiteral("--site"), QStringLiteral("Default Site"),
                           QStringLiteral("a:b"), QStringLiteral("--generate")}
            << 1 << QByteArray("colon");
        QTest::newRow("port beyond 32 bits")
            << QStringList{QStringLiteral("add-site"), ws, QStringLiteral("S"), QStringLiteral("--ftp-host"),
                           QStringLiteral("h"), QStringLiteral("--ftp-port"), QStringLiteral("99999999999")}
            << 2 << QByteArray("--ftp-port");
        // A TCP port is 1..65535; what the dialog refuses the command line refuses too.
        for (const char *port : {"0", "65536"})
            QTest::addRow("port %s", port) << QStringList{QStringLiteral("add-site"), ws, QStringLiteral("S"),
                                                         QStringLiteral("--ftp-host"), QStringLiteral("h"),
                                                         QStringLiteral("--ftp-port"), QLatin1String(port)}
                                           << 2 << QByteArray("from 1 to 65535");
        // FTP commands end at a line break, so the rest of this value would reach the server as a
        // command of its own, here DELE.
        QTest::newRow("line break in FTP user")
            << QStringList{QStringLiteral("add-site"), ws, QStringLiteral("S"), QStringLiteral("--ftp-host"),
                           QStringLiteral("h"), QStringLiteral("--ftp-user"), QStringLiteral("u\r\nDELE x")}
            << 2 << QByteArray("--ftp-user must not contain a line break");
        // The same rule must hold when a site is edited, not just when it is added; here the
        // second line would be RMD.
        QTest::newRow("line break in FTP folder on edit")
            << QStringList{QStringLiteral("edit-site"), ws, QStringLiteral("Default Site"), QStringLiteral("--ftp-host"),
                           QStringLiteral("h"), QStringLiteral("--ftp-dir"), QStringLiteral("www\nRMD x")}
            << 2 << QByteArray("--ftp-dir must not contain a line break");
        // Site names are matched with their case: the file has "Default Site".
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
        // The error has to name the output file, since the project file on the same command line
        // is fine.
        QTest::newRow("unwritable output") << QStringList{QStringLiteral("export-csv"), ws, QStringLiteral("-o"),
                                                          QStringLiteral("/nonexistent-dir/x.csv")}
                                           << 1 << QByteArray("x.csv");
    }

    // Expects a matching message, nothing on standard output, which a script may be piping onward,
    // and an unchanged project.
    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        // The first row makes the files and the later rows reuse them. They can share err.qgf
        // because no row may change it, which the last check confirms.
        if (!QFile::exists(path(QStringLiteral("err.qgf")))) {
            QCOMPARE(run({QStringLiteral("new"), path(QStringLiteral("err.qgf"))}).code, 0);
            write(QStringLiteral("junk.qgf"), "this is no zip archive");
            write(QStringLiteral("bad.csv"), "a,b\r\n1,2\r\n");
            // Header and row both have nine columns, so the width is right and the date is what
            // stops the import.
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

    // Ten processes add a user to the same file at once. Each reads the project, changes it and
    // writes it back, so without a lock held over the whole sequence a later save would drop users
    // saved in between.
    void parallelCommands_loseNoUser()
    {
        const QString file = path(QStringLiteral("parallel.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        write(QStringLiteral("pw-par"), "pw\n");
        // A QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int i = 0; i < 10; ++i) {
            auto &p = procs.emplace_back(std::make_unique<QProcess>());
            prepare(*p);
            // The loop does not wait for any process, so that they overlap; the waiting is done in
            // a second loop.
            p->start(QStringLiteral(QG_BIN_DIR "/quillgate-cli"),
                     {QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Default Site"),
                      QStringLiteral("user%1").arg(i), QStringLiteral("--password-file"), path(QStringLiteral("pw-par"))});
        }
        QStringList added;
        for (int i = 0; i < 10; ++i) {
            QProcess &p = *procs[size_t(i)];
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            // Collects the users whose command reported success. A command may fail only because
            // of the lock, and must say so.
            if (p.exitCode() == 0)
                added << QStringLiteral("user%1").arg(i);
            else
                QVERIFY2(p.readAllStandardError().contains("locked"), "a failed command says why");
        }
        const Run users = run({QStringLiteral("users"), file});
        QCOMPARE(users.code, 0);
        QStringList present;
        // The output ends with a line break, so the last piece is empty. The user name is the
        // second column.
        for (const QByteArray &line : users.out.split('\n'))
            if (!line.isEmpty())
                present << QString::fromUtf8(line.split('\t').value(1));
        // The order in which processes get the lock is left to chance, so both lists are sorted
        // before comparing.
        present.sort();
        added.sort();
        // A name in added but not in present would be a command that reported success and whose
        // user was then lost.
        QCOMPARE(present, added);
        QCOMPARE(added.size(), 10); // ten quick commands fit well inside the default wait
    }

    void lockedFile_waitsAsLongAsAskedThenFails()
    {
        const QString file = path(QStringLiteral("held.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        const QByteArray before = read(QStringLiteral("held.qgf"));
        // Taken in the test process and kept until unlockProjectFile() below, so the commands in
        // between find the file held by somebody else.
        const int handle = lockProjectFile(file); // as the window holds a file it has open
        QVERIFY(handle >= 0);
        QElapsedTimer timer;
        timer.start();
        // A wait of 0 means one attempt; the 5 seconds below leave time for starting the program
        // but not for a long wait.
        Run r = run({QStringLiteral("--wait"), QStringLiteral("0"), QStringLiteral("add-site"), file, QStringLiteral("X")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("held.qgf: the file is locked by another program\n"), r.err.constData());
        QVERIFY(timer.elapsed() < 5000);
        timer.restart();
        // Reading the file waits for the lock as well. The option is accepted after the command
        // too, and in the form with an equals sign.
        r = run({QStringLiteral("sites"), file, QStringLiteral("--wait=1")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("still locked by another program after waiting 1 s"), r.err.constData());
        // A run shorter than the second asked for would have given up early.
        QVERIFY(timer.elapsed() >= 1000);
        QCOMPARE(read(QStringLiteral("held.qgf")), before);
        QCOMPARE(run({QStringLiteral("sites"), file, QStringLiteral("--wait"), QStringLiteral("x")}).code, 2);

        // Let go while a command waits: it goes on.
        QProcess waiting;
        prepare(waiting);
        waiting.start(QStringLiteral(QG_BIN_DIR "/quillgate-cli"), {QStringLiteral("add-site"), file, QStringLiteral("Y")});
        // Without --wait the default applies. After 300 ms the command must still be running,
        // which shows that it waits and has not failed at once.
        QTest::qWait(300);
        QCOMPARE(waiting.state(), QProcess::Running);
        unlockProjectFile(handle);
        QVERIFY(waiting.waitForFinished(20000));
        QCOMPARE(waiting.exitCode(), 0);
        // The line exists only if the command went on after the release and saved its change.
        QVERIFY(run({QStringLiteral("sites"), file}).out.contains("\nY\t0\t0\t-\n"));
    }

    // Some texts do not fit the project's format. The command must name each one and refuse to
    // save, unless --accept-changes allows the altered form.
    void valuesTheFileCannotHold_needAcceptChanges()
    {
        const QString file = path(QStringLiteral("changes.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        const QByteArray before = read(QStringLiteral("changes.qgf"));
        // The name starts with a letter the file cannot store, and the email has 300 characters
        // where 255 fit. Two different losses in one command show that both are reported.
        const QStringList add = {QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Default Site"),
                                 QStringLiteral("lukasz"), QStringLiteral("--generate"), QStringLiteral("--name"),
                                 QStringLiteral("\u0141ukasz"), QStringLiteral("--email"), QString(300, u'e')};
        Run r = run(add);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("user \"lukasz\" of site \"Default Site\" (Name): characters the file cannot hold become \"?\""), r.err.constData());
        QVERIFY2(r.err.contains("user \"lukasz\" of site \"Default Site\" (Email): cut to 255 characters"), r.err.constData());
        QVERIFY(r.err.contains("--accept-changes"));
        QCOMPARE(read(QStringLiteral("changes.qgf")), before);
        // Site names fall under the same rule. The message quotes the name as it was given, not
        // with question marks.
        r = run({QStringLiteral("add-site"), file, QStringLiteral("\u0421\u0430\u0439\u0442")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("site \"\u0421\u0430\u0439\u0442\" (Name): ").toUtf8()), r.err.constData());

        r = run(add + QStringList{QStringLiteral("--accept-changes")});
        QCOMPARE(r.code, 0);
        // Even when accepted, the changes are listed on standard error, so a script's log shows
        // what was altered.
        QVERIFY2(r.err.contains("changed on saving: user \"lukasz\" of site \"Default Site\" (Name)"), r.err.constData());
        // One question mark for the one letter that was lost; the rest of the name is kept.
        QVERIFY(run({QStringLiteral("users"), file}).out.contains("\t?ukasz\t"));

        // A password is never changed, whatever is accepted.
        write(QStringLiteral("pw-cyr"), QStringLiteral("\u0436\u0436").toUtf8());
        // The user would think the password given is in force while the file held another, so this
        // ends in an error despite the option.
        r = run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Default Site"),
                 QStringLiteral("ivan"), QStringLiteral("--password-file"), path(QStringLiteral("pw-cyr")),
                 QStringLiteral("--accept-changes")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("cannot store user \"ivan\" of site \"Default Site\" (Password)"), r.err.constData());
    }

    // The project is built through the library because it needs a password field that does not
    // unscramble. Listing such a file works with a warning; publishing its passwords is refused.
    void damagedPassword_reportedAndNeverPublished()
    {
        const QString file = path(QStringLiteral("damaged.qgf"));
        Document doc;
        doc.newDocument();
        Node *site = doc.site(0);
        site->data.ftpSettings = true;
        // An address and port are set so that "upload" has all it needs to connect. A refusal is
        // then due to the password and not to missing settings.
        site->data.siteAddr = QStringLiteral("127.0.0.1");
        site->data.sitePort = 9;
        site->data.siteUser = QStringLiteral("up");
        site->data.sitePassword = QStringLiteral("ftp");
        Record &ann = doc.addUserNode(site)->data;
        ann.username = QStringLiteral("ann");
        ann.neverExpires = true;
        // Key characters without filler: a field that does not unscramble.
        ann.damagedPasswordField = ScrambleKey.left(3).toLatin1();
        // A second user with a readable password: one damaged entry is enough to stop the whole
        // publication.
        Record &bob = doc.addUserNode(site)->data;
        bob.username = QStringLiteral("bob");
        bob.password = QStringLiteral("b");
        bob.neverExpires = true;
        QVERIFY(saveProject(file, doc, QString()).ok);

        const QByteArray named = "the password of user \"ann\" of site \"Default Site\" could not be read";
        Run r = run({QStringLiteral("users"), file, QStringLiteral("--show-passwords")});
        // A listing still succeeds, since the other users can be read; the warning on standard
        // error names the user and the site.
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(named), r.err.constData());
        QVERIFY(r.out.contains("\tann\tactive\tnever\t"));
        QVERIFY(!r.out.contains('\x01'));
        // Another command's save keeps the damage; it does not turn into an empty password.
        QCOMPARE(run({QStringLiteral("add-site"), file, QStringLiteral("Other")}).code, 0);
        // Both commands run after the save above, so they also show that the damage was still
        // recorded in the saved file.
        for (const QStringList &publish :
             {QStringList{QStringLiteral("htpasswd"), file, QStringLiteral("--site"), QStringLiteral("Default Site")},
              QStringList{QStringLiteral("upload"), file, QStringLiteral("--site"), QStringLiteral("Default Site")}}) {
            r = run(publish);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("The password of user \"ann\" of site \"Default Site\" could not be read"),
                     r.err.constData());
            QVERIFY(!r.err.contains("127.0.0.1")); // refused before connecting
        }
    }

    // Every row must be stopped by a limit or a check of the program itself, with the message that
    // belongs to it. Running into the memory limit would end in another message or a crash.
    void hostileInputs_endInAClearError_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        const QString ws = QStringLiteral("hostile.qgf");
        const auto import = [&](const char *command, const QString &in) {
            QStringList a{QString::fromLatin1(command), ws, in};
            // The CSV holds passwords of its own; the other two imports need a source for them, or
            // they would fail on the command line before reading the input.
            if (qstrcmp(command, "import-csv") != 0)
                a << QStringLiteral("--generate");
            return a;
        };
        const auto sites = [](const QString &f) { return QStringList{QStringLiteral("sites"), f}; };
        QTest::newRow("ragged csv") << import("import-csv", QStringLiteral("ragged.csv"))
                                    << QByteArray("Not a valid CSV File to import");
        // A device that never ends: reading it to the end would fill the memory.
        QTest::newRow("/dev/zero as text") << import("import-text", QStringLiteral("/dev/zero"))
                                           << QByteArray("It is not a regular file.");
        QTest::newRow("fifo as .htpasswd") << import("import-htpasswd", QStringLiteral("fifo"))
                                           << QByteArray("It is not a regular file.");
        QTest::newRow("5 GB csv") << import("import-csv", QStringLiteral("huge.csv"))
                                  << QByteArray("It is larger than 1 GiB.");
        QTest::newRow("5 GB project") << sites(QStringLiteral("huge.qgf")) << QByteArray("It is larger than 1 GiB.");
        QTest::newRow("fifo project") << sites(QStringLiteral("fifo")) << QByteArray("It is not a regular file.");
        QTest::newRow("ten million bare nodes") << sites(QStringLiteral("bare.qgf"))
                                                << QByteArray("A node's user data chunk is missing.");
        QTest::newRow("NaN expiry") << sites(QStringLiteral("nan.qgf")) << QByteArray("A date is not a finite number.");
    }

    // Run with a limit on the address space, so what would once have taken gigabytes fails the
    // program instead of the machine; each must end in one error line and status 1.
    void hostileInputs_endInAClearError()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        // The first row makes the files, in the test process and without the memory limit, which
        // applies to the child started below.
        if (!QFile::exists(path(QStringLiteral("hostile.qgf"))))
            makeHostileFiles();
        const QByteArray before = read(QStringLiteral("hostile.qgf"));
        const Run r = run(args, {}, {}, true);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), r.err.constData());
        // Some rows read another file and never name this one; for the imports it is the target,
        // and a failed import must leave it as it was.
        QCOMPARE(read(QStringLiteral("hostile.qgf")), before);
    }

    // A user with an empty name would give the .htpasswd line ":hash", which lets in anyone who
    // sends an empty user name: blank lines give no user, an empty fixed password is refused,
    // and no output ever holds such a line.
    void imports_neverMakeAUserWithoutNameOrPassword()
    {
        const QString file = path(QStringLiteral("blank.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        // Three lines are blank: the empty one after ann, the one with a space and a tab, and the
        // empty one at the end.
        write(QStringLiteral("blank.txt"), "ann\n\n \t\nbob\n\n");
        write(QStringLiteral("pw"), "secret\n");
        // A lone line break: the file exists and can be read, but the password in it is empty.
        write(QStringLiteral("nopw"), "\n");
        const Run text = run({QStringLiteral("import-text"), file, path(QStringLiteral("blank.txt")),
                              QStringLiteral("--fixed-password-file"), path(QStringLiteral("pw"))});
        QCOMPARE(text.code, 0);
        QVERIFY2(text.err.contains("3 lines held no user and were skipped: 3 blank lines."), text.err.constData());
        const QByteArray users = run({QStringLiteral("users"), file}).out;
        QCOMPARE(users.count('\n'), 2);
        QVERIFY(users.contains("\tann\t") && users.contains("\tbob\t"));

        const QByteArray before = read(QStringLiteral("blank.qgf"));
        for (const char *command : {"import-text", "import-htpasswd"}) {
            write(QStringLiteral("names"), "carl:$2y$05$abc\n");
            // An empty password would let users log in without one, so both commands must refuse
            // before they add anybody.
            const Run empty = run({QString::fromLatin1(command), file, path(QStringLiteral("names")),
                                   QStringLiteral("--fixed-password-file"), path(QStringLiteral("nopw"))});
            QCOMPARE(empty.code, 1);
            QVERIFY2(empty.err.contains("The fixed password is empty"), empty.err.constData());
            QCOMPARE(read(QStringLiteral("blank.qgf")), before);
        }

        // A CSV file can still bring in a user without a name; the .htpasswd leaves it out.
        const QList<QByteArray> exported = run({QStringLiteral("export-csv"), file, QStringLiteral("-o"),
                                                QStringLiteral("-")}).out.split('\n');
        // The first line is the header, so this is ann's row. Splitting at the line feed leaves
        // the carriage return in place, and adding '\n' again restores the original line end.
        QByteArray row = exported.value(1);
        row.replace("\"ann\"", "\"\"");
        write(QStringLiteral("noname.csv"), exported.value(0) + '\n' + row + '\n');
        QCOMPARE(run({QStringLiteral("import-csv"), file, path(QStringLiteral("noname.csv"))}).code, 0);
        // The import put its own text into the site name, so the name is taken from the row:
        // mid(1) drops the opening quote and the split ends at the closing one.
        const Run ht = run({QStringLiteral("htpasswd"), file, QStringLiteral("--site"), exported.value(1).mid(1).split('"').value(0)});
        QCOMPARE(ht.code, 0);
        QCOMPARE(ht.out.count('\n'), 2); // ann and bob
        QVERIFY2(!ht.out.startsWith(':') && !ht.out.contains("\n:"), ht.out.constData());
    }

    // Every line that gave no user is told, by kind.
    void importHtpasswd_tellsEverySkippedLineByKind()
    {
        const QString file = path(QStringLiteral("kinds.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        // In order: a user, a blank line, a comment, a line without a colon and one that starts
        // with it. One user and four skipped lines, a different reason for each.
        write(QStringLiteral("kinds.htpasswd"), "bob:$2y$05$abc\r\n\r\n# old users\r\nno colon\r\n:$2y$05$def\r\n");
        const Run r = run({QStringLiteral("import-htpasswd"), file, path(QStringLiteral("kinds.htpasswd")),
                           QStringLiteral("--keep-passwords")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains("4 lines held no user and were skipped: 1 blank line, 1 comment line, 1 line without "
                                "a colon (:), 1 line without a user name before its colon."),
                 r.err.constData());
    }

    // Blank lines, the last one most editors add too, are no rows; a row of another width is
    // refused by the line it starts on.
    void importCsv_skipsBlankLines_namesARowOfAnotherWidth()
    {
        // The workspace gives a header and three user rows. The test first adds blank lines that
        // must not matter, then a short row that must be refused.
        const QString file = makeWorkspace(QStringLiteral("csvblank.qgf"));
        const QByteArray csv = run({QStringLiteral("export-csv"), file, QStringLiteral("-o"), QStringLiteral("-")}).out;
        QList<QByteArray> lines = csv.split('\n');
        // The split left each line its carriage return, so "\r" becomes an empty line with the
        // usual ending. The lines are now header, alice, blank, bob, carol and an empty last
        // piece.
        lines.insert(2, "\r");
        write(QStringLiteral("blank.csv"), lines.join('\n') + "\r\n\r\n");
        const QString target = path(QStringLiteral("csvtarget.qgf"));
        QCOMPARE(run({QStringLiteral("new"), target}).code, 0);
        const Run ok = run({QStringLiteral("import-csv"), target, path(QStringLiteral("blank.csv"))});
        QVERIFY2(ok.code == 0, ok.err.constData());
        // Alice, bob and carol; the blank lines gave no users.
        QCOMPARE(run({QStringLiteral("users"), target, QStringLiteral("--site"), QStringLiteral("Shop")}).out.count('\n'), 3);

        // Index 4 is the fifth line of the file. The blank line above it is counted, so the number
        // in the message is the one an editor shows.
        lines.insert(4, "\"Shop\",\"dan\"\r");
        write(QStringLiteral("short.csv"), lines.join('\n'));
        const QByteArray before = read(QStringLiteral("csvtarget.qgf"));
        const Run refused = run({QStringLiteral("import-csv"), target, path(QStringLiteral("short.csv"))});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("Not a valid CSV File to import") &&
                     refused.err.contains("The row on line 5 has 2 columns."),
                 refused.err.constData());
        // The rows before the short one were fine, yet none of them may have been added: a CSV
        // file is imported whole or not at all.
        QCOMPARE(read(QStringLiteral("csvtarget.qgf")), before);
    }

    // An ESC in a value reaches no terminal: escaped in CSV on standard output, a numeric
    // reference in HTML; a CSV file keeps the value's bytes.
    void exports_controlCharacters()
    {
        const QString file = path(QStringLiteral("ctl.qgf"));
        QCOMPARE(run({QStringLiteral("new"), file}).code, 0);
        // The ESC goes into the user name and a line break into the notes. The first has to be
        // escaped on the terminal, while the second is legitimate inside a quoted CSV field.
        QCOMPARE(run({QStringLiteral("add-user"), file, QStringLiteral("--site"), QStringLiteral("Default Site"),
                      QStringLiteral("eve\x1b[2J"), QStringLiteral("--generate"), QStringLiteral("--notes"),
                      QStringLiteral("a\r\nb")})
                     .code,
                 0);
        const Run csvOut = run({QStringLiteral("export-csv"), file, QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(csvOut.code, 0);
        QVERIFY2(csvOut.out.contains("\"eve\\x1b[2J\"") && !csvOut.out.contains('\x1b'), csvOut.out.constData());
        QVERIFY(csvOut.out.contains("\"a\r\nb\"\r\n")); // the record's line structure stays
        const Run htmlOut = run({QStringLiteral("export-html"), file, QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(htmlOut.code, 0);
        // 27 is the decimal value of ESC, hexadecimal 1B.
        QVERIFY2(htmlOut.out.contains("<td>eve&#27;[2J</td>") && !htmlOut.out.contains('\x1b'), htmlOut.out.constData());
        QCOMPARE(run({QStringLiteral("export-csv"), file, QStringLiteral("-o"), path(QStringLiteral("ctl.csv"))}).code, 0);
        // The real ESC byte, not its escaped spelling: a file is read by programs, and an import
        // must get back the value that was exported.
        QVERIFY(read(QStringLiteral("ctl.csv")).contains("\"eve\x1b[2J\""));
    }

    // About one wrong password in 256 passes the legacy check byte; its content then fails. That
    // is told as a wrong password or a damaged file, never as a plain read error.
    void wrongPasswordPastTheCheckByte_saysWrongOrDamaged()
    {
        const QString file = makeWorkspace(QStringLiteral("check.qgf"));
        write(QStringLiteral("legacypw"), "Right\n");
        QCOMPARE(run({QStringLiteral("set-file-password"), file, QStringLiteral("--new-password-file"),
                      path(QStringLiteral("legacypw")), QStringLiteral("--legacy")})
                     .code,
                 0);
        // The library is used directly because finding a fitting password may take hundreds of
        // tries, each of which would otherwise start a process.
        EncryptedZipFile zip;
        QVERIFY(zip.open(read(QStringLiteral("check.qgf"))));
        QString wrong;
        // Tries wrong0, wrong1 and so on until one is not rejected by the check byte. At about one
        // chance in 256, 100000 tries practically always suffice; the limit keeps a reader that
        // rejects them all from looping forever.
        for (int i = 0; wrong.isEmpty() && i < 100000; ++i) {
            zip.password = QStringLiteral("wrong%1").arg(i);
            // Another error or none at all means that the password got past the check byte, which
            // is all that is needed here.
            if (zip.openEntry(0).error != ZipError::ZipInvalidPassword)
                wrong = zip.password;
        }
        QVERIFY(!wrong.isEmpty());
        const Run r = run({QStringLiteral("sites"), file}, {}, wrong);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("invalid password, or the file is damaged"), r.err.constData());
        // The right password still opens the file, so the error above came from the password and
        // not from damage.
        QCOMPARE(run({QStringLiteral("sites"), file}, {}, QStringLiteral("Right")).code, 0);
    }

    void help_everywhere()
    {
        const Run top = run({QStringLiteral("--help")});
        QCOMPARE(top.code, 0);
        QVERIFY(top.out.contains("set-file-password"));
        QVERIFY(top.out.contains("--wait SECONDS"));
        QVERIFY(top.out.contains("--accept-changes"));
        // The list is kept by hand: a command is covered by this check only once its name is added
        // here. Help must work without the arguments a command otherwise requires.
        for (const char *cmd : {"new", "sites", "users", "add-site", "add-user", "htpasswd", "export-csv",
                                "export-html", "import-csv", "import-htpasswd", "import-text", "set-file-password"}) {
            const Run r = run({QString::fromLatin1(cmd), QStringLiteral("--help")});
            QCOMPARE(r.code, 0);
            QVERIFY2(r.out.startsWith(cmd), cmd);
        }
    }
};

// Needs a QCoreApplication for the timed waits and the processes, but no display. The include
// after it brings in the code moc generates for the class above, which is declared in a source
// file rather than a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
