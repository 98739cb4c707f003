/*
 * Drives the real main window through QtTest and checks that document, list model, tabs, commands
 * and dialogs stay in step. Apart from the pure text checks, a test builds its own window, usually
 * fills it with a small fixed set of sites and users, acts through commands, key presses or
 * document calls, and then reads the result back from the document or the model. Clock, file
 * dialog, message box and shell opening are process-wide hooks, so they are set up once or per
 * test and reset after each run. Expected values lean on the exact sample users and their order,
 * so a change there ripples through many tests.
 */
#include "model/clock.h"
#include "model/sort.h"
#include "ui/commandbar.h"
#include "ui/listdelegate.h"
#include "ui/listmodel.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"
#include "ui/msgbox.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"
#include "ui/ui_common_shell.h"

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

namespace {

// The fixed "today" of all date arithmetic here; initTestCase makes the program's clock report
// noon of this same date, so expiry checks don't depend on the day the tests run.
const QDate kToday(2026, 3, 10);

// Filled by position in brace lists, so the order of the fields matters: a sixth value is Disabled
// and a seventh is ExpiresIn. Values left out at the end keep their defaults, which means enabled
// and never expiring.
struct UserFields {
    QString Username, Password, Name, Email, Comments;
    bool Disabled = false;
    int ExpiresIn = 0; // days from today; 0 never expires
};

// Adds the node first and then writes straight into its Data. The site must belong to the given
// document, and the returned node stays owned by the tree, so callers just keep the pointer for
// lookups.
TNode *AddUser(TDocument *doc, TNode *site, const UserFields &u) {
    TNode *n = doc->AddUserNode(site);
    n->Data.Username = u.Username;
    n->Data.Password = u.Password;
    n->Data.Name = u.Name;
    n->Data.Email = u.Email;
    n->Data.Comments = u.Comments;
    n->Data.Disabled = u.Disabled;
    // Zero is taken as "never" and so can't mean "expires today".
    n->Data.NeverExpires = u.ExpiresIn == 0;
    // With today at 10 March 2026, ExpiresIn 5 gives 15 March, and -1 gives 9 March, an account
    // that has already run out.
    n->Data.ExpiresOn = u.ExpiresIn ? DateToDateTime(kToday.addDays(u.ExpiresIn)) : 0;
    // Ten days back from the fixed date is 28 February 2026, the same for all users added here.
    n->Data.CreatedOn = DateToDateTime(kToday.addDays(-10));
    return n;
}

// Two sites with users that the search and the filters tell apart.
void FillSample(TFrmMain &w) {
    TDocument *doc = w.Document();
    // A new window already holds one site, "Default Site", so just two more are added and the
    // sample ends up with three.
    TNode *a = doc->Site(0);
    doc->AddSite(QStringLiteral("Site B"));
    // Site C gets no users. That makes it the check that a site without matching users still
    // shows, and gives the tab tests a third site.
    doc->AddSite(QStringLiteral("Site C"));
    TNode *b = doc->Site(1);
    // The name holds "ann" in the middle, so a search for it must match inside words and not just
    // at their start.
    AddUser(doc, a, {QStringLiteral("joanna"), QStringLiteral("pw1"), QStringLiteral("Joanna V"), {}, {}});
    // Only bob's password contains "ann", which is why he drops out of that search once passwords
    // are hidden.
    AddUser(doc, a, {QStringLiteral("bob"), QStringLiteral("xann"), QStringLiteral("Bob"), {}, {}});
    // carl is found through his notes, written with a capital A, and he is the one disabled user
    // of the sample.
    AddUser(doc, a, {QStringLiteral("carl"), QStringLiteral("pw3"), {}, {}, QStringLiteral("Annual contract"), true});
    // An upper-case name and the single e-mail address in the sample: one tests matching without
    // regard to case, the other the e-mail search and the mail link.
    AddUser(doc, b, {QStringLiteral("ANNE"), QStringLiteral("pw4"), {}, QStringLiteral("anne@b.org"), {}});
    AddUser(doc, b, {QStringLiteral("dave"), QStringLiteral("pw5"), {}, {}, {}, false, -1}); // expired
    AddUser(doc, b, {QStringLiteral("\u00C9mile"), QStringLiteral("pw6"), {}, {}, {}});
    // The sites were added through the document, so the tabs are rebuilt here, with a reset.
    // Afterwards tab 0 is all sites and tab n belongs to site n-1.
    w.UpdateTabs(true);
    // Adding sites marks the document as changed. Clearing the flag and then refreshing the
    // caption gives tests a clean start, so a later Dirty can be blamed on the action under test.
    w.Dirty = false;
    w.UpdateCaption();
}

// Walks the document in its own order, so results can be compared with a fixed list. A user counts
// if its own flag is on and the model has an index for it; the second condition drops users whose
// site is hidden. Whether the site is expanded plays no part.
QStringList VisibleUsers(const TFrmMain &w) {
    QStringList names;
    TDocument *doc = w.Document();
    for (int s = 0; s < doc->SiteCount(); ++s)
        for (int u = 0; u < doc->Site(s)->ChildCount(); ++u)
            if (doc->Site(s)->Child(u)->Visible() && w.ListModel->IndexOf(doc->Site(s)->Child(u)).isValid())
                names.append(doc->Site(s)->Child(u)->Data.Username);
    return names;
}

// Reads the order of the tree itself, hidden users included. Sorting is visible here because it
// rearranges the nodes and not just the view.
QStringList UserOrder(TNode *site) {
    QStringList names;
    for (int u = 0; u < site->ChildCount(); ++u)
        names.append(site->Child(u)->Data.Username);
    return names;
}

// Clears first, then selects, then focuses the first node given. With an empty list the focus is
// not touched here, so a test that wants no focus must clear it itself, as statusLine does.
void SelectOnly(TDocument *doc, const QList<TNode *> &nodes) {
    doc->ClearSelection();
    for (TNode *n : nodes)
        doc->SetSelected(n, true);
    if (!nodes.isEmpty())
        doc->SetFocusedNode(nodes.first());
}

} // namespace

// QtTest runs initTestCase once, then each test slot, with cleanup after each one. A slot ending
// in _data supplies rows for the slot of the same name, which then runs once per row. fConfig is
// the folder the settings are pointed at when the quick access test is done with its own.
class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir fConfig;
private slots:
    void initTestCase() {
        // Redirects the standard locations to test folders, so a run does not touch the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        Clock::SetNowForTesting([] { return QDateTime(kToday, QTime(12, 0)); });
        // File dialogs take their answer from ScriptedFileNames and leave a record in LastShown; a
        // real dialog would block the run.
        TFileDialog::Scripted = true;
    }
    // Runs after a failed test too, so one test's hooks and scripted answers can't reach the next.
    void cleanup() {
        TMsgBox::SetTestHandler({});
        // The handler set by the e-mail test captures a local list by reference. It has to go
        // before another test could call it with that list gone.
        SetShellOpenHandler({});
        TFileDialog::ScriptedFileNames.clear();
        // The test of the missing selection proves that no dialog opened by finding this empty, so
        // an earlier dialog must not linger.
        TFileDialog::LastShown.reset();
    }

    void listModel_staysConsistentThroughDocumentChanges() {
        TFrmMain w;
        // The tester follows the model's signals and checks rows and parents at each change,
        // failing the test on a mismatch. It is attached before the sample is added so that those
        // insertions are watched as well.
        QAbstractItemModelTester tester(w.ListModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FillSample(w);
        TDocument *doc = w.Document();
        doc->SetVisible(doc->Site(0)->Child(1), false);
        doc->SetVisible(doc->Site(1), false);
        // The parent site is hidden at this point, so the model must not announce a row for the
        // new user; it may appear only when the site is shown again in the next step.
        AddUser(doc, doc->Site(1), {QStringLiteral("hidden-site-user"), {}, {}, {}, {}});
        doc->SetVisible(doc->Site(1), true);
        // Puts Site C in front. From here on index 0 is Site C and index 1 is Default Site, which
        // the two deletions below rely on.
        doc->MoveTo(doc->Site(2), doc->Site(0), TAttachMode::Before);
        w.ListaHeaderClick(colName);
        doc->DeleteNode(doc->Site(1)->Child(0));
        doc->DeleteNode(doc->Site(0));
        // Filtering and clearing hide and show rows in bulk, after the sort and the deletions have
        // already changed positions.
        w.EditSearchUsers->setText(QStringLiteral("a"));
        w.EditSearchUsers->clear();
        doc->SetVisible(doc->Site(0)->Child(0), true);
        // Rows the model shows are exactly the visible nodes under visible sites.
        int rows = 0;
        // Users of hidden sites are skipped even if their own flag is on. Visible() adds 1 or 0.
        for (int s = 0; s < doc->SiteCount(); ++s)
            if (doc->Site(s)->Visible())
                for (int u = 0; u < doc->Site(s)->ChildCount(); ++u)
                    rows += doc->Site(s)->Child(u)->Visible();
        // Top-level rows are sites, and the row count under each gives its users, so the sum can
        // be set against the count taken from the document.
        int modelRows = 0;
        for (int r = 0; r < w.ListModel->rowCount(); ++r)
            modelRows += w.ListModel->rowCount(w.ListModel->index(r, 0));
        QCOMPARE(modelRows, rows);
    }

    void cellTexts_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("expected");
        QTest::newRow("password shown") << int(colPassword) << false << QStringLiteral("s3cret");
        // Ten bullets for a password of six characters: the mask does not give the length away.
        QTest::newRow("password hidden") << int(colPassword) << true << QString(10, QChar(0x2022));
        QTest::newRow("disabled") << int(colDisabled) << false << QStringLiteral("Yes");
        QTest::newRow("never expires") << int(colExpires) << false << QStringLiteral("Never");
        // The notes hold two lines parted by CR LF; the cell keeps the text before the break and
        // adds dots to show that more follows.
        QTest::newRow("notes, first line") << int(colNotes) << false << QStringLiteral("line one...");
    }
    void cellTexts() {
        QFETCH(int, column);
        QFETCH(bool, hidden);
        QFETCH(QString, expected);
        // One record serves all rows. CellText needs no window or document, just the record, the
        // column and whether passwords are hidden.
        TUsers u;
        u.Password = QStringLiteral("s3cret");
        u.Disabled = true;
        u.NeverExpires = true;
        u.Comments = QStringLiteral("line one\r\nline two");
        QCOMPARE(TListModel::CellText(u, column, hidden), expected);
    }

    // Looks for the year alone, because the order of day and month and the separators may differ
    // with the locale. A two-digit year such as "31" or "99" would fail.
    void shortDates_haveFourDigitYears() {
        TUsers u;
        u.CreatedOn = DateToDateTime(QDate(2031, 7, 4));
        u.ExpiresOn = DateToDateTime(QDate(1999, 12, 31));
        QVERIFY(TListModel::CellText(u, colCreated, false).contains(QStringLiteral("2031")));
        QVERIFY(TListModel::CellText(u, colExpires, false).contains(QStringLiteral("1999")));
    }

    void cellLook_inactiveUsersGreyAndStruck_sitesBold() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // Asks the model for the font role of one cell, the same way the view gets it.
        auto font = [&](TNode *n, int col) { return w.ListModel->IndexOf(n, col).data(Qt::FontRole).value<QFont>(); };
        doc->SetExpanded(doc->Site(0), true);
        doc->SetExpanded(doc->Site(1), true);
        QVERIFY(font(doc->Site(0), 0).bold());
        QVERIFY(font(doc->Site(0)->Child(2), colUsername).strikeOut()); // disabled
        QVERIFY(font(doc->Site(1)->Child(1), colName).strikeOut());     // expired yesterday
        QVERIFY(!font(doc->Site(0)->Child(0), colUsername).strikeOut());
        // The password cell of the user named like the password is in the lowest band.
        TNode *same = AddUser(doc, doc->Site(0),
                              {QStringLiteral("LongUserName1!"), QStringLiteral("LongUserName1!"), {}, {}, {}});
        // QColor built from a plain RGB number ignores the alpha bits and is opaque, so the
        // model's colour must be opaque too.
        QCOMPARE(w.ListModel->IndexOf(same, colPassword).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF2B39E));
        // Hiding passwords must also take away the hints about them. The strength colour goes, and
        // so does the strike-out on the password cell of carl, who is disabled. The list starts
        // out sorted by username, so no sort tint gets in the way of the background check.
        w.Cmd.CmdHidePasswords->trigger();
        QVERIFY(!w.ListModel->IndexOf(same, colPassword).data(Qt::BackgroundRole).isValid());
        QVERIFY(!font(doc->Site(0)->Child(2), colPassword).strikeOut());
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hidePasswords");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ann: names, notes and passwords") << QStringLiteral("ann") << false
                                                         << QStringList{QStringLiteral("joanna"), QStringLiteral("bob"),
                                                                        QStringLiteral("carl"), QStringLiteral("ANNE")};
        // The same search with the passwords masked. Without this rule a user could find out a
        // hidden password by watching which rows stay.
        QTest::newRow("hidden passwords are not searched")
            << QStringLiteral("ann") << true
            << QStringList{QStringLiteral("joanna"), QStringLiteral("carl"), QStringLiteral("ANNE")};
        // Ignoring case covers plain letters but not this accented pair, so the small letter finds
        // nothing.
        QTest::newRow("accented capital does not match small letter")
            << QStringLiteral("\u00E9mile") << false << QStringList{};
        QTest::newRow("e-mail") << QStringLiteral("B.ORG") << false << QStringList{QStringLiteral("ANNE")};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(bool, hidePasswords);
        QFETCH(QStringList, expected);
        TFrmMain w;
        FillSample(w);
        if (hidePasswords)
            w.Cmd.CmdHidePasswords->trigger();
        w.Cmd.CmdFind->trigger();
        // Both encodings give the same bytes just for plain ASCII. The small accented e is one
        // byte in Latin-1 and two in UTF-8, so that row takes the other branch.
        if (text.toLatin1() == text.toUtf8())
            QTest::keyClicks(w.EditSearchUsers, text);
        else
            w.EditSearchUsers->setText(text); // typing helpers know ASCII only
        QCOMPARE(VisibleUsers(w), expected);
        QVERIFY(w.EditSearchUsers->ClearButton()->isVisible());
        for (const QString &name : expected) // the sites of the matches open
            for (int s = 0; s < w.Document()->SiteCount(); ++s)
                if (UserOrder(w.Document()->Site(s)).contains(name))
                    QVERIFY(w.Document()->Site(s)->Expanded());
        QVERIFY(!w.Dirty);                                       // showing fewer rows is no change of content
        QCOMPARE(w.Lista->header()->sectionSize(colNotes), 523); // the refresh keeps the columns
    }

    void viewFilters_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("disabled users (expired count as enabled)")
            << QStringLiteral("CmdDisabledUsers") << QStringList{QStringLiteral("carl")};
        // dave expired yesterday but his Disabled flag is off, and these filters go by the flag.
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
        TFrmMain w;
        FillSample(w);
        // The tested command has to undo this filter and not merely add to it. In the row for the
        // same command it runs twice, and must stay checked and in force.
        w.Cmd.CmdDisabledUsers->trigger(); // from another filter first
        w.Cmd.ByName(command)->trigger();
        QVERIFY(w.Cmd.ByName(command)->isChecked());
        QCOMPARE(VisibleUsers(w), expected);
        // Sites stay even when all their users are filtered out.
        QCOMPARE(w.ListModel->rowCount(), 3);
    }

    void clearSearch_recollapsesSitesExceptTheSelectedUsers() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // With everything closed at the start, a site found open later can only have been opened
        // by the search.
        doc->FullCollapse();
        w.ShowSearch();
        QTest::keyClicks(w.EditSearchUsers, QStringLiteral("ann"));
        QVERIFY(doc->Site(0)->Expanded() && doc->Site(1)->Expanded());
        // The selection decides what stays open after Escape: Site B holds the selected user,
        // while Default Site had matches but no selection.
        SelectOnly(doc, {doc->Site(1)->Child(0)}); // ANNE, in Site B
        QTest::keyClick(w.EditSearchUsers, Qt::Key_Escape);
        QCOMPARE(w.EditSearchUsers->text(), QString());
        QVERIFY(!doc->Site(0)->Expanded());
        QVERIFY(doc->Site(1)->Expanded());
        // All six sample users are back, those in the collapsed site included.
        QCOMPARE(VisibleUsers(w).size(), 6);

        // Closing the bar with the Search command empties the search but keeps sites open.
        w.ShowSearch();
        QTest::keyClicks(w.EditSearchUsers, QStringLiteral("joanna"));
        w.Cmd.CmdFind->trigger();
        // The window is never shown in this test, so isVisible would be false in any case.
        // isVisibleTo asks whether the panel would show along with the window.
        QVERIFY(!w.PanelSearch->isVisibleTo(&w));
        QCOMPARE(w.EditSearchUsers->text(), QString());
        // Unlike after Escape, this site stays open although the selected user is in another one.
        QVERIFY(doc->Site(0)->Expanded());
    }

    void ctrlF_alwaysShowsTheSearch_commandToggles() {
        TFrmMain w;
        w.show();
        // Shortcuts and focus work in the active window, so key presses sent earlier could get
        // lost.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        // A second Ctrl+F must not close the bar. Triggering the command does toggle it, so the
        // shortcut needs handling of its own.
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.Cmd.CmdFind->isChecked());
        QVERIFY(w.PanelSearch->isVisible());
        QVERIFY(w.EditSearchUsers->hasFocus());
        w.Cmd.CmdFind->trigger();
        QVERIFY(!w.PanelSearch->isVisible());
    }

    void searchBoxKeys_moveTheListAndKeepTheFocus() {
        TFrmMain w;
        FillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Opens all sites so that there are rows for the list to move to.
        w.Document()->FullExpand();
        w.ShowSearch();
        const QModelIndex before = w.Lista->currentIndex();
        // The key goes to the edit box, yet the list's current row moves. Focus and text stay put,
        // so the user can go on typing.
        QTest::keyClick(w.EditSearchUsers, Qt::Key_Down);
        QVERIFY(w.Lista->currentIndex() != before);
        QVERIFY(w.EditSearchUsers->hasFocus());
        QCOMPARE(w.EditSearchUsers->text(), QString());
    }

    void tabs_newDocument() {
        TFrmMain w;
        // A new document already has its one site, and the tab for all sites always comes before
        // it.
        QCOMPARE(w.Taskbar->Captions(), (QStringList{QStringLiteral("All Sites"), QStringLiteral("Default Site")}));
        QCOMPARE(w.Taskbar->currentIndex(), 0);
    }

    void tabs_choosingASiteFiltersSelectsAndExpands() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        doc->SetExpanded(doc->Site(0), true);
        // Tab 2 is site 1. Choosing it hides the other sites, selects and focuses this one and
        // opens it, in the document as well as in the view.
        w.Taskbar->setCurrentIndex(2); // Site B
        QVERIFY(!doc->Site(0)->Visible() && doc->Site(1)->Visible() && !doc->Site(2)->Visible());
        QCOMPARE(doc->GetSelectedNodes(), QList<TNode *>{doc->Site(1)});
        QCOMPARE(doc->FocusedNode(), doc->Site(1));
        QVERIFY(doc->Site(1)->Expanded());
        QCOMPARE(w.ListModel->rowCount(), 1);
        QCOMPARE(w.Lista->currentIndex(), w.ListModel->IndexOf(doc->Site(1)));

        // Going back to all sites shows the three rows again and moves the selection to the first
        // site.
        w.Taskbar->setCurrentIndex(0);
        QCOMPARE(w.ListModel->rowCount(), 3);
        QCOMPARE(doc->GetSelectedNodes(), QList<TNode *>{doc->Site(0)});
        QVERIFY(doc->Site(0)->Expanded()); // expansion left as it was
    }

    void tabs_ctrlTabWrapsBothWays() {
        TFrmMain w;
        FillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Lista->setFocus();
        // Qt reports Shift+Tab as Key_Backtab. With tabs 0 to 3, going back from 0 lands on 3, and
        // one step forward from there returns to 0.
        QTest::keyClick(w.Lista, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.Taskbar->currentIndex(), 3);
        QVERIFY(w.Document()->Site(2)->Visible() && !w.Document()->Site(0)->Visible());
        QTest::keyClick(w.Lista, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.Taskbar->currentIndex(), 0);
        QVERIFY(w.Document()->Site(0)->Visible());
        QTest::keyClick(w.Lista, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.Taskbar->currentIndex(), 1);
    }

    void tabs_renameAndRebuild() {
        TFrmMain w;
        w.Document()->AddSite(QStringLiteral("Twin"));
        w.Document()->AddSite(QStringLiteral("Twin"));
        w.UpdateTabs(true);
        // Works on the tab alone: the caption "Twin" gives way to "Renamed" at position 2 while
        // another "Twin" remains at 3. The sites keep their names.
        w.AddSiteTab(QStringLiteral("Renamed"), QStringLiteral("Twin"));
        QCOMPARE(w.Taskbar->Captions(), (QStringList{QStringLiteral("All Sites"), QStringLiteral("Default Site"),
                                                     QStringLiteral("Renamed"), QStringLiteral("Twin")}));
        // A tab for a site named like the other: both show under it.
        w.Taskbar->setCurrentIndex(3);
        // Tabs find their sites by caption and not by position. Going by position, tab 3 would
        // show just Site(2).
        QVERIFY(w.Document()->Site(1)->Visible() && w.Document()->Site(2)->Visible());
        // Rebuilding without reset keeps the tab and does not filter again.
        w.Document()->ClearSelection();
        w.UpdateTabs(false);
        QCOMPARE(w.Taskbar->currentIndex(), 3);
        // Choosing a tab selects a site, so a selection that is still empty proves that the
        // rebuild did not run the choice again.
        QCOMPARE(w.Document()->SelectedCount(), 0);
        // Names with "&" stay as they are.
        w.AddSiteTab(QStringLiteral("R&D"), QString());
        QCOMPARE(w.Taskbar->Captions().last(), QStringLiteral("R&D"));
    }

    // Hiding the bar while Site C's tab is chosen must lift that filter as well, so the first
    // site, hidden by it, is visible again at the end.
    void statusBarHidden_switchesToTheFirstTab() {
        TFrmMain w;
        FillSample(w);
        w.Taskbar->setCurrentIndex(3);
        w.Cmd.CmdViewStatusBar->trigger();
        QVERIFY(!w.BottomBar->isVisibleTo(&w));
        QCOMPARE(w.Taskbar->currentIndex(), 0);
        QVERIFY(w.Document()->Site(0)->Visible());
    }

    void sortByHeaderClicks_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending"); // users of Site B, then descending is its reverse
        const QString anne = QStringLiteral("ANNE"), dave = QStringLiteral("dave"),
                      emile = QStringLiteral("\u00C9mile"), zed = QStringLiteral("zed");
        QTest::newRow("username") << int(colUsername) << QStringList{anne, dave, zed, emile};
        QTest::newRow("password") << int(colPassword) << QStringList{zed, anne, dave, emile};
        QTest::newRow("disabled") << int(colDisabled) << QStringList{anne, dave, emile, zed};
        // dave expired yesterday and zed has five days left. The two who never expire come last
        // and keep their order.
        QTest::newRow("expires: never last") << int(colExpires) << QStringList{dave, zed, anne, emile};
        QTest::newRow("created") << int(colCreated) << QStringList{zed, anne, dave, emile};
        QTest::newRow("name") << int(colName) << QStringList{anne, dave, emile, zed};
        QTest::newRow("email") << int(colEmail) << QStringList{anne, dave, emile, zed};
        QTest::newRow("notes") << int(colNotes) << QStringList{anne, dave, emile, zed};
    }
    void sortByHeaderClicks() {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        TNode *b = doc->Site(1);
        // Becomes the fourth user of Site B and the one who is disabled and has a future expiry
        // date, so those two columns have something to sort.
        AddUser(doc, b, {QStringLiteral("zed"), QStringLiteral("0"), {}, {}, {}, true, 5});
        // Distinct keys per column, so descending is exactly the reverse where nothing ties.
        const char *keys[] = {"a", "b", "c", "~z"};
        const char *passwords[] = {"a", "b", "zz", "0"};
        const int created[] = {-30, -20, -10, -100};
        for (int i = 0; i < 4; ++i) {
            TUsers &d = b->Child(i)->Data;
            // One key goes into three columns, which is why name, e-mail and notes expect the same
            // order. "~" comes after the letters, so zed is last.
            d.Name = d.Email = d.Comments = QString::fromLatin1(keys[i]);
            d.Password = QString::fromLatin1(passwords[i]);
            d.CreatedOn = DateToDateTime(kToday.addDays(created[i]));
        }
        w.show();
        // The clicks need the header's real geometry, which is settled once the window is on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QHeaderView *h = w.Lista->header();
        auto click = [&] {
            // Mouse events of a header go to its viewport. The point is 8 pixels inside the
            // column's left edge, halfway down.
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
        };
        if (column == colUsername) { // the starting sort column: first click goes descending
            click();
            QCOMPARE(w.SortDirection(), Qt::DescendingOrder);
        }
        click();
        QCOMPARE(w.SortColumn(), column);
        QCOMPARE(w.SortDirection(), Qt::AscendingOrder);
        QCOMPARE(h->sortIndicatorSection(), column);
        QCOMPARE(UserOrder(b), ascending);
        QCOMPARE(doc->Site(0)->Data.Name, QStringLiteral("Default Site")); // sites keep their order
        click();
        QCOMPARE(w.SortDirection(), Qt::DescendingOrder);
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
        if (column == colExpires) {
            QCOMPARE(UserOrder(b).first(), QStringLiteral("ANNE")); // never-expiring first, in their order
            QCOMPARE(UserOrder(b).at(1), QStringLiteral("\u00C9mile"));
        } else if (column != colDisabled) {
            QStringList reversed(ascending.rbegin(), ascending.rend());
            QCOMPARE(UserOrder(b), reversed);
        }
        click();
        QCOMPARE(w.SortDirection(), Qt::AscendingOrder);
        QCOMPARE(UserOrder(b), ascending);
        // The sort column is tinted on user rows.
        QCOMPARE(w.ListModel->IndexOf(b->Child(0), column).data(Qt::BackgroundRole).isValid(), true);
    }

    void sortByHiddenPasswords_keepsTheOrder() {
        TFrmMain w;
        FillSample(w);
        w.Cmd.CmdHidePasswords->trigger();
        const QStringList before = UserOrder(w.Document()->Site(1));
        // Calls the handler of the header click directly, so the window need not be shown. An
        // order by masked passwords would tell something about them.
        w.ListaHeaderClick(colPassword);
        QCOMPARE(UserOrder(w.Document()->Site(1)), before);
    }

    // The enabling rules: each row sets up a selection and names the commands expected on.
    void enablingRules_data() {
        // A small notation parsed by enablingRules: parts are split at spaces, "s1" is a site and
        // "u1.0" a user within one. Commands in neither list are not checked for that row.
        QTest::addColumn<QString>("selection"); // s0 site 0, u1.0 user 0 of site 1, ... ; "" none
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        const QStringList userCmds = {QStringLiteral("CmdDeleteUser"),   QStringLiteral("CmdEditUser"),
                                      QStringLiteral("CmdCloneUser"),    QStringLiteral("CmdCopyUserName"),
                                      QStringLiteral("CmdCopyPassword"), QStringLiteral("CmdCopyName"),
                                      QStringLiteral("CmdCopyEmail")};
        // A single user also stands for its site, so editing the site and uploading are on, but
        // deleting the site needs the site itself selected.
        QTest::newRow("one user") << QStringLiteral("u1.0") << 0
                                  << (userCmds +
                                      QStringList{QStringLiteral("CmdEditSite"), QStringLiteral("CmdUploadPassFile")})
                                  << QStringList{QStringLiteral("CmdDeleteSite")};
        // Deleting and copying work on several users. Editing and cloning need exactly one, and
        // the site commands go off even though both users share a site.
        QTest::newRow("two users") << QStringLiteral("u1.0 u1.1") << 0
                                   << QStringList{QStringLiteral("CmdDeleteUser"), QStringLiteral("CmdCopyName")}
                                   << QStringList{QStringLiteral("CmdEditUser"), QStringLiteral("CmdCloneUser"),
                                                  QStringLiteral("CmdEditSite"), QStringLiteral("CmdUploadPassFile")};
        QTest::newRow("one site with ftp, first tab")
            << QStringLiteral("s1") << 0
            << QStringList{QStringLiteral("CmdDeleteSite"), QStringLiteral("CmdEditSite"),
                           QStringLiteral("CmdUploadPassFile"), QStringLiteral("CmdMoveSiteUp"),
                           QStringLiteral("CmdMoveSiteDown")}
            << userCmds;
        QTest::newRow("site without ftp") << QStringLiteral("s0") << 0 << QStringList{QStringLiteral("CmdDeleteSite")}
                                          << QStringList{QStringLiteral("CmdUploadPassFile")};
        // A mixed selection turns off the delete commands of both kinds.
        QTest::newRow("site and user") << QStringLiteral("s1 u1.0") << 0 << QStringList{}
                                       << QStringList{QStringLiteral("CmdDeleteSite"), QStringLiteral("CmdEditSite"),
                                                      QStringLiteral("CmdDeleteUser"),
                                                      QStringLiteral("CmdUploadPassFile")};
        // With a single site's tab chosen, the site can be edited but not deleted or moved.
        QTest::newRow("second site tab") << QStringLiteral("s1") << 2 << QStringList{QStringLiteral("CmdEditSite")}
                                         << QStringList{QStringLiteral("CmdDeleteSite"),
                                                        QStringLiteral("CmdMoveSiteUp"),
                                                        QStringLiteral("CmdMoveSiteDown")};
        QTest::newRow("nothing selected keeps user states")
            << QString() << 0 << userCmds
            << QStringList{QStringLiteral("CmdRemovePassword"), QStringLiteral("CmdSave")};
    }
    void enablingRules() {
        QFETCH(QString, selection);
        QFETCH(int, tab);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // Only this site gets the setting, which makes Site(0) the case without it. It is set
        // before the selection, since that is when the command states are worked out.
        doc->Site(1)->Data.FTPSettings = true;
        // Must come before the selections, because changing the tab makes a selection of its own.
        w.Taskbar->setCurrentIndex(tab);
        SelectOnly(doc, {doc->Site(1)->Child(0)}); // a user first, so "keeps" has something to keep
        QList<TNode *> nodes;
        for (const QString &part : selection.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // "s1" gives site 1. In "u1.0" the character after the letter is the site and the text
            // from position 3 on is the user, so the site number of a user can have just one
            // digit.
            if (part.startsWith(QLatin1Char('s')))
                nodes.append(doc->Site(part.mid(1).toInt()));
            else
                nodes.append(doc->Site(part.mid(1, 1).toInt())->Child(part.mid(3).toInt()));
        }
        SelectOnly(doc, nodes);
        // The row that expects Save to be off needs an unchanged document, and UpdateCaption
        // brings the window in line with the flag.
        w.Dirty = false;
        w.UpdateCaption();
        // The command's name is passed as the message, since the loop would otherwise not tell
        // which one failed.
        for (const QString &c : enabled)
            QVERIFY2(w.Cmd.ByName(c)->isEnabled(), qPrintable(c));
        for (const QString &c : disabled)
            QVERIFY2(!w.Cmd.ByName(c)->isEnabled(), qPrintable(c));
    }

    void enablingRules_saveAndRemovePasswordFollowTheDocument() {
        TFrmMain w;
        QVERIFY(!w.Cmd.CmdSave->isEnabled());
        QVERIFY(!w.Cmd.CmdRemovePassword->isEnabled());
        // Save comes on by itself, because the document reports the change.
        w.Document()->AddSite(QStringLiteral("x"));
        QVERIFY(w.Cmd.CmdSave->isEnabled());
        // This is a plain field that reports nothing, so the command follows only after
        // UpdateCaption.
        w.CurrentPassword = QStringLiteral("pw");
        w.UpdateCaption();
        QVERIFY(w.Cmd.CmdRemovePassword->isEnabled());
    }

    void lock_disablesTheListedCommandsOnly() {
        TFrmMain w;
        FillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.LockCommands(true);
        for (QAction *a : w.Cmd.LockList())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        // These stay usable while locked, so the lock must go by its list and not switch off
        // everything.
        for (QAction *a : {w.Cmd.CmdNew, w.Cmd.CmdOpen, w.Cmd.CmdClose, w.Cmd.CmdAbout, w.Cmd.CmdHelp,
                           w.Cmd.CmdQuillgateOnTheWeb, w.Cmd.CmdCheckNewVersion})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // The shortcuts are tried too: a locked command must not be reachable by keyboard, neither
        // saving nor the search with its own Ctrl+F handling.
        QSignalSpy saves(w.Cmd.CmdSave, &QAction::triggered);
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves.count(), 0);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!w.PanelSearch->isVisible());
        // Unlocking works the states out afresh and does not simply turn everything on: Save is on
        // just if the document has changes.
        w.LockCommands(false);
        QVERIFY(w.Cmd.CmdSelectAll->isEnabled());
        QCOMPARE(w.Cmd.CmdSave->isEnabled(), w.Dirty);
    }

    void caption_followsFileAndDirty() {
        TFrmMain w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled - Quillgate"));
        w.Document()->AddSite(QStringLiteral("x"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled* - Quillgate"));
        // The full path is set, but the title shows the file name alone. The star stays because
        // the added site is still unsaved.
        w.CurrentFileName = QStringLiteral("/tmp/some/name.qgf");
        w.UpdateCaption();
        QCOMPARE(w.windowTitle(), QStringLiteral("name.qgf* - Quillgate"));
    }

    void statusLine() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // What counts is the file name, not the content: the sample sites are there and the line
        // still says so.
        QCOMPARE(w.PanelStatus->text(), QStringLiteral(" No file loaded"));
        w.CurrentFileName = QStringLiteral("/tmp/a.qgf");
        // Site C was empty, so this is its one user and the singular form is due.
        TNode *only = AddUser(doc, doc->Site(2), {QStringLiteral("solo"), {}, {}, {}, {}});
        SelectOnly(doc, {only});
        QCOMPARE(w.PanelStatus->text(), QStringLiteral(" 1 user in current site"));
        doc->SetVisible(doc->Site(1)->Child(0), false); // hidden users count too
        SelectOnly(doc, {doc->Site(1)});
        QCOMPARE(w.PanelStatus->text(), QStringLiteral(" 3 users in current site"));
        // With neither selection nor focus, the line keeps the last count and does not go blank.
        doc->ClearSelection();
        doc->SetFocusedNode(nullptr);
        QCOMPARE(w.PanelStatus->text(), QStringLiteral(" 3 users in current site"));
    }

    void emailColumn_opensMailOrWebAddressOnLeftClick() {
        TMainOptions options;
        options.ClickOnEmail = true;
        TFrmMain w(nullptr, options);
        FillSample(w);
        TDocument *doc = w.Document();
        TNode *web =
            AddUser(doc, doc->Site(1), {QStringLiteral("web"), {}, {}, QStringLiteral("https://x.example"), {}});
        // Rows inside a closed site have no rectangle in the view, so there would be no place to
        // click.
        doc->FullExpand();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList opened;
        SetShellOpenHandler([&](const QString &t) { opened.append(t); });
        auto cellCenter = [&](TNode *n) { return w.Lista->visualRect(w.ListModel->IndexOf(n, colEmail)).center(); };
        // Three clicks, two entries: the bare address gets the mail prefix, the web address is
        // passed on as it is, and the right click opens nothing.
        QTest::mouseClick(w.Lista->viewport(), Qt::LeftButton, {}, cellCenter(doc->Site(1)->Child(0)));
        QTest::mouseClick(w.Lista->viewport(), Qt::LeftButton, {}, cellCenter(web));
        QTest::mouseClick(w.Lista->viewport(), Qt::RightButton, {}, cellCenter(web));
        QCOMPARE(opened, (QStringList{QStringLiteral("MAILTO:anne@b.org"), QStringLiteral("https://x.example")}));
    }

    void enterAndDoubleClick_editTheSelectedUserOnly() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        doc->FullExpand();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy edits(w.Cmd.CmdEditUser, &QAction::triggered);
        // The edit opens the user dialog; cancel it as soon as it shows.
        QTimer closer;
        closer.setInterval(5);
        // The dialog runs its own event loop inside the key press, so the test can't go on to
        // close it. The timer keeps firing in that loop and rejects whatever modal dialog is up;
        // it must be running before the first edit.
        connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        closer.start();
        SelectOnly(doc, {doc->Site(0)});
        QTest::keyClick(w.Lista, Qt::Key_Return);
        QCOMPARE(edits.count(), 0); // a site: nothing to edit
        TNode *bob = doc->Site(0)->Child(1);
        SelectOnly(doc, {bob});
        QTest::keyClick(w.Lista, Qt::Key_Return);
        QCOMPARE(edits.count(), 1);
        // A double click also contains a plain click. It must add exactly one edit and leave bob
        // as the only selected node.
        QTest::mouseDClick(w.Lista->viewport(), Qt::LeftButton, {},
                           w.Lista->visualRect(w.ListModel->IndexOf(bob, colName)).center());
        QCOMPARE(edits.count(), 2);
        QCOMPARE(doc->GetSelectedNodes(), QList<TNode *>{bob});
    }

    void typing_jumpsToTheNextVisibleRowStartingWithIt() {
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        doc->FullExpand();
        doc->SetVisible(doc->Site(0)->Child(0), false); // joanna, hidden: never a target
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Lista->setFocus();
        QTest::keyClicks(w.Lista, QStringLiteral("j"));
        QVERIFY(doc->FocusedNode() != doc->Site(0)->Child(0));
        // Letters typed quickly are joined into one search text. Waiting past the interval makes
        // the next search start with "da" and not "jda".
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(w.Lista, QStringLiteral("da"));
        // "Default Site" shares the first letter but not the second, so both letters must count to
        // reach dave.
        QCOMPARE(doc->FocusedNode(), doc->Site(1)->Child(1));
        QCOMPARE(doc->GetSelectedNodes(), QList<TNode *>{doc->Site(1)->Child(1)});
    }

    void createHtpasswd_warnsWithoutSelection() {
        TFrmMain w;
        w.Document()->ClearSelection();
        // The script answers the coming box with OK and records its texts. It has to exist before
        // the command runs, or a real box would wait for a click.
        TMsgBoxScript script({mrOk});
        w.Cmd.CmdCreatePassFile->trigger();
        QCOMPARE(script.MainTexts(), QStringList{QStringLiteral("Please select a site or user from the site")});
        QCOMPARE(script.Asked.first().FSecondText, QStringLiteral("Only the current site will be exported"));
        QCOMPARE(script.Asked.first().FIcon, kIconWarning);
        QVERIFY(!TFileDialog::LastShown);
    }

    void createHtpasswd_writesTheSiteOfTheSelection() {
        QTemporaryDir dir;
        TFrmMain w;
        FillSample(w);
        TDocument *doc = w.Document();
        // An existing folder, so the dialog is expected to start there.
        doc->Site(0)->Data.LocalDir = dir.path();
        SelectOnly(doc, {doc->Site(0)->Child(1)}); // bob: his whole site is written
        const QString file = dir.filePath(QStringLiteral("out.htpasswd"));
        TFileDialog::ScriptedFileNames = {file};
        w.Cmd.CmdCreatePassFile->trigger();
        QVERIFY(TFileDialog::LastShown);
        QCOMPARE(TFileDialog::LastShown->FileName, QStringLiteral(".htpasswd"));
        QCOMPARE(TFileDialog::LastShown->Directory, dir.path());
        QCOMPARE(TFileDialog::LastShown->DefaultSuffix, QStringLiteral("htpasswd"));
        QCOMPARE(TFileDialog::LastShown->FilterText,
                 QStringLiteral(".htpasswd Files (*.htpasswd)|*.htpasswd|All Files (*.*)|*.*"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Two lines that each end in CR LF split into three parts: the CR stays at the end of a
        // line and the last part is empty.
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // joanna, bob (carl is disabled), and the end after the last CR LF
        // "$2a$04$" is the head of a bcrypt hash with cost 4. The rest depends on a random salt,
        // so it can't be compared.
        QVERIFY(lines[0].startsWith("joanna:$2a$04$") && lines[0].endsWith('\r'));
        QVERIFY(lines[1].startsWith("bob:$2a$04$"));

        // A folder that does not exist opens the dialog where it usually does; cancel writes nothing.
        doc->Site(0)->Data.LocalDir = QStringLiteral("relative/folder");
        TFileDialog::ScriptedFileNames = {QString()};
        w.Cmd.CmdCreatePassFile->trigger();
        QCOMPARE(TFileDialog::LastShown->Directory, QString());
    }

    void createHtpasswd_largeSiteKeepsTheEventLoopRunning() {
        QTemporaryDir dir;
        TFrmMain w;
        TDocument *doc = w.Document();
        // Brackets the 3000 insertions as one update, so the window need not follow them one by
        // one.
        doc->BeginUpdate();
        for (int i = 0; i < 3000; ++i) {
            TUsers &d = doc->AddUserNode(doc->Site(0))->Data;
            d.Username = QStringLiteral("u%1").arg(i);
            d.Password = QStringLiteral("p%1").arg(i);
            d.NeverExpires = true;
        }
        doc->EndUpdate();
        SelectOnly(doc, {doc->Site(0)});
        int ticks = 0;
        QTimer timer;
        // Ticks arrive only if events are handled while trigger() is still working. Nothing
        // between its return and the check runs the event loop, so a blocking export leaves the
        // count at 0.
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        const QString file = dir.filePath(QStringLiteral("big"));
        TFileDialog::ScriptedFileNames = {file};
        w.Cmd.CmdCreatePassFile->trigger();
        QVERIFY2(ticks > 0, "the window stood still while hashing");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One line feed per user shows that none was lost while events were handled in between.
        QCOMPARE(f.readAll().count('\n'), 3000);
    }

    void quickAccess_persistsInControlsSettings() {
        QTemporaryDir config;
        // Comes before the file name is asked for and before a window is built, so both use this
        // folder.
        SetConfigFolderForTesting(config.path());
        const QString file = GetRibbonSettingsFileName();
        {
            // The inner block destroys the first window, so the second can get the names only from
            // what was saved.
            TFrmMain w;
            QCOMPARE(w.Ribbon->QuickAccessNames().size(), 11);
            QCOMPARE(w.Ribbon->QuickAccessNames().first(), QStringLiteral("CmdNew"));
            // A name that belongs to no command is dropped, and the other two come back in the
            // order given.
            w.Ribbon->SetQuickAccessNames(
                {QStringLiteral("CmdPrint"), QStringLiteral("CmdNew"), QStringLiteral("Bogus")});
            w.close();
        }
        TFrmMain again;
        QCOMPARE(again.Ribbon->QuickAccessNames(), (QStringList{QStringLiteral("CmdPrint"), QStringLiteral("CmdNew")}));
        QVERIFY(QFile::exists(file));
        SetConfigFolderForTesting(fConfig.path());
    }

    void ribbon_labelsAndKeyTips() {
        // The label loses the "&" and the dots. The key tip is the letter after the "&" as a
        // capital, and is empty if there is none.
        QCOMPARE(RibbonLabel(QStringLiteral("Add &Site...")), QStringLiteral("Add Site"));
        QCOMPARE(KeyTipOf(QStringLiteral("Edit Sit&e...")), QStringLiteral("E"));
        QCOMPARE(KeyTipOf(QStringLiteral("Clone User")), QString());
        TFrmMain w;
        FillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Lista->setFocus();
        QSignalSpy prefs(w.Cmd.CmdPreferences, &QAction::triggered);
        // Alt pressed and released with no other key in between brings up the key tips.
        QTest::keyPress(w.Lista, Qt::Key_Alt);
        QTest::keyRelease(w.Lista, Qt::Key_Alt);
        QVERIFY(w.Ribbon->KeyTipsShown());
        // The Preferences dialog opens modally: close it as soon as it is up.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        closer.start(20);
        QTest::keyClick(w.Lista, Qt::Key_P); // "&Preferences"
        // Left running, the timer would reject any dialog that opens later. The window is then
        // activated again, as the dialog had taken the focus from it.
        closer.stop();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Lista->setFocus();
        QVERIFY(!w.Ribbon->KeyTipsShown());
        QCOMPARE(prefs.count(), 1);
        // "S" is shared (Select All, Search, Status Bar, Add Site): S2 is the Search.
        QTest::keyPress(w.Lista, Qt::Key_Alt);
        QTest::keyRelease(w.Lista, Qt::Key_Alt);
        QTest::keyClick(w.Lista, Qt::Key_S);
        // A shared letter runs nothing yet; the tips stay up and wait for the digit.
        QVERIFY(w.Ribbon->KeyTipsShown());
        QTest::keyClick(w.Lista, Qt::Key_2);
        QVERIFY(w.Cmd.CmdFind->isChecked());
    }

    void largeList_viewDoesNoPerRowWork() {
        TFrmMain w;
        TDocument *doc = w.Document();
        // A hundred thousand users are added as one update, so the time measured below is that of
        // the view and the search, not of the filling.
        doc->BeginUpdate();
        for (int s = 0; s < 10; ++s) {
            TNode *site = doc->AddSite(QStringLiteral("S%1").arg(s));
            for (int u = 0; u < 10000; ++u)
                doc->AddUserNode(site)->Data.Username = QStringLiteral("user%1").arg(u);
            doc->SetExpanded(site, true);
        }
        doc->EndUpdate();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QElapsedTimer t;
        // Started after the window is up. It covers six keystrokes, each narrowing the list again,
        // then clearing the search and two repaints, all within five seconds.
        t.start();
        w.ShowSearch();
        QTest::keyClicks(w.EditSearchUsers, QStringLiteral("user99"));
        w.repaint();
        // In each site "user99" finds user99 itself, user990 to user999 and user9900 to user9999:
        // 1 + 10 + 100 = 111.
        QCOMPARE(VisibleUsers(w).size(), 10 * 111);
        w.EditSearchUsers->clear();
        w.repaint();
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
