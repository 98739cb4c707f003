// Reading a deployed .htpasswd as Apache does and matching it with a site's users: which line
// stands for which user, what is hashed (counted through a stand-in check), and what a huge,
// endless or binary file costs.
#include "crypto/bcrypt.h"
#include "interchange/deployment.h"
#include "model/document.h"

#include <QRandomGenerator>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace qg;

namespace {

const QDate kToday(2030, 3, 10);

QByteArray ourLine(const QString &name, const QString &password) {
    return name.toUtf8() + ':' + makeHtpasswdHash(password).hash.toLatin1() + "\r\n";
}

// A bcrypt line at a cost no test may ever pay for.
QByteArray costlyLine(const QByteArray &name, int cost) {
    return name + ":$2y$" + QByteArray::number(cost) + "$abcdefghijklmnopqrstuvabcdefghijklmnopqrstuvwxyz01234\r\n";
}

// The real check, counted. A bcrypt line of cost 17 or more is never hashed here: it "matches",
// standing for a costly line, so a test that gets one through fails at once instead of hanging.
struct CountingCheck {
    std::shared_ptr<std::atomic_int> calls = std::make_shared<std::atomic_int>(0);
    HashCheck operator()(const QString &password, QByteArrayView hash) const {
        ++*calls;
        if (hash.startsWith("$2y$") && hash.sliced(4, 2).toByteArray().toInt() >= 17)
            return {HashVerdict::Matches, {}};
        return checkHtpasswdHash(password, hash);
    }
};

// A site of users "name=password"; a leading "!" disables the user.
Node *makeSite(Document &doc, const QStringList &users) {
    Node *site = doc.addSite(QStringLiteral("S"));
    for (QString entry : users) {
        Record &user = doc.addUserNode(site)->data;
        user.disabled = entry.startsWith(u'!');
        if (user.disabled)
            entry.remove(0, 1);
        const qsizetype eq = entry.lastIndexOf(u'=');
        user.username = entry.left(eq);
        user.password = entry.mid(eq + 1);
        user.neverExpires = true;
    }
    return site;
}

// Serves lines (or one line without end) far beyond the limit, counting what it gave.
class EndlessDevice : public QIODevice {
public:
    explicit EndlessDevice(QByteArray pattern) : m_pattern(std::move(pattern)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 served = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (served >= 2 * kDeployedFileLimit)
            return 0;
        for (qint64 i = 0; i < maxSize; ++i)
            data[i] = m_pattern[(served + i) % m_pattern.size()];
        served += maxSize;
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pattern;
};

} // namespace

class TestDeployment : public QObject {
    Q_OBJECT
private slots:
    void matching_data() {
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("mismatched");
        QTest::addColumn<QStringList>("unchecked");
        QTest::addColumn<QStringList>("duplicates");
        QTest::addColumn<int>("checks"); // hashes computed

        const QByteArray bob = ourLine(QStringLiteral("bob"), QStringLiteral("pw-bob"));
        QTest::newRow("two users bob, one line")
            << QStringList{QStringLiteral("bob=pw-bob"), QStringLiteral("bob=pw-bob")} << bob
            << QStringList{QStringLiteral("bob")} << QStringList() << QStringList() << QStringList() << 2;
        QTest::newRow("two users bob, a line each")
            << QStringList{QStringLiteral("bob=pw-bob"), QStringLiteral("bob=other")}
            << bob + ourLine(QStringLiteral("bob"), QStringLiteral("other")) << QStringList() << QStringList()
            << QStringList() << QStringList() << 4;
        QTest::newRow("colon in the name") << QStringList{QStringLiteral("dept:ann=pw-ann")}
                                           << ourLine(QStringLiteral("dept:ann"), QStringLiteral("pw-ann"))
                                           << QStringList() << QStringList() << QStringList() << QStringList() << 1;
        QTest::newRow("planted cost 31") << QStringList{QStringLiteral("alice=pw-alice")} << costlyLine("alice", 31)
                                         << QStringList() << QStringList() << QStringList{QStringLiteral("alice")}
                                         << QStringList() << 0;
        QTest::newRow("unknown form") << QStringList{QStringLiteral("alice=pw-alice")} << QByteArray("alice:pw-alice\n")
                                      << QStringList() << QStringList() << QStringList{QStringLiteral("alice")}
                                      << QStringList() << 0;
        // Apache reads the first line of a name only: a right second line does not let bob in.
        QTest::newRow("first line counts")
            << QStringList{QStringLiteral("bob=pw-bob")} << ourLine(QStringLiteral("bob"), QStringLiteral("old")) + bob
            << QStringList() << QStringList{QStringLiteral("bob")} << QStringList()
            << QStringList{QStringLiteral("bob")} << 1;
        QTest::newRow("four lines of a costly hash")
            << QStringList{QStringLiteral("bob=pw-bob")} << costlyLine("bob", 17).repeated(4) << QStringList()
            << QStringList() << QStringList() << QStringList{QStringLiteral("bob")} << 1;
        QTest::newRow("a disabled user's line is not hashed")
            << QStringList{QStringLiteral("!bob=pw-bob")} << bob << QStringList() << QStringList() << QStringList()
            << QStringList() << 0;
    }
    void matching() {
        QFETCH(QStringList, users);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, mismatched);
        QFETCH(QStringList, unchecked);
        QFETCH(QStringList, duplicates);
        QFETCH(int, checks);
        Document doc;
        const Node *site = makeSite(doc, users);
        const CountingCheck counting;
        const DeploymentCheck check =
            checkDeployedHtPasswd(site, deployedBytes(file, QStringLiteral("f")), kToday, counting);
        QVERIFY2(check.ok(), qPrintable(check.error));
        const DeploymentReport &r = check.report;
        QCOMPARE(counting.calls->load(), checks);
        QCOMPARE(r.missing, missing);
        QCOMPARE(r.mismatched, mismatched);
        QStringList uncheckedNames;
        for (const UncheckedLine &line : r.unchecked) {
            uncheckedNames << line.name;
            QVERIFY(!line.reason.isEmpty());
        }
        QCOMPARE(uncheckedNames, unchecked);
        QCOMPARE(r.duplicates, duplicates);
        const bool disabledOnly = users.size() == 1 && users[0].startsWith(u'!');
        QCOMPARE(r.extra.size(), disabledOnly ? 1 : 0);
        QCOMPARE(r.inSync(), !disabledOnly && missing.isEmpty() && mismatched.isEmpty() && unchecked.isEmpty() &&
                                 duplicates.isEmpty());
    }

    // What sync writes for the same kinds of line: a first line that verifies stays byte for byte,
    // one that cannot be checked is replaced, duplicates and broken lines go; a second sync rests.
    void sync_keepsFirstLinesAndReplacesUncheckable() {
        Document doc;
        const Node *site = makeSite(
            doc, {QStringLiteral("alice=pw-alice"), QStringLiteral("bob=pw-bob"), QStringLiteral("dept:ann=pw-ann")});
        const QByteArray bob = ourLine(QStringLiteral("bob"), QStringLiteral("pw-bob"));
        const QByteArray ann = ourLine(QStringLiteral("dept:ann"), QStringLiteral("pw-ann"));
        const QByteArray file = costlyLine("alice", 31) + bob + costlyLine("bob", 17) + "junk\r\n" + ann;
        const CountingCheck counting;
        const HtPasswdSync sync = syncHtPasswd(site, deployedBytes(file, QStringLiteral("f")), 4, kToday, counting);
        QVERIFY2(sync.ok(), qPrintable(sync.error));
        QCOMPARE(counting.calls->load(), 2); // bob's first line and ann's
        QCOMPARE(sync.rehashed, QStringList{QStringLiteral("alice")});
        QCOMPARE(sync.added, QStringList());
        QCOMPARE(sync.removed, (QStringList{QStringLiteral("line 4"), QStringLiteral("duplicate bob")}));
        QVERIFY(sync.changed);
        const QList<QByteArray> lines = sync.bytes.split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("alice:$2a$04$"));
        QCOMPARE(lines[1] + '\n', bob);
        QCOMPARE(lines[2] + '\n', ann);

        const HtPasswdSync again = syncHtPasswd(site, sync.bytes, 4, kToday);
        QVERIFY(again.ok());
        QVERIFY(!again.changed);
        QVERIFY(checkDeployedHtPasswd(site, sync.bytes, kToday).report.inSync());
    }

    // 60 MB of random bytes: a few lines are named, the rest counted, and nothing is hashed.
    void binaryFile_givesShortReport() {
        QByteArray junk(60 * 1000 * 1000, Qt::Uninitialized);
        QRandomGenerator random(31);
        random.fillRange(reinterpret_cast<quint32 *>(junk.data()), junk.size() / 4);
        Document doc;
        const Node *site = makeSite(doc, {QStringLiteral("alice=pw-alice")});
        const CountingCheck counting;
        const DeploymentCheck check =
            checkDeployedHtPasswd(site, deployedBytes(junk, QStringLiteral("f")), kToday, counting);
        QVERIFY2(check.ok(), qPrintable(check.error));
        const DeploymentReport &r = check.report;
        QCOMPARE(r.missing, QStringList{QStringLiteral("alice")});
        QCOMPARE(counting.calls->load(), 0);
        QVERIFY2(r.extra.size() <= kListedMalformedLines + 3, qPrintable(QString::number(r.extra.size())));
        QVERIFY(r.unlistedMalformed > 200000);
        QVERIFY(!r.inSync());
    }

    // The built-in check takes the pairs a few at a time: every user still gets the verdict of
    // its own line, wherever it falls in a batch, beside lines that are settled without hashing.
    void builtInCheck_judgesEveryUserOfABatch() {
        Document doc;
        QStringList users;
        QByteArray file;
        QStringList wrong;
        for (int i = 0; i < 11; ++i) {
            const QString name = QStringLiteral("u%1").arg(i);
            users << name + QStringLiteral("=pw-") + name;
            if (i == 4) {
                file += costlyLine(name.toUtf8(), 31);
                continue;
            }
            const bool bad = i % 3 == 1;
            file += ourLine(name, QStringLiteral("pw-") + name + (bad ? QStringLiteral("x") : QString()));
            if (bad)
                wrong << name;
        }
        const Node *site = makeSite(doc, users);
        const DeploymentCheck check = checkDeployedHtPasswd(site, deployedBytes(file, QStringLiteral("f")), kToday);
        QVERIFY(check.ok());
        QCOMPARE(check.report.mismatched, wrong);
        QCOMPARE(check.report.unchecked.size(), 1);
        QCOMPARE(check.report.unchecked.first().name, QStringLiteral("u4"));
        QVERIFY(check.report.missing.isEmpty());
    }

    // Files that never end, as lines or as one line: refused once past the limit, having read
    // hardly more than it, and with the file named in the message.
    void endlessInput_stopsAtLimit_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("lines") << QByteArray("x:$apr1$abcdefgh$ABCDEFGHIJKLMNOPQRSTUV\r\n");
        QTest::newRow("one line") << QByteArray(1, '\0');
    }
    void endlessInput_stopsAtLimit() {
        QFETCH(QByteArray, pattern);
        Document doc;
        const Node *site = makeSite(doc, {QStringLiteral("alice=pw-alice")});
        auto device = std::make_shared<EndlessDevice>(pattern);
        DeployedFile deployed;
        deployed.device = device;
        deployed.shown = QStringLiteral("/srv/www/.htpasswd");
        const DeploymentCheck check = checkDeployedHtPasswd(site, deployed, kToday);
        QCOMPARE(check.error, deployedFileTooLargeText(deployed.shown));
        QVERIFY(check.error.contains(QLatin1String("/srv/www/.htpasswd")) &&
                check.error.contains(QLatin1String("64 MiB")));
        QVERIFY(device->served <= kDeployedFileLimit + 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestDeployment)
#include "tst_deployment.moc"
