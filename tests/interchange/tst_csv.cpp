#include "interchange/csvdata.h"
#include "interchange/export.h"

#include <QtTest>

using namespace qg;

using Table = QList<QStringList>;

namespace {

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
    Record &a = doc.addUserNode(site)->data;
    a.username = QStringLiteral("<b>bob</b>");
    a.password = QStringLiteral("p\"w;,d");
    a.name = QStringLiteral("Bob \u00e9\U0001F600");
    a.email = QStringLiteral("bob@example.com");
    a.neverExpires = true;
    a.createdOn = dateToDateTime(QDate(2024, 12, 14));
    a.comments = QStringLiteral("\r\n");
    Record &b = doc.addUserNode(site)->data;
    b.username = QStringLiteral("eve");
    b.password = QStringLiteral("\"\"");
    b.disabled = true;
    b.expiresOn = dateToDateTime(QDate(2025, 1, 2));
    b.createdOn = dateToDateTime(QDate(2024, 1, 31));
    b.comments = QStringLiteral("line 1\r\nline \"2\"");
    doc.addSite(QStringLiteral("Empty"));
}

} // namespace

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
        QTest::newRow("doubled quote and empty quoted")
            << "\"say \"\"hi\"\"\",\"\",\"\"\"\"" << comma << Table{{"say \"hi\"", "", "\""}};
        QTest::newRow("delimiter and line break inside quotes")
            << "\"a,b\r\nc\",d\r\n" << comma << Table{{"a,b\r\nc", "d"}};
        QTest::newRow("lone LF inside quotes reads as CR LF") << "\"x\ny\"\n" << comma << Table{{"x\r\ny"}};
        QTest::newRow("any line break ends a row") << "a\nb\rc\r\n" << comma << Table{{"a"}, {"b"}, {"c"}};
        QTest::newRow("quotes flip mid-field") << "a\"b,c\"d,e" << comma << Table{{"ab,cd", "e"}};
        QTest::newRow("ragged rows padded to the widest")
            << "a\r\nb,c,d\r\n\r\n" << comma << Table{{"a", "", ""}, {"b", "c", "d"}, {"", "", ""}};
        QTest::newRow("semicolon: comma is text") << "a,b;c\r\n" << semi << Table{{"a,b", "c"}};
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
        QCOMPARE(csv.cols(), table.isEmpty() ? 0 : int(table[0].size()));
        QCOMPARE(csv.getCell(csv.rows(), 0), QString()); // out of range reads as empty
    }

    void csvExport_exactBytes()
    {
        Document doc;
        fill(doc);
        const QByteArray got = buildCsvExport(doc, format(QLatin1Char(';')));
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
        QCOMPARE(with, html ? buildHtmlExport(doc, fmt) : buildCsvExport(doc, fmt));
        QVERIFY(!calls.isEmpty() && calls.size() <= 102);
        QCOMPARE(calls.first(), (QPair<qint64, qint64>(0, users)));
        QCOMPARE(calls.last(), (QPair<qint64, qint64>(users, users)));
        for (int i = 1; i < calls.size(); ++i)
            QVERIFY(calls[i].first > calls[i - 1].first && calls[i].second == users);
    }

    void exports_ofSiteWithoutUsers()
    {
        Document doc;
        doc.newDocument();
        QCOMPARE(buildCsvExport(doc, format(QLatin1Char(','))),
                 QByteArray("\xef\xbb\xbfSite,Username,Password,Disabled,Expires,Created on,Name,e-mail/Site,Notes\r\n"));
        QCOMPARE(buildHtmlExport(doc, format(QLatin1Char(','))).count("\r\n"), 7);
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
