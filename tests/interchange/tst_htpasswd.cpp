/*
 * Builds small documents, writes a site's users to .htpasswd files and reads the result back byte
 * by byte. The tests cover which users are written and in what order, what the lines look like,
 * and when nothing may be written at all. The refusal, failure and cancel tests first put old
 * contents at the path and then require exactly those bytes afterwards. All tests share one
 * temporary folder, with a file name for each test that writes, and a clock fixed at kToday.
 * Hashes are judged from outside, by crypt_r and, where it is installed, by Apache's htpasswd
 * program.
 */
#include "interchange/htpasswd.h"
#include "model/clock.h"
#include "model/document.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>
#include <crypt.h>
#include <csignal>
#include <sys/resource.h>

using namespace qg;

namespace {

// The clock is set to this day in initTestCase, so a user who expires "yesterday" or "today" stays
// so whenever the tests run.
const QDate kToday(2026, 6, 15);

// Users start as enabled by default and never expiring; a test that needs another state changes
// the returned node. An expiry date has no effect until neverExpires is cleared.
Node *addUser(Document &doc, Node *site, const QString &name, const QString &password)
{
    Node *node = doc.addUserNode(site);
    node->data.username = name;
    node->data.password = password;
    node->data.neverExpires = true;
    return node;
}

// A file that cannot be opened gives "<missing>", so a comparison with an empty QByteArray tells
// an empty file from an absent one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY returns from this helper only: a failed open marks the test as failed, but the calling
// test goes on. The file is flushed and closed when f goes out of scope, before the export under
// test starts.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hashing the password with the stored hash as the setting reuses its salt and cost, so the same
// string comes out exactly when the password fits.
bool cryptVerifies(const QString &password, const QByteArray &hash)
{
    // crypt_r needs its work area zeroed before the first use, which the braces do.
    crypt_data data{};
    const char *out = crypt_r(password.toUtf8().constData(), hash.constData(), &data);
    return out && hash == out;
}

// Exit code of Apache's own check of user's password against the file (0 when it verifies).
int htpasswdVerify(const QString &exe, const QString &path, const QString &user, const QString &password)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(exe, {QStringLiteral("-vb"), path, user, password});
    // A program that did not start, hung or crashed gives -1, which cannot be taken for the exit
    // codes 0 and 3 the caller expects.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestHtpasswd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void writesActiveUsersInTreeOrder_acceptedByHtpasswd();
    void noActiveUser_writesEmptyFile();
    void nameBreakingLines_refusedNothingWritten_data();
    void nameBreakingLines_refusedNothingWritten();
    void missingFolder_reportedWithName();
    void failedWrite_leavesOldFileWhole();
    void manyUsers_parallelKeepsOrderAndReportsProgress();
    void cancel_writesNothing();
    void damagedPasswords_refuseTheSiteUntilSetAgain();

private:
    QTemporaryDir m_dir;
};

void TestHtpasswd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must run before any export, since whether a user has expired is judged against this day.
    Clock::setNowForTesting([] { return QDateTime(kToday, QTime(9, 30)); });
}

void TestHtpasswd::cleanupTestCase()
{
    // Hands over an empty function, so the fixed time does not outlive these tests.
    Clock::setNowForTesting({});
}

// Nine users go in and five lines come out. Left out are stranger (another site), bob (disabled)
// and carol (expired yesterday). The rest keep the order in which they were added, so zoe stays
// first although she would sort late.
void TestHtpasswd::writesActiveUsersInTreeOrder_acceptedByHtpasswd()
{
    Document doc;
    Node *other = doc.addSite(QStringLiteral("Other"));
    addUser(doc, other, QStringLiteral("stranger"), QStringLiteral("x"));
    Node *site = doc.addSite(QStringLiteral("Site"));
    Node *first = addUser(doc, site, QStringLiteral("zoe"), QStringLiteral("first one"));
    addUser(doc, site, QStringLiteral("bob"), QStringLiteral("off"))->data.disabled = true;
    Node *yesterday = addUser(doc, site, QStringLiteral("carol"), QStringLiteral("gone"));
    yesterday->data.neverExpires = false;
    yesterday->data.expiresOn = dateToDateTime(kToday.addDays(-1));
    Node *today = addUser(doc, site, QStringLiteral("dave"), QStringLiteral("last day"));
    today->data.neverExpires = false;
    // The expiry day itself still counts as active: dave is written today, while carol, one day
    // earlier, is not.
    today->data.expiresOn = dateToDateTime(kToday);
    // neverExpires stays true, so the date in 2001 must be ignored. The empty password is hashed
    // like any other.
    addUser(doc, site, QStringLiteral("erin"), QString())->data.expiresOn = dateToDateTime(QDate(2001, 1, 1));
    // Visibility only concerns the display; a hidden user is still written.
    doc.setVisible(addUser(doc, site, QStringLiteral("hidden"), QStringLiteral("h")), false);
    addUser(doc, site, QStringLiteral(u"j\u00fcrgen"), QStringLiteral(u"p\u00e4ss \uFF37ort"));

    const QString path = m_dir.filePath(QStringLiteral("order.htpasswd"));
    // Handing over a user still writes that user's whole site.
    const HtpasswdResult result = exportHtPasswdFile(first, path, 4);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.lines, 5);

    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.endsWith("\r\n"));
    // A byte order mark would become part of the first user's name, and zoe could not log in.
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
    // Cutting the final CR LF first keeps split from adding an empty last piece. The other lines
    // keep their CR, the last one does not, hence the optional \r in the pattern below.
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    const QStringList names{QStringLiteral("zoe"), QStringLiteral("dave"), QStringLiteral("erin"),
                            QStringLiteral("hidden"), QStringLiteral(u"j\u00fcrgen")};
    const QStringList passwords{QStringLiteral("first one"), QStringLiteral("last day"), QString(),
                                QStringLiteral("h"), QStringLiteral(u"p\u00e4ss Wort")};
    QCOMPARE(lines.size(), names.size());
    // Cost 4 from the export call shows as "04"; the 53 characters after it are bcrypt's 22 of
    // salt and 31 of hash.
    const QRegularExpression form(QStringLiteral("^([^:]+):(\\$2a\\$04\\$[./A-Za-z0-9]{53})\r?$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        QVERIFY2(i == lines.size() - 1 || line.endsWith(QLatin1Char('\r')), "every line ends with CR LF");
        const QRegularExpressionMatch m = form.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QCOMPARE(m.captured(1), names[i]);
    }

    const QString htpasswd = QStandardPaths::findExecutable(QStringLiteral("htpasswd"));
    // The skip comes after the checks of the form, so those run on machines without Apache's tools
    // too.
    if (htpasswd.isEmpty())
        QSKIP("htpasswd (apache2-utils) is not installed");
    for (int i = 0; i < names.size(); ++i) {
        // The full-width letter was folded before hashing, so the plain password verifies.
        QCOMPARE(htpasswdVerify(htpasswd, path, names[i], passwords[i]), 0);
        // Exit code 3 is htpasswd's answer for a password that does not match, so a missing user
        // or file would not pass here.
        QCOMPARE(htpasswdVerify(htpasswd, path, names[i], passwords[i] + QLatin1Char('!')), 3);
    }
}

// With nobody active the file must be emptied, not left alone: old lines would keep letting people
// in.
void TestHtpasswd::noActiveUser_writesEmptyFile()
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("Site"));
    addUser(doc, site, QStringLiteral("off"), QStringLiteral("p"))->data.disabled = true;
    const QString path = m_dir.filePath(QStringLiteral("empty.htpasswd"));
    writeAll(path, "old contents\r\n");
    const HtpasswdResult result = exportHtPasswdFile(site, path, 4);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(readAll(path), QByteArray());
    QVERIFY(QFileInfo::exists(path));
}

// Each name is paired with the escaped form the error must show. Written raw, "eve\nroot" would
// end one line after "eve" and start another for a user "root".
void TestHtpasswd::nameBreakingLines_refusedNothingWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("LF") << QStringLiteral("eve\nroot") << QStringLiteral("eve\\nroot");
    QTest::newRow("CR") << QStringLiteral("eve\rroot") << QStringLiteral("eve\\rroot");
    QTest::newRow("NUL") << QString(QStringLiteral("eve") + QChar(0) + QStringLiteral("x")) << QStringLiteral("eve\\0x");
}

void TestHtpasswd::nameBreakingLines_refusedNothingWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Document doc;
    Node *site = doc.addSite(QStringLiteral("Site"));
    // A good user comes first, so a writer that stopped only at the bad name would already have
    // put out a line.
    addUser(doc, site, QStringLiteral("fine"), QStringLiteral("p"));
    addUser(doc, site, name, QStringLiteral("p"));
    const QString path = m_dir.filePath(QStringLiteral("refused.htpasswd"));
    writeAll(path, "old\r\n");
    const HtpasswdResult result = exportHtPasswdFile(site, path, 4);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(shown), qPrintable(result.error));
    QCOMPARE(readAll(path), QByteArray("old\r\n"));
    // Building the bytes without a file is refused as well, so the rule does not hang on the
    // export function.
    QVERIFY(!buildHtPasswd(site).ok());
}

void TestHtpasswd::missingFolder_reportedWithName()
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("Site"));
    addUser(doc, site, QStringLiteral("u"), QStringLiteral("p"));
    const QString path = m_dir.filePath(QStringLiteral("no/such/folder/.htpasswd"));
    const HtpasswdResult result = exportHtPasswdFile(site, path, 4);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)), qPrintable(result.error));
    // Something must follow the fixed opening, namely the reason for the failure.
    QVERIFY(result.error.size() > QStringLiteral("Cannot create file \"%1\". ").arg(path).size());
    QVERIFY(!QFileInfo::exists(path));
}

// A file-size limit makes the write itself fail (root ignores permissions, not this limit).
void TestHtpasswd::failedWrite_leavesOldFileWhole()
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("Site"));
    // One line is 6 bytes of "user0:", 60 of hash and 2 of CR LF, so five users make 340 bytes,
    // well past the limit of 100 set below.
    for (int i = 0; i < 5; ++i)
        addUser(doc, site, QStringLiteral("user%1").arg(i), QStringLiteral("p"));
    const QString path = m_dir.filePath(QStringLiteral("limited.htpasswd"));
    writeAll(path, "previous\r\n");

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so an ordinary process may raise the
    // soft one again.
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const HtpasswdResult result = exportHtPasswdFile(site, path, 4);
    // Limit and handler are restored before the first check, because a failing QVERIFY leaves the
    // function at once and later tests would run under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(path), qPrintable(result.error));
    QCOMPARE(readAll(path), QByteArray("previous\r\n"));
    // Only the target itself may carry this name: no half-written file may be left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("limited")).size(), 1);
}

void TestHtpasswd::manyUsers_parallelKeepsOrderAndReportsProgress()
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("Site"));
    const int n = 40;
    for (int i = 0; i < n; ++i)
        addUser(doc, site, QStringLiteral("user%1").arg(i), QStringLiteral("secret-%1").arg(i));

    QList<int> reports;
    HtpasswdOptions options;
    // Several workers finish in no fixed order, so the lines must be put back in tree order.
    // Checking each line against its own password also shows that no hash landed beside another
    // user's name.
    options.threads = 3;
    QThread *caller = QThread::currentThread();
    options.progress = [&](int done, int total) {
        // Reported on the caller's thread only, so a window can repaint from here.
        QCOMPARE(QThread::currentThread(), caller);
        QCOMPARE(total, n);
        reports << done;
    };
    const HtpasswdResult result = buildHtPasswd(site, options);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const QList<QByteArray> lines = result.bytes.split('\n');
    // The CR LF after the last user leaves one empty piece when split, hence n + 1.
    QCOMPARE(lines.size(), n + 1);
    for (int i = 0; i < n; ++i) {
        const QByteArray prefix = "user" + QByteArray::number(i) + ':';
        QVERIFY(lines[i].startsWith(prefix));
        QVERIFY(cryptVerifies(QStringLiteral("secret-%1").arg(i), lines[i].mid(prefix.size()).chopped(1)));
    }
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last(), n);
    // Equal neighbours are allowed; a count that falls back is not.
    QVERIFY(std::is_sorted(reports.begin(), reports.end()));
}

void TestHtpasswd::cancel_writesNothing()
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("Site"));
    for (int i = 0; i < 50; ++i)
        addUser(doc, site, QStringLiteral("user%1").arg(i), QStringLiteral("p"));
    const QString path = m_dir.filePath(QStringLiteral("cancel.htpasswd"));
    writeAll(path, "kept\r\n");
    std::atomic_bool cancel{false};
    HtpasswdOptions options;
    options.cancel = &cancel;
    // The first report sets the flag, so the export is stopped after it has begun, not before.
    options.progress = [&](int, int) { cancel = true; };
    const HtpasswdResult result = exportHtPasswdFile(site, path, options);
    QVERIFY(result.cancelled);
    QVERIFY(!result.ok());
    QCOMPARE(readAll(path), QByteArray("kept\r\n"));
}

void TestHtpasswd::damagedPasswords_refuseTheSiteUntilSetAgain()
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("Site"));
    addUser(doc, site, QStringLiteral("fine"), QStringLiteral("p"));
    // Disabled users count too: enabling one later must not publish an unknown password.
    Record &ann = addUser(doc, site, QStringLiteral("ann"), QString())->data;
    ann.damagedPasswordField = "\x01";
    ann.disabled = true;
    addUser(doc, site, QStringLiteral("bob"), QString())->data.damagedPasswordField = "x";
    const QString path = m_dir.filePath(QStringLiteral("damaged.htpasswd"));
    writeAll(path, "kept\r\n");

    const HtpasswdResult r = exportHtPasswdFile(site, path, 4);
    QVERIFY(!r.ok());
    QVERIFY2(r.error.contains(QStringLiteral("users \"ann\", \"bob\" of site \"Site\"")), qPrintable(r.error));
    // Asking through one undamaged user gives the text for the whole site, as the export does.
    QCOMPARE(r.error, htpasswdDamagedPasswordRefusal(site->child(0)));
    QCOMPARE(readAll(path), QByteArray("kept\r\n"));

    // Only the passwords are set and damagedPasswordField is not touched here, yet the refusal
    // must go.
    ann.password = QStringLiteral("new");
    site->child(2)->data.password = QStringLiteral("new too");
    QVERIFY(htpasswdDamagedPasswordRefusal(site).isEmpty());
    const HtpasswdResult again = exportHtPasswdFile(site, path, 4);
    QVERIFY2(again.ok(), qPrintable(again.error));
    // The two lines are fine and bob; ann has a password again but is still disabled.
    QCOMPARE(again.lines, 2);
}

QTEST_GUILESS_MAIN(TestHtpasswd)
#include "tst_htpasswd.moc"
