/*
 * Checks the list side of the main window: the tree model and its cell texts and looks, search and
 * view filters, site tabs, sorting, and mouse and keyboard in the list. A test usually fills a
 * fresh MainWindow with the sample, changes it through an action, an input event or the document,
 * and compares the visible users or their order with a fixed list. Two tests of cell texts need no
 * window and call the model's static function directly. Clock, file dialog and handlers are
 * process-wide; initTestCase() and cleanup() keep them the same for every test.
 */
#include "model/clock.h"
#include "model/sort.h"
#include "ui/widgets/commandbar.h"
#include "ui/widgets/usertreedelegate.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreeview.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/common/desktopshell.h"
#include "uitesthelpers.h"
#include "listsample.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;
using namespace qgtest;

class TestProjectView : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Expiry is judged against this fixed noon, so which users look expired does not depend on
        // the day of the run.
        Clock::setNowForTesting([] { return QDateTime(kToday, QTime(12, 0)); });
        FileDialog::scripted = true;
    }
    // Also runs after a failed check. The shell handler of one test captures a local list by
    // reference and must be gone before another test opens anything.
    void cleanup() {
        TaskMessage::setTestHandler({});
        setShellOpenHandler({});
        FileDialog::scriptedFileNames.clear();
        FileDialog::lastShown.reset();
    }

    void listModel_staysConsistentThroughDocumentChanges() {
        MainWindow w;
        // The tester listens to the model's signals and turns a broken row count, parent or insert
        // into a test failure. It is attached before the sample is filled in, so those inserts are
        // checked as well.
        QAbstractItemModelTester tester(testAccess(w).treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        fillSample(w);
        Document *doc = w.document();
        doc->setVisible(doc->site(0)->child(1), false);
        doc->setVisible(doc->site(1), false);
        // Added while its site is hidden, the user has no row to be inserted. The row must appear
        // together with the others when the site is shown again.
        addUser(doc, doc->site(1), {QStringLiteral("hidden-site-user"), {}, {}, {}, {}});
        doc->setVisible(doc->site(1), true);
        // Positions shift from here on: the third site becomes site(0) and Default Site becomes
        // site(1). The deletions below therefore take a user of Default Site and then the moved
        // site.
        doc->moveTo(doc->site(2), doc->site(0), AttachMode::Before);
        w.headerClicked(NameColumn);
        doc->deleteNode(doc->site(1)->child(0));
        doc->deleteNode(doc->site(0));
        // Filtering and clearing makes rows go and come back in bulk, after the single changes
        // above.
        testAccess(w).searchEdit()->setText(QStringLiteral("a"));
        testAccess(w).searchEdit()->clear();
        doc->setVisible(doc->site(0)->child(0), true);
        // Rows the model shows are exactly the visible nodes under visible sites.
        int rows = 0;
        // Counted from the document alone, so that the model is measured against something it does
        // not compute itself. A visible user under a hidden site must not count.
        for (int s = 0; s < doc->siteCount(); ++s)
            if (doc->site(s)->visible())
                for (int u = 0; u < doc->site(s)->childCount(); ++u)
                    rows += doc->site(s)->child(u)->visible();
        // The top rows are the sites; the users are the child rows under them.
        int modelRows = 0;
        for (int r = 0; r < testAccess(w).treeModel()->rowCount(); ++r)
            modelRows += testAccess(w).treeModel()->rowCount(testAccess(w).treeModel()->index(r, 0));
        QCOMPARE(modelRows, rows);
    }

    void cellTexts_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("expected");
        QTest::newRow("password shown") << int(PasswordColumn) << false << QStringLiteral("s3cret");
        // Ten bullets for a password of six characters: the mask does not give the length away.
        QTest::newRow("password hidden") << int(PasswordColumn) << true << QString(10, QChar(0x2022));
        QTest::newRow("disabled") << int(DisabledColumn) << false << QStringLiteral("Yes");
        QTest::newRow("never expires") << int(ExpiresColumn) << false << QStringLiteral("Never");
        // The dots tell that more lines follow the one shown.
        QTest::newRow("notes, first line") << int(NotesColumn) << false << QStringLiteral("line one...");
    }
    // One record serves all rows of the table; only the column and the hidden flag change.
    void cellTexts() {
        QFETCH(int, column);
        QFETCH(bool, hidden);
        QFETCH(QString, expected);
        Record u;
        u.password = QStringLiteral("s3cret");
        u.disabled = true;
        u.neverExpires = true;
        u.comments = QStringLiteral("line one\r\nline two");
        QCOMPARE(UserTreeModel::cellText(u, column, hidden), expected);
    }

    // The short date format of many locales has two digits for the year, which would leave 1999
    // and 2099 alike. Only the year is looked for, so the order of day and month in the locale
    // does not matter.
    void shortDates_haveFourDigitYears() {
        Record u;
        u.createdOn = dateToDateTime(QDate(2031, 7, 4));
        u.expiresOn = dateToDateTime(QDate(1999, 12, 31));
        QVERIFY(UserTreeModel::cellText(u, CreatedColumn, false).contains(QStringLiteral("2031")));
        QVERIFY(UserTreeModel::cellText(u, ExpiresColumn, false).contains(QStringLiteral("1999")));
    }

    void cellLook_inactiveUsersGreyAndStruck_sitesBold() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        // Asks the model for the font as the view would, so the test covers the role data and not
        // the painting.
        auto font = [&](Node *n, int col) { return testAccess(w).treeModel()->indexOf(n, col).data(Qt::FontRole).value<QFont>(); };
        doc->setExpanded(doc->site(0), true);
        doc->setExpanded(doc->site(1), true);
        QVERIFY(font(doc->site(0), 0).bold());
        QVERIFY(font(doc->site(0)->child(2), UsernameColumn).strikeOut()); // disabled
        QVERIFY(font(doc->site(1)->child(1), NameColumn).strikeOut());     // expired yesterday
        QVERIFY(!font(doc->site(0)->child(0), UsernameColumn).strikeOut());
        // The password cell of the user named like the password is in the lowest band.
        Node *same = addUser(doc, doc->site(0),
                              {QStringLiteral("LongUserName1!"), QStringLiteral("LongUserName1!"), {}, {}, {}});
        // The password has capitals, small letters, a digit and a sign, yet it equals the user
        // name, and that alone puts it in the lowest band.
        QCOMPARE(testAccess(w).treeModel()->indexOf(same, PasswordColumn).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF2B39E));
        // With the passwords hidden the cell loses its colour, which would otherwise still tell
        // how strong the password is.
        testAccess(w).actions().actionHidePasswords->trigger();
        QVERIFY(!testAccess(w).treeModel()->indexOf(same, PasswordColumn).data(Qt::BackgroundRole).isValid());
        // carl is disabled and his user name is struck out, but his masked password cell is not.
        QVERIFY(!font(doc->site(0)->child(2), PasswordColumn).strikeOut());
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hidePasswords");
        QTest::addColumn<QStringList>("expected");
        // bob is found only through his password, as the next row shows: with passwords hidden he
        // is the one who drops out.
        QTest::newRow("ann: names, notes and passwords") << QStringLiteral("ann") << false
                                                         << QStringList{QStringLiteral("joanna"), QStringLiteral("bob"),
                                                                        QStringLiteral("carl"), QStringLiteral("ANNE")};
        QTest::newRow("hidden passwords are not searched")
            << QStringLiteral("ann") << true
            << QStringList{QStringLiteral("joanna"), QStringLiteral("carl"), QStringLiteral("ANNE")};
        QTest::newRow("accented capital does not match small letter")
            << QStringLiteral("\u00E9mile") << false << QStringList{};
        QTest::newRow("e-mail") << QStringLiteral("B.ORG") << false << QStringList{QStringLiteral("ANNE")};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(bool, hidePasswords);
        QFETCH(QStringList, expected);
        MainWindow w;
        fillSample(w);
        // Hiding comes first, so that the search already runs under the rule being tested.
        if (hidePasswords)
            testAccess(w).actions().actionHidePasswords->trigger();
        testAccess(w).actions().actionFind->trigger();
        if (text.toLatin1() == text.toUtf8())
            QTest::keyClicks(testAccess(w).searchEdit(), text);
        else
            testAccess(w).searchEdit()->setText(text); // typing helpers know ASCII only
        QCOMPARE(visibleUsers(w), expected);
        QVERIFY(testAccess(w).searchEdit()->clearButton()->isVisible());
        for (const QString &name : expected) // the sites of the matches open
            for (int s = 0; s < w.document()->siteCount(); ++s)
                if (userOrder(w.document()->site(s)).contains(name))
                    QVERIFY(w.document()->site(s)->expanded());
        QVERIFY(!testAccess(w).dirty());                                       // showing fewer rows is no change of content
        QCOMPARE(testAccess(w).treeView()->header()->sectionSize(NotesColumn), 523); // the refresh keeps the columns
    }

    void viewFilters_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("expected");
        // The filters go by the disabled flag alone. dave has expired but is not disabled, so he
        // is listed under the enabled users.
        QTest::newRow("disabled users (expired count as enabled)")
            << QStringLiteral("CmdDisabledUsers") << QStringList{QStringLiteral("carl")};
        QTest::newRow("enabled users keep the expired one")
            << QStringLiteral("CmdEnabledUsers")
            << QStringList{QStringLiteral("joanna"), QStringLiteral("bob"), QStringLiteral("ANNE"),
                           QStringLiteral("dave"), QStringLiteral("\u00C9mile")};
        QTest::newRow("all users") << QStringLiteral("CmdViewAllUsers")
                                   << QStringList{QStringLiteral("joanna"), QStringLiteral("bob"),
                                                  QStringLiteral("carl"),   QStringLiteral("ANNE"),
                                                  QStringLiteral("dave"),   QStringLiteral("\u00C9mile")};
    }
    void viewFilters() {
        QFETCH(QString, command);
        QFETCH(QStringList, expected);
        MainWindow w;
        fillSample(w);
        // Starting from another filter shows that the new one replaces it and does not narrow it
        // further. In the row for the disabled users the command runs twice and must stay checked.
        testAccess(w).actions().actionDisabledUsers->trigger(); // from another filter first
        testAccess(w).actions().byName(command)->trigger();
        QVERIFY(testAccess(w).actions().byName(command)->isChecked());
        QCOMPARE(visibleUsers(w), expected);
        // Sites stay even when all their users are filtered out.
        QCOMPARE(testAccess(w).treeModel()->rowCount(), 3);
    }

    void clearSearch_recollapsesSitesExceptTheSelectedUsers() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        // Everything starts closed, so a site found open later was opened by the search.
        doc->fullCollapse();
        w.showSearch();
        QTest::keyClicks(testAccess(w).searchEdit(), QStringLiteral("ann"));
        // "ann" has matches in both sites, so both open.
        QVERIFY(doc->site(0)->expanded() && doc->site(1)->expanded());
        selectOnly(doc, {doc->site(1)->child(0)}); // ANNE, in Site B
        // Escape ends the search. Default Site closes again, while Site B stays open because it
        // holds the selected user, who would otherwise vanish from view.
        QTest::keyClick(testAccess(w).searchEdit(), Qt::Key_Escape);
        QCOMPARE(testAccess(w).searchEdit()->text(), QString());
        QVERIFY(!doc->site(0)->expanded());
        QVERIFY(doc->site(1)->expanded());
        QCOMPARE(visibleUsers(w).size(), 6);

        // Closing the bar with the Search command empties the search but keeps sites open.
        w.showSearch();
        QTest::keyClicks(testAccess(w).searchEdit(), QStringLiteral("joanna"));
        testAccess(w).actions().actionFind->trigger();
        // isVisibleTo() asks whether the bar would show if the window did, so the answer does not
        // depend on the window being on screen.
        QVERIFY(!testAccess(w).searchBar()->isVisibleTo(&w));
        QCOMPARE(testAccess(w).searchEdit()->text(), QString());
        // This is the difference from Escape: no site is closed again.
        QVERIFY(doc->site(0)->expanded());
    }

    void ctrlF_alwaysShowsTheSearch_commandToggles() {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Sent twice on purpose: a plain toggle would have closed the bar on the second press.
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(testAccess(w).actions().actionFind->isChecked());
        QVERIFY(testAccess(w).searchBar()->isVisible());
        QVERIFY(testAccess(w).searchEdit()->hasFocus());
        testAccess(w).actions().actionFind->trigger();
        QVERIFY(!testAccess(w).searchBar()->isVisible());
    }

    void searchBoxKeys_moveTheListAndKeepTheFocus() {
        MainWindow w;
        fillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Opens the sites so that there are rows for the Down key to reach.
        w.document()->fullExpand();
        w.showSearch();
        const QModelIndex before = testAccess(w).treeView()->currentIndex();
        // The key goes to the search box, which passes it on to the list. The focus stays, so the
        // user can go on typing.
        QTest::keyClick(testAccess(w).searchEdit(), Qt::Key_Down);
        QVERIFY(testAccess(w).treeView()->currentIndex() != before);
        QVERIFY(testAccess(w).searchEdit()->hasFocus());
        QCOMPARE(testAccess(w).searchEdit()->text(), QString());
    }

    void tabs_newDocument() {
        MainWindow w;
        QCOMPARE(testAccess(w).siteTabs()->captions(), (QStringList{QStringLiteral("All Sites"), QStringLiteral("Default Site")}));
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), 0);
    }

    // Choosing a tab does four things at once: it hides the other sites, selects the site, gives
    // it the focus and opens it. The view's current row must follow the document's focus.
    void tabs_choosingASiteFiltersSelectsAndExpands() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        doc->setExpanded(doc->site(0), true);
        testAccess(w).siteTabs()->setCurrentIndex(2); // Site B
        QVERIFY(!doc->site(0)->visible() && doc->site(1)->visible() && !doc->site(2)->visible());
        QCOMPARE(doc->getSelectedNodes(), QList<Node *>{doc->site(1)});
        QCOMPARE(doc->focusedNode(), doc->site(1));
        QVERIFY(doc->site(1)->expanded());
        QCOMPARE(testAccess(w).treeModel()->rowCount(), 1);
        QCOMPARE(testAccess(w).treeView()->currentIndex(), testAccess(w).treeModel()->indexOf(doc->site(1)));

        // Back on the first tab all three sites return and the first one is selected.
        testAccess(w).siteTabs()->setCurrentIndex(0);
        QCOMPARE(testAccess(w).treeModel()->rowCount(), 3);
        QCOMPARE(doc->getSelectedNodes(), QList<Node *>{doc->site(0)});
        QVERIFY(doc->site(0)->expanded()); // expansion left as it was
    }

    void tabs_ctrlTabWrapsBothWays() {
        MainWindow w;
        fillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        testAccess(w).treeView()->setFocus();
        // Qt reports Shift+Tab as Key_Backtab. Going back from tab 0 wraps to tab 3, the last of
        // the four: one for all sites and three for the sites of the sample.
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), 3);
        QVERIFY(w.document()->site(2)->visible() && !w.document()->site(0)->visible());
        // Forward from the last tab wraps to the first, and one more step goes to tab 1 as usual.
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), 0);
        QVERIFY(w.document()->site(0)->visible());
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), 1);
    }

    void tabs_renameAndRebuild() {
        MainWindow w;
        w.document()->addSite(QStringLiteral("Twin"));
        w.document()->addSite(QStringLiteral("Twin"));
        w.updateSiteTabs(true);
        // Gives a tab a new caption and leaves the document alone. The first "Twin" tab becomes
        // "Renamed"; the second keeps its name and its place at index 3.
        w.view()->addSiteTab(QStringLiteral("Renamed"), QStringLiteral("Twin"));
        QCOMPARE(testAccess(w).siteTabs()->captions(), (QStringList{QStringLiteral("All Sites"), QStringLiteral("Default Site"),
                                                     QStringLiteral("Renamed"), QStringLiteral("Twin")}));
        // A tab for a site named like the other: both show under it.
        testAccess(w).siteTabs()->setCurrentIndex(3);
        // A tab filters by the name of the site and not by its position, so one "Twin" tab shows
        // both sites.
        QVERIFY(w.document()->site(1)->visible() && w.document()->site(2)->visible());
        // Rebuilding without reset keeps the tab and does not filter again.
        w.document()->clearSelection();
        // Choosing a tab selects a site. The selection was emptied just before, so a count of 0
        // afterwards proves that the rebuild did not choose the tab again.
        w.updateSiteTabs(false);
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), 3);
        QCOMPARE(w.document()->selectedCount(), 0);
        // Names with "&" stay as they are.
        w.view()->addSiteTab(QStringLiteral("R&D"), QString());
        QCOMPARE(testAccess(w).siteTabs()->captions().last(), QStringLiteral("R&D"));
    }

    void statusBarHidden_switchesToTheFirstTab() {
        MainWindow w;
        fillSample(w);
        // Tab 3 shows only the last site, so site 0 is hidden until hiding the status bar brings
        // back the first tab.
        testAccess(w).siteTabs()->setCurrentIndex(3);
        testAccess(w).actions().actionViewStatusBar->trigger();
        QVERIFY(!testAccess(w).bottomBar()->isVisibleTo(&w));
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), 0);
        QVERIFY(w.document()->site(0)->visible());
    }

    void sortByHeaderClicks_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending"); // users of Site B, then descending is its reverse
        const QString anne = QStringLiteral("ANNE"), dave = QStringLiteral("dave"),
                      emile = QStringLiteral("\u00C9mile"), zed = QStringLiteral("zed");
        QTest::newRow("username") << int(UsernameColumn) << QStringList{anne, dave, zed, emile};
        // The keys are set in the test body: "0" for zed, then "a", "b" and "zz" for the three
        // from the sample.
        QTest::newRow("password") << int(PasswordColumn) << QStringList{zed, anne, dave, emile};
        // This is the order in which the users were added. Equal keys must leave it untouched.
        QTest::newRow("disabled") << int(DisabledColumn) << QStringList{anne, dave, emile, zed};
        // dave and zed have an expiry date. The two who never expire come after every date and
        // stay in their own order.
        QTest::newRow("expires: never last") << int(ExpiresColumn) << QStringList{dave, zed, anne, emile};
        // zed is given the oldest date, 100 days back, and so comes first; the others follow at
        // 30, 20 and 10 days.
        QTest::newRow("created") << int(CreatedColumn) << QStringList{zed, anne, dave, emile};
        QTest::newRow("name") << int(NameColumn) << QStringList{anne, dave, emile, zed};
        QTest::newRow("email") << int(EmailColumn) << QStringList{anne, dave, emile, zed};
        QTest::newRow("notes") << int(NotesColumn) << QStringList{anne, dave, emile, zed};
    }
    void sortByHeaderClicks() {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        Node *b = doc->site(1);
        // Added last, zed is child 3 of Site B and takes the last entry of each key list below.
        addUser(doc, b, {QStringLiteral("zed"), QStringLiteral("0"), {}, {}, {}, true, 5});
        // Distinct keys per column, so descending is exactly the reverse where nothing ties.
        const char *keys[] = {"a", "b", "c", "~z"};
        const char *passwords[] = {"a", "b", "zz", "0"};
        const int created[] = {-30, -20, -10, -100};
        // Must run before the first header click, while child i is still the user meant by entry
        // i. After a sort the positions belong to other users.
        for (int i = 0; i < 4; ++i) {
            Record &d = b->child(i)->data;
            d.name = d.email = d.comments = QString::fromLatin1(keys[i]);
            d.password = QString::fromLatin1(passwords[i]);
            d.createdOn = dateToDateTime(kToday.addDays(created[i]));
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QHeaderView *h = testAccess(w).treeView()->header();
        // Real clicks on the header, which takes them in its viewport. The point lies 8 pixels
        // inside the section, clear of the border where a press would start resizing; the position
        // also allows for scrolling.
        auto click = [&] {
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
        };
        if (column == UsernameColumn) { // the starting sort column: first click goes descending
            click();
            QCOMPARE(w.view()->sortDirection(), Qt::DescendingOrder);
        }
        // A column that was not the sort column starts ascending. For the user name this is the
        // second click, back from descending.
        click();
        QCOMPARE(w.view()->sortColumn(), column);
        QCOMPARE(w.view()->sortDirection(), Qt::AscendingOrder);
        QCOMPARE(h->sortIndicatorSection(), column);
        QCOMPARE(userOrder(b), ascending);
        QCOMPARE(doc->site(0)->data.name, QStringLiteral("Default Site")); // sites keep their order
        click();
        QCOMPARE(w.view()->sortDirection(), Qt::DescendingOrder);
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
        if (column == ExpiresColumn) {
            QCOMPARE(userOrder(b).first(), QStringLiteral("ANNE")); // never-expiring first, in their order
            QCOMPARE(userOrder(b).at(1), QStringLiteral("\u00C9mile"));
        } else if (column != DisabledColumn) {
            QStringList reversed(ascending.rbegin(), ascending.rend());
            QCOMPARE(userOrder(b), reversed);
        }
        // The third click must bring back exactly the first list, ties included.
        click();
        QCOMPARE(w.view()->sortDirection(), Qt::AscendingOrder);
        QCOMPARE(userOrder(b), ascending);
        // The sort column is tinted on user rows.
        QCOMPARE(testAccess(w).treeModel()->indexOf(b->child(0), column).data(Qt::BackgroundRole).isValid(), true);
    }

    // Sorting by a hidden column would reveal how the passwords compare, so the click on it leaves
    // the users where they are.
    void sortByHiddenPasswords_keepsTheOrder() {
        MainWindow w;
        fillSample(w);
        testAccess(w).actions().actionHidePasswords->trigger();
        const QStringList before = userOrder(w.document()->site(1));
        w.headerClicked(PasswordColumn);
        QCOMPARE(userOrder(w.document()->site(1)), before);
    }

    void emailColumn_opensMailOrWebAddressOnLeftClick() {
        MainOptions options;
        // The option is passed to the constructor, so the window has it from the start.
        options.clickOnEmail = true;
        MainWindow w(nullptr, options);
        fillSample(w);
        Document *doc = w.document();
        // The e-mail field may also hold a web address. This one is opened as it stands, while a
        // plain address gets "MAILTO:" put in front.
        Node *web =
            addUser(doc, doc->site(1), {QStringLiteral("web"), {}, {}, QStringLiteral("https://x.example"), {}});
        // A row inside a closed site has no rectangle, and a click at its centre would miss the
        // cell.
        doc->fullExpand();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList opened;
        // Takes the place of the desktop, so no mail program or browser starts. Only the texts are
        // collected.
        setShellOpenHandler([&](const QString &t) { opened.append(t); });
        auto cellCenter = [&](Node *n) { return testAccess(w).treeView()->visualRect(testAccess(w).treeModel()->indexOf(n, EmailColumn)).center(); };
        QTest::mouseClick(testAccess(w).treeView()->viewport(), Qt::LeftButton, {}, cellCenter(doc->site(1)->child(0)));
        QTest::mouseClick(testAccess(w).treeView()->viewport(), Qt::LeftButton, {}, cellCenter(web));
        // A right click on the same cell must add nothing, which leaves two entries in the list.
        QTest::mouseClick(testAccess(w).treeView()->viewport(), Qt::RightButton, {}, cellCenter(web));
        QCOMPARE(opened, (QStringList{QStringLiteral("MAILTO:anne@b.org"), QStringLiteral("https://x.example")}));
    }

    void enterAndDoubleClick_editTheSelectedUserOnly() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        doc->fullExpand();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy edits(testAccess(w).actions().actionEditUser, &QAction::triggered);
        // The edit opens the user dialog; cancel it as soon as it shows.
        QTimer closer;
        closer.setInterval(5);
        connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        // Runs before any key is sent, because the modal dialog holds up keyClick() until
        // something closes it.
        closer.start();
        selectOnly(doc, {doc->site(0)});
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Return);
        QCOMPARE(edits.count(), 0); // a site: nothing to edit
        Node *bob = doc->site(0)->child(1);
        selectOnly(doc, {bob});
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Return);
        QCOMPARE(edits.count(), 1);
        // Goes the same way as Return: one more edit of the same user, and the selection is still
        // bob alone afterwards.
        QTest::mouseDClick(testAccess(w).treeView()->viewport(), Qt::LeftButton, {},
                           testAccess(w).treeView()->visualRect(testAccess(w).treeModel()->indexOf(bob, NameColumn)).center());
        QCOMPARE(edits.count(), 2);
        QCOMPARE(doc->getSelectedNodes(), QList<Node *>{bob});
    }

    void typing_jumpsToTheNextVisibleRowStartingWithIt() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        doc->fullExpand();
        doc->setVisible(doc->site(0)->child(0), false); // joanna, hidden: never a target
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        testAccess(w).treeView()->setFocus();
        // No visible row starts with "j", so the focus must not land on hidden joanna.
        QTest::keyClicks(testAccess(w).treeView(), QStringLiteral("j"));
        QVERIFY(doc->focusedNode() != doc->site(0)->child(0));
        // Letters typed within the input interval are joined into one text. Waiting longer makes
        // the list forget the "j"; otherwise it would look for "jda".
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        // Two letters in quick succession count as one text and lead to dave, who gets both the
        // focus and the selection.
        QTest::keyClicks(testAccess(w).treeView(), QStringLiteral("da"));
        QCOMPARE(doc->focusedNode(), doc->site(1)->child(1));
        QCOMPARE(doc->getSelectedNodes(), QList<Node *>{doc->site(1)->child(1)});
    }

    void largeList_searchFindsAndClearShowsAll() {
        MainWindow w;
        Document *doc = w.document();
        // 100000 users are added as one update; the sites are opened inside it too, so that all
        // their rows are in play for the search.
        doc->beginUpdate();
        for (int s = 0; s < 10; ++s) {
            Node *site = doc->addSite(QStringLiteral("S%1").arg(s));
            for (int u = 0; u < 10000; ++u)
                doc->addUserNode(site)->data.username = QStringLiteral("user%1").arg(u);
            doc->setExpanded(site, true);
        }
        doc->endUpdate();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // How long this takes against a plain loop over the same users is bench_searchtyping's.
        w.showSearch();
        // Typed key by key, so the list is filtered again for each of the six letters, as with a
        // real user.
        QTest::keyClicks(testAccess(w).searchEdit(), QStringLiteral("user99"));
        w.repaint();
        // Names containing "user99" have numbers that start with 99: 99 itself, 990 to 999 and
        // 9900 to 9999, which is 1 + 10 + 100 = 111 in each of the ten sites.
        QCOMPARE(visibleUsers(w).size(), 10 * 111);
        testAccess(w).searchEdit()->clear();
        // Painting at once makes the view lay out the full list before the count, so a view that
        // lags behind the model would show up here.
        w.repaint();
        QCOMPARE(visibleUsers(w).size(), 10 * 10000);
    }
};

// Each test class is a program of its own with its own main(), so the static clock and dialog
// settings do not reach the other test class.
QTEST_MAIN(TestProjectView)
#include "tst_projectview.moc"
