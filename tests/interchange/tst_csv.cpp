/*
 * Checks the CSV reader and the CSV and HTML exports against exact results. Reader tests load text
 * into a CsvData and compare its cells, rows and columns with a table written by hand. Export
 * tests build a Document in memory and compare the bytes produced under a fixed LocaleFormat, so
 * the machine's regional settings play no part. A slot ending in _data supplies the rows that Qt
 * Test feeds one by one to the slot of the same name, so its column names must match the QFETCH
 * names there.
 */
#include "interchange/csvdata.h"
#include "interchange/export.h"

#include <QtTest>

using namespace qg;

using Table = QList<QStringList>;

namespace {

// Reads the full rows() by cols() rectangle through getCell, so a short row shows up with empty
// strings at its end. Expected tables must therefore be padded as well.
Table tableOf(const CsvData &csv)
{
    Table t;
    for (int r = 0; r < csv.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < csv.cols(); ++c)
            row << csv.getCell(r, c);
        t << row;
    }
    return t;
}

// The separator matters to the CSV export only; the date pattern shows in both. With day first, 2
// January 2025 must come out as 02/01/2025, which would expose swapped fields.
LocaleFormat format(QChar sep)
{
    LocaleFormat f;
    f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    f.listSeparator = sep;
    return f;
}

// One site with the values that trip writers: quotes, separators, line breaks, a lone CR LF
// note, an expiry date, a disabled user, and a site without users after it.
void fill(Document &doc)
{
    Node *site = doc.addSite(QStringLiteral("Site \"A\"; one, two"));
    // The reference points into the new node's own record, so the assignments below change the
    // document directly.
    Record &a = doc.addUserNode(site)->data;
    a.username = QStringLiteral("<b>bob</b>");
    a.password = QStringLiteral("p\"w;,d");
    a.name = QStringLiteral("Bob \u00e9\U0001F600");
    a.email = QStringLiteral("bob@example.com");
    a.neverExpires = true;
    a.createdOn = dateToDateTime(QDate(2024, 12, 14));
    // A note holding nothing but a line break; both exports are expected to write it as an empty
    // value.
    a.comments = QStringLiteral("\r\n");
    Record &b = doc.addUserNode(site)->data;
    b.username = QStringLiteral("eve");
    // Two bare quotes grow to six in CSV: each is doubled, and one more is put at either end.
    b.password = QStringLiteral("\"\"");
    b.disabled = true;
    // neverExpires is not set for this user, so the exports must show the date where the first
    // user has "Never".
    b.expiresOn = dateToDateTime(QDate(2025, 1, 2));
    b.createdOn = dateToDateTime(QDate(2024, 1, 31));
    b.comments = QStringLiteral("line 1\r\nline \"2\"");
    doc.addSite(QStringLiteral("Empty"));
}

} // namespace

// Each test makes its own CsvData or Document, so none depends on another having run before it.
class TestCsv : public QObject {
    Q_OBJECT

private slots:
    void reader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("delim");
        QTest::addColumn<Table>("table");
        const QChar comma(u','), semi(u';');
        QTest::newRow("empty") << "" << comma << Table{};
        QTest::newRow("plain rows, last without break") << "a,b\r\nc,d" << comma << Table{{"a", "b"}, {"c", "d"}};
        // The last field is four quotes: the outer two enclose it and the inner pair stands for
        // one, so the cell is a single quote character.
        QTest::newRow("doubled quote and empty quoted")
            << "\"say \"\"hi\"\"\",\"\",\"\"\"\"" << comma << Table{{"say \"hi\"", "", "\""}};
        QTest::newRow("delimiter and line break inside quotes")
            << "\"a,b\r\nc\",d\r\n" << comma << Table{{"a,b\r\nc", "d"}};
        QTest::newRow("line breaks inside quotes kept as they stand")
            << "\"x\ny\"\n\"x\ry\"\r\"x\r\ny\r\r\"\r\n" << comma << Table{{"x\ny"}, {"x\ry"}, {"x\r\ny\r\r"}};
        QTest::newRow("any line break ends a row") << "a\nb\rc\r\n" << comma << Table{{"a"}, {"b"}, {"c"}};
        // A quote in the middle of a field is dropped but still switches quoting on or off. In
        // a"b,c"d,e the first comma is thus text and the second one splits, giving ab,cd and e.
        QTest::newRow("quotes flip mid-field") << "a\"b,c\"d,e" << comma << Table{{"ab,cd", "e"}};
        QTest::newRow("ragged rows padded to the widest")
            << "a\r\nb,c,d\r\n" << comma << Table{{"a", "", ""}, {"b", "c", "d"}};
        // Only unquoted blanks make a line vanish. The line holding "" is a real row with one
        // empty cell, padded to two.
        QTest::newRow("lines of blanks are no rows")
            << "\r\na,b\r\n \t\n\n\"\"\r\n  " << comma << Table{{"a", "b"}, {"", ""}};
        QTest::newRow("semicolon: comma is text") << "a,b;c\r\n" << semi << Table{{"a,b", "c"}};
        // The row with the open quote is dropped whole, c and d included; only the row finished
        // before it remains.
        QTest::newRow("unclosed quote swallows the rest") << "a,b\r\n\"c,d\r\ne" << comma << Table{{"a", "b"}};
    }

    void reader()
    {
        QFETCH(QString, text);
        QFETCH(QChar, delim);
        QFETCH(Table, table);
        CsvData csv;
        csv.delimiter = delim;
        csv.loadFromText(text);
        QCOMPARE(tableOf(csv), table);
        QCOMPARE(csv.rows(), table.size());
        // One row is enough to check the width, because the expected rows are all padded to the
        // same length.
        QCOMPARE(csv.cols(), table.isEmpty() ? 0 : int(table[0].size()));
        QCOMPARE(csv.getCell(csv.rows(), 0), QString()); // out of range reads as empty
    }

    // With a width required, the first row of another width stops the reading and is named by
    // the line it starts on; blank lines and lines inside quoted values count as lines.
    void reader_requiredWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line"); // 0: every row fits
        QTest::addColumn<int>("cells");
        QTest::newRow("all fit, blank lines between") << "a,b\r\n\r\nc,d\n  \n" << 0 << 0;
        QTest::newRow("short row") << "a,b\r\n\r\nc\r\n" << 3 << 1;
        QTest::newRow("long row after a quoted line break") << "\"a\r\nb\",c\rd,e,f" << 3 << 3;
        QTest::newRow("long last row without its break") << "a,b\na,b,c" << 2 << 3;
    }
    void reader_requiredWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(int, cells);
        CsvData csv;
        // Has to be set before loading, as the width is checked while the text is read. The
        // delimiter is left alone, so these rows also rely on comma being the default.
        csv.setRequiredColumnCount(2);
        csv.loadFromText(text);
        QCOMPARE(csv.hasWrongWidthRow(), line > 0);
        QCOMPARE(csv.wrongWidthRowLine(), line);
        QCOMPARE(csv.wrongWidthRowCells(), cells);
        // A misfit leaves no rows at all, not even those that fitted before it: "a,b" followed by
        // "a,b,c" gives 0.
        QCOMPARE(csv.rows(), line > 0 ? 0 : 2);
    }

    // A ragged file is read at the cost of its cells: one wide row among many short ones does
    // not make every row as wide.
    void reader_raggedFileCostsItsCells()
    {
        const int rows = 50000;
        // 50000 rows of one cell, then 50000 commas, which make one row of 50001 empty cells.
        // Stored as a full rectangle, that would be about 2.5 billion cells.
        const QString text = QStringLiteral("x\n").repeated(rows) + QString(rows, u',');
        CsvData csv;
        csv.loadFromText(text);
        QCOMPARE(csv.rows(), rows + 1);
        QCOMPARE(csv.cols(), rows + 1);
        QCOMPARE(csv.getCell(0, 0), QStringLiteral("x"));
        QCOMPARE(csv.getCell(0, rows), QString());
        // Writes past the end of a row that was read with a single cell. The gap at column 2 must
        // read as empty, and the next row must stay untouched.
        csv.setCell(0, 3, QStringLiteral("y"));
        QCOMPARE(csv.getCell(0, 3), QStringLiteral("y"));
        QCOMPARE(csv.getCell(0, 2), QString());
        QCOMPARE(csv.getCell(1, 0), QStringLiteral("x"));
    }

    void csvExport_exactBytes()
    {
        Document doc;
        fill(doc);
        const QByteArray got = buildCsvExport(doc, format(QLatin1Char(';')));
        // The text starts with the UTF-8 byte order mark. Headings are bare while every value is
        // quoted, even an empty one, and the site without users yields no line.
        const QByteArray expected =
            "\xef\xbb\xbf"
            "Site;Username;Password;Disabled;Expires;Created on;Name;e-mail/Site;Notes\r\n"
            "\"Site \"\"A\"\"; one, two\";\"<b>bob</b>\";\"p\"\"w;,d\";\"No\";\"Never\";\"14/12/2024\";"
            "\"Bob \xc3\xa9\xf0\x9f\x98\x80\";\"bob@example.com\";\"\"\r\n"
            "\"Site \"\"A\"\"; one, two\";\"eve\";\"\"\"\"\"\";\"Yes\";\"02/01/2025\";\"31/01/2024\";"
            "\"\";\"\";\"line 1\r\nline \"\"2\"\"\"\r\n";
        QCOMPARE(got, expected);
    }

    void htmlExport_exactLines()
    {
        Document doc;
        fill(doc);
        const QByteArray got = buildHtmlExport(doc, format(QLatin1Char(',')));
        // Characters outside ASCII become decimal references by code point: the emoji is the
        // single &#128512;, not one reference for each half of its surrogate pair. Line breaks
        // within a note stay as they are.
        const QByteArray expected =
            "<html>\r\n<table>\r\n<tr>\r\n"
            "<th>Site</th><th>Username</th><th>Password</th><th>Disabled</th><th>Expires</th>"
            "<th>Created on</th><th>Name</th><th>e-mail/Site</th><th>Notes</th>\r\n"
            "</tr>\r\n<tr>\r\n"
            "<td>Site &quot;A&quot;; one, two</td><td>&lt;b&gt;bob&lt;/b&gt;</td><td>p&quot;w;,d</td><td>No</td>"
            "<td>Never</td><td>14/12/2024</td><td>Bob &#233;&#128512;</td><td>bob@example.com</td><td></td>\r\n"
            "</tr>\r\n<tr>\r\n"
            "<td>Site &quot;A&quot;; one, two</td><td>eve</td><td>&quot;&quot;</td><td>Yes</td><td>02/01/2025</td>"
            "<td>31/01/2024</td><td></td><td></td><td>line 1\r\nline &quot;2&quot;</td>\r\n"
            "</tr>\r\n</table>\r\n</html>\r\n";
        QCOMPARE(got, expected);
        QCOMPARE(htmlEscape(QStringLiteral("a&b")), QStringLiteral("a&amp;b"));
        // Control characters reach no viewer raw; tab and line breaks are plain white space.
        QCOMPARE(htmlEscape(QString::fromUtf8("a\x1b[31mb", 7) + QChar(0) + QStringLiteral("c\x7f\td\r\ne\u0085")),
                 QStringLiteral("a&#27;[31mb&#0;c&#127;\td\r\ne&#133;"));
    }

    // The window's bar follows the exports: a report at the start, every hundredth part, and
    // the end, always rising; the bytes are the same with or without it.
    void exports_reportProgress_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<int>("users");
        for (const bool html : {false, true})
            for (const int users : {0, 7, 5000})
                QTest::addRow("%s, %d users", html ? "html" : "csv", users) << html << users;
    }
    void exports_reportProgress()
    {
        QFETCH(bool, html);
        QFETCH(int, users);
        Document doc;
        Node *site = doc.addSite(QStringLiteral("S"));
        for (int i = 0; i < users; ++i)
            doc.addUserNode(site)->data.username = QStringLiteral("u%1").arg(i);
        QList<QPair<qint64, qint64>> calls;
        const ProgressReport report = [&calls](qint64 done, qint64 total) { calls.append({done, total}); };
        const LocaleFormat fmt = format(QLatin1Char(','));
        const QByteArray with = html ? buildHtmlExport(doc, fmt, report) : buildCsvExport(doc, fmt, report);
        // The second run passes no callback, so it shows both that the argument is optional and
        // that reporting leaves the output unchanged.
        QCOMPARE(with, html ? buildHtmlExport(doc, fmt) : buildCsvExport(doc, fmt));
        // At most 102 calls: the start, a hundred steps and the end. For 5000 users that is about
        // one report every 50.
        QVERIFY(!calls.isEmpty() && calls.size() <= 102);
        QCOMPARE(calls.first(), (QPair<qint64, qint64>(0, users)));
        QCOMPARE(calls.last(), (QPair<qint64, qint64>(users, users)));
        // Strictly rising also rules out repeats. With 0 users the first and last report are both
        // (0, 0), so exactly one call can pass.
        for (int i = 1; i < calls.size(); ++i)
            QVERIFY(calls[i].first > calls[i - 1].first && calls[i].second == users);
    }

    void exports_ofSiteWithoutUsers()
    {
        Document doc;
        doc.newDocument();
        QCOMPARE(buildCsvExport(doc, format(QLatin1Char(','))),
                 QByteArray("\xef\xbb\xbfSite,Username,Password,Disabled,Expires,Created on,Name,e-mail/Site,Notes\r\n"));
        // Seven line ends: three for the opening tags, one after the headings, and three for the
        // closing tags. Any user row would add more.
        QCOMPARE(buildHtmlExport(doc, format(QLatin1Char(','))).count("\r\n"), 7);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
