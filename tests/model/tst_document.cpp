/*
 * Exercises the tree that Document keeps, with sites at the top level and users as their children.
 * The tree tests build their own Document, so none depends on nodes made by another; the expiry
 * test works on bare Record values and on the one piece of shared state, the test clock. Node
 * pointers are held across moves and deletions and compared by address, which shows that nodes are
 * relinked and not copied. Signal counts come from QSignalSpy objects attached before the calls
 * they measure.
 */
#include "model/clock.h"
#include "model/document.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qg;

class TestDocument : public QObject {
    Q_OBJECT
private slots:
    void newDocument_hasOneDefaultSite();
    void addSite_ftpFieldsOnlyWhenEnabled();
    void siteNodeAndChildCount_includeHidden();
    void isExpired_data();
    void isExpired();
    void deleteSite_removesUsersKeepsOrder();
    void duplicateNames_allowed();
    void moveTo_beforeAfterAndLastChild();
    void selection_treeOrderAndCount();
    void selectAllVisible_onlyShownRows();
    void updateBracket_oneResetNoInnerSignals();
};

void TestDocument::newDocument_hasOneDefaultSite()
{
    Document doc;
    doc.newDocument();
    // The default entry counts as a site and is a folder although it has no children: isFolder
    // marks the site level, not the presence of users.
    QCOMPARE(doc.siteCount(), 1);
    QCOMPARE(doc.site(0)->data.name, QStringLiteral("Default Site"));
    QVERIFY(doc.site(0)->data.isFolder);
    QCOMPARE(doc.site(0)->childCount(), 0);
    QVERIFY(!doc.site(0)->selected());
    QVERIFY(!doc.site(0)->expanded());
}

void TestDocument::addSite_ftpFieldsOnlyWhenEnabled()
{
    Document doc;
    // With the flag false, the host, port, user and password arguments are dropped while the local
    // folder is kept. "abc" is no number anyway, so it is the empty text fields that show the flag
    // at work.
    Node *off = doc.addSite(QStringLiteral("a"), QStringLiteral("/srv"), false, QStringLiteral("host"),
                             QStringLiteral("abc"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("/r"));
    QCOMPARE(off->data.sitePort, 0);
    QVERIFY(off->data.siteAddr.isEmpty() && off->data.siteUser.isEmpty() && off->data.sitePassword.isEmpty());
    QCOMPARE(off->data.localDir, QStringLiteral("/srv"));
    Node *on = doc.addSite(QStringLiteral("b"), {}, true, QStringLiteral("host"), QStringLiteral("2121"),
                            QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("/r"));
    QCOMPARE(on->data.sitePort, 2121);
    QCOMPARE(on->data.siteRemoteDir, QStringLiteral("/r"));
    // Sites are appended and indexes count from 0, so the second site gets 1.
    QCOMPARE(on->index(), 1);
    // A port beyond 32 bits does not wrap around.
    Node *big = doc.addSite(QStringLiteral("c"), {}, true, {}, QStringLiteral("99999999999"));
    // Cut down to 32 bits, 99999999999 would become 1215752191. The expected result is 0, the same
    // value a site without FTP has.
    QCOMPARE(big->data.sitePort, 0);
}

void TestDocument::siteNodeAndChildCount_includeHidden()
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("s"));
    Node *u1 = doc.addUserNode(site);
    Node *u2 = doc.addUserNode(site);
    // Hiding a user leaves it in the tree. Both counts below are therefore 2, and asking through
    // u1 counts the children of its site, not those of u1 itself.
    doc.setVisible(u2, false);
    QCOMPARE(Document::getSiteNode(site), site);
    QCOMPARE(Document::getSiteNode(u1), site);
    QCOMPARE(Document::getNumberOfChilds(u1), 2);
    QCOMPARE(Document::getNumberOfChilds(site), 2);
    QVERIFY(!u1->data.isFolder);
    QCOMPARE(u1->level(), 1);
    QCOMPARE(site->level(), 0);
}

void TestDocument::isExpired_data()
{
    QTest::addColumn<bool>("never");
    QTest::addColumn<int>("expiresOffset");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("active");
    // The offset is in days from the fixed date in isExpired(). The expiry day itself still
    // belongs to the valid period; the day after is the first expired one.
    QTest::newRow("expires today") << false << 0 << false << false << true;
    QTest::newRow("expired yesterday") << false << -1 << false << true << false;
    // -99999 together with never is a marker, not an offset: isExpired() turns it into a stored
    // date of 0. The next row keeps today's date beside never.
    QTest::newRow("never, date 0") << true << -99999 << false << false << true;
    // Disabled and expired are separate states: this record is not expired and still not active.
    QTest::newRow("disabled, never") << true << 0 << true << false << false;
    QTest::newRow("tomorrow") << false << 1 << false << false << true;
}

void TestDocument::isExpired()
{
    QFETCH(bool, never);
    QFETCH(int, expiresOffset);
    QFETCH(bool, disabled);
    QFETCH(bool, expired);
    QFETCH(bool, active);
    const QDate today(2026, 3, 1);
    // At 23:59:59 nearly the whole day has passed, so the "expires today" row holds only if the
    // expiry day counts to its very end.
    Clock::setNowForTesting([&] { return QDateTime(today, QTime(23, 59, 59)); });
    Record u;
    u.neverExpires = never;
    u.disabled = disabled;
    u.expiresOn = never && expiresOffset == -99999 ? 0 : dateToDateTime(today.addDays(expiresOffset));
    // The qualifier is needed because inside this class the plain name finds the test slot, which
    // takes no argument and hides the free function. isActive() has no such clash.
    QCOMPARE(qg::isExpired(u), expired);
    QCOMPARE(isActive(u), active);
    // The clock function refers to the local variable today, so it has to be taken out before that
    // variable goes.
    Clock::setNowForTesting({});
}

void TestDocument::deleteSite_removesUsersKeepsOrder()
{
    Document doc;
    Node *a = doc.addSite(QStringLiteral("a"));
    Node *b = doc.addSite(QStringLiteral("b"));
    Node *c = doc.addSite(QStringLiteral("c"));
    // One of the users that go with the site is selected first, so the selected count can return
    // to 0 only if deletion also accounts for the children.
    doc.setSelected(doc.addUserNode(b), true);
    doc.addUserNode(b);
    doc.deleteNode(b);
    QCOMPARE(doc.siteCount(), 2);
    QCOMPARE(doc.site(0), a);
    QCOMPARE(doc.site(1), c);
    // c had index 2; the gap left by b closes and it becomes 1.
    QCOMPARE(c->index(), 1);
    QCOMPARE(doc.selectedCount(), 0);
    QCOMPARE(doc.userCount(), 0);
}

void TestDocument::duplicateNames_allowed()
{
    Document doc;
    Node *s1 = doc.addSite(QStringLiteral("same"));
    doc.addSite(QStringLiteral("same"));
    // Site names pass through addSite(), user names are written into the record afterwards. Either
    // way two equal names give two nodes.
    doc.addUserNode(s1)->data.username = QStringLiteral("bob");
    doc.addUserNode(s1)->data.username = QStringLiteral("bob");
    QCOMPARE(doc.siteCount(), 2);
    QCOMPARE(s1->childCount(), 2);
}

void TestDocument::moveTo_beforeAfterAndLastChild()
{
    Document doc;
    Node *s1 = doc.addSite(QStringLiteral("s1"));
    Node *s2 = doc.addSite(QStringLiteral("s2"));
    Node *a = doc.addUserNode(s1);
    Node *b = doc.addUserNode(s1);
    Node *x = doc.addUserNode(s2);
    // Starts from s1 [a, b] and s2 [x], and gives s1 [b] and s2 [a, x]. The move crosses sites, so
    // the indexes change in both of them.
    doc.moveTo(a, x, AttachMode::Before);
    QCOMPARE(a->parent(), s2);
    QCOMPARE(a->index(), 0);
    QCOMPARE(x->index(), 1);
    QCOMPARE(b->index(), 0);
    // Now s1 is empty and s2 is [a, x, b].
    doc.moveTo(b, x, AttachMode::After);
    QCOMPARE(s2->child(2), b);
    // In this mode the target is the new parent, not a sibling: s1 becomes [x] and s2 [a, b].
    doc.moveTo(x, s1, AttachMode::AddChildLast);
    QCOMPARE(x->parent(), s1);
    // Sites move among sites with their users.
    doc.moveTo(s2, s1, AttachMode::Before);
    QCOMPARE(doc.site(0), s2);
    QCOMPARE(s2->childCount(), 2);
    QCOMPARE(s1->index(), 1);
}

void TestDocument::selection_treeOrderAndCount()
{
    Document doc;
    Node *s1 = doc.addSite(QStringLiteral("s1"));
    Node *s2 = doc.addSite(QStringLiteral("s2"));
    Node *u1 = doc.addUserNode(s1);
    Node *u2 = doc.addUserNode(s2);
    // Attached only after the tree is built, so the count covers nothing but the calls below.
    QSignalSpy spy(&doc, &Document::selectionChanged);
    doc.setSelected(u2, true);
    doc.setSelected(u1, true);
    // Selecting a selected node again changes nothing: the count stays 2 and no third signal is
    // sent.
    doc.setSelected(u1, true);
    QCOMPARE(doc.selectedCount(), 2);
    // u2 was selected first, yet u1 comes first, because the walk follows the tree and not the
    // order of selection.
    QCOMPARE(doc.getFirstSelected(), u1);
    QCOMPARE(doc.getNextSelected(u1), u2);
    QCOMPARE(doc.getNextSelected(u2), nullptr);
    QCOMPARE(spy.count(), 2);
    doc.clearSelection();
    QCOMPARE(doc.getFirstSelected(), nullptr);
    // getNext() ignores selection and goes depth first, from a site into its users and from the
    // last user on to the next site.
    QCOMPARE(doc.getNext(s1), u1);
    QCOMPARE(doc.getNext(u1), s2);
}

void TestDocument::selectAllVisible_onlyShownRows()
{
    Document doc;
    Node *s1 = doc.addSite(QStringLiteral("s1"));
    Node *s2 = doc.addSite(QStringLiteral("s2"));
    Node *u1 = doc.addUserNode(s1);
    Node *u2 = doc.addUserNode(s1);
    Node *u3 = doc.addUserNode(s2);
    doc.setExpanded(s1, true);
    doc.setVisible(u2, false);
    doc.selectAllVisible();
    // s1 is expanded, so u1 has a row, but u2 is hidden. s2 was not expanded, so its own row is
    // shown and u3 is not. That leaves s1, u1 and s2.
    QVERIFY(s1->selected() && u1->selected() && !u2->selected() && s2->selected() && !u3->selected());
    QCOMPARE(doc.selectedCount(), 3);
}

void TestDocument::updateBracket_oneResetNoInnerSignals()
{
    Document doc;
    QSignalSpy inserted(&doc, &Document::nodesInserted);
    QSignalSpy reset(&doc, &Document::reset);
    doc.beginUpdate();
    Node *s = doc.addSite(QStringLiteral("s"));
    doc.beginUpdate();
    for (int i = 0; i < 10; ++i)
        doc.addUserNode(s);
    // Brackets nest: this call closes only the inner one, so no reset may come yet. The outer
    // endUpdate() then sends a single reset in place of insert signals for the eleven new nodes.
    doc.endUpdate();
    QCOMPARE(reset.count(), 0);
    doc.endUpdate();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(s->childCount(), 10);
}

// The tests need no window system, so a core application is enough. The class is declared in a
// .cpp file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
