// A recorded change goes back and forth with the very nodes, finds them by address when the
// list was re-sorted in between, and keeps only what it touched.
#include "model/documentchange.h"

#include <QtTest>

using namespace qg;

namespace {

QStringList names(const Node *site) {
    QStringList list;
    for (int i = 0; i < site->childCount(); ++i)
        list << site->child(i)->data.username;
    return list;
}

Node *addUser(Document &doc, Node *site, const QString &name) {
    Node *n = doc.addUserNode(site);
    n->data.username = name;
    n->data.password = QStringLiteral("pw-") + name;
    return n;
}

} // namespace

class TestDocumentChange : public QObject {
    Q_OBJECT
private slots:
    void deleteAndMove_comeBackAsTheSameNodes_evenAfterAReSort() {
        Document doc;
        Node *a = doc.addSite(QStringLiteral("A"));
        Node *b = doc.addSite(QStringLiteral("B"));
        for (const char *n : {"amy", "bea", "cid", "dan"})
            addUser(doc, a, QLatin1String(n));
        Node *eve = addUser(doc, b, QStringLiteral("eve"));
        Node *bea = a->child(1);
        Node *dan = a->child(3);

        DocumentChange change(doc);
        doc.deleteNode(bea);             // kept by the change, not destroyed
        doc.moveTo(dan, eve, AttachMode::Before);
        change.finish();
        QCOMPARE(names(a), (QStringList{"amy", "cid"}));
        QCOMPARE(names(b), (QStringList{"dan", "eve"}));

        doc.sortSite(a, 0, Qt::DescendingOrder, false); // a view sort the history did not see
        change.undo();
        QCOMPARE(a->childCount(), 4);
        QVERIFY(bea->parent() == a && dan->parent() == a);
        QCOMPARE(names(b), QStringList{"eve"});
        change.redo();
        QCOMPARE(a->childCount(), 2);
        QVERIFY(!names(a).contains(QStringLiteral("bea")));
        QCOMPARE(names(b), (QStringList{"dan", "eve"}));
        QVERIFY(!bea->parent());
    }

    void recordsAndSiteOrder_goBackAndForth() {
        Document doc;
        Node *a = doc.addSite(QStringLiteral("A"));
        Node *b = doc.addSite(QStringLiteral("B"));
        Node *amy = addUser(doc, a, QStringLiteral("amy"));
        DocumentChange change(doc);
        change.recordEdit(amy);
        amy->data.disabled = true;
        doc.moveTo(b, a, AttachMode::Before);
        doc.setExpanded(a, true);
        change.finish();
        QVERIFY(!change.isEmpty());
        change.undo();
        QVERIFY(!amy->data.disabled);
        QCOMPARE(doc.site(0), a);
        QVERIFY(!a->expanded());
        change.redo();
        QVERIFY(amy->data.disabled);
        QCOMPARE(doc.site(0), b);
        QVERIFY(a->expanded());
    }

    // An import of 100,000 users into a large site costs about the users it added, not the site.
    void cost_countsWhatTheChangeKeeps() {
        Document doc;
        Node *site = doc.addSite(QStringLiteral("A"));
        doc.beginUpdate();
        for (int i = 0; i < 1000; ++i)
            addUser(doc, site, QStringLiteral("old%1").arg(i));
        doc.endUpdate();
        DocumentChange change(doc);
        doc.beginUpdate();
        for (int i = 0; i < 100000; ++i)
            addUser(doc, site, QStringLiteral("new%1").arg(i));
        doc.endUpdate();
        change.finish();
        QVERIFY(change.cost() > 100000 * sizeof(Node));
        QVERIFY2(change.cost() < std::size_t(100) << 20, qPrintable(QString::number(change.cost())));

        DocumentChange edit(doc);
        edit.recordEdit(site->child(5));
        site->child(5)->data.name = QStringLiteral("renamed");
        edit.finish();
        QVERIFY(edit.cost() < 4096); // one record, however large the site
    }
};

QTEST_MAIN(TestDocumentChange)
#include "tst_documentchange.moc"
