/*
 * Imports users from .htpasswd files, plain name lists and CSV into a document, then compares
 * sites, users, status and messages with what is expected. Name lists put their users into one new
 * site, while CSV rows go to the site they name, which is made when absent. CSV is also exported
 * and read back, to show that values survive the trip. Failures come in kinds: ReadFailed and
 * Refused leave the document alone, while a CSV import that is Stopped keeps the rows before the
 * bad one. The clock is fixed at kToday, since new site names and creation dates are taken from
 * it.
 */
#include "interchange/export.h"
#include "interchange/export.h"
#include "interchange/import.h"
#include "model/clock.h"
#include "model/sort.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

const QDate kToday(2024, 12, 14);

// The settings the tests start from: day before month, the given separator, users sorted by name.
// The date order matters: 01/02/2020 in the CSV rows means 1 February. No password generator is
// set, so tests that need one add it.
ImportContext context(QChar sep = QLatin1Char(','))
{
    ImportContext ctx;
    ctx.format.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    ctx.format.listSeparator = sep;
    ctx.sort = {UsernameColumn, Qt::AscendingOrder, false};
    return ctx;
}

// Written without text translation, so the CR and LF in the bytes reach the importer unchanged on
// every platform.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// Returns copies, so whole lists can be compared at once and a test may adjust its expected list
// without changing the document.
QList<Record> usersOf(const Node *site)
{
    QList<Record> users;
    for (int i = 0; i < site->childCount(); ++i)
        users << site->child(i)->data;
    return users;
}

const QByteArray kHeader = "Site,Username,Password,Disabled,Expires,Created on,Name,e-mail/Site,Notes\r\n";

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The time of day is not midnight on purpose of the checks below: an imported user's
        // creation date must equal the bare day, without the 15:30.
        Clock::setNowForTesting([] { return QDateTime(kToday, QTime(15, 30)); });
    }
    void cleanupTestCase() { Clock::setNowForTesting({}); }

    void htpasswd_everyLineGivesAUser_inANewSortedSite()
    {
        Document doc;
        doc.newDocument();
        // Selects the old site, so the later check that only the new one is selected has something
        // to undo.
        doc.setSelected(doc.site(0), true);
        // Two users and four lines to skip. The comment line holds a colon itself, so it must be
        // recognised as a comment before the line is split into name and hash.
        const QString file =
            writeFile(m_dir, QStringLiteral("h.htpasswd"),
                      "zed:$2y$05$abc\r\nbob:$2y$05$def\r\n\r\n  \r\n# comment: not a user\r\nno colon\r\n");
        // The hashes in the file cannot be turned back into passwords, so each user gets the fixed
        // one, "pw".
        const ImportResult r = importHtPasswdFile(doc, file, ImportFixedPassword, QStringLiteral("pw"), context());
        QVERIFY(r.ok());
        QVERIFY(r.changed);
        // newDocument brings one site of its own; the import adds the second, at index 1.
        QCOMPARE(doc.siteCount(), 2);
        Node *site = doc.site(1);
        QCOMPARE(r.site, site);
        QCOMPARE(site->data.name, QStringLiteral("Import from HTPasswd file - 14/12/2024"));
        QVERIFY(site->data.isFolder && !site->data.ftpSettings && site->data.localDir.isEmpty());
        const QList<Record> users = usersOf(site);
        // Blank, comment and colon-less lines are no users; each is counted by its kind.
        QCOMPARE(users.size(), 2);
        QCOMPARE(r.skippedLines, 4);
        QCOMPARE(importSkippedLinesNotice(r.skipped),
                 QStringLiteral("4 lines held no user and were skipped: 2 blank lines, 1 comment line, "
                                "1 line without a colon (:)."));
        QCOMPARE(users[0].username, QStringLiteral("bob")); // sorted by user name
        QCOMPARE(users[1].username, QStringLiteral("zed"));
        for (const Record &u : users) {
            QCOMPARE(u.password, QStringLiteral("pw"));
            QVERIFY(!u.disabled && u.neverExpires && !u.isFolder);
            QCOMPARE(u.createdOn, dateToDateTime(kToday));
            QCOMPARE(u.expiresOn, 0.0);
            QVERIFY(u.name.isEmpty() && u.email.isEmpty() && u.comments.isEmpty());
        }
        // Only the new site is selected, and it is open.
        QCOMPARE(doc.getSelectedNodes(), QList<Node *>{site});
        QVERIFY(site->expanded());
    }

    // The same skipping and naming for a plain list, but with generated passwords, sorting off and
    // colons allowed, so that each name can be compared as it stood in the file.
    void text_generatedPasswords_andNamesKeptWhole()
    {
        Document doc;
        // Four lines: "b " with a trailing blank, an empty one, one of a space and a tab that ends
        // in a bare LF, and "a:b" without a line end.
        const QString file = writeFile(m_dir, QStringLiteral("users.txt"), "b \r\n\r\n \t\na:b");
        ImportContext ctx = context();
        ctx.sort.column = -1; // unsorted: file order stays
        ctx.allowColonInUsername = true;
        int n = 0;
        // The counter shows when the generator runs: once for each user in file order. Had the two
        // blank lines used up a password each, the second user would have "pw4" instead of "pw2".
        ctx.generatePassword = [&n] { return QStringLiteral("pw%1").arg(++n); };
        const ImportResult r = importTextFile(doc, file, ImportGeneratePasswords, QStringLiteral("unused"), ctx);
        QVERIFY(r.ok());
        QCOMPARE(r.site->data.name, QStringLiteral("Import from file users.txt - 14/12/2024"));
        // Lines of blanks only give no user (a user with an empty name would open the site to
        // anyone); a trailing blank of a name stays.
        const QList<Record> users = usersOf(r.site);
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].username, QStringLiteral("b "));
        QCOMPARE(users[1].username, QStringLiteral("a:b"));
        QCOMPARE(users[0].password, QStringLiteral("pw1"));
        QCOMPARE(users[1].password, QStringLiteral("pw2"));
        QCOMPARE(r.skipped.blank, 2);
        QCOMPARE(importSkippedLinesNotice(r.skipped),
                 QStringLiteral("2 lines held no user and were skipped: 2 blank lines."));
    }

    // A fixed password that is empty would let every imported user in without one.
    void nameLists_emptyFixedPasswordRefused_data()
    {
        QTest::addColumn<bool>("htpasswd");
        QTest::newRow("text") << false;
        QTest::newRow(".htpasswd") << true;
    }
    // The names hold colons, which the text import would refuse too, as the colon rule is not
    // lifted here. The error must still be the one about the password, so that check comes first.
    void nameLists_emptyFixedPasswordRefused()
    {
        QFETCH(bool, htpasswd);
        const QString file = writeFile(m_dir, QStringLiteral("names"), "ann:x\r\nbob:y\r\n");
        Document doc;
        const ImportResult r = htpasswd ? importHtPasswdFile(doc, file, ImportFixedPassword, QString(), context())
                                        : importTextFile(doc, file, ImportFixedPassword, QString(), context());
        QCOMPARE(r.status, ImportResult::Stopped);
        QCOMPARE(r.error, importEmptyFixedPasswordMessage());
        QVERIFY(!r.changed);
        // Not even an empty site may be left behind.
        QCOMPARE(doc.siteCount(), 0);
    }

    void nameList_failures()
    {
        Document doc;
        // The fixed password is empty here as well, yet the result is ReadFailed: reading the file
        // comes before judging the password.
        const ImportResult missing =
            importTextFile(doc, m_dir.filePath(QStringLiteral("nope.txt")), ImportFixedPassword, QString(), context());
        QCOMPARE(missing.status, ImportResult::ReadFailed);
        QVERIFY(missing.error.contains(QStringLiteral("nope.txt")));
        // Generated passwords are asked for, but context() sets no generator. The import must stop
        // with a message and must not make users without passwords.
        const ImportResult noGenerator = importTextAndHtFile(doc, {QStringLiteral("a")}, ImportGeneratePasswords,
                                                              QString(), QStringLiteral("x"), context());
        QCOMPARE(noGenerator.status, ImportResult::Stopped);
        QVERIFY(!noGenerator.error.isEmpty());
        QCOMPARE(doc.siteCount(), 0);
    }

    void csv_exportThenImport_givesTheSameUsers_data()
    {
        QTest::addColumn<QChar>("sep");
        QTest::newRow("comma") << QChar(u',');
        QTest::newRow("semicolon") << QChar(u';');
    }

    // Writes two sites to CSV and reads them into an empty document. It runs once for each
    // separator, with values that hold both, so quoting has to work whichever one divides the
    // cells.
    void csv_exportThenImport_givesTheSameUsers()
    {
        QFETCH(QChar, sep);
        ImportContext ctx = context(sep);
        Document doc;
        Node *s1 = doc.addSite(QStringLiteral("One, \"1\"; x"));
        Node *s2 = doc.addSite(QStringLiteral("Two"));
        // Returns the new record so a call can still change one field, as bob and carol do below.
        const auto add = [&doc](Node *site, const QString &name, const QString &pass, const QString &notes) {
            Record &u = doc.addUserNode(site)->data;
            u.username = name;
            u.password = pass;
            u.name = QStringLiteral("N ") + name;
            u.email = name + QStringLiteral("@example.com");
            u.createdOn = dateToDateTime(QDate(2023, 2, 3));
            u.expiresOn = dateToDateTime(QDate(2030, 12, 31));
            u.comments = notes;
            return &u;
        };
        add(s1, QStringLiteral("alice"), QStringLiteral("a\"b,c;d\r\ne"), QStringLiteral("two\r\nlines"));
        // Bob has an empty password, which CSV keeps as it is; only the name lists refuse an empty
        // fixed one.
        add(s1, QStringLiteral("bob"), QString(), QStringLiteral("\r\n"))->disabled = true;
        // The password is two quote characters, which must not be read back as an empty quoted
        // cell.
        add(s2, QStringLiteral("carol \u00e9\u4e2d"), QStringLiteral("\"\""), QString())->neverExpires = true;
        const QString file = m_dir.filePath(QStringLiteral("rt.csv"));
        QVERIFY(exportCsvFile(doc, file, ctx.format).ok);
        // The file holds passwords in plain text, so neither the group nor others may read it.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());

        Document back;
        const ImportResult r = importCsv(back, file, ctx);
        QVERIFY(r.ok());
        QCOMPARE(r.usersAdded, 3);
        QCOMPARE(back.siteCount(), 2);
        QCOMPARE(back.site(0)->data.name, s1->data.name);
        QCOMPARE(back.site(1)->data.name, s2->data.name);
        // Alice and bob were added in name order, so the sorting after the import does not move
        // them and the indexes below hold.
        QList<Record> expected = usersOf(s1);
        expected[1].comments.clear(); // a lone CR LF note is exported empty
        QCOMPARE(usersOf(back.site(0)), expected);
        expected = usersOf(s2);
        expected[0].expiresOn = 0; // a never-expiring user carries no date
        QCOMPARE(usersOf(back.site(1)), expected);

        // Again into a document that has those sites: the users are added a second time.
        const ImportResult again = importCsv(back, file, ctx);
        QVERIFY(again.ok());
        QCOMPARE(back.siteCount(), 2);
        // Two users from the first import and two from the second: sites are matched by name,
        // users are not.
        QCOMPARE(back.site(0)->childCount(), 4);
    }

    void csv_cases_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("users");
        QTest::addColumn<QStringList>("sites"); // after the import, starting with "A", "B", "A"
        QTest::addColumn<QString>("error");
        // Two sites share the name "A", so the cases can show which of them receives the rows.
        const QStringList none = {"A", "B", "A"};
        const int ok = ImportResult::Imported, refused = ImportResult::Refused, stopped = ImportResult::Stopped;
        // A header alone is a valid import of nothing, while a file without even a header is
        // refused.
        QTest::newRow("header only") << QByteArray() << ok << 0 << none << "";
        // "-" stands for a file of no bytes, because an empty body already means the header alone.
        QTest::newRow("empty file refused") << QByteArray("-") << refused << 0 << none << "The file holds no rows.";
        QTest::newRow("one ten-field row refused")
            << QByteArray("\"A\",\"u\",\"p\",\"No\",\"Never\",\"14/12/2024\",\"\",\"\",\"\"\r\n"
                          "\"A\",\"u\",\"p\",\"No\",\"Never\",\"14/12/2024\",\"\",\"\",\"\",\"\"\r\n")
            << refused << 0 << none << "The row on line 3 has more than 9 columns.";
        QTest::newRow("first site of the name, new site appended")
            << QByteArray("A,u1,p,No,Never,14/12/2024,,,\r\nC,u2,p,No,Never,14/12/2024,,,\r\n")
            << ok << 2 << QStringList{"A", "B", "A", "C"} << "";
        // Lines of blanks only are no rows, wherever they stand; every other row must be nine
        // cells wide, and a refusal names the line its row starts on.
        QTest::newRow("blank lines skipped")
            << QByteArray("\r\nA,u1,p,No,Never,14/12/2024,,,\r\n \t\r\nB,u2,p,No,Never,14/12/2024,,,\r\n\r\n")
            << ok << 2 << none << "";
        QTest::newRow("short row refused")
            << QByteArray("A,u1,p,No,Never,14/12/2024,,,\r\n\r\nA,u2,p\r\n") << refused << 0 << none
            << "The row on line 4 has 3 columns.";
        QTest::newRow("quoted empty line is a row")
            << QByteArray("A,u1,p,No,Never,14/12/2024,,,\"a\r\nb\"\r\n\"\"\r\n") << refused << 0 << none
            << "The row on line 4 has 1 column.";
        // A bad value only shows up once rows are being added, so u1 from the row before stays:
        // one user and the status Stopped, not Refused.
        QTest::newRow("colon in a user name stops")
            << QByteArray("A,u1,p,No,Never,14/12/2024,,,\r\nB,ad:min,p,No,Never,14/12/2024,,,\r\n") << stopped << 1
            << none << importColonInUsernameMessage(QStringLiteral("ad:min"));
        QTest::newRow("created date not a date")
            << QByteArray("B,u1,p,No,Never,2024-12-14,,,\r\n") << stopped << 0 << none
            << "'2024-12-14' is not a valid date";
        // Only "Never" in this exact spelling means no expiry; anything else is read as a date.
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
        Document doc;
        doc.addSite(QStringLiteral("A"));
        doc.addSite(QStringLiteral("B"));
        doc.addSite(QStringLiteral("A"));
        int changes = 0;
        // Counts the change signals, to check later that the document reports a change exactly
        // when the result says there was one.
        connect(&doc, &Document::contentChanged, this, [&changes] { ++changes; });
        const QByteArray bytes = body == "-" ? QByteArray() : kHeader + body;
        const ImportResult r = importCsvData(doc, bytes, context());
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.usersAdded, users);
        QCOMPARE(doc.userCount(), users);
        QCOMPARE(r.error, error);
        QStringList names;
        for (int i = 0; i < doc.siteCount(); ++i)
            names << doc.site(i)->data.name;
        QCOMPARE(names, sites);
        // A change means that a user was added or that a site came on top of the three made above.
        QCOMPARE(r.changed, users > 0 || sites.size() > 3);
        QCOMPARE(changes > 0, r.changed);
        if (users)
            QCOMPARE(doc.site(0)->childCount(), 1); // the first "A", never the second
    }

    // Runs the same name through the text and the CSV import, into one document, with colons
    // forbidden and then allowed.
    void imports_applyTheColonRuleOfTheUserDialog()
    {
        const QString text = writeFile(m_dir, QStringLiteral("colon.txt"), "ann\r\nad:min\r\n");
        const QByteArray csv = kHeader + "S,ad:min,p,No,Never,14/12/2024,,,\r\n";
        for (const bool allowed : {false, true}) {
            ImportContext ctx = context();
            ctx.allowColonInUsername = allowed;
            Document doc;
            const ImportResult t = importTextFile(doc, text, ImportFixedPassword, QStringLiteral("pw"), ctx);
            const ImportResult c = importCsvData(doc, csv, ctx);
            if (allowed) {
                QVERIFY(t.ok() && c.ok());
                // Two names from the text file and one from the CSV.
                QCOMPARE(doc.userCount(), 3);
            } else {
                QCOMPARE(t.status, ImportResult::Stopped);
                QCOMPARE(c.status, ImportResult::Stopped);
                QCOMPARE(t.error, importColonInUsernameMessage(QStringLiteral("ad:min")));
                // "ann" stands before the bad name in the text file but is not added: a name list
                // is taken whole or not at all.
                QCOMPARE(doc.userCount(), 0);
            }
        }
    }

    // The export puts an apostrophe before a value that starts like a formula, and the import
    // takes it off. A value that already looks guarded gets one more: "'=x" goes out as "''=x" and
    // comes back as "'=x". "'plain" is no guarded formula, so it goes out unchanged and must keep
    // its apostrophe on the way back.
    void csv_formulaGuard_roundTrips()
    {
        // Values a spreadsheet would run as formulas, and values that only look guarded.
        const QStringList values = {"=HYPERLINK(\"x\")", "+1", "-", "@SUM(A1)", "\tt", "'=x", "''+y", "'plain", "a=b", ""};
        Document doc;
        Node *site = doc.addSite(QStringLiteral("=site"));
        for (const QString &v : values) {
            Record &u = doc.addUserNode(site)->data;
            // The same value goes into five fields, so a column left out of the guard on either
            // side shows up.
            u.username = u.password = u.name = u.email = u.comments = v;
            u.neverExpires = true;
            u.createdOn = dateToDateTime(kToday);
        }
        const QByteArray csv = buildCsvExport(doc, context().format);
        // Site names are guarded too. The quotes inside the formula are doubled by the CSV
        // quoting, apart from the guard.
        QVERIFY(csv.contains("\"'=site\",\"'=HYPERLINK(\"\"x\"\")\""));
        QVERIFY(csv.contains("\"'\t"));
        QVERIFY(csv.contains("\"''=x\""));
        QVERIFY(csv.contains("\"'''+y\""));
        QVERIFY(csv.contains("\"'plain\""));
        // An equals sign further in starts no formula, so the value gets no apostrophe.
        QVERIFY(!csv.contains("\"'a=b\""));
        ImportContext ctx = context();
        // Sorting is off, so user i still belongs to values[i].
        ctx.sort.column = -1;
        Document back;
        QVERIFY(importCsvData(back, csv, ctx).ok());
        QCOMPARE(back.site(0)->data.name, QStringLiteral("=site"));
        QCOMPARE(back.site(0)->childCount(), int(values.size()));
        for (int i = 0; i < values.size(); ++i) {
            const Record &u = back.site(0)->child(i)->data;
            for (const QString &field : {u.username, u.password, u.name, u.email, u.comments})
                QCOMPARE(field, values[i]);
        }
    }

    // A value's line breaks come back as they were written: a lone CR or LF is not made CR LF.
    void csv_lineBreaksInsideValuesKeepTheirBytes()
    {
        // Covers a lone CR, a lone LF, the pair, and two CRs in a row with an LF at the very end
        // of the value.
        const QStringList notes = {"a\rb", "c\nd", "e\r\nf", "g\r\rh\n"};
        Document doc;
        Node *site = doc.addSite(QStringLiteral("S"));
        for (const QString &n : notes) {
            Record &u = doc.addUserNode(site)->data;
            // The count already includes the new user, so the names run from u1 to u4.
            u.username = QStringLiteral("u") + QString::number(site->childCount());
            u.password = u.name = u.comments = n;
            u.neverExpires = true;
            u.createdOn = dateToDateTime(kToday);
        }
        ImportContext ctx = context();
        ctx.sort.column = -1;
        Document again;
        QVERIFY(importCsvData(again, buildCsvExport(doc, ctx.format), ctx).ok());
        QCOMPARE(usersOf(again.site(0)), usersOf(site));
    }

    void csv_fieldsAreReadExactly()
    {
        Document doc;
        // The first row says "yes" in small letters and has a real expiry date; the second says
        // "Yes" and "Never". After sorting, amy comes first, so users[0] is the second row.
        const QByteArray bytes = kHeader +
            "S,zed,p1,yes,31/12/2030,01/02/2020,Zed,z@x,\"n\"\r\n"
            "S,amy,p2,Yes,Never,01/02/2020,,,\r\n";
        const ImportResult r = importCsvData(doc, bytes, context());
        QVERIFY(r.ok());
        const QList<Record> users = usersOf(doc.site(0));
        QCOMPARE(users[0].username, QStringLiteral("amy")); // sorted after the import
        QVERIFY(users[0].disabled && users[0].neverExpires);
        QVERIFY(!users[1].disabled); // only "Yes" disables
        QVERIFY(!users[1].neverExpires);
        QCOMPARE(users[1].expiresOn, dateToDateTime(QDate(2030, 12, 31)));
        // The first of February: 01/02/2020 read with the day in front.
        QCOMPARE(users[1].createdOn, dateToDateTime(QDate(2020, 2, 1)));
        QCOMPARE(users[1].comments, QStringLiteral("n"));
        // A CSV import selects nothing, unlike a name list, which selects its new site.
        QVERIFY(doc.getSelectedNodes().isEmpty());
    }

    void csv_sitesGetTheOrderOfAppendingInFileOrderThenSorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::newRow("user name ascending") << int(UsernameColumn) << int(Qt::AscendingOrder);
        QTest::newRow("user name descending") << int(UsernameColumn) << int(Qt::DescendingOrder);
        // Only two key values exist here, so most of the order comes from how equal users are
        // kept.
        QTest::newRow("disabled, many equal") << int(DisabledColumn) << int(Qt::AscendingOrder);
        QTest::newRow("unsorted") << -1 << int(Qt::AscendingOrder);
    }

    // Rows of sites that already hold users, interleaved with a new site, equal sort keys.
    void csv_sitesGetTheOrderOfAppendingInFileOrderThenSorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        ImportContext ctx = context();
        ctx.sort = {column, Qt::SortOrder(order), false};
        // Fills both documents with the same two sites and old users, so that they differ only in
        // how the rows are added.
        const auto seed = [](Document &doc) {
            for (const char *name : {"A", "B"}) {
                Node *site = doc.addSite(QString::fromLatin1(name));
                for (const char *user : {"m", "b", "M"}) {
                    Record &u = doc.addUserNode(site)->data;
                    u.username = QString::fromLatin1(user);
                    u.comments = QStringLiteral("old");
                }
            }
        };
        struct Row {
            const char *site, *user, *disabled;
        };
        // Sites A, B and the new C take turns, and names repeat within a site, so an importer that
        // gathers rows by site must still keep their file order.
        const QList<Row> rows = {{"A", "m", "Yes"}, {"C", "x", "No"}, {"B", "a", "No"}, {"A", "B", "No"},
                                 {"C", "X", "Yes"}, {"A", "m", "No"},  {"C", "x", "No"}};
        QByteArray bytes = kHeader;
        // The model answer, built the plain way: for each row take the first site of that name or
        // append one, add the user at its end, and sort once when all rows are in.
        Document expected;
        seed(expected);
        for (int i = 0; i < rows.size(); ++i) {
            bytes += QByteArray(rows[i].site) + ',' + rows[i].user + ",p," + rows[i].disabled +
                     ",Never,01/02/2020,,,row" + QByteArray::number(i) + "\r\n";
            Node *site = nullptr;
            for (int s = 0; s < expected.siteCount() && !site; ++s)
                if (expected.site(s)->data.name == QLatin1String(rows[i].site))
                    site = expected.site(s);
            if (!site)
                site = expected.addSite(QString::fromLatin1(rows[i].site));
            Record &u = expected.addUserNode(site)->data;
            u.username = QString::fromLatin1(rows[i].user);
            u.password = QStringLiteral("p");
            u.disabled = QByteArray(rows[i].disabled) == "Yes";
            u.neverExpires = true;
            u.createdOn = dateToDateTime(QDate(2020, 2, 1));
            // The row number makes each record unique. Rows 0 and 5 both add "m" to site A, and
            // only this note and the disabled flag tell them apart.
            u.comments = QStringLiteral("row%1").arg(i);
        }
        // Column -1 means no sorting, so the old users stay in front and the new ones follow in
        // file order.
        if (column >= 0)
            expected.sort(column, Qt::SortOrder(order), false);

        Document doc;
        seed(doc);
        const ImportResult r = importCsvData(doc, bytes, ctx);
        QVERIFY(r.ok());
        QCOMPARE(r.usersAdded, rows.size());
        QCOMPARE(doc.siteCount(), 3);
        for (int s = 0; s < 3; ++s) {
            QCOMPARE(doc.site(s)->data, expected.site(s)->data);
            QCOMPARE(usersOf(doc.site(s)), usersOf(expected.site(s)));
        }
    }

    void csv_stoppedKeepsFileOrderAndMakesTheFailingRowsSite()
    {
        Document doc;
        doc.addSite(QStringLiteral("A"));
        // The fourth row fails, as February has no day 31. The three rows before it are kept and
        // the row for D is never reached.
        const QByteArray bytes = kHeader +
            "A,zed,p,No,Never,01/02/2020,,,\r\n"
            "B,bob,p,No,Never,01/02/2020,,,\r\n"
            "A,amy,p,No,Never,01/02/2020,,,\r\n"
            "C,cid,p,No,31/02/2020,01/02/2020,,,\r\n"
            "D,dan,p,No,Never,01/02/2020,,,\r\n";
        const ImportResult r = importCsvData(doc, bytes, context());
        QCOMPARE(r.status, ImportResult::Stopped);
        QCOMPARE(r.error, QStringLiteral("'31/02/2020' is not a valid date"));
        QCOMPARE(r.usersAdded, 3);
        QStringList sites;
        for (int i = 0; i < doc.siteCount(); ++i)
            sites << doc.site(i)->data.name;
        // Site C exists although its only user failed: a row's site is made before its dates are
        // read. D was never made.
        QCOMPARE(sites, (QStringList{"A", "B", "C"}));
        QCOMPARE(doc.site(0)->childCount(), 2);
        // Sorting is left out after a stop; otherwise amy would stand before zed.
        QCOMPARE(doc.site(0)->child(0)->data.username, QStringLiteral("zed")); // not sorted
        QCOMPARE(doc.site(2)->childCount(), 0);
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

    // Collects each progress call of a name list or a CSV import and checks the whole series: it
    // starts at 0, ends at the total and rises all the way between.
    void progress_risesToTheTotal()
    {
        QFETCH(bool, csv);
        QFETCH(int, count);
        QList<QPair<qint64, qint64>> calls;
        ImportContext ctx = context();
        ctx.generatePassword = [] { return QStringLiteral("pw"); };
        ctx.progress = [&calls](qint64 done, qint64 total) { calls.append({done, total}); };
        Document doc;
        ImportResult r;
        if (csv) {
            QByteArray bytes = kHeader;
            // The rows go round three sites, S0, S1, S2, S0 and so on, so progress has to count
            // rows over the whole file and not within a site.
            for (int i = 0; i < count; ++i)
                bytes += "S" + QByteArray::number(i % 3) + ",u" + QByteArray::number(i) + ",p,No,Never,01/02/2020,,,\r\n";
            r = importCsvData(doc, bytes, ctx);
        } else {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names << QStringLiteral("u%1").arg(i);
            r = importTextAndHtFile(doc, names, ImportGeneratePasswords, QString(), QStringLiteral("x"), ctx);
        }
        QVERIFY(r.ok());
        QCOMPARE(r.usersAdded, count);
        QVERIFY(!calls.isEmpty());
        // 5000 users must not bring 5000 calls, as each one may repaint a window.
        QVERIFY2(calls.size() <= 102, qPrintable(QString::number(calls.size()))); // a modest rate
        QCOMPARE(calls.first(), (QPair<qint64, qint64>(0, count)));
        // With a count of 0 the first and last report are both (0, 0). As the loop below demands a
        // strict rise, that means exactly one call.
        QCOMPARE(calls.last(), (QPair<qint64, qint64>(count, count)));
        for (int i = 1; i < calls.size(); ++i) {
            QCOMPARE(calls[i].second, qint64(count));
            // No value may come twice, so the closing report must not repeat one already made at
            // the total.
            QVERIFY(calls[i].first > calls[i - 1].first);
        }
    }

    void progress_notReportedForAFileThatFails()
    {
        int calls = 0;
        ImportContext ctx = context();
        ctx.progress = [&calls](qint64, qint64) { ++calls; };
        Document doc;
        // The header has two columns instead of nine, so the file is refused before any row is
        // taken.
        QCOMPARE(importCsvData(doc, "a,b\r\n", ctx).status, ImportResult::Refused);
        QCOMPARE(importCsv(doc, m_dir.filePath(QStringLiteral("none.csv")), ctx).status, ImportResult::ReadFailed);
        // Not even the opening report of 0 may be made, so a caller shows no progress for a file
        // that cannot be imported.
        QCOMPARE(calls, 0);
    }

    void export_unwritable_reportsTheFile()
    {
        Document doc;
        doc.newDocument();
        // A plain file is used as if it were a folder. No rights can make a path below it valid,
        // so the export fails for root as well.
        const QString notAFolder = writeFile(m_dir, QStringLiteral("plain"), "x");
        const InterchangeResult r = exportHtmlFile(doc, notAFolder + QStringLiteral("/out.html"));
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains(notAFolder));
    }
};

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
