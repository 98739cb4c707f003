#include "interchange/export.h"
#include "interchange/import.h"
#include "model/clock.h"
#include "model/sort.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

const QDate kToday(2024, 12, 14);

TImportContext context(QChar sep = QLatin1Char(','))
{
    TImportContext ctx;
    ctx.Format.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    ctx.Format.ListSeparator = sep;
    ctx.Sort = {colUsername, Qt::AscendingOrder, false};
    return ctx;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QList<TUsers> usersOf(const TNode *site)
{
    QList<TUsers> users;
    for (int i = 0; i < site->ChildCount(); ++i)
        users << site->Child(i)->Data;
    return users;
}

const QByteArray kHeader = "Site,Username,Password,Disabled,Expires,Created on,Name,e-mail/Site,Notes\r\n";

} // namespace

class TstImport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir fDir;

private slots:
    void initTestCase()
    {
        Clock::SetNowForTesting([] { return QDateTime(kToday, QTime(15, 30)); });
    }
    void cleanupTestCase() { Clock::SetNowForTesting({}); }

    void htpasswd_everyLineGivesAUser_inANewSortedSite()
    {
        TDocument doc;
        doc.NewDocument();
        doc.SetSelected(doc.Site(0), true);
        const QString file =
            writeFile(fDir, QStringLiteral("h.htpasswd"), "zed:$2y$05$abc\r\nbob:$2y$05$def\r\n\r\n");
        const TImportResult r = ImportHtPasswdFile(doc, file, imFixedPassword, QString(), context());
        QVERIFY(r.Ok());
        QVERIFY(r.Changed);
        QCOMPARE(doc.SiteCount(), 2);
        TNode *site = doc.Site(1);
        QCOMPARE(r.Site, site);
        QCOMPARE(site->Data.Name, QStringLiteral("Import from HTPasswd file - 14/12/2024"));
        QVERIFY(site->Data.isFolder && !site->Data.FTPSettings && site->Data.LocalDir.isEmpty());
        const QList<TUsers> users = usersOf(site);
        QCOMPARE(users.size(), 3);
        QCOMPARE(users[0].Username, QString()); // sorted by user name
        QCOMPARE(users[1].Username, QStringLiteral("bob"));
        QCOMPARE(users[2].Username, QStringLiteral("zed"));
        for (const TUsers &u : users) {
            QCOMPARE(u.Password, QString());
            QVERIFY(!u.Disabled && u.NeverExpires && !u.isFolder);
            QCOMPARE(u.CreatedOn, DateToDateTime(kToday));
            QCOMPARE(u.ExpiresOn, 0.0);
            QVERIFY(u.Name.isEmpty() && u.Email.isEmpty() && u.Comments.isEmpty());
        }
        // Only the new site is selected, and it is open.
        QCOMPARE(doc.GetSelectedNodes(), QList<TNode *>{site});
        QVERIFY(site->Expanded());
    }

    void text_generatedPasswords_andNamesKeptWhole()
    {
        TDocument doc;
        const QString file = writeFile(fDir, QStringLiteral("users.txt"), "b \r\n\r\na:b");
        TImportContext ctx = context();
        ctx.Sort.Column = -1; // unsorted: file order stays
        int n = 0;
        ctx.GeneratePassword = [&n] { return QStringLiteral("pw%1").arg(++n); };
        const TImportResult r = ImportTextFile(doc, file, imGeneratePasswords, QStringLiteral("unused"), ctx);
        QVERIFY(r.Ok());
        QCOMPARE(r.Site->Data.Name, QStringLiteral("Import from file users.txt - 14/12/2024"));
        const QList<TUsers> users = usersOf(r.Site);
        QCOMPARE(users.size(), 3);
        QCOMPARE(users[0].Username, QStringLiteral("b "));
        QCOMPARE(users[1].Username, QString());
        QCOMPARE(users[2].Username, QStringLiteral("a:b"));
        QCOMPARE(users[0].Password, QStringLiteral("pw1"));
        QCOMPARE(users[2].Password, QStringLiteral("pw3"));
    }

    void nameList_failures()
    {
        TDocument doc;
        const TImportResult missing =
            ImportTextFile(doc, fDir.filePath(QStringLiteral("nope.txt")), imFixedPassword, QString(), context());
        QCOMPARE(missing.Status, TImportResult::ReadFailed);
        QVERIFY(missing.Error.contains(QStringLiteral("nope.txt")));
        const TImportResult noGenerator = ImportTextAndHtFile(doc, {QStringLiteral("a")}, imGeneratePasswords,
                                                              QString(), QStringLiteral("x"), context());
        QCOMPARE(noGenerator.Status, TImportResult::Stopped);
        QVERIFY(!noGenerator.Error.isEmpty());
        QCOMPARE(doc.SiteCount(), 0);
    }

    void csv_exportThenImport_givesTheSameUsers_data()
    {
        QTest::addColumn<QChar>("sep");
        QTest::newRow("comma") << QChar(u',');
        QTest::newRow("semicolon") << QChar(u';');
    }

    void csv_exportThenImport_givesTheSameUsers()
    {
        QFETCH(QChar, sep);
        TImportContext ctx = context(sep);
        TDocument doc;
        TNode *s1 = doc.AddSite(QStringLiteral("One, \"1\"; x"));
        TNode *s2 = doc.AddSite(QStringLiteral("Two"));
        const auto add = [&doc](TNode *site, const QString &name, const QString &pass, const QString &notes) {
            TUsers &u = doc.AddUserNode(site)->Data;
            u.Username = name;
            u.Password = pass;
            u.Name = QStringLiteral("N ") + name;
            u.Email = name + QStringLiteral("@example.com");
            u.CreatedOn = DateToDateTime(QDate(2023, 2, 3));
            u.ExpiresOn = DateToDateTime(QDate(2030, 12, 31));
            u.Comments = notes;
            return &u;
        };
        add(s1, QStringLiteral("alice"), QStringLiteral("a\"b,c;d\r\ne"), QStringLiteral("two\r\nlines"));
        add(s1, QStringLiteral("bob"), QString(), QStringLiteral("\r\n"))->Disabled = true;
        add(s2, QStringLiteral("carol \u00e9\u4e2d"), QStringLiteral("\"\""), QString())->NeverExpires = true;
        const QString file = fDir.filePath(QStringLiteral("rt.csv"));
        QVERIFY(ExportCsvFile(doc, file, ctx.Format).Ok);
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());

        TDocument back;
        const TImportResult r = ImportCSV(back, file, ctx);
        QVERIFY(r.Ok());
        QCOMPARE(r.UsersAdded, 3);
        QCOMPARE(back.SiteCount(), 2);
        QCOMPARE(back.Site(0)->Data.Name, s1->Data.Name);
        QCOMPARE(back.Site(1)->Data.Name, s2->Data.Name);
        QList<TUsers> expected = usersOf(s1);
        expected[1].Comments.clear(); // a lone CR LF note is exported empty
        QCOMPARE(usersOf(back.Site(0)), expected);
        expected = usersOf(s2);
        expected[0].ExpiresOn = 0; // a never-expiring user carries no date
        QCOMPARE(usersOf(back.Site(1)), expected);

        // Again into a document that has those sites: the users are added a second time.
        const TImportResult again = ImportCSV(back, file, ctx);
        QVERIFY(again.Ok());
        QCOMPARE(back.SiteCount(), 2);
        QCOMPARE(back.Site(0)->ChildCount(), 4);
    }

    void csv_cases_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("users");
        QTest::addColumn<QStringList>("sites"); // after the import, starting with "A", "B", "A"
        QTest::addColumn<QString>("error");
        const QStringList none = {"A", "B", "A"};
        const int ok = TImportResult::Imported, refused = TImportResult::Refused, stopped = TImportResult::Stopped;
        QTest::newRow("header only") << QByteArray() << ok << 0 << none << "";
        QTest::newRow("empty file refused") << QByteArray("-") << refused << 0 << none << "";
        QTest::newRow("one ten-field row refused")
            << QByteArray("\"A\",\"u\",\"p\",\"No\",\"Never\",\"14/12/2024\",\"\",\"\",\"\"\r\n"
                          "\"A\",\"u\",\"p\",\"No\",\"Never\",\"14/12/2024\",\"\",\"\",\"\",\"\"\r\n")
            << refused << 0 << none << "";
        QTest::newRow("first site of the name, new site appended")
            << QByteArray("A,u1,p,No,Never,14/12/2024,,,\r\nC,u2,p,No,Never,14/12/2024,,,\r\n")
            << ok << 2 << QStringList{"A", "B", "A", "C"} << "";
        QTest::newRow("blank line stops with the date error")
            << QByteArray("A,u1,p,No,Never,14/12/2024,,,\r\n\r\nB,u2,p,No,Never,14/12/2024,,,\r\n")
            << stopped << 1 << QStringList{"A", "B", "A", ""} << "'' is not a valid date";
        QTest::newRow("created date not a date")
            << QByteArray("B,u1,p,No,Never,2024-12-14,,,\r\n") << stopped << 0 << none
            << "'2024-12-14' is not a valid date";
        QTest::newRow("expiry never in small letters is a date error")
            << QByteArray("B,u1,p,No,never,14/12/2024,,,\r\n") << stopped << 0 << none << "'never' is not a valid date";
    }

    void csv_cases()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, users);
        QFETCH(QStringList, sites);
        QFETCH(QString, error);
        TDocument doc;
        doc.AddSite(QStringLiteral("A"));
        doc.AddSite(QStringLiteral("B"));
        doc.AddSite(QStringLiteral("A"));
        int changes = 0;
        connect(&doc, &TDocument::contentChanged, this, [&changes] { ++changes; });
        const QByteArray bytes = body == "-" ? QByteArray() : kHeader + body;
        const TImportResult r = ImportCSVData(doc, bytes, context());
        QCOMPARE(int(r.Status), status);
        QCOMPARE(r.UsersAdded, users);
        QCOMPARE(doc.UserCount(), users);
        QCOMPARE(r.Error, error);
        QStringList names;
        for (int i = 0; i < doc.SiteCount(); ++i)
            names << doc.Site(i)->Data.Name;
        QCOMPARE(names, sites);
        QCOMPARE(r.Changed, users > 0 || sites.size() > 3);
        QCOMPARE(changes > 0, r.Changed);
        if (users)
            QCOMPARE(doc.Site(0)->ChildCount(), 1); // the first "A", never the second
    }

    void csv_fieldsAreReadExactly()
    {
        TDocument doc;
        const QByteArray bytes = kHeader +
            "S,zed,p1,yes,31/12/2030,01/02/2020,Zed,z@x,\"n\"\r\n"
            "S,amy,p2,Yes,Never,01/02/2020,,,\r\n";
        const TImportResult r = ImportCSVData(doc, bytes, context());
        QVERIFY(r.Ok());
        const QList<TUsers> users = usersOf(doc.Site(0));
        QCOMPARE(users[0].Username, QStringLiteral("amy")); // sorted after the import
        QVERIFY(users[0].Disabled && users[0].NeverExpires);
        QVERIFY(!users[1].Disabled); // only "Yes" disables
        QVERIFY(!users[1].NeverExpires);
        QCOMPARE(users[1].ExpiresOn, DateToDateTime(QDate(2030, 12, 31)));
        QCOMPARE(users[1].CreatedOn, DateToDateTime(QDate(2020, 2, 1)));
        QCOMPARE(users[1].Comments, QStringLiteral("n"));
        QVERIFY(doc.GetSelectedNodes().isEmpty());
    }

    void csv_sitesGetTheOrderOfAppendingInFileOrderThenSorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::newRow("user name ascending") << int(colUsername) << int(Qt::AscendingOrder);
        QTest::newRow("user name descending") << int(colUsername) << int(Qt::DescendingOrder);
        QTest::newRow("disabled, many equal") << int(colDisabled) << int(Qt::AscendingOrder);
        QTest::newRow("unsorted") << -1 << int(Qt::AscendingOrder);
    }

    // Rows of sites that already hold users, interleaved with a new site, equal sort keys.
    void csv_sitesGetTheOrderOfAppendingInFileOrderThenSorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        TImportContext ctx = context();
        ctx.Sort = {column, Qt::SortOrder(order), false};
        const auto seed = [](TDocument &doc) {
            for (const char *name : {"A", "B"}) {
                TNode *site = doc.AddSite(QString::fromLatin1(name));
                for (const char *user : {"m", "b", "M"}) {
                    TUsers &u = doc.AddUserNode(site)->Data;
                    u.Username = QString::fromLatin1(user);
                    u.Comments = QStringLiteral("old");
                }
            }
        };
        struct Row {
            const char *site, *user, *disabled;
        };
        const QList<Row> rows = {{"A", "m", "Yes"}, {"C", "x", "No"}, {"B", "a", "No"}, {"A", "B", "No"},
                                 {"C", "X", "Yes"}, {"A", "m", "No"},  {"C", "x", "No"}};
        QByteArray bytes = kHeader;
        TDocument expected;
        seed(expected);
        for (int i = 0; i < rows.size(); ++i) {
            bytes += QByteArray(rows[i].site) + ',' + rows[i].user + ",p," + rows[i].disabled +
                     ",Never,01/02/2020,,,row" + QByteArray::number(i) + "\r\n";
            TNode *site = nullptr;
            for (int s = 0; s < expected.SiteCount() && !site; ++s)
                if (expected.Site(s)->Data.Name == QLatin1String(rows[i].site))
                    site = expected.Site(s);
            if (!site)
                site = expected.AddSite(QString::fromLatin1(rows[i].site));
            TUsers &u = expected.AddUserNode(site)->Data;
            u.Username = QString::fromLatin1(rows[i].user);
            u.Password = QStringLiteral("p");
            u.Disabled = QByteArray(rows[i].disabled) == "Yes";
            u.NeverExpires = true;
            u.CreatedOn = DateToDateTime(QDate(2020, 2, 1));
            u.Comments = QStringLiteral("row%1").arg(i);
        }
        if (column >= 0)
            expected.Sort(column, Qt::SortOrder(order), false);

        TDocument doc;
        seed(doc);
        const TImportResult r = ImportCSVData(doc, bytes, ctx);
        QVERIFY(r.Ok());
        QCOMPARE(r.UsersAdded, rows.size());
        QCOMPARE(doc.SiteCount(), 3);
        for (int s = 0; s < 3; ++s) {
            QCOMPARE(doc.Site(s)->Data, expected.Site(s)->Data);
            QCOMPARE(usersOf(doc.Site(s)), usersOf(expected.Site(s)));
        }
    }

    void csv_stoppedKeepsFileOrderAndMakesTheFailingRowsSite()
    {
        TDocument doc;
        doc.AddSite(QStringLiteral("A"));
        const QByteArray bytes = kHeader +
            "A,zed,p,No,Never,01/02/2020,,,\r\n"
            "B,bob,p,No,Never,01/02/2020,,,\r\n"
            "A,amy,p,No,Never,01/02/2020,,,\r\n"
            "C,cid,p,No,31/02/2020,01/02/2020,,,\r\n"
            "D,dan,p,No,Never,01/02/2020,,,\r\n";
        const TImportResult r = ImportCSVData(doc, bytes, context());
        QCOMPARE(r.Status, TImportResult::Stopped);
        QCOMPARE(r.Error, QStringLiteral("'31/02/2020' is not a valid date"));
        QCOMPARE(r.UsersAdded, 3);
        QStringList sites;
        for (int i = 0; i < doc.SiteCount(); ++i)
            sites << doc.Site(i)->Data.Name;
        QCOMPARE(sites, (QStringList{"A", "B", "C"}));
        QCOMPARE(doc.Site(0)->ChildCount(), 2);
        QCOMPARE(doc.Site(0)->Child(0)->Data.Username, QStringLiteral("zed")); // not sorted
        QCOMPARE(doc.Site(2)->ChildCount(), 0);
    }

    void progress_risesToTheTotal_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<int>("count");
        QTest::newRow("names, generated") << false << 5000;
        QTest::newRow("names, few") << false << 7;
        QTest::newRow("names, none") << false << 0;
        QTest::newRow("csv rows") << true << 5000;
        QTest::newRow("csv header only") << true << 0;
    }

    void progress_risesToTheTotal()
    {
        QFETCH(bool, csv);
        QFETCH(int, count);
        QList<QPair<qint64, qint64>> calls;
        TImportContext ctx = context();
        ctx.GeneratePassword = [] { return QStringLiteral("pw"); };
        ctx.Progress = [&calls](qint64 done, qint64 total) { calls.append({done, total}); };
        TDocument doc;
        TImportResult r;
        if (csv) {
            QByteArray bytes = kHeader;
            for (int i = 0; i < count; ++i)
                bytes += "S" + QByteArray::number(i % 3) + ",u" + QByteArray::number(i) + ",p,No,Never,01/02/2020,,,\r\n";
            r = ImportCSVData(doc, bytes, ctx);
        } else {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names << QStringLiteral("u%1").arg(i);
            r = ImportTextAndHtFile(doc, names, imGeneratePasswords, QString(), QStringLiteral("x"), ctx);
        }
        QVERIFY(r.Ok());
        QCOMPARE(r.UsersAdded, count);
        QVERIFY(!calls.isEmpty());
        QVERIFY2(calls.size() <= 102, qPrintable(QString::number(calls.size()))); // a modest rate
        QCOMPARE(calls.first(), (QPair<qint64, qint64>(0, count)));
        QCOMPARE(calls.last(), (QPair<qint64, qint64>(count, count)));
        for (int i = 1; i < calls.size(); ++i) {
            QCOMPARE(calls[i].second, qint64(count));
            QVERIFY(calls[i].first > calls[i - 1].first);
        }
    }

    void progress_notReportedForAFileThatFails()
    {
        int calls = 0;
        TImportContext ctx = context();
        ctx.Progress = [&calls](qint64, qint64) { ++calls; };
        TDocument doc;
        QCOMPARE(ImportCSVData(doc, "a,b\r\n", ctx).Status, TImportResult::Refused);
        QCOMPARE(ImportCSV(doc, fDir.filePath(QStringLiteral("none.csv")), ctx).Status, TImportResult::ReadFailed);
        QCOMPARE(calls, 0);
    }

    void export_unwritable_reportsTheFile()
    {
        TDocument doc;
        doc.NewDocument();
        const QString notAFolder = writeFile(fDir, QStringLiteral("plain"), "x");
        const TInterchangeResult r = ExportHtmlFile(doc, notAFolder + QStringLiteral("/out.html"));
        QVERIFY(!r.Ok);
        QVERIFY(r.Error.contains(notAFolder));
    }
};

QTEST_GUILESS_MAIN(TstImport)
#include "tst_import.moc"
