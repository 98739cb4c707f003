// The window driven through its own input: clicks, keys, the search box, the filters and the
// tabs. Commands act only on what the list shows, the selection never goes empty, view changes
// leave the document unchanged, and a file reopens showing what its search would show.
#include "app/settings.h"
#include "file/projectfile.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/dialogs/userdialog.h"
#include "model/clock.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "windowdriver.h"
#include "uitesthelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// Site A: alice, bob, carol (disabled); Site B: bobby, dave (disabled), erin. Both sites open.
void writeSample(const QString &path, const QStringList &siteNames = {QStringLiteral("Site A"), QStringLiteral("Site B")}) {
    // Users go to sites by position, whatever the sites are called: the first name gets alice, bob
    // and carol, the second bobby, dave and erin. The `true` marks a disabled user.
    const QList<QList<SampleUser>> users = {
        {{QStringLiteral("alice"), QStringLiteral("a-pw")},
         {QStringLiteral("bob"), QStringLiteral("b-pw")},
         {QStringLiteral("carol"), QStringLiteral("c-pw"), true}},
        {{QStringLiteral("bobby"), QStringLiteral("bb-pw")},
         {QStringLiteral("dave"), QStringLiteral("d-pw"), true},
         {QStringLiteral("erin"), QStringLiteral("e-pw")}},
    };
    QList<SampleSite> sites;
    // `value(s)` gives an empty list past the end, so a third site name makes a site without
    // users, where `users[s]` would be out of range.
    for (int s = 0; s < siteNames.size(); ++s)
        sites.append({siteNames[s], users.value(s)});
    qgtest::writeSample(path, sites);
}

// A site by its name or a user by its user name.
Node *find(Document *doc, const QString &name) {
    // Walks the document itself, not the list, so a node hidden by a search or filter is still
    // found. Names must match in full: "bob" does not find bobby. The first match wins, and a null
    // result is how the tests see that a node is gone.
    for (int s = 0; s < doc->siteCount(); ++s) {
        Node *site = doc->site(s);
        if (site->data.name == name)
            return site;
        for (int u = 0; u < site->childCount(); ++u)
            if (site->child(u)->data.username == name)
                return site->child(u);
    }
    return nullptr;
}

// The null check comes first, so a comparison with a missing node fails with a readable "(none)"
// instead of crashing.
QString nameOf(const Node *n) {
    return !n ? QStringLiteral("(none)") : n->isSite() ? n->data.name : n->data.username;
}

// Keeps the order in which the document hands out its selection; a test that doesn't care about
// order sorts the result first.
QStringList selectedNames(Document *doc) {
    QStringList names;
    for (Node *n : doc->getSelectedNodes())
        names << nameOf(n);
    return names;
}

// Gives the document's own child order, which is what the sort tests compare.
QStringList userNames(const Node *site) {
    QStringList names;
    for (int u = 0; u < site->childCount(); ++u)
        names << site->child(u)->data.username;
    return names;
}

} // namespace

// Qt Test runs the private slots; a slot ending in `_data` supplies the rows for the slot of the
// same name. init() and cleanup() run around each row, so a row starts from a freshly written
// sample and leaves no scripted answers to the next. Most tests end with setDirty(false), because
// closing a changed window would bring up the save question.
class TestWindowInput : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
    // Path of the sample for the running test, set by init(). A test may write other sites to it
    // before loading.
    QString m_sample;

private slots:
    // Runs once, before the first window exists, so that no test reads or writes the settings of
    // the person running it.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        FileDialog::scripted = true;
    }
    void init() {
        // The name comes from the function without its row tag, so the rows of one test share a
        // path. That is harmless because the file is written again before each row, even after a
        // row that saved over it.
        m_sample = m_dir.filePath(QStringLiteral("%1.qgf").arg(QString::fromLatin1(QTest::currentTestFunction())));
        writeSample(m_sample);
    }
    // Runs after a failed check too. The message handler and the file names are static, so without
    // this they would reach the next test.
    void cleanup() {
        TaskMessage::setTestHandler({});
        FileDialog::scriptedFileNames.clear();
    }

    // Select all, hide most users, click one shown user: the command takes that user only.
    void commandsTakeOnlyShownUsers_data() {
        // `hide` is the way users get hidden, `clicked` the user left to act on, and `dropOn` a
        // shown user of the other site, which is empty where nothing is dragged.
        QTest::addColumn<QString>("hide");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("dropOn");
        for (const char *command : {"delete", "copy password", "drag"}) {
            QTest::addRow("search, %s", command) << "search" << command << "bob" << "bobby";
            // The filter leaves the disabled users, so the clicked user and the drop target are
            // carol and dave, one from each site.
            QTest::addRow("view filter, %s", command) << "filter" << command << "carol" << "dave";
        }
        // With one site's tab open the other site is not shown, so there is nothing to drop on and
        // the tab has no drag row.
        QTest::addRow("site tab, delete") << "tab" << "delete" << "bob" << QString();
        QTest::addRow("site tab, copy password") << "tab" << "copy password" << "bob" << QString();
    }
    void commandsTakeOnlyShownUsers() {
        QFETCH(QString, hide);
        QFETCH(QString, command);
        QFETCH(QString, clicked);
        QFETCH(QString, dropOn);
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.ready());
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Document *doc = d.doc();
        d.click(find(doc, QStringLiteral("alice")));
        d.key(Qt::Key_A, Qt::ControlModifier);
        // Two sites and six users. The count proves that the nodes about to be hidden really were
        // selected.
        QCOMPARE(doc->selectedCount(), 8);

        // "bob" matches bob and bobby, one in each site. Tab 1 is Site A, since tab 0 holds all
        // sites.
        if (hide == QLatin1String("search"))
            d.typeSearch(QStringLiteral("bob"));
        else if (hide == QLatin1String("filter"))
            d.action("CmdDisabledUsers")->trigger();
        else
            d.clickTab(1);
        Node *target = find(doc, clicked);
        // A plain click has to replace the earlier selection of eight, including the nodes the
        // list no longer shows.
        d.click(target);
        QCOMPARE(selectedNames(doc), QStringList{clicked});

        if (command == QLatin1String("delete")) {
            // The script must exist before the key is sent, because the delete asks its question
            // while the key is handled.
            TaskMessageScript answers({YesResult});
            d.key(Qt::Key_D, Qt::ControlModifier);
            // The question names one user. Had hidden users still been selected, the text would
            // differ and more than one of the six would be gone.
            QCOMPARE(answers.mainTexts(),
                     QStringList{QStringLiteral("Are you sure you want to delete the user \"%1\"?").arg(clicked)});
            QCOMPARE(doc->userCount(), 5);
            QVERIFY(!find(doc, clicked));
        } else if (command == QLatin1String("copy password")) {
            d.action("CmdCopyPassword")->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), target->data.password);
        } else {
            // Taken before the drop, since the move changes what target->parent() returns.
            Node *from = target->parent();
            Node *onto = find(doc, dropOn);
            w.edits()->dropSelectedUsers(onto, true);
            // Each site starts with three users, so moving exactly one gives 2 and 4. Hidden users
            // dragged along would change both counts.
            QCOMPARE(from->childCount(), 2);
            QCOMPARE(onto->parent()->childCount(), 4);
            QCOMPARE(target->parent(), onto->parent());
        }
        testAccess(w).setDirty(false); // no save question at the end
    }

    // Whatever the search or the filter hid when the file was saved shows after reopening.
    void reopenShowsWhatTheSearchWouldShow_data() {
        QTest::addColumn<QString>("hide");
        QTest::newRow("search") << "search";
        QTest::newRow("view filter") << "filter";
    }
    void reopenShowsWhatTheSearchWouldShow() {
        QFETCH(QString, hide);
        {
            // The inner block ends this window before the file is read again, so nothing below can
            // come from its memory.
            MainWindow w;
            WindowDriver d(w);
            w.files()->loadFile(m_sample);
            QVERIFY(d.show());
            if (hide == QLatin1String("search"))
                d.typeSearch(QStringLiteral("bob"));
            else
                d.action("CmdDisabledUsers")->trigger();
            // alice is neither a match for "bob" nor disabled, so both rows hide her. Without this
            // check the test could pass with nothing hidden.
            QVERIFY(!d.shown(find(d.doc(), QStringLiteral("alice"))));
            // bobby and dave are shown by the search and by the filter.
            d.click(find(d.doc(), hide == QLatin1String("search") ? QStringLiteral("bobby") : QStringLiteral("dave")));
            // A real change, so that Save writes the file.
            TaskMessageScript answers({YesResult});
            d.key(Qt::Key_D, Qt::ControlModifier);
            QVERIFY(d.dirty());
            d.key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!d.dirty());
        }
        // The file holds every user as shown, whatever the search was.
        Document onDisk;
        // Reads the file without a window, so the flags seen here are those that were saved and
        // not something a window set while loading.
        QVERIFY(loadProject(m_sample, {}, onDisk).ok());
        for (Node *n = onDisk.getFirst(); n; n = onDisk.getNext(n))
            QVERIFY2(n->visible(), qPrintable(nameOf(n)));

        // The same file through a new window: the search box is empty, five of the six users
        // remain after the delete, and the list has to show every node.
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        QCOMPARE(d.search->text(), QString());
        QCOMPARE(d.doc()->userCount(), 5);
        for (Node *n = d.doc()->getFirst(); n; n = d.doc()->getNext(n))
            QVERIFY2(d.shown(n), qPrintable(nameOf(n)));
    }

    // After a delete or a click into empty space the list still has one node selected: the
    // nearest one that remains.
    void selectionNeverGoesEmpty_data() {
        QTest::addColumn<QStringList>("clicks"); // "+name" holds Ctrl, "^name" holds Shift
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        // The rows spell out what "nearest" means: the next user if there is one (bob gone,
        // carol), otherwise the one before (carol gone, bob), and the site itself once its users
        // are gone. A deleted site hands over to the remaining site.
        QTest::newRow("delete a middle user") << QStringList{"bob"} << "delete" << "carol";
        QTest::newRow("delete the last user") << QStringList{"carol"} << "delete" << "bob";
        QTest::newRow("delete two users") << QStringList{"alice", "+bob"} << "delete" << "carol";
        // Shift extends from alice to carol and so takes bob as well.
        QTest::newRow("delete every user of a site") << QStringList{"alice", "^carol"} << "delete" << "Site A";
        QTest::newRow("click into empty space") << QStringList{"bob"} << "empty" << "bob";
        QTest::newRow("Ctrl+click the only selected row") << QStringList{"bob", "+bob"} << "none" << "bob";
        QTest::newRow("delete a site") << QStringList{"Site B"} << "delete site" << "Site A";
    }
    void selectionNeverGoesEmpty() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, command);
        QFETCH(QString, expected);
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Document *doc = d.doc();
        for (const QString &c : clicks) {
            // The prefix picks the modifier and is cut off before the lookup: "+bob" becomes Ctrl
            // and "bob". A name without a prefix is used whole.
            const Qt::KeyboardModifiers mods = c.startsWith(QLatin1Char('+'))   ? Qt::ControlModifier
                                               : c.startsWith(QLatin1Char('^')) ? Qt::ShiftModifier
                                                                                : Qt::NoModifier;
            d.click(find(doc, mods ? c.mid(1) : c), mods);
        }
        // Set for every row, though the empty-space and Ctrl+click rows send no command and leave
        // the answer unused.
        TaskMessageScript answers({YesResult});
        if (command == QLatin1String("delete"))
            d.key(Qt::Key_D, Qt::ControlModifier);
        else if (command == QLatin1String("delete site"))
            d.action("CmdDeleteSite")->trigger();
        else if (command == QLatin1String("empty"))
            d.clickEmptySpace();
        // The document's selection, its focused node and the list's own selection model are
        // separate states. All three must name the same node, or the next command would act on
        // something other than the highlighted row.
        QCOMPARE(selectedNames(doc), QStringList{expected});
        QCOMPARE(doc->focusedNode(), find(doc, expected));
        QVERIFY(d.tree->selectionModel()->isSelected(d.model->indexOf(find(doc, expected))));
        if (command == QLatin1String("delete site"))
            QVERIFY(!d.action("CmdDeleteSite")->isEnabled()); // one site left
        testAccess(w).setDirty(false);
    }

    // Looking at the document in another way never makes it changed.
    void viewChangesLeaveTheDocumentUnchanged_data() {
        QTest::addColumn<QString>("change");
        // The text is both the row's name and its value, and the test body branches on it by
        // prefix and suffix, so a renamed row needs its branch changed too.
        for (const char *c : {"header click", "header click twice", "search", "search cleared", "view filter",
                              "site tab", "Ctrl+Tab", "collapse and expand", "hide passwords"})
            QTest::newRow(c) << c;
    }
    void viewChangesLeaveTheDocumentUnchanged() {
        QFETCH(QString, change);
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        QVERIFY(!d.dirty());
        if (change.startsWith(QLatin1String("header click"))) {
            // The sample is already in the order alice, bob, carol, so one click leaves alice
            // first and the second click reverses the site to put carol first. The order of the
            // document's nodes does change, yet it must not count as an edit.
            d.clickHeader(2);
            if (change.endsWith(QLatin1String("twice")))
                d.clickHeader(2);
            QCOMPARE(userNames(d.doc()->site(0)).first(), change.endsWith(QLatin1String("twice"))
                                                              ? QStringLiteral("carol")
                                                              : QStringLiteral("alice"));
        } else if (change.startsWith(QLatin1String("search"))) {
            d.typeSearch(QStringLiteral("bob"));
            if (change.endsWith(QLatin1String("cleared")))
                d.escapeSearch();
        } else if (change == QLatin1String("view filter")) {
            d.action("CmdEnabledUsers")->trigger();
        } else if (change == QLatin1String("site tab")) {
            d.clickTab(2);
        } else if (change == QLatin1String("Ctrl+Tab")) {
            d.key(Qt::Key_Tab, Qt::ControlModifier);
            // Shows that the key really switched the tab; otherwise the unchanged document would
            // prove nothing.
            QCOMPARE(d.tabs->currentIndex(), 1);
        } else if (change == QLatin1String("collapse and expand")) {
            d.action("CmdCollpaseAll")->trigger();
            d.action("CmdExpandAll")->trigger();
        } else {
            d.action("CmdHidePasswords")->trigger();
        }
        // The flag and the Save command are checked separately, because a command's state could
        // lag behind the flag.
        QVERIFY(!d.dirty());
        QVERIFY(!d.action("CmdSave")->isEnabled());
    }

    // A header click keeps what was selected and the focused row, in the list as in the
    // document; the list holds a full selection as one run of rows per site, not a range per row.
    void headerClick_keepsTheSelection() {
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Document *doc = d.doc();
        // Sorting reorders the nodes and with them the selection, so names are compared as sorted
        // sets.
        auto sorted = [](QStringList names) {
            names.sort();
            return names;
        };
        // Reads the selection from the list's side through the model, so it can disagree with the
        // document if the two drift apart.
        auto listSelected = [&] {
            QStringList names;
            for (const QModelIndex &i : d.tree->selectionModel()->selectedRows())
                names << nameOf(d.model->nodeOf(i));
            return sorted(names);
        };
        d.click(find(doc, QStringLiteral("alice")));
        // Clicked last, so carol is the current row while alice is only selected. The loop checks
        // that the current row follows carol to her new place.
        d.click(find(doc, QStringLiteral("carol")), Qt::ControlModifier);
        // Two clicks cover both directions. The second ends ascending, with alice first, and the
        // click after Ctrl+A turns the order round again with everything selected.
        for (int click = 0; click < 2; ++click) {
            d.clickHeader(0);
            QCOMPARE(sorted(selectedNames(doc)), (QStringList{"alice", "carol"}));
            QCOMPARE(listSelected(), (QStringList{"alice", "carol"}));
            QCOMPARE(nameOf(d.model->nodeOf(d.tree->currentIndex())), QStringLiteral("carol"));
        }
        QCOMPARE(userNames(doc->site(0)).first(), QStringLiteral("alice"));

        d.key(Qt::Key_A, Qt::ControlModifier);
        const QStringList all = sorted(selectedNames(doc));
        QCOMPARE(all.size(), 8);
        d.clickHeader(0);
        QCOMPARE(userNames(doc->site(0)).first(), QStringLiteral("carol"));
        QCOMPARE(sorted(selectedNames(doc)), all);
        QCOMPARE(listSelected(), all);
        // A selection range lies under one parent, so the fewest possible are one for the site
        // rows and one for the users of each site: here at most 1 + 2 = 3 ranges for eight rows. A
        // range per row would give 8 and fail.
        QVERIFY(d.tree->selectionModel()->selection().size() <= 1 + doc->siteCount());
        QVERIFY(!d.dirty());
    }

    // A site added while one site's tab shows is shown and selected.
    void addSiteWhileOneTabShows_showsAndSelectsIt() {
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        // Tab 2 is Site B, so a new site would be hidden if the window stayed on this tab.
        d.clickTab(2);
        // Registered before the command is triggered, because the dialog has to be filled in and
        // accepted while the command is still running.
        whenShown<SiteDialog>([](SiteDialog &dlg) {
            dlg.txtSiteName->setText(QStringLiteral("Site C"));
            dlg.accept();
        });
        d.action("CmdAddSite")->trigger();
        Node *added = find(d.doc(), QStringLiteral("Site C"));
        QVERIFY(added);
        QVERIFY(d.shown(added));
        QCOMPARE(selectedNames(d.doc()), QStringList{QStringLiteral("Site C")});
        // The window moved to the new site's tab. The four tabs are the one for all sites and one
        // for each of the three sites.
        QCOMPARE(d.tabs->tabText(d.tabs->currentIndex()), QStringLiteral("Site C"));
        QCOMPARE(d.tabs->count(), 4);
        testAccess(w).setDirty(false);
    }

    // A site that happens to be called "All Sites" is renamed on its own tab, not on tab 0.
    void renameSiteCalledAllSites_renamesItsOwnTab() {
        // Replaces the file written by init(). Now the second site has the same caption as tab 0,
        // so finding a tab by its text would hit the wrong one.
        writeSample(m_sample, {QStringLiteral("Site A"), QStringLiteral("All Sites")});
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        // erin belongs to the second site, which makes that site the one Edit Site works on.
        d.click(find(d.doc(), QStringLiteral("erin")));
        whenShown<SiteDialog>([](SiteDialog &dlg) {
            dlg.txtSiteName->setText(QStringLiteral("Renamed"));
            dlg.accept();
        });
        d.action("CmdEditSite")->trigger();
        QStringList captions;
        for (int i = 0; i < d.tabs->count(); ++i)
            captions << d.tabs->tabText(i);
        // Tab 0 keeps its caption and the site's own tab, the third, takes the new name.
        QCOMPARE(captions, (QStringList{QStringLiteral("All Sites"), QStringLiteral("Site A"), QStringLiteral("Renamed")}));
        testAccess(w).setDirty(false);
    }

    // Ctrl+Tab switches sites only while the tabs are there to show it.
    void ctrlTab_onlyWhileTheTabsShow() {
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        d.action("CmdViewStatusBar")->trigger(); // hides the bar with the tabs
        QVERIFY(!d.tabs->isVisible());
        for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
            // Qt reports Tab with Shift held as Key_Backtab, so the backward case must send that
            // key to be realistic.
            d.key(mods & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, mods);
            // Neither direction may move off tab 0 or hide a site, as the user would have no tab
            // to tell them why a site vanished.
            QCOMPARE(d.tabs->currentIndex(), 0);
            QVERIFY(d.shown(d.doc()->site(0)));
            QVERIFY(d.shown(d.doc()->site(1)));
        }

        // The second trigger brings the bar back. The same key now goes from tab 0 to 1 and hides
        // Site B, which shows that the hidden bar was what stopped it before.
        d.action("CmdViewStatusBar")->trigger();
        d.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(d.tabs->currentIndex(), 1);
        QVERIFY(!d.shown(d.doc()->site(1)));
    }

    // The moved site stays selected: the next move and Delete in the list act on it at once.
    void moveSite_keepsTheMovedSiteSelected() {
        // Three sites leave room for two moves down. Site C has no users, which doesn't matter
        // here.
        writeSample(m_sample, {QStringLiteral("Site A"), QStringLiteral("Site B"), QStringLiteral("Site C")});
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Document *doc = d.doc();
        // The pointer stays good through the moves, so index() can follow the site: 0 to 1 to 2,
        // then back to 1.
        Node *siteA = find(doc, QStringLiteral("Site A"));
        d.click(siteA);
        d.action("CmdMoveSiteDown")->trigger();
        QCOMPARE(selectedNames(doc), QStringList{QStringLiteral("Site A")});
        // Sent without another click, so it reaches Site A only if the first move kept it
        // selected.
        d.action("CmdMoveSiteDown")->trigger();
        QCOMPARE(siteA->index(), 2);
        d.action("CmdMoveSiteUp")->trigger();
        QCOMPARE(siteA->index(), 1);
        QCOMPARE(selectedNames(doc), QStringList{QStringLiteral("Site A")});

        TaskMessageScript answers({YesResult});
        d.key(Qt::Key_Delete);
        QCOMPARE(answers.mainTexts(),
                 QStringList{QStringLiteral("Are you sure you want to delete the \"Site A\" site?")});
        // Looked up by name because the pointer must not be used once the site has been deleted.
        QVERIFY(!find(doc, QStringLiteral("Site A")));
        testAccess(w).setDirty(false);
    }

    // Unticking "Never Expires" on a user that never had a date proposes a year ahead; a date
    // already past is only taken after a warning.
    void userDialog_expiryProposedAndPastDateWarned_data() {
        QTest::addColumn<int>("chosenDays"); // the date set after unticking, from today; 0 keeps the proposal
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("storedDays"); // from today; 1 << 20: the dialog stayed open
        QTest::newRow("proposal kept") << 0 << QList<int>{} << 0 << 365;
        // Zero already means "keep the proposal", so -0x7fff stands for setting today's date.
        // Today itself is not past: no warning, and 0 days are stored.
        QTest::newRow("today") << -0x7fff << QList<int>{} << 0 << 0;
        QTest::newRow("yesterday, yes") << -1 << QList<int>{YesResult} << 1 << -1;
        // Answering No leaves the dialog open. 1 << 20 is a marker for that outcome and is not
        // used as a number of days.
        QTest::newRow("yesterday, no") << -1 << QList<int>{NoResult} << 1 << (1 << 20);
    }
    void userDialog_expiryProposedAndPastDateWarned() {
        QFETCH(int, chosenDays);
        QFETCH(QList<int>, answers);
        QFETCH(int, warnings);
        QFETCH(int, storedDays);
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Node *alice = find(d.doc(), QStringLiteral("alice"));
        QCOMPARE(alice->data.expiresOn, 0.0); // never had a date
        // Read once, so the dates set in the dialog and those checked afterwards count from the
        // same day.
        const QDate today = Clock::today();
        d.click(alice);

        TaskMessageScript script(answers, NoResult);
        // These two outlive the dialog: the handler fills them by reference while it is open, and
        // the checks follow after it has closed.
        QDate proposed;
        bool stillOpen = false;
        whenShown<UserDialog>([&](UserDialog &dlg) {
            QCheckBox *never = child<QCheckBox>(dlg, "neverExpiresCheck");
            // Clicks near the left edge, on the box itself, since the middle of a wide check box
            // may lie beyond its label and not toggle it.
            QTest::mouseClick(never, Qt::LeftButton, {}, QPoint(8, never->height() / 2));
            // Taken straight after unticking, before the row sets a date of its own, so every row
            // checks the proposal of 365 days.
            proposed = child<QDateEdit>(dlg, "expiresEdit")->date();
            if (chosenDays == -0x7fff)
                child<QDateEdit>(dlg, "expiresEdit")->setDate(today);
            else if (chosenDays != 0)
                child<QDateEdit>(dlg, "expiresEdit")->setDate(today.addDays(chosenDays));
            QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
            // After Yes, or with no warning, OK has closed the dialog; after No it is still
            // visible. It must then be rejected here, or the key press that opened it would not
            // return.
            stillOpen = dlg.isVisible();
            if (stillOpen)
                dlg.reject();
        });
        d.key(Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(proposed, today.addDays(365));
        QCOMPARE(script.asked.size(), warnings);
        QCOMPARE(stillOpen, storedDays == (1 << 20));
        // A rejected dialog must leave the record as it was, so the user still never expires
        // although the box was unticked. Otherwise the stored date is today plus the row's days,
        // for example yesterday for -1.
        if (stillOpen) {
            QVERIFY(alice->data.neverExpires);
        } else {
            QVERIFY(!alice->data.neverExpires);
            QCOMPARE(dateTimeToDate(alice->data.expiresOn), today.addDays(storedDays));
        }
        testAccess(w).setDirty(false);
    }

    // Editing a user that had already expired on that date asks nothing.
    void userDialog_unchangedPastDate_notWarned() {
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Node *bob = find(d.doc(), QStringLiteral("bob"));
        // Written straight into the record, so no dialog has seen the past date before. Both
        // fields are needed: the date counts only when the user can expire.
        bob->data.neverExpires = false;
        bob->data.expiresOn = dateToDateTime(Clock::today().addDays(-30));
        d.click(bob);
        // No answers are prepared, as no question is expected; the script is there to record one
        // if it comes.
        TaskMessageScript script({}, NoResult);
        whenShown<UserDialog>([](UserDialog &dlg) {
            QCOMPARE(child<QDateEdit>(dlg, "expiresEdit")->isEnabled(), true);
            QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
        });
        d.key(Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(script.asked.size(), 0);
        // OK without a change has to store the same date, thirty days back, rather than a new
        // proposal.
        QCOMPARE(dateTimeToDate(bob->data.expiresOn), Clock::today().addDays(-30));
        testAccess(w).setDirty(false);
    }

    // The list opens sorted as it was left, and closing keeps that order in the settings.
    void savedSortOrder_appliedAndKept() {
        // Stored before the window exists, as if an earlier run had left the list sorted
        // descending by the first column.
        AppSettings stored;
        stored.sortColumn = 0;
        stored.sortDescending = true;
        QVERIFY(saveSettings(getSettingsFileName(), stored));
        {
            MainWindow w;
            WindowDriver d(w);
            loadSettings(getSettingsFileName(), w.settings()); // as the program's start does
            // Must come before loadFile() here, so that the file is loaded with the stored order
            // already in force.
            w.applyViewSettings();
            w.files()->loadFile(m_sample);
            QVERIFY(d.show());
            // The sample file holds alice, bob, carol, so the reversed order can come only from
            // the settings. The header's arrow has to agree with it.
            QCOMPARE(userNames(d.doc()->site(0)), (QStringList{"carol", "bob", "alice"}));
            QCOMPARE(d.tree->header()->sortIndicatorSection(), 0);
            QCOMPARE(d.tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
            // The file was only looked at, so closing must succeed without a save question.
            // Closing is also the point where the window could overwrite the stored order, which
            // the values read back below rule out.
            QVERIFY(w.close());
        }
        AppSettings back;
        loadSettings(getSettingsFileName(), back);
        QCOMPARE(back.sortColumn, 0);
        QVERIFY(back.sortDescending);
    }
};

// Makes the main function with a QApplication, which the widgets need. The .moc include after it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestWindowInput)
#include "tst_windowinput.moc"
