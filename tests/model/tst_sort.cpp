/*
 * Checks the order in which Document::sort() leaves the users of a site. The table test turns text
 * rows into users through sortedNames() and compares the names read back. The random test compares
 * node addresses with what std::stable_sort makes of compareRecords(). Both rest on the same rule:
 * records with equal keys keep the order they had, in descending sorts too.
 */
#include "model/document.h"
#include "model/sort.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>

using namespace qg;

namespace {
// Builds one site of users from "name|password|disabled|expires|created|notes" rows and returns
// the user names in order after sorting.
QStringList sortedNames(const QStringList &rows, int column, Qt::SortOrder order, bool hidden = false)
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("s"));
    // "other" would come before "s" if sites were sorted as well. The check after the sort expects
    // it still at index 1, so only users may move.
    Node *other = doc.addSite(QStringLiteral("other"));
    for (const QString &row : rows) {
        // value() gives an empty string for a missing field, so a row of just "a" is an enabled
        // user with an empty password and both dates 0.
        const QStringList f = row.split(u'|');
        Record &u = doc.addUserNode(site)->data;
        u.username = f.value(0);
        u.password = f.value(1);
        u.disabled = f.value(2) == QLatin1String("1");
        u.neverExpires = f.value(3) == QLatin1String("never");
        // A user that never expires is stored with date 0, which is below any dated row here. The
        // "never" rows therefore pass only if the sort looks at the flag and not just at the
        // number.
        u.expiresOn = u.neverExpires ? 0 : f.value(3).toDouble();
        u.createdOn = f.value(4).toDouble();
        u.comments = f.value(5);
    }
    doc.sort(column, order, hidden);
    // QCOMPARE leaves the enclosing function with a plain return, which a function returning
    // QStringList cannot have. The lambda takes that return; a mismatch still marks the test as
    // failed.
    [&] { QCOMPARE(doc.site(1), other); }();
    QStringList names;
    for (int i = 0; i < site->childCount(); ++i)
        names << site->child(i)->data.username;
    return names;
}
} // namespace

class TestSort : public QObject {
    Q_OBJECT
private slots:
    void sort_data();
    void sort();
    void textColumns_matchStableSortOfComparison();
};

void TestSort::sort_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("expected");
    const auto L = [](std::initializer_list<const char *> xs) {
        QStringList r;
        for (auto x : xs)
            r << QString::fromUtf8(x);
        return r;
    };
    // "b" and "B" are equal once folded, so they stay in input order behind "a".
    QTest::newRow("ascii case folded, stable") << L({"b", "B", "a"}) << 0 << false << false << L({"a", "b", "B"});
    // Only a..z fold: "é" stays above "Z"; "É" (U+00C9) sorts below "é" (U+00E9).
    QTest::newRow("non-ascii by code unit") << L({"é", "É", "z"}) << 0 << false << false << L({"z", "É", "é"});
    // Shows that folding goes to capitals: "_" (0x5F) lies after "A" (0x41) but before "a" (0x61),
    // so folding to small letters would put "_x" first.
    QTest::newRow("underscore after capitals") << L({"_x", "ax"}) << 0 << false << false << L({"ax", "_x"});
    QTest::newRow("prefix shorter first") << L({"abc", "ab"}) << 0 << false << false << L({"ab", "abc"});
    // The key is the password, empty for a and c. Reversing an ascending result would give b2, b1,
    // c, a; the expected order keeps each tied pair as it was entered.
    QTest::newRow("descending reverses, ties keep order")
        << L({"a", "b1|x", "b2|x", "c"}) << 1 << true << false << L({"b1", "b2", "a", "c"});
    // By their passwords the rows would come out as c, b, a. With passwords hidden all keys are
    // equal and the input order stays.
    QTest::newRow("hidden passwords equal") << L({"c|1", "a|3", "b|2"}) << 1 << false << true << L({"c", "a", "b"});
    QTest::newRow("enabled first") << L({"d|p|1", "e|p|0", "f|p|1", "g|p|0"}) << 2 << false << false
                                   << L({"e", "g", "d", "f"});
    QTest::newRow("never after dated")
        << L({"n1|p|0|never", "d2|p|0|200", "n2|p|0|never", "d1|p|0|100"}) << 3 << false << false
        << L({"d1", "d2", "n1", "n2"});
    QTest::newRow("never first descending")
        << L({"n1|p|0|never", "d2|p|0|200", "n2|p|0|never", "d1|p|0|100"}) << 3 << true << false
        << L({"n1", "n2", "d2", "d1"});
    // Half a millisecond apart counts as equal; two milliseconds do not.
    QTest::newRow("dates within 1 ms equal")
        << QStringList{QStringLiteral("x|p|0|0|%1").arg(100.0 + 0.5 / 86400000.0, 0, 'g', 17),
                       QStringLiteral("y|p|0|0|100"), QStringLiteral("z|p|0|0|%1").arg(100.0 - 2.0 / 86400000.0, 0, 'g', 17)}
        << 4 << false << false << L({"z", "x", "y"});
    // An ordered site, and an ordered site with ordered users appended (what an import leaves),
    // come out as the stable sort leaves them: equal keys of the first run before the second's.
    QTest::newRow("already ordered, ties keep order")
        << L({"a|1", "c|1", "b|2", "a|2"}) << 1 << false << false << L({"a", "c", "b", "a"});
    // The passwords run 1, 2, 2, 3 and then 1, 2, 4. Among the 2s, b and c of the first run come
    // before f of the second.
    QTest::newRow("two ordered runs merge stably")
        << L({"a|1", "b|2", "c|2", "d|3", "e|1", "f|2", "g|4"}) << 1 << false << false
        << L({"a", "e", "b", "c", "f", "d", "g"});
    QTest::newRow("two ordered runs merge stably, descending")
        << L({"a|3", "b|2", "c|2", "d|3", "e|2", "f|1"}) << 1 << true << false << L({"a", "d", "b", "c", "e", "f"});
    // The runs are b c, a d and A e. "a" and "A" tie across two runs, and the earlier one must
    // stay first.
    QTest::newRow("three runs") << L({"b", "c", "a", "d", "A", "e"}) << 0 << false << false
                                << L({"a", "A", "b", "c", "d", "e"});
    // Both notes start with the line "b", so only the text after the line break, "z" against "a",
    // can decide.
    QTest::newRow("notes whole text") << L({"a|p|0|0|0|b\r\nz", "b|p|0|0|0|b\r\na"}) << 7 << false << false
                                      << L({"b", "a"});
}

void TestSort::sort()
{
    QFETCH(QStringList, rows);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(bool, hidden);
    QFETCH(QStringList, expected);
    QCOMPARE(sortedNames(rows, column, descending ? Qt::DescendingOrder : Qt::AscendingOrder, hidden), expected);
}

// Texts from a few letters around eight code units long (where the sort's packed prefix ends),
// with case, non-ASCII and many ties: every text column in both orders must come out exactly as
// a stable sort by the comparison itself.
void TestSort::textColumns_matchStableSortOfComparison()
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    // The final 0 is a letter like the others: it puts NUL characters inside texts, where they
    // must be compared and not taken as the end.
    const char16_t letters[] = {u'a', u'A', u'b', u'B', u'_', u'\u00e9', u'\u00c9', u'z', 0};
    auto text = [&] {
        QString t;
        // Gives 6 to 10 code units, on both sides of the eight where the prefix ends.
        const int n = 6 + int(rng.bounded(5));
        for (int i = 0; i < n; ++i)
            t += QChar(letters[rng.bounded(int(std::size(letters)))]);
        return t;
    };
    Document doc;
    Node *site = doc.addSite(QStringLiteral("s"));
    for (int i = 0; i < 3000; ++i) {
        Record &u = doc.addUserNode(site)->data;
        u.username = text();
        u.password = text();
        u.name = text();
        // Cuts to at most 0 to 9 units, so this column also has empty and very short texts.
        u.email = text().left(int(rng.bounded(10)));
        u.comments = QString::number(i);
    }
    for (const int column : {UsernameColumn, PasswordColumn, NameColumn, EmailColumn})
        for (const bool descending : {false, true}) {
            std::vector<const Node *> expected;
            // Taken afresh before each sort, because the previous pass has reordered the children
            // and ties must keep the order they have now.
            for (int i = 0; i < site->childCount(); ++i)
                expected.push_back(site->child(i));
            std::stable_sort(expected.begin(), expected.end(), [&](const Node *a, const Node *b) {
                const int c = compareRecords(a->data, b->data, column, false);
                // Only the sign test is turned round. Equal records give false in both directions,
                // so ties are not reversed.
                return descending ? c > 0 : c < 0;
            });
            doc.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder, false);
            for (int i = 0; i < site->childCount(); ++i) {
                QCOMPARE(site->child(i), expected[size_t(i)]);
                // The index a node reports must agree with its new place, not with the one before
                // the sort.
                QCOMPARE(site->child(i)->index(), i);
            }
        }
}

QTEST_GUILESS_MAIN(TestSort)
#include "tst_sort.moc"
