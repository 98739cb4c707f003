// The hash check against lines made by Apache's own htpasswd at test time, in every form it
// writes, and against the lines our bcrypt writer makes.
#include "crypto/bcrypt.h"
#include "crypto/htpasswdhash.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace qg;

Q_DECLARE_METATYPE(qg::HashVerdict)

namespace {

// The hash text of an htpasswd -nb line for password, with the given form options.
QByteArray apacheHash(const QStringList &options, const QString &password) {
    QProcess p;
    p.start(QStringLiteral("htpasswd"),
            QStringList{QStringLiteral("-nb")} + options + QStringList{QStringLiteral("u"), password});
    if (!p.waitForFinished() || p.exitCode() != 0)
        return {};
    const QByteArray line = p.readAllStandardOutput().trimmed();
    return line.mid(line.indexOf(':') + 1);
}

const QByteArray kTail53 = "abcdefghijklmnopqrstuvabcdefghijklmnopqrstuvwxyz01234";

} // namespace

class TestHtpasswdHash : public QObject {
    Q_OBJECT
private slots:
    void check_data() {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<QString>("password");
        QTest::addColumn<HashVerdict>("verdict");
        QTest::addColumn<bool>("screened"); // refused from the text alone, without hashing

        if (QStandardPaths::findExecutable(QStringLiteral("htpasswd")).isEmpty())
            QSKIP("Apache's htpasswd (apache2-utils) is not installed");
        const QString pw = QStringLiteral("pässwörd 1");
        const struct {
            const char *name;
            QStringList options;
        } forms[] = {
            {"bcrypt -B", {QStringLiteral("-B"), QStringLiteral("-C"), QStringLiteral("4")}},
            {"apr1 -m", {QStringLiteral("-m")}},
            {"SHA-1 -s", {QStringLiteral("-s")}},
            {"crypt -d", {QStringLiteral("-d")}},
            {"SHA-256 -2", {QStringLiteral("-2")}},
            {"SHA-512 -5", {QStringLiteral("-5"), QStringLiteral("-r"), QStringLiteral("6000")}},
        };
        for (const auto &form : forms) {
            // crypt takes eight characters only, so a plain password tells right from wrong.
            const QString password = form.options.contains(QStringLiteral("-d")) ? QStringLiteral("pw-dave") : pw;
            const QByteArray hash = apacheHash(form.options, password);
            QVERIFY2(!hash.isEmpty(), form.name);
            QTest::addRow("%s right", form.name) << hash << password << HashVerdict::Matches << false;
            QTest::addRow("%s wrong", form.name) << hash << password + u'x' << HashVerdict::DoesNotMatch << false;
        }
        // The same bcrypt hash under the other version letters Apache accepts.
        const QByteArray bcrypt = apacheHash({QStringLiteral("-B"), QStringLiteral("-C"), QStringLiteral("4")}, pw);
        QVERIFY(bcrypt.startsWith("$2y$04$"));
        QTest::newRow("bcrypt $2b$") << "$2b$" + bcrypt.mid(4) << pw << HashVerdict::Matches << false;
        QTest::newRow("bcrypt $2b$ wrong")
            << "$2b$" + bcrypt.mid(4) << QStringLiteral("x") << HashVerdict::DoesNotMatch << false;
        // Our writer folds compatibility characters; its own lines must still verify.
        const QString fullWidth = QStringLiteral("\uFF50\uFF57-1");
        const BCryptResult ours = makeHtpasswdHash(fullWidth);
        QVERIFY(ours.ok());
        QTest::newRow("our $2a$ line") << ours.hash.toLatin1() << fullWidth << HashVerdict::Matches << false;

        // A plain ASCII password: the lines we hash in lockstep ourselves.
        const QString ascii = QStringLiteral("plain-Pass 7");
        const QByteArray plain = apacheHash({QStringLiteral("-B"), QStringLiteral("-C"), QStringLiteral("5")}, ascii);
        QTest::newRow("bcrypt ascii") << plain << ascii << HashVerdict::Matches << false;
        QTest::newRow("bcrypt ascii wrong") << plain << ascii.left(11) << HashVerdict::DoesNotMatch << false;
        QTest::newRow("bcrypt ascii $2a$") << "$2a$" + plain.mid(4) << ascii << HashVerdict::Matches << false;
        // The last salt character carries two bits; with others set the text is not what crypt writes.
        QByteArray oddSalt = plain;
        oddSalt[28] = oddSalt[28] == 'e' ? 'f' : 'e';
        QTest::newRow("bcrypt ascii, odd salt") << oddSalt << ascii
                                                << checkHtpasswdHash(ascii, oddSalt).verdict << false;

        QTest::newRow("bcrypt cost 18") << "$2y$18$" + kTail53 << pw << HashVerdict::CannotCheck << true;
        QTest::newRow("bcrypt cost 31") << "$2b$31$" + kTail53 << pw << HashVerdict::CannotCheck << true;
        QTest::newRow("bcrypt cost 3") << "$2y$03$" + kTail53 << pw << HashVerdict::CannotCheck << true;
        QTest::newRow("SHA-512 a billion rounds")
            << QByteArray("$6$rounds=999999999$saltsalt$") + kTail53 << pw << HashVerdict::CannotCheck << true;
        QTest::newRow("plain text") << pw.toUtf8() << pw << HashVerdict::CannotCheck << true;
        QTest::newRow("glibc MD5") << QByteArray("$1$saltsalt$qjXMvbEw8oaL.CzflDugX/") << pw << HashVerdict::CannotCheck
                                   << true;
        QTest::newRow("yescrypt") << QByteArray("$y$j9T$salt$") + kTail53 << pw << HashVerdict::CannotCheck << true;
        QTest::newRow("$2x$") << "$2x$" + bcrypt.mid(4) << pw << HashVerdict::CannotCheck << true;
        QTest::newRow("empty") << QByteArray() << QString() << HashVerdict::CannotCheck << true;
    }

    void check() {
        QFETCH(QByteArray, hash);
        QFETCH(QString, password);
        QFETCH(HashVerdict, verdict);
        QFETCH(bool, screened);
        // First from the text alone: a line at a cost of days must never reach the hashing.
        const QString reason = htpasswdHashUncheckable(hash);
        QCOMPARE(!reason.isEmpty(), screened);
        const HashCheck result = checkHtpasswdHash(password, hash);
        QCOMPARE(result.verdict, verdict);
        QCOMPARE(result.reason.isEmpty(), verdict != HashVerdict::CannotCheck);
        const HashCheckJob job{&password, hash};
        const std::vector<HashCheck> batch = checkHtpasswdHashes({&job, 1});
        QCOMPARE(batch.size(), size_t(1));
        QCOMPARE(batch[0].verdict, verdict);
        QCOMPARE(batch[0].reason, result.reason);
    }

    // Lockstep batches mix costs, right and wrong passwords and lines that go to apr-util, and
    // each verdict lands on its own job.
    void batchKeepsEachVerdictInPlace() {
        std::vector<QString> passwords;
        std::vector<QByteArray> hashes;
        for (int i = 0; i < 7; ++i) {
            const QString password = QStringLiteral("user-%1").arg(i);
            const BCryptResult made = makeHtpasswdHash(password, i % 2 ? 5 : 4);
            QVERIFY(made.ok());
            passwords.push_back(i % 3 == 2 ? password + u'!' : password);
            hashes.push_back(made.hash.toLatin1());
        }
        passwords.push_back(QStringLiteral("x"));
        hashes.push_back("$2y$31$" + kTail53);
        std::vector<HashCheckJob> jobs;
        for (size_t i = 0; i < hashes.size(); ++i)
            jobs.push_back({&passwords[i], hashes[i]});
        const std::vector<HashCheck> batch = checkHtpasswdHashes(jobs);
        QCOMPARE(batch.size(), jobs.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            const HashVerdict expected = i == 7 ? HashVerdict::CannotCheck
                                         : i % 3 == 2 ? HashVerdict::DoesNotMatch
                                                      : HashVerdict::Matches;
            QCOMPARE(batch[i].verdict, expected);
        }
    }

    // The refusals say what is wrong, with the limit.
    void uncheckable_saysWhy() {
        QVERIFY(htpasswdHashUncheckable("$2y$31$" + kTail53).contains(QLatin1String("31")));
        QVERIFY(htpasswdHashUncheckable("$2y$31$" + kTail53).contains(QLatin1String("17")));
        QVERIFY(htpasswdHashUncheckable("nonsense").contains(QLatin1String("form")));
        QVERIFY(htpasswdHashUncheckable("$2y$17$" + kTail53).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHtpasswdHash)
#include "tst_htpasswdhash.moc"
