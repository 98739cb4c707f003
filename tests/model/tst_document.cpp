#include "model/clock.h"
#include "model/document.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qg;

class TstDocument : public QObject {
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

void TstDocument::newDocument_hasOneDefaultSite()
{
    TDocument doc;
    doc.NewDocument();
    QCOMPARE(doc.SiteCount(), 1);
    QCOMPARE(doc.Site(0)->Data.Name, QStringLiteral("Default Site"));
    QVERIFY(doc.Site(0)->Data.isFolder);
    QCOMPARE(doc.Site(0)->ChildCount(), 0);
    QVERIFY(!doc.Site(0)->Selected());
    QVERIFY(!doc.Site(0)->Expanded());
}

void TstDocument::addSite_ftpFieldsOnlyWhenEnabled()
{
    TDocument doc;
    TNode *off = doc.AddSite(QStringLiteral("a"), QStringLiteral("/srv"), false, QStringLiteral("host"),
                             QStringLiteral("abc"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("/r"));
    QCOMPARE(off->Data.SitePort, 0);
    QVERIFY(off->Data.SiteAddr.isEmpty() && off->Data.SiteUser.isEmpty() && off->Data.SitePassword.isEmpty());
    QCOMPARE(off->Data.LocalDir, QStringLiteral("/srv"));
    TNode *on = doc.AddSite(QStringLiteral("b"), {}, true, QStringLiteral("host"), QStringLiteral("2121"),
                            QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("/r"));
    QCOMPARE(on->Data.SitePort, 2121);
    QCOMPARE(on->Data.SiteRemoteDir, QStringLiteral("/r"));
    QCOMPARE(on->Index(), 1);
    // A port beyond 32 bits does not wrap around.
    TNode *big = doc.AddSite(QStringLiteral("c"), {}, true, {}, QStringLiteral("99999999999"));
    QCOMPARE(big->Data.SitePort, 0);
}

void TstDocument::siteNodeAndChildCount_includeHidden()
{
    TDocument doc;
    TNode *site = doc.AddSite(QStringLiteral("s"));
    TNode *u1 = doc.AddUserNode(site);
    TNode *u2 = doc.AddUserNode(site);
    doc.SetVisible(u2, false);
    QCOMPARE(TDocument::GetSiteNode(site), site);
    QCOMPARE(TDocument::GetSiteNode(u1), site);
    QCOMPARE(TDocument::GetNumberOfChilds(u1), 2);
    QCOMPARE(TDocument::GetNumberOfChilds(site), 2);
    QVERIFY(!u1->Data.isFolder);
    QCOMPARE(u1->Level(), 1);
    QCOMPARE(site->Level(), 0);
}

void TstDocument::isExpired_data()
{
    QTest::addColumn<bool>("never");
    QTest::addColumn<int>("expiresOffset");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("active");
    QTest::newRow("expires today") << false << 0 << false << false << true;
    QTest::newRow("expired yesterday") << false << -1 << false << true << false;
    QTest::newRow("never, date 0") << true << -99999 << false << false << true;
    QTest::newRow("disabled, never") << true << 0 << true << false << false;
    QTest::newRow("tomorrow") << false << 1 << false << false << true;
}

void TstDocument::isExpired()
{
    QFETCH(bool, never);
    QFETCH(int, expiresOffset);
    QFETCH(bool, disabled);
    QFETCH(bool, expired);
    QFETCH(bool, active);
    const QDate today(2026, 3, 1);
    Clock::SetNowForTesting([&] { return QDateTime(today, QTime(23, 59, 59)); });
    TUsers u;
    u.NeverExpires = never;
    u.Disabled = disabled;
    u.ExpiresOn = never && expiresOffset == -99999 ? 0 : DateToDateTime(today.addDays(expiresOffset));
    QCOMPARE(IsExpired(u), expired);
    QCOMPARE(IsActive(u), active);
    Clock::SetNowForTesting({});
}

void TstDocument::deleteSite_removesUsersKeepsOrder()
{
    TDocument doc;
    TNode *a = doc.AddSite(QStringLiteral("a"));
    TNode *b = doc.AddSite(QStringLiteral("b"));
    TNode *c = doc.AddSite(QStringLiteral("c"));
    doc.SetSelected(doc.AddUserNode(b), true);
    doc.AddUserNode(b);
    doc.DeleteNode(b);
    QCOMPARE(doc.SiteCount(), 2);
    QCOMPARE(doc.Site(0), a);
    QCOMPARE(doc.Site(1), c);
    QCOMPARE(c->Index(), 1);
    QCOMPARE(doc.SelectedCount(), 0);
    QCOMPARE(doc.UserCount(), 0);
}

void TstDocument::duplicateNames_allowed()
{
    TDocument doc;
    TNode *s1 = doc.AddSite(QStringLiteral("same"));
    doc.AddSite(QStringLiteral("same"));
    doc.AddUserNode(s1)->Data.Username = QStringLiteral("bob");
    doc.AddUserNode(s1)->Data.Username = QStringLiteral("bob");
    QCOMPARE(doc.SiteCount(), 2);
    QCOMPARE(s1->ChildCount(), 2);
}

void TstDocument::moveTo_beforeAfterAndLastChild()
{
    TDocument doc;
    TNode *s1 = doc.AddSite(QStringLiteral("s1"));
    TNode *s2 = doc.AddSite(QStringLiteral("s2"));
    TNode *a = doc.AddUserNode(s1);
    TNode *b = doc.AddUserNode(s1);
    TNode *x = doc.AddUserNode(s2);
    doc.MoveTo(a, x, TAttachMode::Before);
    QCOMPARE(a->Parent(), s2);
    QCOMPARE(a->Index(), 0);
    QCOMPARE(x->Index(), 1);
    QCOMPARE(b->Index(), 0);
    doc.MoveTo(b, x, TAttachMode::After);
    QCOMPARE(s2->Child(2), b);
    doc.MoveTo(x, s1, TAttachMode::AddChildLast);
    QCOMPARE(x->Parent(), s1);
    // Sites move among sites with their users.
    doc.MoveTo(s2, s1, TAttachMode::Before);
    QCOMPARE(doc.Site(0), s2);
    QCOMPARE(s2->ChildCount(), 2);
    QCOMPARE(s1->Index(), 1);
}

void TstDocument::selection_treeOrderAndCount()
{
    TDocument doc;
    TNode *s1 = doc.AddSite(QStringLiteral("s1"));
    TNode *s2 = doc.AddSite(QStringLiteral("s2"));
    TNode *u1 = doc.AddUserNode(s1);
    TNode *u2 = doc.AddUserNode(s2);
    QSignalSpy spy(&doc, &TDocument::selectionChanged);
    doc.SetSelected(u2, true);
    doc.SetSelected(u1, true);
    doc.SetSelected(u1, true);
    QCOMPARE(doc.SelectedCount(), 2);
    QCOMPARE(doc.GetFirstSelected(), u1);
    QCOMPARE(doc.GetNextSelected(u1), u2);
    QCOMPARE(doc.GetNextSelected(u2), nullptr);
    QCOMPARE(spy.count(), 2);
    doc.ClearSelection();
    QCOMPARE(doc.GetFirstSelected(), nullptr);
    QCOMPARE(doc.GetNext(s1), u1);
    QCOMPARE(doc.GetNext(u1), s2);
}

void TstDocument::selectAllVisible_onlyShownRows()
{
    TDocument doc;
    TNode *s1 = doc.AddSite(QStringLiteral("s1"));
    TNode *s2 = doc.AddSite(QStringLiteral("s2"));
    TNode *u1 = doc.AddUserNode(s1);
    TNode *u2 = doc.AddUserNode(s1);
    TNode *u3 = doc.AddUserNode(s2);
    doc.SetExpanded(s1, true);
    doc.SetVisible(u2, false);
    doc.SelectAllVisible();
    QVERIFY(s1->Selected() && u1->Selected() && !u2->Selected() && s2->Selected() && !u3->Selected());
    QCOMPARE(doc.SelectedCount(), 3);
}

void TstDocument::updateBracket_oneResetNoInnerSignals()
{
    TDocument doc;
    QSignalSpy inserted(&doc, &TDocument::nodesInserted);
    QSignalSpy reset(&doc, &TDocument::reset);
    doc.BeginUpdate();
    TNode *s = doc.AddSite(QStringLiteral("s"));
    doc.BeginUpdate();
    for (int i = 0; i < 10; ++i)
        doc.AddUserNode(s);
    doc.EndUpdate();
    QCOMPARE(reset.count(), 0);
    doc.EndUpdate();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(s->ChildCount(), 10);
}

QTEST_GUILESS_MAIN(TstDocument)
#include "tst_document.moc"
