/*
 * Checks how raw bytes become text lines, user names and dates, using literal inputs, so no
 * fixture files are needed. Bytes are first decoded and split by readTextLines, and its lines then
 * feed either a position-preserving name list or an import that filters and counts. Separate tests
 * cover the Windows-1252 table, the error for a missing file, and locale dates, which are
 * formatted and parsed back. The table-driven tests get their rows from the function of the same
 * name ending in _data.
 */
#include "file/cp1252.h"
#include "interchange/localeformat.h"
#include "interchange/textlines.h"

#include <QtTest>

using namespace qg;

class TestTextLines : public QObject {
    Q_OBJECT

private slots:
    void readLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const QString cafe = QStringLiteral("caf\u00e9");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("one line, no break") << QByteArray("bob") << QStringList{"bob"};
        QTest::newRow("final break adds no line") << QByteArray("bob\r\n") << QStringList{"bob"};
        // A break ends a line, so a lone one gives one empty line, while empty input gives none.
        QTest::newRow("only a break") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("CR LF, CR, LF all end a line")
            << QByteArray("a\r\nb\rc\nd") << QStringList{"a", "b", "c", "d"};
        // CR and LF count as one break just in that order; reversed, they enclose an empty line.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("no trimming") << QByteArray(" bob \t\n\n# note") << QStringList{" bob \t", "", "# note"};
        QTest::newRow("UTF-8 without BOM") << QByteArray("caf\xc3\xa9\n") << QStringList{cafe};
        // The literal is split because c, a and f are hex digits and would otherwise be taken into
        // the \xbf escape.
        QTest::newRow("UTF-8 BOM") << QByteArray("\xef\xbb\xbf" "caf\xc3\xa9\r\nx") << QStringList{cafe, "x"};
        // Byte E9 followed by CR is not valid UTF-8, so the whole input is read as Windows-1252.
        // Byte 81 has no character there and comes out as U+0081.
        QTest::newRow("Windows-1252 when not UTF-8")
            << QByteArray("caf\xe9\r\n\x80\x9f\x81") << QStringList{cafe, QStringLiteral("\u20ac\u0178\u0081")};
        // The length is given because the text holds zero bytes: 2 for the BOM plus four units of
        // 2 make 10.
        QTest::newRow("UTF-16 LE BOM") << QByteArray("\xff\xfe" "a\0\r\0\n\0\xe9\0", 10)
                                       << QStringList{"a", QStringLiteral("\u00e9")};
        QTest::newRow("UTF-16 BE BOM") << QByteArray("\xfe\xff\0a\0\n\x20\xac", 8)
                                       << QStringList{"a", QStringLiteral("\u20ac")};
    }

    void readLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(readTextLines(bytes), lines);
    }

    void htpasswdNames_keepEveryLine()
    {
        const QStringList lines = readTextLines("bob:$2y$05$abc\r\n\r\n# a: comment\nno colon\n:x\nc:d:e\n");
        // One entry per line keeps list positions equal to line positions. The name is what
        // precedes the first colon, comments included, and is empty where there is no colon or
        // nothing before it.
        QCOMPARE(htpasswdUserNames(lines), QStringList({"bob", "", "# a", "", "", "c"}));
    }

    // Every line an import leaves out is counted once, by its kind; no name is empty.
    void importNames_skipEveryLineWithoutAUser_countedByKind()
    {
        const QStringList lines = readTextLines("bob:$2y$05$abc\r\n\r\n \t\r\n# a: comment\n  #b\nno colon\n:x\nc:d:e\n");
        SkippedLines skipped;
        QStringList hashes;
        // Of the eight lines two are imported and six counted: 2 blank, 2 comments, 1 without a
        // colon, 1 without a name. An indented # still starts a comment.
        QCOMPARE(htpasswdImportNames(lines, &skipped, &hashes), QStringList({"bob", "c"}));
        // The hashes run parallel to the names. Just the first colon divides a line, so "c:d:e"
        // gives "d:e".
        QCOMPARE(hashes, QStringList({"$2y$05$abc", "d:e"}));
        QCOMPARE(skipped.blank, 2);
        QCOMPARE(skipped.comment, 2);
        QCOMPARE(skipped.noColon, 1);
        QCOMPARE(skipped.noName, 1);

        SkippedLines text;
        // In plain text each line that is not blank is a name as it stands: the trailing space
        // stays, and # and colon have no special meaning.
        QCOMPARE(textImportNames(readTextLines("b \r\n\r\n \t\n#c\n:x"), &text), QStringList({"b ", "#c", ":x"}));
        QCOMPARE(text.blank, 2);
        QCOMPARE(text.total(), 2);
    }

    void cp1252_mapsEveryByte()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        const QString s = fromCp1252(all);
        QCOMPARE(s.size(), 256);
        QCOMPARE(s[0x41], QChar(u'A'));
        QCOMPARE(s[0x80], QChar(0x20AC));
        QCOMPARE(s[0x8A], QChar(0x0160));
        // Byte 9D is unassigned in Windows-1252 and keeps its own value, so no byte is lost or
        // replaced.
        QCOMPARE(s[0x9D], QChar(0x009D));
        QCOMPARE(s[0xFF], QChar(0x00FF));
    }

    void readFile_missing_reportsTheFile()
    {
        QStringList lines;
        auto r = readTextLinesFromFile(QStringLiteral("/nonexistent/users.txt"), lines);
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains(QStringLiteral("/nonexistent/users.txt")));
    }

    void localeFormat_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QChar>("separator");
        // Day 14 cannot be a month, so a swapped day and month would show.
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "12/14/2024" << QChar(u',');
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "14.12.2024" << QChar(u';');
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "14/12/2024" << QChar(u',');
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << "14/12/2024" << QChar(u';');
    }

    void localeFormat()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, date);
        QFETCH(QChar, separator);
        const LocaleFormat f = LocaleFormat::fromLocale(locale);
        QCOMPARE(f.listSeparator, separator);
        QCOMPARE(f.formatDate(QDate(2024, 12, 14)), date);
        QCOMPARE(f.parseDate(date), std::optional<QDate>(QDate(2024, 12, 14)));
        // Spaces around a date are tolerated, while empty text and words give no date.
        QCOMPARE(f.parseDate(QStringLiteral(" ") + date + QStringLiteral(" ")), std::optional<QDate>(QDate(2024, 12, 14)));
        QVERIFY(!f.parseDate(QString()));
        QVERIFY(!f.parseDate(QStringLiteral("Never")));
    }

    void parseDate_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: refused
        // Integer division drops the last two digits, as in 2024 / 100 * 100 = 2000. A two-digit
        // 05 is expected in the current century, so the row follows the clock.
        const int century = QDate::currentDate().year() / 100 * 100;
        QTest::newRow("exact") << "dd/MM/yyyy" << "02/01/2025" << QDate(2025, 1, 2);
        QTest::newRow("no leading zeros") << "dd/MM/yyyy" << "2/1/2025" << QDate(2025, 1, 2);
        QTest::newRow("two-digit year") << "dd.MM.yyyy" << "2.1.05" << QDate(century + 5, 1, 2);
        QTest::newRow("month first") << "M/d/yyyy" << "12/14/2024" << QDate(2024, 12, 14);
        QTest::newRow("day 31 of February") << "dd/MM/yyyy" << "31/2/2024" << QDate();
        QTest::newRow("two numbers") << "dd/MM/yyyy" << "14/12" << QDate();
        QTest::newRow("four numbers") << "dd/MM/yyyy" << "1/2/3/2024" << QDate();
        QTest::newRow("letters") << "dd/MM/yyyy" << "1/Dec/2024" << QDate();
        // Numbers may lack leading zeros in a numeric format, but a format with a month name does
        // not accept a number in its place.
        QTest::newRow("month names never lenient") << "dd MMM yyyy" << "14 12 2024" << QDate();
    }

    void parseDate()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        LocaleFormat f;
        f.shortDateFormat = format;
        const std::optional<QDate> got = f.parseDate(text);
        // An invalid QDate in the row stands for a refusal, so presence is compared before the
        // value.
        QCOMPARE(got.has_value(), date.isValid());
        if (got)
            QCOMPARE(*got, date);
    }

    void widenYear()
    {
        QCOMPARE(qg::widenYear(QStringLiteral("M/d/yy")), QStringLiteral("M/d/yyyy"));
        QCOMPARE(qg::widenYear(QStringLiteral("dd.MM.yyyy")), QStringLiteral("dd.MM.yyyy"));
        // Text in single quotes is literal in a date format and must stay as it is, even when it
        // reads yy.
        QCOMPARE(qg::widenYear(QStringLiteral("yy-MM-dd 'yy'")), QStringLiteral("yyyy-MM-dd 'yy'"));
    }
};

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"
