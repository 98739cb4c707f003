// The window's size and place: many sites do not widen it, a saved placement cannot put it out
// of reach, a second start brings a maximised window back maximised, and the list's columns
// show ordinary data uncut. The command bar stays still under the mouse through edits, folds
// whole groups where it must, and its folded groups follow the lock.
#include "app/settings.h"
#include "file/projectfile.h"
#include "model/sort.h"
#include "model/users.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/columnlayout.h"
#include "ui/widgets/commandbar.h"
#include "ui/widgets/commandgroup.h"
#include "ui/widgets/sitetabbar.h"
#include "windowdriver.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// Sites with the given names, each holding one user with ordinary data in every column.
void writeSites(const QString &path, const QStringList &siteNames) {
    Document doc;
    const QStringList names = {QStringLiteral("christina"), QStringLiteral("wmorrison"), QStringLiteral("alexandra")};
    for (const QString &siteName : siteNames) {
        Node *site = doc.addSite(siteName);
        doc.setExpanded(site, true);
        for (int i = 0; i < names.size(); ++i) {
            Node *u = doc.addUserNode(site);
            u->data.username = names[i];
            u->data.password = QStringLiteral("Kp4#xZ8mQw");
            u->data.name = QStringLiteral("Margaret Williams");
            u->data.email = QStringLiteral("m.williams%1@example.org").arg(i);
            u->data.createdOn = dateToDateTime(QDate(2026, 12, 15));
            u->data.expiresOn = dateToDateTime(QDate(2027, 11, 28));
            u->data.disabled = i == 2;
        }
    }
    const SaveResult r = saveProject(path, doc, {});
    QVERIFY2(r.ok, qPrintable(r.errorText));
}

// The width a column needs for what it shows, as the list measures it.
int contentWidth(const QTreeView *tree, int column) {
    return static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(column);
}

QRect available(const QWidget &w) {
    return w.screen()->availableGeometry();
}

// The text import's question: its "Apply a fixed password" link.
constexpr int kFixedPasswordLink = 102;

// The command bar's buttons that show, and where they are on the bar.
QList<QPair<QToolButton *, QRect>> barButtons(CommandBar *bar) {
    QList<QPair<QToolButton *, QRect>> buttons;
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        if (b->isVisible() && b->parentWidget()->objectName() == QLatin1String("commandGroup"))
            buttons.append({b, QRect(b->mapTo(bar, QPoint()), b->size())});
    return buttons;
}

QString nameOf(const QToolButton *b) {
    return b->defaultAction() ? b->defaultAction()->objectName() : b->text().simplified();
}

QToolButton *barButton(CommandBar *bar, const QString &command) {
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->objectName() == command &&
            b->parentWidget()->objectName() == QLatin1String("commandGroup"))
            return b;
    return nullptr;
}

// A button narrower than it asks for cuts its caption in the middle.
QString squeezed(CommandBar *bar) {
    QStringList cut;
    for (const auto &[b, r] : barButtons(bar))
        if (b->width() < b->sizeHint().width())
            cut << QStringLiteral("%1 (%2 < %3)").arg(nameOf(b)).arg(b->width()).arg(b->sizeHint().width());
    return cut.join(QStringLiteral(", "));
}

// Screenshots for the documentation, taken when QG_SCREENSHOTS names a folder.
void screenshot(QWidget &w, const QString &name) {
    const QString folder = qEnvironmentVariable("QG_SCREENSHOTS");
    if (!folder.isEmpty())
        QVERIFY(w.grab().save(folder + QLatin1Char('/') + name));
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        FileDialog::scripted = true;
    }
    void cleanup() { TaskMessage::setTestHandler({}); }

    // Sixty sites with long names: the window's minimum width stays what one site gives, the
    // tabs carry the full names as tooltips, and the width saved is the window's own.
    void manySites_doNotWidenTheWindow() {
        const QString one = m_dir.filePath(QStringLiteral("one.qgf"));
        const QString sixty = m_dir.filePath(QStringLiteral("sixty.qgf"));
        writeSites(one, {QStringLiteral("Only Site")});
        QStringList names;
        for (int i = 0; i < 60; ++i)
            names << QStringLiteral("Customer portal of the regional office number %1").arg(i);
        writeSites(sixty, names);

        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(one);
        QVERIFY(d.show());
        w.resize(1000, 600);
        const int minimumWithOne = w.minimumSizeHint().width();
        w.files()->loadFile(sixty);
        QTRY_COMPARE(d.tabs->count(), 61);
        QCOMPARE(w.minimumSizeHint().width(), minimumWithOne);
        QVERIFY(w.width() <= 1000);

        QCOMPARE(d.tabs->tabToolTip(5), names[4]);
        QVERIFY2(d.tabs->tabRect(5).width() < d.tabs->fontMetrics().horizontalAdvance(names[4]),
                 "a long name is shortened on its tab");
        // The last tab is reached by the keyboard, and the bar scrolls to it.
        d.tabs->setCurrentIndex(60);
        QVERIFY(d.tabs->tabRect(60).right() <= d.tabs->width());

        w.storeViewSettings();
        QCOMPARE(w.settings().placement.width, w.width());
        QVERIFY(w.settings().placement.width <= available(w).width());
        testAccess(w).settingsSaved() = true;
    }

    // A saved placement that no longer fits is moved and cut into the available area.
    void savedPlacement_clampedToTheScreen_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("right of the screen") << 5000 << 40 << 600 << 400;
        QTest::newRow("above and left of it") << -3000 << -2000 << 600 << 400;
        QTest::newRow("larger than the screen") << 0 << 0 << 5000 << 4000;
        QTest::newRow("half over the bottom edge") << 10 << 10000 << 600 << 400;
    }
    void savedPlacement_clampedToTheScreen() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        MainWindow w;
        w.leaveSettingsAlone();
        w.settings().placement = {left, top, width, height, 0};
        w.applyViewSettings();
        const QRect area = available(w);
        QVERIFY2(area.contains(w.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5,%6 %7x%8")
                                                             .arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())
                                                             .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        // A placement that fits is kept as it was.
        MainWindow fits;
        fits.leaveSettingsAlone();
        fits.settings().placement = {area.left() + 10, area.top() + 20, area.width() - 100, area.height() - 100, 0};
        fits.applyViewSettings();
        QCOMPARE(fits.geometry(), QRect(area.left() + 10, area.top() + 20, area.width() - 100, area.height() - 100));
    }

    // Saved maximised: it opens maximised, and a second start after a minimise brings it back
    // maximised; a normal window comes back normal.
    void maximised_restoredMaximised_alsoFromASecondStart() {
        {
            MainWindow w;
            w.leaveSettingsAlone();
            w.settings().placement = {20, 20, 500, 400, 2};
            w.applyViewSettings();
            w.show();
            QTRY_VERIFY(w.isMaximized());
        }
        for (const bool maximised : {true, false}) {
            MainWindow w;
            w.leaveSettingsAlone();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            if (maximised)
                w.showMaximized();
            QTRY_COMPARE(w.isMaximized(), maximised);
            w.showMinimized();
            QTRY_VERIFY(w.isMinimized());
            w.activateFromSecondInstance();
            QTRY_VERIFY(!w.isMinimized());
            QCOMPARE(w.isMaximized(), maximised);
        }
    }

    // An edit names its step in Undo's caption, an import a longer one: every button of the bar
    // stays where it was, so a second click on the same spot runs the same command, and no
    // caption is cut. The step's name shows in the tooltip.
    void commandBar_staysStillThroughEdits_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1240 px") << 1240;
        QTest::newRow("1366 px, the screen's width") << 1366;
        QTest::newRow("1600 px, every group open") << 1600;
    }
    void commandBar_staysStillThroughEdits() {
        QFETCH(int, width);
        const QString names = m_dir.filePath(QStringLiteral("names.txt"));
        QFile f(names);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ann\r\nbob\r\n");
        f.close();
        MainWindow w;
        WindowDriver d(w);
        w.leaveSettingsAlone();
        QVERIFY(d.show());
        w.resize(width, 700);
        QTRY_COMPARE(w.width(), width);
        QApplication::processEvents();
        CommandBar *bar = testAccess(w).commandBar();
        const auto before = barButtons(bar);
        QVERIFY2(squeezed(bar).isEmpty(), qPrintable(squeezed(bar)));
        QToolButton *editSite = barButton(bar, QStringLiteral("CmdEditSite"));
        QToolButton *undo = barButton(bar, QStringLiteral("CmdUndo"));
        QVERIFY(editSite && undo && undo->isVisible());
        const QString shot = QStringLiteral("commandbar-%1-%2-edit.png").arg(width);
        screenshot(w, shot.arg(QLatin1String("before")));

        d.click(d.doc()->site(0));
        auto watch = whenShown<SiteDialog>([](SiteDialog &dialog) {
            dialog.txtSiteName->setText(QStringLiteral("Renamed"));
            QTest::mouseClick(dialog.m_okButton, Qt::LeftButton);
        });
        if (editSite->isVisible())
            QTest::mouseClick(editSite, Qt::LeftButton);
        else
            d.action("CmdEditSite")->trigger(); // from the folded group's menu
        QCOMPARE(d.doc()->site(0)->data.name, QStringLiteral("Renamed"));
        QCOMPARE(d.action("CmdUndo")->text(), QStringLiteral("&Undo Edit Site"));
        QVERIFY(undo->toolTip().startsWith(QStringLiteral("Undo Edit Site")));
        QApplication::processEvents();
        screenshot(w, shot.arg(QLatin1String("after")));
        auto compare = [&](const char *after) {
            const auto now = barButtons(bar);
            QCOMPARE(now.size(), before.size());
            for (qsizetype i = 0; i < now.size(); ++i)
                QVERIFY2(now[i] == before[i], qPrintable(QStringLiteral("%1 moved after %2").arg(nameOf(now[i].first),
                                                                                              QLatin1String(after))));
        };
        compare("an edit");
        for (const auto &[b, r] : before)
            QVERIFY2(bar->childAt(r.center()) == b, qPrintable(nameOf(b) + QStringLiteral(" is not under its spot")));

        FileDialog::scriptedFileNames = {names};
        TaskMessageScript msgs({kFixedPasswordLink}, OkResult);
        PasswordScript pass({QStringLiteral("pw")});
        d.action("CmdImportText")->trigger();
        QCOMPARE(d.doc()->siteCount(), 2);
        QVERIFY(undo->toolTip().startsWith(QStringLiteral("Undo Import From Text File")));
        QApplication::processEvents();
        compare("an import");
        if (width >= 1600)
            for (CommandGroup *g : bar->findChildren<CommandGroup *>())
                QVERIFY2(!g->isCollapsed(), qPrintable(g->label()));
        QVERIFY2(squeezed(bar).isEmpty(), qPrintable(squeezed(bar)));
        testAccess(w).settingsSaved() = true;
    }

    // Where the window is too narrow whole groups fold into one button each; a folded group
    // whose commands the lock disables is disabled with them, and comes back on unlocking.
    void commandBar_foldedGroupsFollowTheLock() {
        MainWindow w;
        WindowDriver d(w);
        w.leaveSettingsAlone();
        QVERIFY(d.show());
        w.resize(800, 600);
        QApplication::processEvents();
        CommandBar *bar = testAccess(w).commandBar();
        QVERIFY2(squeezed(bar).isEmpty(), qPrintable(squeezed(bar)));
        CommandGroup *sites = nullptr;
        for (CommandGroup *g : bar->findChildren<CommandGroup *>())
            if (g->label() == QLatin1String("Sites"))
                sites = g;
        QVERIFY(sites && sites->isCollapsed());
        QVERIFY(sites->collapsedButton()->isEnabled());
        w.lockWindow(true);
        QVERIFY(w.locked());
        QVERIFY(!sites->collapsedButton()->isEnabled());
        w.lockWindow(false);
        QVERIFY(!w.locked());
        QVERIFY(sites->collapsedButton()->isEnabled());
        testAccess(w).settingsSaved() = true;
    }

    // The recent files in the application menu read from the left, as a list does, not centred.
    void recentFiles_leftAligned() {
        MainWindow w;
        WindowDriver d(w);
        w.leaveSettingsAlone();
        QVERIFY(d.show());
        CommandBar *bar = testAccess(w).commandBar();
        const QString file = QStringLiteral("/home/user/a.qgf");
        bar->setRecentFiles({file});
        QTest::mouseClick(bar->findChild<QToolButton *>(QStringLiteral("appMenuButton")), Qt::LeftButton);
        QWidget *popup = nullptr;
        QTRY_VERIFY((popup = QApplication::activePopupWidget()));
        QToolButton *entry = nullptr;
        for (QToolButton *b : popup->findChildren<QToolButton *>())
            if (b->toolTip() == file)
                entry = b;
        QVERIFY(entry);
        const QImage image = entry->grab().toImage();
        const QRgb background = image.pixel(image.width() - 2, image.height() / 2);
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() - 2; ++x)
                if (image.pixel(x, y) != background)
                    right = std::max(right, x);
        QVERIFY2(right >= 0 && right < image.width() / 2,
                 qPrintable(QStringLiteral("the entry's text ends at %1 of %2").arg(right).arg(image.width())));
        popup->close();
        testAccess(w).settingsSaved() = true;
    }

    // Ordinary data fits the columns as the window first shows them, the "Disabled" title
    // included; a double click on a divider fits the column to what it shows.
    void defaultColumns_fitOrdinaryData_doubleClickFits() {
        const QString file = m_dir.filePath(QStringLiteral("columns.qgf"));
        writeSites(file, {QStringLiteral("Site")});
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(file);
        QVERIFY(d.show());
        QHeaderView *h = d.tree->header();
        for (const int c : {UsernameColumn, PasswordColumn, DisabledColumn, ExpiresColumn, CreatedColumn, NameColumn,
                            EmailColumn}) {
            QVERIFY2(h->sectionSize(c) >= contentWidth(d.tree, c),
                     qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(h->sectionSize(c)).arg(contentWidth(d.tree, c))));
            QVERIFY2(h->sectionSize(c) >= h->sectionSizeHint(c), qPrintable(QStringLiteral("title of column %1").arg(c)));
        }

        h->resizeSection(EmailColumn, 40);
        const int divider = h->sectionViewportPosition(EmailColumn) + h->sectionSize(EmailColumn) - 1;
        QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, QPoint(divider, h->height() / 2));
        QCOMPARE(h->sectionSize(EmailColumn), std::max(contentWidth(d.tree, EmailColumn), h->sectionSizeHint(EmailColumn)));
        testAccess(w).settingsSaved() = true;
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
