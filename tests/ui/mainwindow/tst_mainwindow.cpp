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

namespace {

const QDate kToday(2026, 3, 10);

struct UserFields {
    QString username, password, name, email, comments;
    bool disabled = false;
    int expiresIn = 0; // days from today; 0 never expires
};

Node *addUser(Document *doc, Node *site, const UserFields &u) {
    Node *n = doc->addUserNode(site);
    n->data.username = u.username;
    n->data.password = u.password;
    n->data.name = u.name;
    n->data.email = u.email;
    n->data.comments = u.comments;
    n->data.disabled = u.disabled;
    n->data.neverExpires = u.expiresIn == 0;
    n->data.expiresOn = u.expiresIn ? dateToDateTime(kToday.addDays(u.expiresIn)) : 0;
    n->data.createdOn = dateToDateTime(kToday.addDays(-10));
    return n;
}

// Two sites with users that the search and the filters tell apart.
void fillSample(MainWindow &w) {
    Document *doc = w.document();
    Node *a = doc->site(0);
    doc->addSite(QStringLiteral("Site B"));
    doc->addSite(QStringLiteral("Site C"));
    Node *b = doc->site(1);
    addUser(doc, a, {QStringLiteral("joanna"), QStringLiteral("pw1"), QStringLiteral("Joanna V"), {}, {}});
    addUser(doc, a, {QStringLiteral("bob"), QStringLiteral("xann"), QStringLiteral("Bob"), {}, {}});
    addUser(doc, a, {QStringLiteral("carl"), QStringLiteral("pw3"), {}, {}, QStringLiteral("Annual contract"), true});
    addUser(doc, b, {QStringLiteral("ANNE"), QStringLiteral("pw4"), {}, QStringLiteral("anne@b.org"), {}});
    addUser(doc, b, {QStringLiteral("dave"), QStringLiteral("pw5"), {}, {}, {}, false, -1}); // expired
    addUser(doc, b, {QStringLiteral("\u00C9mile"), QStringLiteral("pw6"), {}, {}, {}});
    settleSample(w);
}

QStringList visibleUsers(const MainWindow &w) {
    QStringList names;
    Document *doc = w.document();
    for (int s = 0; s < doc->siteCount(); ++s)
        for (int u = 0; u < doc->site(s)->childCount(); ++u)
            if (doc->site(s)->child(u)->visible() &&
                testAccess(w).treeModel()->indexOf(doc->site(s)->child(u)).isValid())
                names.append(doc->site(s)->child(u)->data.username);
    return names;
}

QStringList userOrder(Node *site) {
    QStringList names;
    for (int u = 0; u < site->childCount(); ++u)
        names.append(site->child(u)->data.username);
    return names;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        Clock::setNowForTesting([] { return QDateTime(kToday, QTime(12, 0)); });
        FileDialog::scripted = true;
    }
    void cleanup() {
        TaskMessage::setTestHandler({});
        setShellOpenHandler({});
        FileDialog::scriptedFileNames.clear();
        FileDialog::lastShown.reset();
    }

    void listModel_staysConsistentThroughDocumentChanges() {
        MainWindow w;
        QAbstractItemModelTester tester(testAccess(w).treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        fillSample(w);
        Document *doc = w.document();
        doc->setVisible(doc->site(0)->child(1), false);
        doc->setVisible(doc->site(1), false);
        addUser(doc, doc->site(1), {QStringLiteral("hidden-site-user"), {}, {}, {}, {}});
        doc->setVisible(doc->site(1), true);
        doc->moveTo(doc->site(2), doc->site(0), AttachMode::Before);
        w.headerClicked(NameColumn);
        doc->deleteNode(doc->site(1)->child(0));
        doc->deleteNode(doc->site(0));
        testAccess(w).searchEdit()->setText(QStringLiteral("a"));
        testAccess(w).searchEdit()->clear();
        doc->setVisible(doc->site(0)->child(0), true);
        // Rows the model shows are exactly the visible nodes under visible sites.
        int rows = 0;
        for (int s = 0; s < doc->siteCount(); ++s)
            if (doc->site(s)->visible())
                for (int u = 0; u < doc->site(s)->childCount(); ++u)
                    rows += doc->site(s)->child(u)->visible();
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
        QTest::newRow("password hidden") << int(PasswordColumn) << true << QString(10, QChar(0x2022));
        QTest::newRow("disabled") << int(DisabledColumn) << false << QStringLiteral("Yes");
        QTest::newRow("never expires") << int(ExpiresColumn) << false << QStringLiteral("Never");
        QTest::newRow("notes, first line") << int(NotesColumn) << false << QStringLiteral("line one...");
    }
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
        QCOMPARE(testAccess(w).treeModel()->indexOf(same, PasswordColumn).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF2B39E));
        testAccess(w).actions().actionHidePasswords->trigger();
        QVERIFY(!testAccess(w).treeModel()->indexOf(same, PasswordColumn).data(Qt::BackgroundRole).isValid());
        QVERIFY(!font(doc->site(0)->child(2), PasswordColumn).strikeOut());
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hidePasswords");
        QTest::addColumn<QStringList>("expected");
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
        doc->fullCollapse();
        w.showSearch();
        QTest::keyClicks(testAccess(w).searchEdit(), QStringLiteral("ann"));
        QVERIFY(doc->site(0)->expanded() && doc->site(1)->expanded());
        selectOnly(doc, {doc->site(1)->child(0)}); // ANNE, in Site B
        QTest::keyClick(testAccess(w).searchEdit(), Qt::Key_Escape);
        QCOMPARE(testAccess(w).searchEdit()->text(), QString());
        QVERIFY(!doc->site(0)->expanded());
        QVERIFY(doc->site(1)->expanded());
        QCOMPARE(visibleUsers(w).size(), 6);

        // Closing the bar with the Search command empties the search but keeps sites open.
        w.showSearch();
        QTest::keyClicks(testAccess(w).searchEdit(), QStringLiteral("joanna"));
        testAccess(w).actions().actionFind->trigger();
        QVERIFY(!testAccess(w).searchBar()->isVisibleTo(&w));
        QCOMPARE(testAccess(w).searchEdit()->text(), QString());
        QVERIFY(doc->site(0)->expanded());
    }

    void ctrlF_alwaysShowsTheSearch_commandToggles() {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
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
        w.document()->fullExpand();
        w.showSearch();
        const QModelIndex before = testAccess(w).treeView()->currentIndex();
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
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(testAccess(w).siteTabs()->currentIndex(), 3);
        QVERIFY(w.document()->site(2)->visible() && !w.document()->site(0)->visible());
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
        w.view()->addSiteTab(QStringLiteral("Renamed"), QStringLiteral("Twin"));
        QCOMPARE(testAccess(w).siteTabs()->captions(), (QStringList{QStringLiteral("All Sites"), QStringLiteral("Default Site"),
                                                     QStringLiteral("Renamed"), QStringLiteral("Twin")}));
        // A tab for a site named like the other: both show under it.
        testAccess(w).siteTabs()->setCurrentIndex(3);
        QVERIFY(w.document()->site(1)->visible() && w.document()->site(2)->visible());
        // Rebuilding without reset keeps the tab and does not filter again.
        w.document()->clearSelection();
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
        QTest::newRow("password") << int(PasswordColumn) << QStringList{zed, anne, dave, emile};
        QTest::newRow("disabled") << int(DisabledColumn) << QStringList{anne, dave, emile, zed};
        QTest::newRow("expires: never last") << int(ExpiresColumn) << QStringList{dave, zed, anne, emile};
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
        addUser(doc, b, {QStringLiteral("zed"), QStringLiteral("0"), {}, {}, {}, true, 5});
        // Distinct keys per column, so descending is exactly the reverse where nothing ties.
        const char *keys[] = {"a", "b", "c", "~z"};
        const char *passwords[] = {"a", "b", "zz", "0"};
        const int created[] = {-30, -20, -10, -100};
        for (int i = 0; i < 4; ++i) {
            Record &d = b->child(i)->data;
            d.name = d.email = d.comments = QString::fromLatin1(keys[i]);
            d.password = QString::fromLatin1(passwords[i]);
            d.createdOn = dateToDateTime(kToday.addDays(created[i]));
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QHeaderView *h = testAccess(w).treeView()->header();
        auto click = [&] {
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
        };
        if (column == UsernameColumn) { // the starting sort column: first click goes descending
            click();
            QCOMPARE(w.view()->sortDirection(), Qt::DescendingOrder);
        }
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
        click();
        QCOMPARE(w.view()->sortDirection(), Qt::AscendingOrder);
        QCOMPARE(userOrder(b), ascending);
        // The sort column is tinted on user rows.
        QCOMPARE(testAccess(w).treeModel()->indexOf(b->child(0), column).data(Qt::BackgroundRole).isValid(), true);
    }

    void sortByHiddenPasswords_keepsTheOrder() {
        MainWindow w;
        fillSample(w);
        testAccess(w).actions().actionHidePasswords->trigger();
        const QStringList before = userOrder(w.document()->site(1));
        w.headerClicked(PasswordColumn);
        QCOMPARE(userOrder(w.document()->site(1)), before);
    }

    // The enabling rules: each row sets up a selection and names the commands expected on.
    void enablingRules_data() {
        QTest::addColumn<QString>("selection"); // s0 site 0, u1.0 user 0 of site 1, ... ; "" none
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        const QStringList userCmds = {QStringLiteral("CmdDeleteUser"),   QStringLiteral("CmdEditUser"),
                                      QStringLiteral("CmdCloneUser"),    QStringLiteral("CmdCopyUserName"),
                                      QStringLiteral("CmdCopyPassword"), QStringLiteral("CmdCopyName"),
                                      QStringLiteral("CmdCopyEmail")};
        QTest::newRow("one user") << QStringLiteral("u1.0") << 0
                                  << (userCmds +
                                      QStringList{QStringLiteral("CmdEditSite"), QStringLiteral("CmdUploadPassFile")})
                                  << QStringList{QStringLiteral("CmdDeleteSite")};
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
        QTest::newRow("site and user") << QStringLiteral("s1 u1.0") << 0 << QStringList{}
                                       << QStringList{QStringLiteral("CmdDeleteSite"), QStringLiteral("CmdEditSite"),
                                                      QStringLiteral("CmdDeleteUser"),
                                                      QStringLiteral("CmdUploadPassFile")};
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
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        doc->site(1)->data.ftpSettings = true;
        testAccess(w).siteTabs()->setCurrentIndex(tab);
        selectOnly(doc, {doc->site(1)->child(0)}); // a user first, so "keeps" has something to keep
        QList<Node *> nodes;
        for (const QString &part : selection.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (part.startsWith(QLatin1Char('s')))
                nodes.append(doc->site(part.mid(1).toInt()));
            else
                nodes.append(doc->site(part.mid(1, 1).toInt())->child(part.mid(3).toInt()));
        }
        selectOnly(doc, nodes);
        testAccess(w).setDirty(false);
        w.updateCaption();
        for (const QString &c : enabled)
            QVERIFY2(testAccess(w).actions().byName(c)->isEnabled(), qPrintable(c));
        for (const QString &c : disabled)
            QVERIFY2(!testAccess(w).actions().byName(c)->isEnabled(), qPrintable(c));
    }

    void enablingRules_saveAndRemovePasswordFollowTheDocument() {
        MainWindow w;
        QVERIFY(!testAccess(w).actions().actionSave->isEnabled());
        QVERIFY(!testAccess(w).actions().actionRemovePassword->isEnabled());
        w.document()->addSite(QStringLiteral("x"));
        QVERIFY(testAccess(w).actions().actionSave->isEnabled());
        testAccess(w).setFilePassword(QStringLiteral("pw"));
        w.updateCaption();
        QVERIFY(testAccess(w).actions().actionRemovePassword->isEnabled());
    }

    void lock_disablesTheListedCommandsOnly() {
        MainWindow w;
        fillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.lockCommands(true);
        for (QAction *a : testAccess(w).actions().lockList())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QAction *a : {testAccess(w).actions().actionNew, testAccess(w).actions().actionOpen, testAccess(w).actions().actionClose, testAccess(w).actions().actionAbout, testAccess(w).actions().actionHelp,
                           testAccess(w).actions().actionQuillgateOnTheWeb, testAccess(w).actions().actionCheckNewVersion})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        QSignalSpy saves(testAccess(w).actions().actionSave, &QAction::triggered);
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves.count(), 0);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!testAccess(w).searchBar()->isVisible());
        w.lockCommands(false);
        QVERIFY(testAccess(w).actions().actionSelectAll->isEnabled());
        QCOMPARE(testAccess(w).actions().actionSave->isEnabled(), testAccess(w).dirty());
    }

    void caption_followsFileAndDirty() {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled - Quillgate"));
        w.document()->addSite(QStringLiteral("x"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled* - Quillgate"));
        testAccess(w).setFileName(QStringLiteral("/tmp/some/name.qgf"));
        w.updateCaption();
        QCOMPARE(w.windowTitle(), QStringLiteral("name.qgf* - Quillgate"));
    }

    void statusLine() {
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" No file loaded"));
        testAccess(w).setFileName(QStringLiteral("/tmp/a.qgf"));
        Node *only = addUser(doc, doc->site(2), {QStringLiteral("solo"), {}, {}, {}, {}});
        selectOnly(doc, {only});
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" 1 user in current site"));
        doc->setVisible(doc->site(1)->child(0), false); // hidden users count too
        selectOnly(doc, {doc->site(1)});
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" 3 users in current site"));
        doc->clearSelection();
        doc->setFocusedNode(nullptr);
        QCOMPARE(testAccess(w).statusLabel()->text(), QStringLiteral(" 3 users in current site"));
    }

    void emailColumn_opensMailOrWebAddressOnLeftClick() {
        MainOptions options;
        options.clickOnEmail = true;
        MainWindow w(nullptr, options);
        fillSample(w);
        Document *doc = w.document();
        Node *web =
            addUser(doc, doc->site(1), {QStringLiteral("web"), {}, {}, QStringLiteral("https://x.example"), {}});
        doc->fullExpand();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList opened;
        setShellOpenHandler([&](const QString &t) { opened.append(t); });
        auto cellCenter = [&](Node *n) { return testAccess(w).treeView()->visualRect(testAccess(w).treeModel()->indexOf(n, EmailColumn)).center(); };
        QTest::mouseClick(testAccess(w).treeView()->viewport(), Qt::LeftButton, {}, cellCenter(doc->site(1)->child(0)));
        QTest::mouseClick(testAccess(w).treeView()->viewport(), Qt::LeftButton, {}, cellCenter(web));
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
        closer.start();
        selectOnly(doc, {doc->site(0)});
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Return);
        QCOMPARE(edits.count(), 0); // a site: nothing to edit
        Node *bob = doc->site(0)->child(1);
        selectOnly(doc, {bob});
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_Return);
        QCOMPARE(edits.count(), 1);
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
        QTest::keyClicks(testAccess(w).treeView(), QStringLiteral("j"));
        QVERIFY(doc->focusedNode() != doc->site(0)->child(0));
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(testAccess(w).treeView(), QStringLiteral("da"));
        QCOMPARE(doc->focusedNode(), doc->site(1)->child(1));
        QCOMPARE(doc->getSelectedNodes(), QList<Node *>{doc->site(1)->child(1)});
    }

    void createHtpasswd_warnsWithoutSelection() {
        MainWindow w;
        w.document()->clearSelection();
        TaskMessageScript script({OkResult});
        testAccess(w).actions().actionCreatePassFile->trigger();
        QCOMPARE(script.mainTexts(), QStringList{QStringLiteral("Please select a site or user from the site")});
        QCOMPARE(script.asked.first().secondText, QStringLiteral("Only the current site will be exported"));
        QCOMPARE(script.asked.first().icon, kIconWarning);
        QVERIFY(!FileDialog::lastShown);
    }

    void createHtpasswd_writesTheSiteOfTheSelection() {
        QTemporaryDir dir;
        MainWindow w;
        fillSample(w);
        Document *doc = w.document();
        doc->site(0)->data.localDir = dir.path();
        selectOnly(doc, {doc->site(0)->child(1)}); // bob: his whole site is written
        const QString file = dir.filePath(QStringLiteral("out.htpasswd"));
        FileDialog::scriptedFileNames = {file};
        testAccess(w).actions().actionCreatePassFile->trigger();
        QVERIFY(FileDialog::lastShown);
        QCOMPARE(FileDialog::lastShown->fileName, QStringLiteral(".htpasswd"));
        QCOMPARE(FileDialog::lastShown->directory, dir.path());
        QCOMPARE(FileDialog::lastShown->defaultSuffix, QStringLiteral("htpasswd"));
        QCOMPARE(FileDialog::lastShown->filterText,
                 QStringLiteral(".htpasswd Files (*.htpasswd)|*.htpasswd|All Files (*.*)|*.*"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // joanna, bob (carl is disabled), and the end after the last CR LF
        QVERIFY(lines[0].startsWith("joanna:$2a$04$") && lines[0].endsWith('\r'));
        QVERIFY(lines[1].startsWith("bob:$2a$04$"));

        // A folder that does not exist opens the dialog where it usually does; cancel writes nothing.
        doc->site(0)->data.localDir = QStringLiteral("relative/folder");
        FileDialog::scriptedFileNames = {QString()};
        testAccess(w).actions().actionCreatePassFile->trigger();
        QCOMPARE(FileDialog::lastShown->directory, QString());
    }

    void createHtpasswd_largeSiteKeepsTheEventLoopRunning() {
        QTemporaryDir dir;
        MainWindow w;
        Document *doc = w.document();
        doc->beginUpdate();
        for (int i = 0; i < 3000; ++i) {
            Record &d = doc->addUserNode(doc->site(0))->data;
            d.username = QStringLiteral("u%1").arg(i);
            d.password = QStringLiteral("p%1").arg(i);
            d.neverExpires = true;
        }
        doc->endUpdate();
        selectOnly(doc, {doc->site(0)});
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        const QString file = dir.filePath(QStringLiteral("big"));
        FileDialog::scriptedFileNames = {file};
        testAccess(w).actions().actionCreatePassFile->trigger();
        QVERIFY2(ticks > 0, "the window stood still while hashing");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), 3000);
    }

    void quickAccess_persistsInControlsSettings() {
        QTemporaryDir config;
        setConfigFolderForTesting(config.path());
        const QString file = getRibbonSettingsFileName();
        {
            MainWindow w;
            QCOMPARE(testAccess(w).commandBar()->quickAccessNames().size(), 11);
            QCOMPARE(testAccess(w).commandBar()->quickAccessNames().first(), QStringLiteral("CmdNew"));
            testAccess(w).commandBar()->setQuickAccessNames(
                {QStringLiteral("CmdPrint"), QStringLiteral("CmdNew"), QStringLiteral("Bogus")});
            w.close();
        }
        MainWindow again;
        QCOMPARE(testAccess(again).commandBar()->quickAccessNames(), (QStringList{QStringLiteral("CmdPrint"), QStringLiteral("CmdNew")}));
        QVERIFY(QFile::exists(file));
        setConfigFolderForTesting(m_config.path());
    }

    void ribbon_labelsAndKeyTips() {
        QCOMPARE(ribbonLabel(QStringLiteral("Add &Site...")), QStringLiteral("Add Site"));
        QCOMPARE(keyTipOf(QStringLiteral("Edit Sit&e...")), QStringLiteral("E"));
        QCOMPARE(keyTipOf(QStringLiteral("Clone User")), QString());
        MainWindow w;
        fillSample(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        testAccess(w).treeView()->setFocus();
        QSignalSpy prefs(testAccess(w).actions().actionPreferences, &QAction::triggered);
        QTest::keyPress(testAccess(w).treeView(), Qt::Key_Alt);
        QTest::keyRelease(testAccess(w).treeView(), Qt::Key_Alt);
        QVERIFY(testAccess(w).commandBar()->keyTipsShown());
        // The Preferences dialog opens modally: close it as soon as it is up.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        closer.start(20);
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_P); // "&Preferences"
        closer.stop();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        testAccess(w).treeView()->setFocus();
        QVERIFY(!testAccess(w).commandBar()->keyTipsShown());
        QCOMPARE(prefs.count(), 1);
        // "S" is shared (Select All, Search, Status Bar, Add Site): S2 is the Search.
        QTest::keyPress(testAccess(w).treeView(), Qt::Key_Alt);
        QTest::keyRelease(testAccess(w).treeView(), Qt::Key_Alt);
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_S);
        QVERIFY(testAccess(w).commandBar()->keyTipsShown());
        QTest::keyClick(testAccess(w).treeView(), Qt::Key_2);
        QVERIFY(testAccess(w).actions().actionFind->isChecked());
    }

    void largeList_searchFindsAndClearShowsAll() {
        MainWindow w;
        Document *doc = w.document();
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
        QTest::keyClicks(testAccess(w).searchEdit(), QStringLiteral("user99"));
        w.repaint();
        QCOMPARE(visibleUsers(w).size(), 10 * 111);
        testAccess(w).searchEdit()->clear();
        w.repaint();
        QCOMPARE(visibleUsers(w).size(), 10 * 10000);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
