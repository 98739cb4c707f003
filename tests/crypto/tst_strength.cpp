/*
 * Pins the password score, the special case of a password equal to the user name, and the bars and
 * colours shown for a score. The score rows hold exact totals, so a change to any single bonus or
 * deduction they touch shows up. The meter tests start from a score and not from a password, which
 * keeps the band limits independent of the scoring.
 */
#include "crypto/strength.h"

#include <QtTest>

using namespace qg;

class TestStrength : public QObject {
    Q_OBJECT
private slots:
    void score_data();
    void score();
    void userPasswordScore_equalNameRatesOne();
    void meterBands_data();
    void meterBands();
};

// Totals stay within 0 to 100, with a row clamped at either end. "abc", "cba" and "ABC" share the
// score 2, so neither direction nor case of a run matters. The last row leaves its sum open: 12 +
// 18 + 2 = 32.
void TestStrength::score_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("abc: letters only, consecutive, one run") << QStringLiteral("abc") << 2;
    QTest::newRow("cba: reversed run counts too") << QStringLiteral("cba") << 2;
    QTest::newRow("ABC: run found after lowering") << QStringLiteral("ABC") << 2;
    QTest::newRow("12345678: numbers only, six runs") << QStringLiteral("12345678") << 4;
    QTest::newRow("aaaa: raw sum negative, clamped") << QStringLiteral("aaaa") << 0;
    QTest::newRow("Aa1!: four requirements below length 8") << QStringLiteral("Aa1!") << 48;
    QTest::newRow("Aa1!Aa1!: repeat increment ends at 6") << QStringLiteral("Aa1!Aa1!") << 86;
    // A blank is a symbol: 12 + 2 for the capitals-free small letters + 6 + 2 middle; the letters
    // are not adjacent, so nothing is taken for consecutive ones.
    QTest::newRow("a b: blank is a middle symbol") << QStringLiteral("a b") << 22;
    QTest::newRow("a_b: underscore too") << QStringLiteral("a_b") << 22;
    QTest::newRow("long mixed clamps at 100") << QStringLiteral("Xk9#mQ2$vL7!pR4&") << 100;
    // Non-ASCII characters are symbols; each UTF-16 unit counts.
    QTest::newRow("umlauts are symbols") << QStringLiteral(u"\u00e4\u00f6\u00fc") << 12 + 18 + 2;
}

void TestStrength::score()
{
    QFETCH(QString, password);
    QFETCH(int, expected);
    QCOMPARE(getPasswordStrength(password), expected);
}

// Equality overrides the score in both directions: two empty texts rate 1 where an empty password
// scores 0, and the long mixed one drops from 100 to 1. In the last check 86 is the score of
// "Aa1!Aa1!", so the second argument is the one rated.
void TestStrength::userPasswordScore_equalNameRatesOne()
{
    QCOMPARE(userPasswordScore(QString(), QString()), 1);
    QCOMPARE(userPasswordScore(QStringLiteral("Xk9#mQ2$vL7!pR4&"), QStringLiteral("Xk9#mQ2$vL7!pR4&")), 1);
    // Case-sensitive: a different case is rated normally.
    QCOMPARE(userPasswordScore(QStringLiteral("aa1!aa1!"), QStringLiteral("Aa1!Aa1!")), 86);
}

void TestStrength::meterBands_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("bars");
    QTest::addColumn<uint>("color");
    QTest::addColumn<uint>("light");
    QTest::addColumn<uint>("dark");
    // Bands begin at 80, 60, 40 and 20, and a limit belongs to the band above it: 80 has five
    // bars, 79 has four. The u suffix is required, because Qt Test refuses a value whose type
    // differs from its column's.
    QTest::newRow("100") << 100 << 5 << 0x4CC01Eu << 0x90E96Du << 0x4DBE20u;
    QTest::newRow("80") << 80 << 5 << 0x4CC01Eu << 0x90E96Du << 0x4DBE20u;
    QTest::newRow("79") << 79 << 4 << 0x9AD981u << 0xD7F1CDu << 0x9AE27Eu;
    QTest::newRow("60") << 60 << 4 << 0x9AD981u << 0xD7F1CDu << 0x9AE27Eu;
    QTest::newRow("40") << 40 << 3 << 0xF7DC4Au << 0xFBEC97u << 0xEACE4Au;
    QTest::newRow("20") << 20 << 2 << 0xF3AE3Du << 0xFADCAEu << 0xF5B653u;
    QTest::newRow("19") << 19 << 1 << 0xE25D35u << 0xF2B39Eu << 0xEC5E2Cu;
    QTest::newRow("0: one bar even when empty") << 0 << 1 << 0xE25D35u << 0xF2B39Eu << 0xEC5E2Cu;
}

void TestStrength::meterBands()
{
    QFETCH(int, score);
    QFETCH(int, bars);
    QFETCH(uint, color);
    QFETCH(uint, light);
    QFETCH(uint, dark);
    const StrengthMeter m = strengthMeter(score);
    QCOMPARE(m.bars, bars);
    // The casts give both sides one type, which QCOMPARE needs. The meter colour and the dark band
    // colour are separate values even where they are close, as 0x4CC01E and 0x4DBE20 are for 80.
    QCOMPARE(uint(m.color), color);
    QCOMPARE(uint(passwordBandColor(score, false)), light);
    QCOMPARE(uint(passwordBandColor(score, true)), dark);
}

QTEST_GUILESS_MAIN(TestStrength)
#include "tst_strength.moc"
