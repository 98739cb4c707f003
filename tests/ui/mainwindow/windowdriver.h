#pragma once
// Drives the real main window as a user does: clicks on rows of the list, keys, the search box,
// the site tabs and the commands, all found by their object names. The window is shown and
// active, so the window's shortcuts take the keys.
#include "file/projectfile.h"
#include "model/document.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/usertreemodel.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeView>
#include <QtTest>

namespace qgtest {

class WindowDriver {
public:
    explicit WindowDriver(qg::MainWindow &window) : w(window) {
        tree = w.findChild<QTreeView *>(QStringLiteral("userList"));
        search = w.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        tabs = w.findChild<QTabBar *>(QStringLiteral("siteTabs"));
        model = tree ? qobject_cast<qg::UserTreeModel *>(tree->model()) : nullptr;
    }
    bool ready() const { return tree && search && tabs && model; }

    // Shows the window and makes it the active one, as the window's shortcuts want.
    bool show() {
        w.show();
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    }

    qg::Document *doc() const { return w.document(); }
    QAction *action(const char *name) const { return w.findChild<QAction *>(QString::fromLatin1(name)); }

    // A row the list shows: its site is on the list and open, and the search and filters keep it.
    bool shown(const qg::Node *n) const {
        const QModelIndex i = model->indexOf(n);
        return i.isValid() && (!i.parent().isValid() || tree->isExpanded(i.parent()));
    }

    // A click on the row's middle, scrolled into sight first as the user would.
    void click(qg::Node *n, Qt::KeyboardModifiers mods = {}) {
        const QModelIndex i = model->indexOf(n);
        QVERIFY2(shown(n), "clicking a row that the list does not show");
        tree->scrollTo(i);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, tree->visualRect(i).center());
    }

    // A click below the last row.
    void clickEmptySpace() {
        const QModelIndex last = tree->indexAt(QPoint(5, tree->viewport()->height() - 3));
        QVERIFY2(!last.isValid(), "the list has no empty space left under its rows");
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(tree->viewport()->width() / 2,
                                                                      tree->viewport()->height() - 3));
    }

    // A key pressed while the list has the focus.
    void key(int key, Qt::KeyboardModifiers mods = {}) {
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key(key), mods);
    }
    void typeSearch(const QString &text) {
        search->setFocus();
        QTest::keyClicks(search, text);
    }
    void escapeSearch() { QTest::keyClick(search, Qt::Key_Escape); }

    void clickHeader(int column) {
        QHeaderView *h = tree->header();
        const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }

    void clickTab(int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }

    bool dirty() const { return w.windowTitle().contains(QLatin1Char('*')); }

    qg::MainWindow &w;
    QTreeView *tree = nullptr;
    QLineEdit *search = nullptr;
    QTabBar *tabs = nullptr;
    qg::UserTreeModel *model = nullptr;
};

// Every site and user record, in tree order, and how many users each site has.
struct Snapshot {
    QList<qg::Record> records;
    QList<int> userCounts;
    Snapshot() = default;
    explicit Snapshot(const qg::Document &doc) {
        for (int s = 0; s < doc.siteCount(); ++s) {
            records << doc.site(s)->data;
            userCounts << doc.site(s)->childCount();
            for (int u = 0; u < doc.site(s)->childCount(); ++u)
                records << doc.site(s)->child(u)->data;
        }
    }
    bool operator==(const Snapshot &o) const { return records == o.records && userCounts == o.userCounts; }
    QString summary() const {
        QStringList parts;
        int k = 0;
        for (int count : userCounts) {
            QStringList users;
            for (int u = 1; u <= count; ++u)
                users << records[k + u].username;
            parts << records[k].name + QStringLiteral(": ") + users.join(QLatin1Char(','));
            k += count + 1;
        }
        return parts.join(QStringLiteral(" | "));
    }
};

} // namespace qgtest
