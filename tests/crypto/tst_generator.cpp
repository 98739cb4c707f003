/*
 * Tests the password generator by drawing many passwords and looking at the characters that come
 * out. The pool rows pair each choice of character classes with the exact set expected, and pool()
 * checks that set from both sides. The remaining tests cover a request without any class, the
 * evenness of digits at each position, and repeats between calls. The draws are random, so the
 * limits are set where a sound generator practically never fails.
 */
#include "crypto/generator.h"

#include <QSet>
#include <QtTest>

using namespace qg;

namespace {
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kDigits = QStringLiteral("0123456789");
const QString kSymbols = QStringLiteral("!\"#$%&()=?;,.");
} // namespace

class TestGenerator : public QObject {
    Q_OBJECT
private slots:
    void pool_data();
    void pool();
    void emptyPool_givesEmptyText();
    void digitsOnly_uniformAtEveryPosition();
    void twoCalls_independent();
};

void TestGenerator::pool_data()
{
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("symbols");
    QTest::addColumn<bool>("noLookAlikes");
    QTest::addColumn<QString>("pool");
    QTest::newRow("all four: 75 characters") << true << true << true << true << false << kUpper + kLower + kDigits + kSymbols;
    QTest::newRow("symbols only: exactly 13") << false << false << false << true << false << kSymbols;
    QTest::newRow("upper and digits") << true << false << true << false << false << kUpper + kDigits;
    QTest::newRow("all four, no look-alikes") << true << true << true << true << true
                                               << QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789") + kSymbols;
    QTest::newRow("digits, no look-alikes") << false << false << true << false << true << QStringLiteral("23456789");
    QTest::newRow("lower only") << false << true << false << false << false << kLower;
}

// Every character of the chosen pool comes up, and nothing outside it ever does.
void TestGenerator::pool()
{
    QFETCH(bool, upper);
    QFETCH(bool, lower);
    QFETCH(bool, numbers);
    QFETCH(bool, symbols);
    QFETCH(bool, noLookAlikes);
    QFETCH(QString, pool);
    QSet<QChar> seen;
    // 200 passwords of 99 characters make 19800 draws, about 264 for each character of the largest
    // pool, so one missing by chance is out of the question.
    for (int run = 0; run < 200; ++run) {
        const QString pw = generatePassword(upper, lower, numbers, symbols, 99, noLookAlikes);
        QCOMPARE(pw.size(), 99);
        for (QChar c : pw) {
            QVERIFY2(pool.contains(c), qPrintable(QStringLiteral("outside the pool: ") + c));
            seen.insert(c);
        }
    }
    // Everything seen is already known to be in the pool, so equal sizes mean equal sets. This
    // holds as long as the expected text has no character twice.
    QCOMPARE(seen.size(), pool.size());
}

void TestGenerator::emptyPool_givesEmptyText()
{
    QVERIFY(generatePassword(false, false, false, false, 10).isEmpty());
}

// Chi-square per position over 10 digits (9 degrees of freedom): 40 is far beyond p = 0.0001.
void TestGenerator::digitsOnly_uniformAtEveryPosition()
{
    const int runs = 20000;
    // Indexed by position, then digit. Positions are judged apart, so a bias in the first
    // character alone is not diluted by the others.
    int counts[5][10] = {};
    for (int r = 0; r < runs; ++r) {
        const QString pw = generatePassword(false, false, true, false, 5);
        QCOMPARE(pw.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(pw[i].isDigit());
            ++counts[i][pw[i].unicode() - u'0'];
        }
    }
    for (int i = 0; i < 5; ++i) {
        double chi = 0;
        for (int d = 0; d < 10; ++d) {
            // Each digit is expected 2000 times per position. A count of 2100 is off by 100 and
            // adds 100 * 100 / 2000 = 5 to the sum.
            const double diff = counts[i][d] - runs / 10.0;
            chi += diff * diff / (runs / 10.0);
        }
        QVERIFY2(chi < 40.0, qPrintable(QStringLiteral("position %1 chi-square %2").arg(i).arg(chi)));
    }
}

void TestGenerator::twoCalls_independent()
{
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(generatePassword(true, true, true, true, 10));
    // With 75 characters there are 75^10 texts, about 5.6e18, so a repeat among 100 points to
    // repeated random state and not to chance.
    QCOMPARE(seen.size(), 100);
}

QTEST_GUILESS_MAIN(TestGenerator)
#include "tst_generator.moc"
