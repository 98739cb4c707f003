// Users imported from a .htpasswd with their lines kept: the lines go out byte for byte until a
// new password is set, verify and sync judge them by the line, and no list, export or copy ever
// shows the secret that stands in the password field.
#include "crypto/htpasswdhash.h"
#include "interchange/deployment.h"
#include "interchange/export.h"
#include "interchange/htpasswd.h"
#include "interchange/import.h"
#include "model/clock.h"
#include "model/sort.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

const QDate kToday(2024, 12, 14);

// Lines as Apache's htpasswd writes them (-B, -m, -s), mixed line ends, a comment and a blank.
const QByteArray kZed = "zed:$2y$05$TjeGU5BIMqZbrRi7uRl5ieUspEatu0EzxBXWmzbNrSn9nQ4QRSqQW";
const QByteArray kBob = "bob:$apr1$Jt3pTnZb$7dI7t1h4YBHfZJ0x5bC5k/";
const QByteArray kAnn = "ann:{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=";
const QByteArray kFile = kZed + "\r\n" + kBob + "\n# admins\r\n\r\n" + kAnn + "\r\n";

ImportContext context() {
    ImportContext ctx;
    ctx.format.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    ctx.format.listSeparator = QLatin1Char(',');
    ctx.sort = {PasswordColumn, Qt::AscendingOrder, false};
    ctx.generatePassword = [] { return QStringLiteral("generated"); };
    return ctx;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

Node *userNamed(Node *site, const QString &name) {
    for (int i = 0; i < site->childCount(); ++i)
        if (site->child(i)->data.username == name)
            return site->child(i);
    return nullptr;
}

} // namespace

class TestKeptPasswords : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A site of the three users of kFile, imported with their lines kept.
    Node *importKept(Document &doc) {
        const ImportResult r = importHtPasswdFile(doc, writeFile(m_dir, QStringLiteral("in.htpasswd"), kFile),
                                                  ImportKeepPasswords, QString(), context());
        return r.ok() ? r.site : nullptr;
    }

private slots:
    void initTestCase() {
        Clock::setNowForTesting([] { return QDateTime(kToday, QTime(9, 0)); });
    }
    void cleanupTestCase() { Clock::setNowForTesting({}); }

    void import_keepsEachLine_andWritesItBackByteForByte() {
        Document doc;
        Node *site = importKept(doc);
        QVERIFY(site);
        QCOMPARE(site->childCount(), 3);
        for (int i = 0; i < site->childCount(); ++i) {
            const Record &u = site->child(i)->data;
            QVERIFY2(hasKeptPassword(u), qPrintable(u.username));
            // The stand-in secret is long, random and never the hash or empty.
            QCOMPARE(u.password.size(), 49);
            QVERIFY(!u.password.contains(u.keptHash));
            QCOMPARE(shownPassword(u), keptPasswordMarker());
        }
        QCOMPARE(userNamed(site, QStringLiteral("bob"))->data.keptHash, QString::fromLatin1(kBob.mid(4)));
        QVERIFY(userNamed(site, QStringLiteral("bob"))->data.password !=
                userNamed(site, QStringLiteral("ann"))->data.password);

        const HtpasswdResult out = buildHtPasswd(site);
        QVERIFY2(out.ok(), qPrintable(out.error));
        // In the list's order (all kept users sort alike, so file order), each line as it was.
        QCOMPARE(out.bytes, kZed + "\r\n" + kBob + "\r\n" + kAnn + "\r\n");

        // A new password ends the keeping: that user is hashed afresh, the others stay.
        Record &bob = userNamed(site, QStringLiteral("bob"))->data;
        bob.password = QStringLiteral("new secret");
        QVERIFY(!hasKeptPassword(bob));
        QCOMPARE(shownPassword(bob), QStringLiteral("new secret"));
        const QList<QByteArray> lines = buildHtPasswd(site).bytes.split('\n');
        QCOMPARE(lines[0], kZed + "\r");
        QVERIFY(lines[1].startsWith("bob:$2a$"));
        QCOMPARE(checkHtpasswdHash(QStringLiteral("new secret"), lines[1].mid(4).chopped(1)).verdict, HashVerdict::Matches);
        QCOMPARE(lines[2], kAnn + "\r");
    }

    void import_keepRefusals() {
        Document doc;
        // A plain list of names has no lines to keep.
        const ImportResult text = importTextFile(doc, writeFile(m_dir, QStringLiteral("names.txt"), "amy\r\n"),
                                                 ImportKeepPasswords, QString(), context());
        QCOMPARE(text.status, ImportResult::Stopped);
        // A line with nothing after its colon would deploy a login without a hash.
        const ImportResult empty =
            importHtPasswdFile(doc, writeFile(m_dir, QStringLiteral("empty.htpasswd"), kZed + "\r\namy:\r\n"),
                               ImportKeepPasswords, QString(), context());
        QCOMPARE(empty.status, ImportResult::Stopped);
        QVERIFY(empty.error.contains(QStringLiteral("\"amy\"")));
        QCOMPARE(doc.siteCount(), 0);
    }

    // verify and sync judge a kept user by its line alone: byte-identical is in sync, anything
    // else is replaced by the kept line, never by a hash of the secret.
    void deployment_comparesKeptUsersByTheLine_data() {
        QTest::addColumn<QByteArray>("deployed");
        QTest::addColumn<bool>("inSync");
        QTest::addColumn<QStringList>("mismatched");
        QTest::addColumn<QStringList>("missing");
        const QByteArray all = kZed + "\r\n" + kBob + "\r\n" + kAnn + "\r\n";
        QTest::newRow("other line ends") << QByteArray(kZed + "\n" + kBob + "\r\n\r\n" + kAnn) << true << QStringList()
                                         << QStringList();
        QTest::newRow("as written") << all << true << QStringList() << QStringList();
        QByteArray changed = all;
        changed[changed.indexOf("$apr1$") + 7] = 'X';
        QTest::newRow("one byte of bob's hash")
            << changed << false << QStringList{QStringLiteral("bob")} << QStringList();
        QTest::newRow("trailing blank on ann") << QByteArray(kZed + "\n" + kBob + "\n" + kAnn + " \n") << false
                                               << QStringList{QStringLiteral("ann")} << QStringList();
        QTest::newRow("zed missing") << QByteArray(kBob + "\n" + kAnn + "\n") << false << QStringList()
                                     << QStringList{QStringLiteral("zed")};
    }

    void deployment_comparesKeptUsersByTheLine() {
        QFETCH(QByteArray, deployed);
        QFETCH(bool, inSync);
        QFETCH(QStringList, mismatched);
        QFETCH(QStringList, missing);
        Document doc;
        Node *site = importKept(doc);
        QVERIFY(site);
        const DeploymentCheck check = checkDeployedHtPasswd(site, deployed, kToday);
        QVERIFY2(check.ok(), qPrintable(check.error));
        QCOMPARE(check.report.inSync(), inSync);
        QCOMPARE(check.report.mismatched, mismatched);
        QCOMPARE(check.report.missing, missing);

        const HtPasswdSync sync = syncHtPasswd(site, deployed, 4, kToday);
        QVERIFY2(sync.ok(), qPrintable(sync.error));
        QCOMPARE(sync.changed, !inSync);
        QCOMPARE(sync.bytes, kZed + "\r\n" + kBob + "\r\n" + kAnn + "\r\n");
    }

    // A deployed line hashed from the stand-in secret is not the user's login.
    void deployment_lineOfTheSecretIsNotInSync() {
        Document doc;
        Node *site = importKept(doc);
        QVERIFY(site);
        Record zed = userNamed(site, QStringLiteral("zed"))->data;
        const BCryptResult hash = BCrypt::hashPassword(zed.password, 4);
        QVERIFY(hash.ok());
        const QByteArray deployed = "zed:" + hash.hash.toLatin1() + "\r\n" + kBob + "\r\n" + kAnn + "\r\n";
        const DeploymentCheck check = checkDeployedHtPasswd(site, deployed, kToday);
        QCOMPARE(check.report.mismatched, QStringList{QStringLiteral("zed")});
    }

    // The exports mark kept users; the CSV keeps the hash so importing it keeps the login.
    void exports_markKeptUsers_andCsvImportKeepsThem() {
        Document doc;
        Node *site = importKept(doc);
        QVERIFY(site);
        userNamed(site, QStringLiteral("ann"))->data.comments = QStringLiteral("first\r\nsecond");
        const QByteArray html = buildHtmlExport(doc, context().format);
        const QByteArray csv = buildCsvExport(doc, context().format);
        for (int i = 0; i < site->childCount(); ++i) {
            const QByteArray secret = site->child(i)->data.password.toLatin1();
            QVERIFY(!html.contains(secret));
            QVERIFY(!csv.contains(secret));
        }
        QCOMPARE(html.count("<td>(kept from .htpasswd)</td>"), 3);
        QVERIFY(!html.contains("$apr1$"));
        QVERIFY(csv.contains("\"(kept from .htpasswd) $apr1$Jt3pTnZb$7dI7t1h4YBHfZJ0x5bC5k/\""));

        Document back;
        const ImportResult r = importCsvData(back, csv, context());
        QVERIFY2(r.ok(), qPrintable(r.error));
        Node *backSite = back.site(0);
        QCOMPARE(backSite->childCount(), 3);
        for (const char *name : {"zed", "bob", "ann"}) {
            const Record &was = userNamed(site, QLatin1String(name))->data;
            const Record &now = userNamed(backSite, QLatin1String(name))->data;
            QVERIFY2(hasKeptPassword(now), name);
            QCOMPARE(now.keptHash, was.keptHash);
            QCOMPARE(now.comments, was.comments);
            QVERIFY(now.password != was.password); // a fresh secret
        }
        QCOMPARE(buildHtPasswd(backSite).bytes, buildHtPasswd(site).bytes);
    }

    // A marker without a usable hash never becomes a password; the rows before it stay.
    void csvImport_markerWithoutUsableHash_stops_data() {
        QTest::addColumn<QByteArray>("cell");
        QTest::newRow("marker alone") << QByteArray("\"(kept from .htpasswd)\"");
        QTest::newRow("marker and blanks") << QByteArray("\"(kept from .htpasswd)   \"");
        QTest::newRow("line break in the hash") << QByteArray("\"(kept from .htpasswd) $apr1$x\r\neve:$apr1$y\"");
    }

    void csvImport_markerWithoutUsableHash_stops() {
        QFETCH(QByteArray, cell);
        const QByteArray csv = "Site,Username,Password,Disabled,Expires,Created on,Name,e-mail/Site,Notes\r\n"
                               "S,amy,pw,No,Never,01/12/2024,,,\r\n"
                               "S,bob," +
                               cell + ",No,Never,01/12/2024,,,\r\n";
        Document doc;
        const ImportResult r = importCsvData(doc, csv, context());
        QCOMPARE(r.status, ImportResult::Stopped);
        QVERIFY(r.error.contains(QStringLiteral("\"bob\"")));
        QCOMPARE(doc.site(0)->childCount(), 1);
        QCOMPARE(doc.site(0)->child(0)->data.username, QStringLiteral("amy"));
    }
};

QTEST_GUILESS_MAIN(TestKeptPasswords)
#include "tst_keptpasswords.moc"
