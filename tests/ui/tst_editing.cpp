/*
 * Drives the user and site editing commands of the real main window and checks the tree, the site
 * tabs, the dirty flag and the message texts afterwards. A window case fills a fresh TFrmMain with
 * the sample sites, selects nodes, triggers a command and compares the document with what is
 * expected. Modal dialogs block the command that opens them, so WhenShown has to be armed before
 * the trigger. Message boxes are answered by a TMsgBoxScript, which also records what was asked.
 * copyText needs no window and works on a bare TDocument.
 */
#include "model/clock.h"
#include "model/sort.h"
#include "ui/frmaddsite.h"
#include "ui/frmadduser.h"
#include "ui/listmodel.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_edit.h"
#include "ui/mainwindow_list.h"
#include "ui/msgbox.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace qg;

namespace {

// Writes the fields straight into the new node's Data, so no dialog or command is involved. The
// node is created through the document, and callers do not delete the returned pointer.
TNode *AddUser(TDocument *doc, TNode *site, const QString &name, const QString &password = QStringLiteral("pw"),
               const QString &fullName = {}) {
    TNode *n = doc->AddUserNode(site);
    n->Data.Username = name;
    n->Data.Password = password;
    n->Data.Name = fullName;
    n->Data.NeverExpires = true;
    return n;
}

// Site A (alice, bob, carol) and site B (dan, tom, uma), both expanded, nothing dirty.
void FillSample(TFrmMain &w) {
    TDocument *doc = w.Document();
    // A new window already holds one site at index 0, so Site A is made by renaming it and only
    // Site B is added.
    doc->Site(0)->Data.Name = QStringLiteral("Site A");
    doc->AddSite(QStringLiteral("Site B"));
    for (const char *n : {"alice", "bob", "carol"})
        AddUser(doc, doc->Site(0), QLatin1String(n));
    for (const char *n : {"dan", "tom", "uma"})
        AddUser(doc, doc->Site(1), QLatin1String(n));
    doc->FullExpand();
    // The site name above was written straight to Data, so the tabs have to be rebuilt by hand to
    // show it.
    w.UpdateTabs(true);
    // Building the sample counts as a change. The flag is cleared last, so a later Dirty can only
    // come from the command under test, and the caption is refreshed to match.
    w.Dirty = false;
    w.UpdateCaption();
}

// Replaces the whole selection and focuses the first node of the list, so the order of the list
// matters. An empty list only clears the selection and leaves the focus alone.
void SelectOnly(TDocument *doc, const QList<TNode *> &nodes) {
    doc->ClearSelection();
    for (TNode *n : nodes)
        doc->SetSelected(n, true);
    if (!nodes.isEmpty())
        doc->SetFocusedNode(nodes.first());
}

// Lists the children in tree order, so comparing the result checks the position of each user as
// well as its presence. A user without a user name is shown by its Data.Name.
QStringList Names(TNode *parent) {
    QStringList names;
    for (int i = 0; i < parent->ChildCount(); ++i)
        names.append(parent->Child(i)->Data.Username.isEmpty() ? parent->Child(i)->Data.Name
                                                                : parent->Child(i)->Data.Username);
    return names;
}

// Runs fill on the next modal dialog of type T as soon as it shows; fill decides accept or reject.
template <class T> void WhenShown(std::function<void(T &)> fill) {
    // The command under test does not return while its dialog is open, but the dialog's own event
    // loop still delivers timer ticks. Polling from a timer is therefore how code gets to run
    // inside the dialog.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        // With no modal widget, or one of another type, the cast gives null and the next tick
        // tries again.
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before fill runs, so that a further tick cannot fill the same dialog twice.
            // The timer is freed with deleteLater because this lambda, and the fill it holds,
            // belong to a connection of that timer and are still running.
            timer->stop();
            timer->deleteLater();
            fill(*d);
        }
    });
    timer->start();
}

} // namespace

// Qt Test runs the private slots as cases, apart from initTestCase, which runs once at the start,
// cleanup, which runs after each case or row, and the _data slots, which supply rows to the slot
// of the same name. Window cases each build their own TFrmMain; the message box handler and the
// clipboard are shared by the whole process.
class TestEditing : public QObject {
    Q_OBJECT
private slots:
    // Points QStandardPaths at test locations, so that the user's real settings are not read or
    // written.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // A failed check leaves its case early, so the handler is reset here and not at the end of
    // each case.
    void cleanup() { TMsgBox::SetTestHandler({}); }

    void clone_proposesCopyNameInTheSameSite() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        TNode *alice = doc->Site(0)->Child(0);
        // Only the user name should get the "(Copy)" suffix. This full name is set so that the
        // check below can show it was taken over unchanged.
        alice->Data.Name = QStringLiteral("Alice A");
        SelectOnly(doc, {alice});
        QString proposed;
        // Accepts the dialog untouched, so the clone is made from the proposed values alone.
        WhenShown<TFrmAddUser>([&](TFrmAddUser &d) {
            proposed = d.txtUsername->text();
            d.accept();
        });
        w.Cmd.CmdCloneUser->trigger();
        QCOMPARE(proposed, QStringLiteral("alice (Copy)"));
        // The copy lands at index 1 because "alice (Copy)" sorts after "alice" and before "bob".
        QCOMPARE(Names(doc->Site(0)),
                 (QStringList{QStringLiteral("alice"), QStringLiteral("alice (Copy)"), QStringLiteral("bob"),
                              QStringLiteral("carol")}));
        TNode *copy = doc->Site(0)->Child(1);
        QCOMPARE(copy->Data.Name, QStringLiteral("Alice A"));
        // The selection moves from the original to the copy, and nothing else stays selected.
        QCOMPARE(doc->GetSelectedNodes(), QList<TNode *>{copy});
        QCOMPARE(doc->Site(1)->ChildCount(), 3);
        QVERIFY(w.Dirty);
        QVERIFY(w.windowTitle().contains(QLatin1Char('*')));
    }

    void add_goesIntoTheSelectedUsersSiteSortedAndSelectedAlone() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // Two users of Site B are selected, uma first. No site row is selected, so the target site
        // has to be derived from the users.
        SelectOnly(doc, {doc->Site(1)->Child(2), doc->Site(1)->Child(1)});
        QString header;
        WhenShown<TFrmAddUser>([&](TFrmAddUser &d) {
            header = d.sCurrentSite;
            d.txtUsername->setText(QStringLiteral("eve"));
            d.txtPassword->setText(QStringLiteral("Secret-99"));
            d.accept();
        });
        w.Cmd.CmdAddUser->trigger();
        // The quotes are part of the header text itself.
        QCOMPARE(header, QStringLiteral("\"Site B\""));
        // "eve" sorts between "dan" and "tom", so the new user is expected at index 1 and not at
        // the end.
        QCOMPARE(Names(doc->Site(1)),
                 (QStringList{QStringLiteral("dan"), QStringLiteral("eve"), QStringLiteral("tom"), QStringLiteral("uma")}));
        TNode *eve = doc->Site(1)->Child(1);
        QCOMPARE(eve->Data.Password, QStringLiteral("Secret-99"));
        QCOMPARE(doc->GetSelectedNodes(), QList<TNode *>{eve});
        QVERIFY(w.Dirty);
    }

    void addEditClone_withoutSelection_warnM1_andCancelChangesNothing() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // With nothing selected there is no site to add to, so a warning has to come up in place
        // of the dialog. No WhenShown is armed for this trigger.
        doc->ClearSelection();
        TMsgBoxScript script({mrOk});
        w.Cmd.CmdAddUser->trigger();
        QCOMPARE(script.Asked.size(), 1);
        // This is a reference into script.Asked, so it is read before a further command could add
        // an entry to that list.
        const TMsgBox &m1 = script.Asked.first();
        QCOMPARE(m1.FMainText, QStringLiteral("Please select an item"));
        QCOMPARE(m1.FSecondText, QStringLiteral("The new user will be created under the selected site"));
        QCOMPARE(m1.FCaption, QStringLiteral("Quillgate"));
        QCOMPARE(m1.FIcon, kIconWarning);

        SelectOnly(doc, {doc->Site(0)->Child(0)});
        // The text is changed before the reject, which shows that dialog edits reach the node only
        // on accept.
        WhenShown<TFrmAddUser>([](TFrmAddUser &d) {
            d.txtUsername->setText(QStringLiteral("changed"));
            d.reject();
        });
        w.Cmd.CmdEditUser->trigger();
        QCOMPARE(doc->Site(0)->Child(0)->Data.Username, QStringLiteral("alice"));
        QVERIFY(!w.Dirty);
    }

    void edit_userNoLongerMatchingTheSearchIsHidden() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // Of the six sample users only "tom" contains "to". Once he is called "zed" he no longer
        // matches, and his row has to disappear.
        w.EditSearchUsers->setText(QStringLiteral("to"));
        TNode *tom = doc->Site(1)->Child(1);
        QVERIFY(w.ListModel->IndexOf(tom).isValid());
        SelectOnly(doc, {tom});
        WhenShown<TFrmAddUser>([](TFrmAddUser &d) {
            d.txtUsername->setText(QStringLiteral("zed"));
            d.accept();
        });
        w.Cmd.CmdEditUser->trigger();
        QCOMPARE(tom->Data.Username, QStringLiteral("zed"));
        // An invalid index means that the user has no row in the list. The node itself stays in
        // the document, which is why tom can still be read.
        QVERIFY(!w.ListModel->IndexOf(tom).isValid());
        QVERIFY(w.Dirty);
    }

    void deleteUsers_asksM4orM5_onlyYesDeletes_sitesStay() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        SelectOnly(doc, {doc->Site(0)->Child(1)});
        {
            // The inner block ends this script before the second one is created, so each round has
            // its own answers and its own record of questions.
            TMsgBoxScript script({mrNo});
            w.Cmd.CmdDeleteUser->trigger();
            QCOMPARE(script.MainTexts(), QStringList{QStringLiteral("Are you sure you want to delete the user \"bob\"?")});
            QCOMPARE(script.Asked.first().FButtons, TCommonButtons(tcbYes | tcbNo));
            QVERIFY(!script.Asked.first().AllowsCancellation());
            QCOMPARE(doc->Site(0)->ChildCount(), 3);
            QVERIFY(!w.Dirty);
        }
        // Mixes a site with users of both sites. Of Site A only alice is selected, so bob and
        // carol must survive although their site is selected too.
        SelectOnly(doc, {doc->Site(0), doc->Site(0)->Child(0), doc->Site(1)->Child(2)});
        TMsgBoxScript script({mrYes});
        w.CmdDeleteUserExecute(); // the ribbon may disable this mix; the handler must still be right
        QCOMPARE(script.Asked.size(), 1);
        QCOMPARE(script.Asked.first().FMainText, QStringLiteral("Are you sure you want to delete the selected users?"));
        QCOMPARE(script.Asked.first().FSecondText, QStringLiteral("Selected sites will not be deleted"));
        QCOMPARE(doc->SiteCount(), 2);
        QCOMPARE(Names(doc->Site(0)), (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
        QCOMPARE(Names(doc->Site(1)), (QStringList{QStringLiteral("dan"), QStringLiteral("tom")}));
        QVERIFY(w.Dirty);
    }

    void deleteSite_asksM3_andRebuildsTheTabs() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        SelectOnly(doc, {doc->Site(0)});
        TMsgBoxScript script({mrYes});
        w.Cmd.CmdDeleteSite->trigger();
        QCOMPARE(script.Asked.size(), 1);
        QCOMPARE(script.Asked.first().FMainText, QStringLiteral("Are you sure you want to delete the \"Site A\" site?"));
        QCOMPARE(script.Asked.first().FSecondText, QStringLiteral("All users will be deleted"));
        QCOMPARE(doc->SiteCount(), 1);
        // "All Sites" is a fixed first tab, so one remaining site still gives two captions.
        QCOMPARE(w.Taskbar->Captions(), (QStringList{QStringLiteral("All Sites"), QStringLiteral("Site B")}));
        QVERIFY(w.Dirty);
    }

    void moveSite_atTheEndsChangesNothing_elseMovesSiteAndTab() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        TNode *a = doc->Site(0);
        TNode *b = doc->Site(1);
        // A selected user stands for its site. Site A is already first and cannot go up; Site B,
        // selected next, is last and cannot go down.
        SelectOnly(doc, {a->Child(0)});
        w.Cmd.CmdMoveSiteUp->trigger();
        SelectOnly(doc, {b});
        w.Cmd.CmdMoveSiteDown->trigger();
        QCOMPARE(doc->Site(0), a);
        QVERIFY(!w.Dirty);

        // Site B is still selected from the step before, so this moves it from index 1 to index 0.
        w.Cmd.CmdMoveSiteUp->trigger();
        // Comparing pointers shows that the same node was moved and not rebuilt, so pointers to a
        // site stay valid after a move.
        QCOMPARE(doc->Site(0), b);
        QCOMPARE(w.Taskbar->Captions(),
                 (QStringList{QStringLiteral("All Sites"), QStringLiteral("Site B"), QStringLiteral("Site A")}));
        QVERIFY(w.Dirty);
    }

    void drop_data() {
        QTest::addColumn<bool>("before");
        QTest::addColumn<QStringList>("expected");
        // alice and carol are dropped on tom. Each goes directly above him, so carol ends up
        // between alice and tom.
        QTest::newRow("above keeps their order")
            << true
            << QStringList{QStringLiteral("dan"), QStringLiteral("alice"), QStringLiteral("carol"), QStringLiteral("tom"),
                           QStringLiteral("uma")};
        // Each user goes directly below tom in turn: first tom, alice, then tom, carol, alice,
        // because carol pushes alice down. Dropped users keep the place they were given and are
        // not sorted.
        QTest::newRow("below reverses it")
            << false
            << QStringList{QStringLiteral("dan"), QStringLiteral("tom"), QStringLiteral("carol"), QStringLiteral("alice"),
                           QStringLiteral("uma")};
    }
    void drop() {
        QFETCH(bool, before);
        QFETCH(QStringList, expected);
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        TNode *a = doc->Site(0);
        TNode *tom = doc->Site(1)->Child(1);
        // The site in the selection stays where it is.
        SelectOnly(doc, {a, a->Child(0), a->Child(2)});
        // Calls the drop handler directly, without a mouse drag. What is moved comes from the
        // selection, and tom is the target row.
        w.ListaDragDrop(tom, before);
        QCOMPARE(Names(doc->Site(1)), expected);
        // Both selected users have left Site A, so they were moved and not copied.
        QCOMPARE(Names(a), QStringList{QStringLiteral("bob")});
        QCOMPARE(doc->SiteCount(), 2);
        QVERIFY(w.Dirty);
    }

    void drop_refusedOnSiteRowsAndTheOwnSite() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        TListModel *m = w.ListModel;
        QVERIFY(!w.Lista->DropAllowed(m->IndexOf(doc->Site(1)->Child(0)))); // no drag running
        // Setting the source site by hand stands for a running drag that started in Site A.
        w.Lista->DragSourceSite = doc->Site(0);
        QVERIFY(w.Lista->DropAllowed(m->IndexOf(doc->Site(1)->Child(0))));
        // From here on come the refusals: the row of the other site, the row of the own site, a
        // user of the own site, and the empty area, which has no valid index.
        QVERIFY(!w.Lista->DropAllowed(m->IndexOf(doc->Site(1))));
        QVERIFY(!w.Lista->DropAllowed(m->IndexOf(doc->Site(0))));
        QVERIFY(!w.Lista->DropAllowed(m->IndexOf(doc->Site(0)->Child(1))));
        QVERIFY(!w.Lista->DropAllowed(QModelIndex()));
        // Only users can be picked up.
        QVERIFY(m->flags(m->IndexOf(doc->Site(0)->Child(0))) & Qt::ItemIsDragEnabled);
        QVERIFY(!(m->flags(m->IndexOf(doc->Site(0))) & Qt::ItemIsDragEnabled));
        // Ends the pretended drag, so the list no longer points at a site when the window is
        // destroyed.
        w.Lista->DragSourceSite = nullptr;
    }

    void copyText_data() {
        // The field travels as an int and copyText casts it back to TCopyField. The rows rely on
        // three users: alice with pa, a nameless one with pb, and carol without a password.
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user names skip the empty one") << int(TCopyField::Username) << false
                                                       << QStringLiteral("alice\r\ncarol");
        // Each user gives name, line break, password. An empty name is left out with its break, so
        // the second user gives just "pb", while carol's empty password still leaves the break
        // after her name.
        QTest::newRow("user names with passwords") << int(TCopyField::Username) << true
                                                   << QStringLiteral("alice\r\npa\r\npb\r\ncarol\r\n");
        QTest::newRow("passwords skip the empty one") << int(TCopyField::Password) << false
                                                      << QStringLiteral("pa\r\npb");
        // The same rule with the parts swapped: the second user gives "pb" and a break with
        // nothing after it, which together with the separator makes the blank line. carol has no
        // password, so only her name remains.
        QTest::newRow("passwords with user names") << int(TCopyField::Password) << true
                                                   << QStringLiteral("pa\r\nalice\r\npb\r\n\r\ncarol");
        // Shift has no effect on this field, and the user without a full name is skipped.
        QTest::newRow("names ignore Shift") << int(TCopyField::Name) << true << QStringLiteral("Alice\r\nCarol");
        QTest::newRow("no e-mail at all") << int(TCopyField::Email) << false << QString();
    }
    void copyText() {
        QFETCH(int, field);
        QFETCH(bool, shift);
        QFETCH(QString, expected);
        TDocument doc;
        doc.AddSite(QStringLiteral("S"));
        TNode *site = doc.Site(0);
        AddUser(&doc, site, QStringLiteral("alice"), QStringLiteral("pa"), QStringLiteral("Alice"));
        AddUser(&doc, site, QString(), QStringLiteral("pb"));
        AddUser(&doc, site, QStringLiteral("carol"), QString(), QStringLiteral("Carol"));
        // The site is passed in as well, yet its name "S" is in none of the expected texts: site
        // nodes add nothing.
        const QList<TNode *> nodes{site, site->Child(0), site->Child(1), site->Child(2)};
        QCOMPARE(CopyCommandText(nodes, TCopyField(field), shift), expected);
    }

    void copyCommands_putTextOnTheClipboardOnlyWhenThereIsSome() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        QClipboard *clip = QGuiApplication::clipboard();
        // Serves as a marker: if it is still there after the first command, the clipboard was not
        // touched, not even cleared.
        clip->setText(QStringLiteral("before"));
        // Only sites are selected, so there is no user text to copy.
        SelectOnly(doc, {doc->Site(0), doc->Site(1)});
        w.Cmd.CmdCopyName->trigger();
        QCOMPARE(clip->text(), QStringLiteral("before"));
        SelectOnly(doc, {doc->Site(0)->Child(0), doc->Site(1)->Child(2)});
        w.Cmd.CmdCopyUserName->trigger();
        QCOMPARE(clip->text(), QStringLiteral("alice\r\numa"));
    }

    void editSite_renamesTheFirstTabOfThatName_addSiteAddsOne() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        doc->Site(0)->Data.Name = QStringLiteral("Same");
        doc->Site(1)->Data.Name = QStringLiteral("Same");
        // Both names were written straight to Data, so the tabs are rebuilt to give two equal
        // captions.
        w.UpdateTabs(true);
        SelectOnly(doc, {doc->Site(1)->Child(0)});
        QString title;
        WhenShown<TFrmAddSite>([&](TFrmAddSite &d) {
            title = d.windowTitle();
            d.txtSiteName->setText(QStringLiteral("Renamed"));
            d.accept();
        });
        w.Cmd.CmdEditSite->trigger();
        QCOMPARE(title, QStringLiteral("Edit Site"));
        QCOMPARE(doc->Site(1)->Data.Name, QStringLiteral("Renamed"));
        // The tab is found by its old caption, so the first "Same" tab is renamed although the
        // edited site is the second one. Tab order and site order therefore differ here.
        QCOMPARE(w.Taskbar->Captions(),
                 (QStringList{QStringLiteral("All Sites"), QStringLiteral("Renamed"), QStringLiteral("Same")}));
        QVERIFY(w.Dirty);

        WhenShown<TFrmAddSite>([](TFrmAddSite &d) {
            d.txtSiteName->setText(QStringLiteral("Site C"));
            d.accept();
        });
        w.Cmd.CmdAddSite->trigger();
        QCOMPARE(doc->SiteCount(), 3);
        QCOMPARE(doc->Site(2)->Data.Name, QStringLiteral("Site C"));
        // Unlike a new user, a new site is not selected after it has been added.
        QVERIFY(!doc->Site(2)->Selected());
        QCOMPARE(w.Taskbar->Captions().last(), QStringLiteral("Site C"));
    }

    void editSite_withoutSelectionWarnsM2() {
        TFrmMain w;
        FillSample(w);
        w.Document()->ClearSelection();
        TMsgBoxScript script({mrOk});
        w.Cmd.CmdEditSite->trigger();
        QCOMPARE(script.Asked.size(), 1);
        QCOMPARE(script.Asked.first().FMainText, QStringLiteral("Please select an item"));
        // This warning shares its main text with the one for adding a user, but has another
        // caption and no second line.
        QCOMPARE(script.Asked.first().FCaption, QStringLiteral("Error"));
        QVERIFY(script.Asked.first().FSecondText.isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp, so the moc file has to be included after it. The macro
// supplies a main with the application object that widgets need.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
