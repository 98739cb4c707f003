// The rules that enable the window's commands, as a table over selection, file and tab.
#include "file/project.h"
#include "model/document.h"
#include "ui/mainwindow/commandstates.h"

#include <QtTest>

using namespace qg;

namespace {

// Two sites ("A" with FTP settings and users a1, a2; "B" with user b1), nothing selected.
void fill(Document &doc)
{
    // The new document already has a site, which becomes "A"; only "B" is added.
    doc.newDocument();
    Node *a = doc.site(0);
    a->data.name = QStringLiteral("A");
    a->data.ftpSettings = true;
    for (const char *name : {"a1", "a2"})
        doc.addUserNode(a)->data.username = QString::fromLatin1(name);
    Node *b = doc.addSite(QStringLiteral("B"));
    doc.addUserNode(b)->data.username = QStringLiteral("b1");
    // Rows list exactly the nodes they want selected, so nothing may be left over from the
    // building.
    doc.clearSelection();
}

// Site and user names share one search and the first match wins, so the names in fill() must
// differ. Case counts: "A" is a site, "a1" a user.
Node *byName(const Document &doc, const QString &name)
{
    for (int s = 0; s < doc.siteCount(); ++s) {
        if (doc.site(s)->data.name == name)
            return doc.site(s);
        for (int u = 0; u < doc.site(s)->childCount(); ++u)
            if (doc.site(s)->child(u)->data.username == name)
                return doc.site(s)->child(u);
    }
    // The caller hands the result straight to setSelected(), so rows should use names that fill()
    // creates.
    return nullptr;
}

QString flag(std::optional<bool> v)
{
    // Presence is tested before the value is read. The dash keeps "leave the command alone" apart
    // from "switch it off".
    return v ? (*v ? QStringLiteral("1") : QStringLiteral("0")) : QStringLiteral("-");
}

} // namespace

class TestCommandStates : public QObject {
    Q_OBJECT
private slots:
    // Selection-bound commands as "deleteUser editUser cloneUser copy deleteSite editSite upload",
    // 1 on, 0 off, - left as it was.
    void selection_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("checkDeployed");
        // Dashes, not zeros: with nothing selected these commands are left as they were.
        QTest::newRow("nothing") << QStringList() << 0 << QStringLiteral("- - - - - - -") << false;
        QTest::newRow("one user, FTP site") << QStringList{"a1"} << 0 << QStringLiteral("1 1 1 1 0 1 1") << true;
        QTest::newRow("two users") << QStringList{"a1", "a2"} << 0 << QStringLiteral("1 0 0 1 0 0 0") << true;
        // Differs from the a1 row in the last place alone, because site B has no FTP settings.
        QTest::newRow("user without FTP") << QStringList{"b1"} << 0 << QStringLiteral("1 1 1 1 0 1 0") << true;
        QTest::newRow("site, all tab") << QStringList{"B"} << 0 << QStringLiteral("0 0 0 0 1 1 0") << true;
        // Same selection as the row above; on the site's own tab Delete Site goes off while Edit
        // Site stays on.
        QTest::newRow("site, its own tab") << QStringList{"B"} << 2 << QStringLiteral("0 0 0 0 0 1 0") << true;
        QTest::newRow("two sites") << QStringList{"A", "B"} << 0 << QStringLiteral("0 0 0 0 0 0 0") << true;
    }
    void selection()
    {
        QFETCH(QStringList, selected);
        QFETCH(int, tab);
        QFETCH(QString, expected);
        QFETCH(bool, checkDeployed);
        Document doc;
        fill(doc);
        for (const QString &name : selected)
            doc.setSelected(byName(doc, name), true);
        Project project(doc);
        // The two booleans after the tab are what Undo and Redo follow, as fileAndHistory() shows.
        const CommandStates s = commandStates(doc, project, {tab, false, false});
        const QString got = QStringList{flag(s.deleteUser), flag(s.editUser), flag(s.cloneUser),
                                        flag(s.copyUserFields), flag(s.deleteSite), flag(s.editSite),
                                        flag(s.uploadHtpasswd)}
                                .join(u' ');
        // Comparing one joined string makes a failure print all seven states together.
        QCOMPARE(got, expected);
        QCOMPARE(s.checkDeployedFiles, checkDeployed);
        // Depends on the tab and not on the selection, so it holds in the row with nothing
        // selected too.
        QCOMPARE(s.moveSite, tab == 0);
    }

    void lastSite_cannotBeDeleted()
    {
        Document doc;
        doc.newDocument();
        doc.clearSelection();
        doc.setSelected(doc.site(0), true);
        Project project(doc);
        // Expects a set value of false; an empty optional would mean "unchanged" and must not
        // pass.
        QCOMPARE(commandStates(doc, project, {}).deleteSite, std::optional<bool>(false));
    }

    // The file's side: Save follows the modified flag, Remove Password and Lock a file password,
    // Undo and Redo the history.
    void fileAndHistory()
    {
        Document doc;
        fill(doc);
        Project project(doc);
        CommandStates s = commandStates(doc, project, {0, true, false});
        // Off although fill() has just added nodes; the project is created after that.
        QVERIFY(!s.save);
        QVERIFY(!s.removePassword);
        QVERIFY(s.undo);
        QVERIFY(!s.redo);
        project.setPassword(QStringLiteral("pw"), FileProtection::Aes256);
        // The states are a snapshot, so they are asked for again. Setting a password is enough to
        // turn Save on.
        s = commandStates(doc, project, {0, false, true});
        QVERIFY(s.save);
        QVERIFY(s.removePassword);
        QVERIFY(!s.undo);
        QVERIFY(s.redo);
    }
};

// Runs without a GUI application: the rules are computed from Document and Project, and no widget
// is created.
QTEST_GUILESS_MAIN(TestCommandStates)
#include "tst_commandstates.moc"
