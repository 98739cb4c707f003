/*
 * Checks the reversible scrambling of stored passwords: each Latin-1 character becomes two key
 * characters, low four bits first, hidden among random filler that reading skips. Text goes
 * through scramble and back through unscramble with the same key, while other tests look at the
 * scrambled form itself or feed in damaged digits and unusable keys. Filler is random, so lengths
 * are bounded and rounds repeated instead of expecting fixed text. The last test holds
 * unscrambleField, which reads bytes, to the result of unscramble.
 */
#include "file/scrambler.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

using namespace qg;

class TestScrambler : public QObject {
    Q_OBJECT

    static QString failure() { return QString(1, QChar(ScrambleFailure)); }
    static QString keyOnly(const QString &s)
    {
        QString out;
        for (QChar c : s)
            if (ScrambleKey.contains(c))
                out.append(c);
        return out;
    }

private slots:
    // A key character stands for four bits by its position in the key, so sixteen distinct
    // characters are needed; a repeated one would have two values when read back.
    void keyIsUsable()
    {
        QCOMPARE(ScrambleAlphabet.size(), 64);
        QCOMPARE(ScrambleKey.size(), 16);
        for (int i = 0; i < ScrambleKey.size(); ++i) {
            QVERIFY(ScrambleAlphabet.contains(ScrambleKey[i]));
            QCOMPARE(ScrambleKey.count(ScrambleKey[i]), 1);
        }
    }

    void roundTripOfEveryLatin1Character()
    {
        QString all;
        for (int c = 0; c <= 0xFF; ++c)
            all.append(QChar(c));
        QCOMPARE(unscramble(scramble(all, ScrambleKey, 0, 5), ScrambleKey), all);
        const QString sample = QStringLiteral("p\u00e9\u00ff\u0000x");
        QCOMPARE(unscramble(scramble(sample, ScrambleKey, 0, 5), ScrambleKey), sample);
        // Any padding bounds, even swapped or beyond the filler pool, give a readable result.
        for (auto [minPad, maxPad] : {std::pair{0, 0}, {5, 0}, {3, 3}, {150, 200}, {-4, 300}})
            QCOMPARE(unscramble(scramble(all, ScrambleKey, minPad, maxPad), ScrambleKey), all);
    }

    void scrambledFormIsAsciiOfKeyAndFiller()
    {
        const QString s = scramble(QStringLiteral("secret"), ScrambleKey, 0, 5);
        // Six characters give twelve digits. The shortest form has one filler character in front,
        // 13 in all; the longest allows five in front and five places per digit, 65 in all.
        QVERIFY(s.size() >= 1 + 12 && s.size() <= 5 + 60);
        for (QChar c : s)
            QVERIFY(ScrambleAlphabet.contains(c));
        QVERIFY(!ScrambleKey.contains(s[0])); // the text starts with filler
    }

    void emptyPasswordIsFillerOnly()
    {
        for (int i = 0; i < 20; ++i) {
            const QString s = scramble(QString(), ScrambleKey, 0, 5);
            QVERIFY(s.size() >= 1 && s.size() <= 5);
            QVERIFY(keyOnly(s).isEmpty());
            QCOMPARE(unscramble(s, ScrambleKey), QString());
        }
    }

    void fillerIsIgnored()
    {
        const QString s = scramble(QStringLiteral("Hunter2"), ScrambleKey, 0, 5);
        QCOMPARE(unscramble(keyOnly(s), ScrambleKey), QStringLiteral("Hunter2"));
        QCOMPARE(unscramble(QStringLiteral(" ~!") + s + QStringLiteral("\u00e9 #"), ScrambleKey),
                 QStringLiteral("Hunter2"));
    }

    void oddDigitCountIsFailure()
    {
        const QString digits = keyOnly(scramble(QStringLiteral("abc"), ScrambleKey, 0, 5));
        QCOMPARE(unscramble(digits.left(digits.size() - 1), ScrambleKey), failure());
        QCOMPARE(unscramble(digits.mid(1), ScrambleKey), failure());
    }

    void unusableKey()
    {
        // Each key breaks one rule: sixteen characters with A twice, sixteen with one outside the
        // alphabet, and fifteen distinct ones. scramble answers with an empty string, unscramble
        // with the failure character.
        const QString dup = QStringLiteral("AABCDEFGHIJKLMNO");
        const QString foreign = QStringLiteral("ABCDEFGHIJKLMNO!");
        const QString shortKey = QStringLiteral("ABCDEFGHIJKLMNO");
        for (const QString &k : {dup, foreign, shortKey}) {
            QCOMPARE(scramble(QStringLiteral("x"), k, 0, 5), QString());
            QCOMPARE(unscramble(QStringLiteral("AB"), k), failure());
        }
    }

    void digitsFollowTheRotatingKey()
    {
        // No padding between digits: one filler character at the front, then digit pairs.
        const QString s = scramble(QStringLiteral("aa"), ScrambleKey, 0, 0);
        QCOMPARE(s.size(), 1 + 4);
        QVERIFY(!ScrambleKey.contains(s[0]));
        // C++ keeps the sign of a remainder, so 16 is added before the second one: place -1 gives
        // 15, the last key character.
        auto at = [](int place) { return ScrambleKey[((place % 16) + 16) % 16]; };
        // 0x61 has the low half 1 and the high half 6. With the shift growing by one per digit,
        // the key positions are 1, 5, 15 and 3, so the second a looks unlike the first.
        const int v = 'a';
        QCOMPARE(s[1], at(v & 15));
        QCOMPARE(s[2], at((v >> 4) - 1));
        QCOMPARE(s[3], at((v & 15) - 2));
        QCOMPARE(s[4], at((v >> 4) - 3));
        QVERIFY(s.mid(1, 2) != s.mid(3, 2));
    }

    void scramblesDifferButAgree()
    {
        const QString a = scramble(QStringLiteral("same password"), ScrambleKey, 0, 5);
        const QString b = scramble(QStringLiteral("same password"), ScrambleKey, 0, 5);
        QVERIFY(a != b);
        QCOMPARE(unscramble(a, ScrambleKey), unscramble(b, ScrambleKey));
    }

    void charactersAboveLatin1AreRefused()
    {
        // The euro sign is above 0xFF and does not fit two four-bit digits; U+0100 below is the
        // first character that fails this way.
        QCOMPARE(scramble(QStringLiteral("\u20ac"), ScrambleKey, 0, 5), QString());
        QVERIFY(!isStorablePassword(QStringLiteral("pass\u20ac")));
        QVERIFY(!scramblePasswordField(QStringLiteral("\u0100")));
    }

    void pickRandomCharsDrawsWithoutReplacement()
    {
        const QString picked = pickRandomChars(QStringLiteral("abcdef"), 6);
        QCOMPARE(picked.size(), 6);
        QString sorted = picked;
        std::sort(sorted.begin(), sorted.end());
        // Six sorted picks equal to the pool mean that nothing was drawn twice; asking for nine of
        // three below gives just the three.
        QCOMPARE(sorted, QStringLiteral("abcdef"));
        QCOMPARE(pickRandomChars(QStringLiteral("abc"), 0), QString());
        QCOMPARE(pickRandomChars(QStringLiteral("abc"), 9).size(), 3);
    }

    void fieldFitsForEveryStorableLength()
    {
        for (int n : {0, 25, 26, 31, 32, 63, 64, 127}) {
            const QString pw(n, QChar(0xFF));
            // Filler varies from call to call, so one fitting result proves little. At 127
            // characters the digits alone take 254 places, and the filler in front at least one
            // more.
            for (int round = 0; round < 20; ++round) {
                const std::optional<QString> s = scramblePasswordField(pw);
                QVERIFY(s);
                QVERIFY2(s->size() <= ScrambleFieldLimit, qPrintable(QString::number(n)));
                QCOMPARE(unscramble(*s, ScrambleKey), pw);
            }
        }
        QVERIFY(!scramblePasswordField(QString(MaxStorablePasswordLength + 1, QLatin1Char('x'))));
    }

    // Stored fields are read by a path of their own, 64 bytes a step where the processor allows:
    // any bytes must read as the same text does, whatever mix of key characters, filler and
    // other bytes, and however many steps the field takes.
    void storedFieldReadsAsItsText()
    {
        // The fixed seed repeats the same fields on each run, so a failure can be reproduced.
        QRandomGenerator random(20261216);
        const QByteArray key = ScrambleKey.toLatin1();
        const QByteArray alphabet = ScrambleAlphabet.toLatin1();
        for (int round = 0; round < 3000; ++round) {
            const int size = int(random.bounded(256));
            QByteArray field(size, Qt::Uninitialized);
            const int mix = round % 3; // key characters only; the alphabet; any byte
            for (char &c : field)
                c = mix == 0 ? key[random.bounded(key.size())]
                  : mix == 1 ? alphabet[random.bounded(alphabet.size())]
                             : char(random.bounded(256));
            QCOMPARE(unscrambleField(field), unscramble(QString::fromLatin1(field), ScrambleKey));
        }
        for (int n : {0, 1, 31, 32, 33, 63, 64, 127}) {
            QString pw;
            for (int i = 0; i < n; ++i)
                pw.append(QChar(char16_t(random.bounded(256))));
            const QString stored = *scramblePasswordField(pw);
            QCOMPARE(unscrambleField(stored.toLatin1()), pw);
        }
    }
};

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"
