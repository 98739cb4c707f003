#include "interchange/csvdata.h"
#include "interchange/export.h"

#include <QtTest>

using namespace qg;

using TTable = QList<QStringList>;

namespace {

TTable tableOf(const TCSVData &csv)
{
    TTable t;
    for (int r = 0; r < csv.Rows(); ++r) {
        QStringList row;
        for (int c = 0; c < csv.Cols(); ++c)
            row << csv.GetCell(r, c);
        t << row;
    }
    return t;
}

TLocaleFormat format(QChar sep)
{
    TLocaleFormat f;
    f.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    f.ListSeparator = sep;
    return f;
}

// One site with the values that trip writers: quotes, separators, line breaks, a lone CR LF
// note, an expiry date, a disabled user, and a site without users after it.
void fill(TDocument &doc)
{
    TNode *site = doc.AddSite(QStringLiteral("Site \"A\"; one, two"));
    TUsers &a = doc.AddUserNode(site)->Data;
    a.Username = QStringLiteral("<b>bob</b>");
    a.Password = QStringLiteral("p\"w;,d");
    a.Name = QStringLiteral("Bob \u00e9\U0001F600");
    a.Email = QStringLiteral("bob@example.com");
    a.NeverExpires = true;
    a.CreatedOn = DateToDateTime(QDate(2024, 12, 14));
    a.Comments = QStringLiteral("\r\n");
    TUsers &b = doc.AddUserNode(site)->Data;
    b.Username = QStringLiteral("eve");
    b.Password = QStringLiteral("\"\"");
    b.Disabled = true;
    b.ExpiresOn = DateToDateTime(QDate(2025, 1, 2));
    b.CreatedOn = DateToDateTime(QDate(2024, 1, 31));
    b.Comments = QStringLiteral("line 1\r\nline \"2\"");
    doc.AddSite(QStringLiteral("Empty"));
}

} // namespace

class TstCsv : public QObject {
    Q_OBJECT

private slots:
    void reader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("delim");
        QTest::addColumn<TTable>("table");
        const QChar comma(u','), semi(u';');
        QTest::newRow("empty") << "" << comma << TTable{};
        QTest::newRow("plain rows, last without break") << "a,b\r\nc,d" << comma << TTable{{"a", "b"}, {"c", "d"}};
        QTest::newRow("doubled quote and empty quoted")
            << "\"say \"\"hi\"\"\",\"\",\"\"\"\"" << comma << TTable{{"say \"hi\"", "", "\""}};
        QTest::newRow("delimiter and line break inside quotes")
            << "\"a,b\r\nc\",d\r\n" << comma << TTable{{"a,b\r\nc", "d"}};
        QTest::newRow("lone LF inside quotes reads as CR LF") << "\"x\ny\"\n" << comma << TTable{{"x\r\ny"}};
        QTest::newRow("any line break ends a row") << "a\nb\rc\r\n" << comma << TTable{{"a"}, {"b"}, {"c"}};
        QTest::newRow("quotes flip mid-field") << "a\"b,c\"d,e" << comma << TTable{{"ab,cd", "e"}};
        QTest::newRow("ragged rows padded to the widest")
            << "a\r\nb,c,d\r\n\r\n" << comma << TTable{{"a", "", ""}, {"b", "c", "d"}, {"", "", ""}};
        QTest::newRow("semicolon: comma is text") << "a,b;c\r\n" << semi << TTable{{"a,b", "c"}};
        QTest::newRow("unclosed quote swallows the rest") << "a,b\r\n\"c,d\r\ne" << comma << TTable{{"a", "b"}};
    }

    void reader()
    {
        QFETCH(QString, text);
        QFETCH(QChar, delim);
        QFETCH(TTable, table);
        TCSVData csv;
        csv.Delim = delim;
        csv.LoadFromText(text);
        QCOMPARE(tableOf(csv), table);
        QCOMPARE(csv.Rows(), table.size());
        QCOMPARE(csv.Cols(), table.isEmpty() ? 0 : int(table[0].size()));
        QCOMPARE(csv.GetCell(csv.Rows(), 0), QString()); // out of range reads as empty
    }

    void csvExport_exactBytes()
    {
        TDocument doc;
        fill(doc);
        const QByteArray got = BuildCsvExport(doc, format(QLatin1Char(';')));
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
        TDocument doc;
        fill(doc);
        const QByteArray got = BuildHtmlExport(doc, format(QLatin1Char(',')));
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
        QCOMPARE(HtmlEscape(QStringLiteral("a&b")), QStringLiteral("a&amp;b"));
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
        TDocument doc;
        TNode *site = doc.AddSite(QStringLiteral("S"));
        for (int i = 0; i < users; ++i)
            doc.AddUserNode(site)->Data.Username = QStringLiteral("u%1").arg(i);
        QList<QPair<qint64, qint64>> calls;
        const TProgressReport report = [&calls](qint64 done, qint64 total) { calls.append({done, total}); };
        const TLocaleFormat fmt = format(QLatin1Char(','));
        const QByteArray with = html ? BuildHtmlExport(doc, fmt, report) : BuildCsvExport(doc, fmt, report);
        QCOMPARE(with, html ? BuildHtmlExport(doc, fmt) : BuildCsvExport(doc, fmt));
        QVERIFY(!calls.isEmpty() && calls.size() <= 102);
        QCOMPARE(calls.first(), (QPair<qint64, qint64>(0, users)));
        QCOMPARE(calls.last(), (QPair<qint64, qint64>(users, users)));
        for (int i = 1; i < calls.size(); ++i)
            QVERIFY(calls[i].first > calls[i - 1].first && calls[i].second == users);
    }

    void exports_ofSiteWithoutUsers()
    {
        TDocument doc;
        doc.NewDocument();
        QCOMPARE(BuildCsvExport(doc, format(QLatin1Char(','))),
                 QByteArray("\xef\xbb\xbfSite,Username,Password,Disabled,Expires,Created on,Name,e-mail/Site,Notes\r\n"));
        QCOMPARE(BuildHtmlExport(doc, format(QLatin1Char(','))).count("\r\n"), 7);
    }
};

QTEST_GUILESS_MAIN(TstCsv)
#include "tst_csv.moc"
