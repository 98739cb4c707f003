/*
 * Runs the edit commands of a real main window and checks what they leave behind: the document,
 * the selection, the dirty flag, the tabs, the message texts and the clipboard. A typical test
 * fills the window with the same two-site sample, selects nodes, triggers an action and compares
 * the result. Dialogs and message boxes are answered in code, so the callback or the script has to
 * be in place before the action is triggered. The copy text is also checked without a window, on a
 * bare document. The tests share the temporary settings folder and the global message handler,
 * which is reset after every test.
 */
#include "app/settings.h"
#include "model/clock.h"
#include "model/sort.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/widgets/usertreeview.h"
#include "ui/dialogs/taskmessage.h"
#include "windowdriver.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace qg;
using namespace qgtest;

namespace {

// Site A (alice, bob, carol) and site B (dan, tom, uma), both expanded, nothing dirty.
void fillSample(MainWindow &w) {
    // A new window's document already holds one site. It is renamed instead of added, which makes
    // Site A index 0 and Site B index 1.
    Document *doc = w.document();
    doc->site(0)->data.name = QStringLiteral("Site A");
    doc->addSite(QStringLiteral("Site B"));
    for (const char *n : {"alice", "bob", "carol"})
        addUser(doc, doc->site(0), QLatin1String(n));
    // The names go in alphabetically, so tests can address users by index: in Site B child(0) is
    // dan, child(1) is tom and child(2) is uma.
    for (const char *n : {"dan", "tom", "uma"})
        addUser(doc, doc->site(1), QLatin1String(n));
    doc->fullExpand();
    // Has to come after the edits above. Several tests check that a command left the window clean,
    // which means something only if the sample starts clean.
    settleSample(w);
}

// Lists the children in document order, so comparing the result checks order as well as content. A
// node without a username is listed by its name, and a parent without children gives an empty
// list.
QStringList names(Node *parent) {
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names.append(parent->child(i)->data.username.isEmpty() ? parent->child(i)->data.name
                                                                : parent->child(i)->data.username);
    return names;
}

} // namespace

using qgtest::whenShown;

// QtTest runs each private slot as a test, apart from the init, cleanup and _data slots. A slot
// with a _data partner runs once per row. Tests build their own window or document, so no nodes
// carry over from one to the next.
class TestEditCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_config; // settings of this run only
private slots:
    // Runs once before the first test. The paths must be redirected before a window is built, so
    // that the run stays away from the settings of the person running it.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
    }
    // Runs after each test, also after a failed one, so that a handler left behind cannot answer
    // the message boxes of the next test.
    void cleanup() { TaskMessage::setTestHandler({}); }

    void clone_proposesCopyNameInTheSameSite() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        Node *alice = doc->site(0)->child(0);
        // The name differs from the username, so the test can tell that cloning changes the
        // username and keeps the name.
        alice->data.name = QStringLiteral("Alice A");
        selectOnly(doc, {alice});
        QString proposed;
        // The comparisons directly after trigger() need the dialog to have been answered by then,
        // so the callback is registered first.
        whenShown<UserDialog>([&](UserDialog &d) {
            proposed = child<QLineEdit>(d, "userNameEdit")->text();
            d.accept();
        });
        testAccess(w).actions().actionCloneUser->trigger();
        QCOMPARE(proposed, QStringLiteral("alice (Copy)"));
        // "alice (Copy)" sorts between alice and bob, which puts the copy at index 1.
        QCOMPARE(names(doc->site(0)),
                 (QStringList{QStringLiteral("alice"), QStringLiteral("alice (Copy)"), QStringLiteral("bob"),
                              QStringLiteral("carol")}));
        Node *copy = doc->site(0)->child(1);
        QCOMPARE(copy->data.name, QStringLiteral("Alice A"));
        // The selection has moved from the original to the copy.
        QCOMPARE(doc->getSelectedNodes(), QList<Node *>{copy});
        QCOMPARE(doc->site(1)->childCount(), 3);
        QVERIFY(testAccess(w).dirty());
        QVERIFY(w.windowTitle().contains(QLatin1Char('*')));
    }

    void add_goesIntoTheSelectedUsersSiteSortedAndSelectedAlone() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        // Two users and no site are selected, so the target site has to be derived from the users.
        // They are in Site B, which also shows that the first site is not simply taken.
        selectOnly(doc, {doc->site(1)->child(2), doc->site(1)->child(1)});
        QString header;
        whenShown<UserDialog>([&](UserDialog &d) {
            header = child<QLabel>(d, "headerLabel")->text();
            child<QLineEdit>(d, "userNameEdit")->setText(QStringLiteral("eve"));
            child<QLineEdit>(d, "passwordEdit")->setText(QStringLiteral("Secret-99"));
            d.accept();
        });
        testAccess(w).actions().actionAddUser->trigger();
        QCOMPARE(header, QStringLiteral("Add a new user login to \"Site B\""));
        // The new user is sorted in rather than appended: eve belongs between dan and tom, so it
        // lands at index 1.
        QCOMPARE(names(doc->site(1)),
                 (QStringList{QStringLiteral("dan"), QStringLiteral("eve"), QStringLiteral("tom"), QStringLiteral("uma")}));
        Node *eve = doc->site(1)->child(1);
        QCOMPARE(eve->data.password, QStringLiteral("Secret-99"));
        // The two users selected before are no longer part of the selection.
        QCOMPARE(doc->getSelectedNodes(), QList<Node *>{eve});
        QVERIFY(testAccess(w).dirty());
    }

    // Runs Add with nothing selected, then Edit with a dialog that is rejected.
    void addEditClone_withoutSelection_warnM1_andCancelChangesNothing() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        doc->clearSelection();
        TaskMessageScript script({OkResult});
        testAccess(w).actions().actionAddUser->trigger();
        QCOMPARE(script.asked.size(), 1);
        const TaskMessage &m1 = script.asked.first();
        QCOMPARE(m1.mainText, QStringLiteral("Please select an item"));
        QCOMPARE(m1.secondText, QStringLiteral("The new user will be created under the selected site"));
        QCOMPARE(m1.caption, QStringLiteral("Quillgate"));
        QCOMPARE(m1.icon, kIconWarning);

        selectOnly(doc, {doc->site(0)->child(0)});
        // The text is changed before the dialog is rejected, so an edit that reached the user
        // without being accepted would show up below.
        whenShown<UserDialog>([](UserDialog &d) {
            child<QLineEdit>(d, "userNameEdit")->setText(QStringLiteral("changed"));
            d.reject();
        });
        testAccess(w).actions().actionEditUser->trigger();
        QCOMPARE(doc->site(0)->child(0)->data.username, QStringLiteral("alice"));
        // Covers both halves: neither the warning nor the rejected dialog may mark the document as
        // changed.
        QVERIFY(!testAccess(w).dirty());
    }

    void edit_userNoLongerMatchingTheSearchIsHidden() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        // Of the sample usernames just tom contains "to". Renaming him to zed takes him out of the
        // search.
        testAccess(w).searchEdit()->setText(QStringLiteral("to"));
        Node *tom = doc->site(1)->child(1);
        // A valid index means the model shows the node. Checking this first proves that the
        // invalid index further down is caused by the edit.
        QVERIFY(testAccess(w).treeModel()->indexOf(tom).isValid());
        selectOnly(doc, {tom});
        whenShown<UserDialog>([](UserDialog &d) {
            child<QLineEdit>(d, "userNameEdit")->setText(QStringLiteral("zed"));
            d.accept();
        });
        testAccess(w).actions().actionEditUser->trigger();
        QCOMPARE(tom->data.username, QStringLiteral("zed"));
        // The node is still in the document, as the line reading its username shows; it has just
        // left the filtered model.
        QVERIFY(!testAccess(w).treeModel()->indexOf(tom).isValid());
        QVERIFY(testAccess(w).dirty());
    }

    void deleteUsers_asksM4orM5_onlyYesDeletes_sitesStay() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        selectOnly(doc, {doc->site(0)->child(1)});
        {
            // Answering No must leave the three users and the clean state untouched. With one user
            // selected the question names that user.
            TaskMessageScript script({NoResult});
            testAccess(w).actions().actionDeleteUser->trigger();
            QCOMPARE(script.mainTexts(), QStringList{QStringLiteral("Are you sure you want to delete the user \"bob\"?")});
            QCOMPARE(script.asked.first().buttons, CommonButtons(YesButton | NoButton));
            // The box cannot be dismissed by cancelling, so the user has to pick Yes or No.
            QVERIFY(!script.asked.first().allowsCancellation());
            QCOMPARE(doc->site(0)->childCount(), 3);
            QVERIFY(!testAccess(w).dirty());
        }
        // A mixed selection: Site A, its user alice, and uma from Site B. Two users are selected,
        // so the question uses the plural text and adds the note about sites.
        selectOnly(doc, {doc->site(0), doc->site(0)->child(0), doc->site(1)->child(2)});
        TaskMessageScript script({YesResult});
        w.edits()->deleteSelectedUsers(); // the ribbon may disable this mix; the handler must still be right
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(script.asked.first().mainText, QStringLiteral("Are you sure you want to delete the selected users?"));
        QCOMPARE(script.asked.first().secondText, QStringLiteral("Selected sites will not be deleted"));
        QCOMPARE(doc->siteCount(), 2);
        // Selecting a site does not select its users for deletion: bob and carol stay although
        // Site A was selected, and just alice is gone.
        QCOMPARE(names(doc->site(0)), (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
        QCOMPARE(names(doc->site(1)), (QStringList{QStringLiteral("dan"), QStringLiteral("tom")}));
        QVERIFY(testAccess(w).dirty());
    }

    void deleteSite_asksM3_andRebuildsTheTabs() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        selectOnly(doc, {doc->site(0)});
        TaskMessageScript script({YesResult});
        testAccess(w).actions().actionDeleteSite->trigger();
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(script.asked.first().mainText, QStringLiteral("Are you sure you want to delete the \"Site A\" site?"));
        QCOMPARE(script.asked.first().secondText, QStringLiteral("All users will be deleted"));
        QCOMPARE(doc->siteCount(), 1);
        // The first tab, "All Sites", belongs to no single site, so one remaining site means two
        // captions.
        QCOMPARE(testAccess(w).siteTabs()->captions(), (QStringList{QStringLiteral("All Sites"), QStringLiteral("Site B")}));
        QVERIFY(testAccess(w).dirty());
    }

    void moveSite_atTheEndsChangesNothing_elseMovesSiteAndTab() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        Node *a = doc->site(0);
        Node *b = doc->site(1);
        // Selecting a user is enough: the command works on the site the user belongs to. Site A is
        // already first, so moving it up has no effect.
        selectOnly(doc, {a->child(0)});
        testAccess(w).actions().actionMoveSiteUp->trigger();
        selectOnly(doc, {b});
        testAccess(w).actions().actionMoveSiteDown->trigger();
        QCOMPARE(doc->site(0), a);
        // Two wrong swaps in a row would restore the order, so the clean flag is what shows that
        // neither move happened.
        QVERIFY(!testAccess(w).dirty());

        // Site B is still selected from the step above, so this moves it from index 1 to index 0,
        // and its tab follows.
        testAccess(w).actions().actionMoveSiteUp->trigger();
        QCOMPARE(doc->site(0), b);
        QCOMPARE(testAccess(w).siteTabs()->captions(),
                 (QStringList{QStringLiteral("All Sites"), QStringLiteral("Site B"), QStringLiteral("Site A")}));
        QVERIFY(testAccess(w).dirty());
    }

    // The column "before" says whether the users are dropped above (true) or below (false) the
    // target row, which is tom.
    void drop_data() {
        QTest::addColumn<bool>("before");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("above keeps their order")
            << true
            << QStringList{QStringLiteral("dan"), QStringLiteral("alice"), QStringLiteral("carol"), QStringLiteral("tom"),
                           QStringLiteral("uma")};
        // The expected order is what inserting the users one by one directly below tom gives:
        // first dan, tom, alice, uma, then carol goes between tom and alice.
        QTest::newRow("below reverses it")
            << false
            << QStringList{QStringLiteral("dan"), QStringLiteral("tom"), QStringLiteral("carol"), QStringLiteral("alice"),
                           QStringLiteral("uma")};
    }
    void drop() {
        QFETCH(bool, before);
        QFETCH(QStringList, expected);
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        Node *a = doc->site(0);
        Node *tom = doc->site(1)->child(1);
        // The site in the selection stays where it is.
        selectOnly(doc, {a, a->child(0), a->child(2)});
        // Calls the handler directly, without a mouse drag. The users moved are alice and carol.
        w.edits()->dropSelectedUsers(tom, before);
        // The dropped position counts here, not the alphabet: unlike after adding a user, the site
        // is not sorted again.
        QCOMPARE(names(doc->site(1)), expected);
        QCOMPARE(names(a), QStringList{QStringLiteral("bob")});
        QCOMPARE(doc->siteCount(), 2);
        QVERIFY(testAccess(w).dirty());
    }

    void drop_refusedOnSiteRowsAndTheOwnSite() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        UserTreeModel *m = testAccess(w).treeModel();
        QVERIFY(!testAccess(w).treeView()->dropAllowed(m->indexOf(doc->site(1)->child(0)))); // no drag running
        // Setting the source site by hand puts the view in the state of a drag that started in
        // Site A. The same row that was refused above is now accepted.
        testAccess(w).treeView()->m_dragSourceSite = doc->site(0);
        QVERIFY(testAccess(w).treeView()->dropAllowed(m->indexOf(doc->site(1)->child(0))));
        // Refused targets, in turn: the row of another site, the row of the source site, a user
        // within the source site, and no row at all.
        QVERIFY(!testAccess(w).treeView()->dropAllowed(m->indexOf(doc->site(1))));
        QVERIFY(!testAccess(w).treeView()->dropAllowed(m->indexOf(doc->site(0))));
        QVERIFY(!testAccess(w).treeView()->dropAllowed(m->indexOf(doc->site(0)->child(1))));
        QVERIFY(!testAccess(w).treeView()->dropAllowed(QModelIndex()));
        // Only users can be picked up.
        QVERIFY(m->flags(m->indexOf(doc->site(0)->child(0))) & Qt::ItemIsDragEnabled);
        QVERIFY(!(m->flags(m->indexOf(doc->site(0))) & Qt::ItemIsDragEnabled));
        // Returns the view to its state without a drag before the window goes away.
        testAccess(w).treeView()->m_dragSourceSite = nullptr;
    }

    // The rows rely on the three users built in copyText: alice with password pa, a user without
    // username but with password pb, and carol without password.
    void copyText_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user names skip the empty one") << int(CopyField::Username) << false
                                                       << QStringLiteral("alice\r\ncarol");
        // An empty leading field is left out together with its line, but an empty second field
        // keeps its line. The users give "alice, pa", then "pb" alone, then "carol" and an empty
        // line, hence the line break at the end.
        QTest::newRow("user names with passwords") << int(CopyField::Username) << true
                                                   << QStringLiteral("alice\r\npa\r\npb\r\ncarol\r\n");
        QTest::newRow("passwords skip the empty one") << int(CopyField::Password) << false
                                                      << QStringLiteral("pa\r\npb");
        // The same rule with the fields swapped: pb is followed by an empty username, which gives
        // the two line breaks in a row, and carol's missing password is left out.
        QTest::newRow("passwords with user names") << int(CopyField::Password) << true
                                                   << QStringLiteral("pa\r\nalice\r\npb\r\n\r\ncarol");
        QTest::newRow("names ignore Shift") << int(CopyField::Name) << true << QStringLiteral("Alice\r\nCarol");
        // When no user has a value the result is an empty string, not a series of line breaks.
        QTest::newRow("no e-mail at all") << int(CopyField::Email) << false << QString();
    }
    void copyText() {
        QFETCH(int, field);
        QFETCH(bool, shift);
        QFETCH(QString, expected);
        // A bare Document starts without sites, unlike the one in a window, so the added site is
        // site(0).
        Document doc;
        doc.addSite(QStringLiteral("S"));
        Node *site = doc.site(0);
        addUser(&doc, site, QStringLiteral("alice"), QStringLiteral("pa"))->data.name = QStringLiteral("Alice");
        addUser(&doc, site, QString(), QStringLiteral("pb"));
        addUser(&doc, site, QStringLiteral("carol"), QString())->data.name = QStringLiteral("Carol");
        // The site is passed along with its users, and its name "S" must not turn up in any of the
        // expected texts.
        const QList<Node *> nodes{site, site->child(0), site->child(1), site->child(2)};
        QCOMPARE(copyCommandText(nodes, CopyField(field), shift), expected);
    }

    void copyCommands_putTextOnTheClipboardOnlyWhenThereIsSome() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        QClipboard *clip = QGuiApplication::clipboard();
        // Starting from known text makes it possible to tell a clipboard left alone from one that
        // was emptied.
        clip->setText(QStringLiteral("before"));
        // Sites have names too, but with no user selected there is nothing to copy.
        selectOnly(doc, {doc->site(0), doc->site(1)});
        testAccess(w).actions().actionCopyName->trigger();
        QCOMPARE(clip->text(), QStringLiteral("before"));
        // Users from different sites end up in one text.
        selectOnly(doc, {doc->site(0)->child(0), doc->site(1)->child(2)});
        testAccess(w).actions().actionCopyUserName->trigger();
        QCOMPARE(clip->text(), QStringLiteral("alice\r\numa"));
    }

    void editSite_renamesTheFirstTabOfThatName_addSiteAddsOne() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        // Writing to the data directly does not go through a command, so the tabs are rebuilt by
        // hand afterwards to show the two equal names.
        doc->site(0)->data.name = QStringLiteral("Same");
        doc->site(1)->data.name = QStringLiteral("Same");
        w.updateSiteTabs(true);
        selectOnly(doc, {doc->site(1)->child(0)});
        QString title;
        whenShown<SiteDialog>([&](SiteDialog &d) {
            title = d.windowTitle();
            d.txtSiteName->setText(QStringLiteral("Renamed"));
            d.accept();
        });
        testAccess(w).actions().actionEditSite->trigger();
        QCOMPARE(title, QStringLiteral("Edit Site"));
        QCOMPARE(doc->site(1)->data.name, QStringLiteral("Renamed"));
        // The second site was edited, but the first tab with the old name changes. The sites now
        // read Same, Renamed while the tabs read Renamed, Same.
        QCOMPARE(testAccess(w).siteTabs()->captions(),
                 (QStringList{QStringLiteral("All Sites"), QStringLiteral("Renamed"), QStringLiteral("Same")}));
        QVERIFY(testAccess(w).dirty());

        whenShown<SiteDialog>([](SiteDialog &d) {
            d.txtSiteName->setText(QStringLiteral("Site C"));
            d.accept();
        });
        testAccess(w).actions().actionAddSite->trigger();
        QCOMPARE(doc->siteCount(), 3);
        QCOMPARE(doc->site(2)->data.name, QStringLiteral("Site C"));
        QVERIFY(doc->site(2)->selected()); // a new site is shown and selected
        QCOMPARE(testAccess(w).siteTabs()->captions().last(), QStringLiteral("Site C"));
    }

    void editSite_withoutSelectionWarnsM2() {
        MainWindow w;
        fillSample(w);
        w.document()->clearSelection();
        TaskMessageScript script({OkResult});
        testAccess(w).actions().actionEditSite->trigger();
        QCOMPARE(script.asked.size(), 1);
        QCOMPARE(script.asked.first().mainText, QStringLiteral("Please select an item"));
        // This warning has its own caption and no second text, unlike the one shown when adding a
        // user without a selection.
        QCOMPARE(script.asked.first().caption, QStringLiteral("Error"));
        QVERIFY(script.asked.first().secondText.isEmpty());
    }
};

// Supplies main() with an application object for the widgets. The moc include below it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
