// The window's own preferences: column layout, header popup, placement, theme and the
// options the Preferences dialog applies at once.
#include "app/settings.h"
#include "file/filelock.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/widgets/columnlayout.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreeview.h"
#include "ui/dialogs/taskmessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace qg;

namespace {

// Runs f on the Preferences dialog once it is up.
void whenShown(std::function<void(PreferencesDialog *)> f) {
    // Must be called before editPreferences(), which blocks until the dialog closes. The timer
    // fires from the dialog's own event loop.
    QTimer::singleShot(0, [f] {
        auto *dialog = qobject_cast<PreferencesDialog *>(QApplication::activeModalWidget());
        // No dialog yet, or some other modal window on top: look again 10 ms later until the
        // Preferences dialog is the active one.
        if (!dialog) {
            QTimer::singleShot(10, [f] { whenShown(f); });
            return;
        }
        // f has to end with accept() or reject(), or editPreferences() would not return to the
        // test.
        f(dialog);
    });
}

QList<int> widths(const MainWindow &w) {
    QList<int> widths;
    // Goes by logical column, not by place on screen, so results stay comparable after a move. Qt
    // reports 0 for a hidden column.
    for (int c = 0; c < kListColumnCount; ++c)
        widths << testAccess(w).treeView()->header()->sectionSize(c);
    return widths;
}

QString makeFile(const QTemporaryDir &dir) {
    // The name is fixed, so a second call with the same folder overwrites the first file. Leaving
    // the function closes the file and flushes its contents.
    const QString path = dir.filePath(QStringLiteral("users.qgf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

} // namespace

// The tests change the settings and call applyViewSettings() to bring them to the widgets, or
// change the widgets and call storeViewSettings() for the way back. Those about the Preferences
// dialog queue their clicks with whenShown() and then open it.
class TestLayout : public QObject {
    Q_OBJECT
    QTemporaryDir m_config; // settings of this run only
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
    }
    // Also runs after a failed test, so a leftover script cannot answer the boxes of the next one.
    void cleanup() { TaskMessage::setTestHandler({}); }

    void firstStart_designWidths_resetGivesResetWidths() {
        MainWindow w;
        w.applyViewSettings(); // no settings file: every column key missing
        // The design widths, widened where ordinary content would not fit the font.
        const QList<int> design{130, 100, 55, 80, 80, 130, 149, 523};
        // The last column is left out because it takes up the spare width. For the others the
        // larger value wins: column 2 is 55 wide unless the font needs more.
        for (int c = 0; c < kListColumnCount - 1; ++c)
            QCOMPARE(widths(w)[c], std::max(design[c], w.view()->columnLayout()->typicalWidth(c)));

        // Changes both order and visibility, so that the reset has something of each to undo.
        testAccess(w).treeView()->header()->moveSection(3, 0);
        testAccess(w).treeView()->header()->hideSection(5);
        // One answer per trigger of Reset: first No, then Yes.
        TaskMessageScript script({NoResult, YesResult});
        QMenu *menu = w.view()->columnLayout()->createMenu(&w);
        QAction *reset = menu->actions().last();
        QCOMPARE(reset->text(), QStringLiteral("&Reset"));
        reset->trigger(); // No: nothing changes
        QCOMPARE(testAccess(w).treeView()->header()->logicalIndex(0), 3);
        reset->trigger();
        QCOMPARE(script.asked.size(), 2);
        QCOMPARE(script.asked[0].mainText, QStringLiteral("Are you sure you want to reset the header columns?"));
        QCOMPARE(script.asked[0].secondText, QStringLiteral("This action cannot be undone"));
        // Seven widths only, as column 7 is checked on its own below. It may be wider than 523
        // when the window has room.
        const QList<int> resetWidths{180, 100, 60, 90, 95, 180, 160};
        for (int c = 0; c < kListColumnCount - 1; ++c)
            QCOMPARE(widths(w)[c], std::max(resetWidths[c], w.view()->columnLayout()->typicalWidth(c)));
        QVERIFY(widths(w)[7] >= 523);
        for (int c = 0; c < kListColumnCount; ++c) {
            QCOMPARE(testAccess(w).treeView()->header()->visualIndex(c), c);
            QVERIFY(!testAccess(w).treeView()->header()->isSectionHidden(c));
        }
        // The tree column follows whichever column stands first, so it must be back at 0 together
        // with the order.
        QCOMPARE(testAccess(w).treeModel()->appearance().mainColumn, 0);
        delete menu;
    }

    void columnsRoundTripThroughSettings() {
        MainWindow w;
        // Width, position and visibility differ per column: column 0 gets width 50 at position 7,
        // column 7 gets 57 at position 0, and column 2 is hidden.
        for (int c = 0; c < kListColumnCount; ++c)
            w.settings().columns[size_t(c)] = {50 + c, kListColumnCount - 1 - c, c != 2};
        w.applyViewSettings();
        QCOMPARE(testAccess(w).treeView()->header()->logicalIndex(0), 7);
        QCOMPARE(testAccess(w).treeModel()->appearance().mainColumn, 7);
        QVERIFY(testAccess(w).treeView()->header()->isSectionHidden(2));
        w.storeViewSettings();
        // Column 2 must come back as 52 although it is hidden and its header section reports 0.
        // The parentheses keep the commas in the braces from splitting the macro's arguments.
        for (int c = 0; c < kListColumnCount - 1; ++c)
            QCOMPARE(w.settings().columns[size_t(c)], (ColumnSetting{50 + c, kListColumnCount - 1 - c, c != 2}));
    }

    void popup_hidingLastColumn_movesSpareWidth() {
        MainWindow w;
        w.resize(1400, 600);
        w.show();
        // The list's width is only settled once the window is on screen, and the checks below
        // depend on it.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMenu *menu = w.view()->columnLayout()->createMenu(&w);
        QCOMPARE(menu->actions().size(), 10);
        QCOMPARE(menu->actions()[6]->text(), QStringLiteral("E&mail/Site"));
        QVERIFY(menu->actions()[7]->isChecked());
        // Taken before column 7 is hidden, to show afterwards that its neighbour grew.
        const int before = testAccess(w).treeView()->header()->sectionSize(6);
        menu->actions()[7]->trigger();
        QVERIFY(testAccess(w).treeView()->header()->isSectionHidden(7));
        QCOMPARE(w.view()->columnLayout()->spareColumn(), 6);
        // Column 6 now reaches the list's right edge instead of leaving a blank strip.
        QVERIFY(testAccess(w).treeView()->header()->sectionSize(6) > before);
        // Equal lengths mean neither a gap at the right nor a need to scroll sideways.
        QCOMPARE(testAccess(w).treeView()->header()->length(), testAccess(w).treeView()->viewport()->width());
        delete menu;
    }

    void dragToFirstPlace_makesTreeColumn() {
        MainWindow w;
        // moveSection() takes places on screen, so logical column 5 is first translated with
        // visualIndex().
        testAccess(w).treeView()->header()->moveSection(testAccess(w).treeView()->header()->visualIndex(5), 0);
        QCOMPARE(testAccess(w).treeModel()->appearance().mainColumn, 5);
        QCOMPARE(testAccess(w).treeView()->treePosition(), 5);
        // Column 7 is still the last one on screen. Moving column 2 to the end below hands the
        // spare width over to it.
        QCOMPARE(w.view()->columnLayout()->spareColumn(), 7);
        testAccess(w).treeView()->header()->moveSection(testAccess(w).treeView()->header()->visualIndex(2), kListColumnCount - 1);
        QCOMPARE(w.view()->columnLayout()->spareColumn(), 2);
    }

    void maximisedPlacement_roundTrip() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quillgate.Settings"));
        {
            MainWindow w;
            // The last value is the window state. In these tests 0 is normal, 1 minimised and 2
            // maximised.
            w.settings().placement = {40, 30, 800, 500, 0};
            w.applyViewSettings();
            w.show();
            QCOMPARE(w.geometry().size(), QSize(800, 500));
            w.showMaximized();
            // The window system may apply the change later, so this waits for it rather than
            // checking once.
            QTRY_VERIFY(w.isMaximized());
            w.storeViewSettings();
            QCOMPARE(w.settings().placement.windowState, 2);
            // The size stored is the normal one, not that of the maximised window, or there would
            // be nothing to go back to.
            QCOMPARE(w.settings().placement.width, 800);
            QCOMPARE(w.settings().placement.height, 500);
            QVERIFY(saveSettings(file, w.settings()));
        }
        // A second window plays the next start and knows the first one only through the saved
        // file.
        MainWindow w;
        loadSettings(file, w.settings());
        QCOMPARE(w.settings().placement.windowState, 2);
        w.applyViewSettings();
        // The state is already set before show(), so the window opens maximised straight away.
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        w.show();
        w.showNormal();
        QTRY_COMPARE(w.geometry().size(), QSize(800, 500));
    }

    void storedMinimisedState_opensNormal() {
        MainWindow w;
        // State 1 is what a window closed while minimised would leave. It is dropped on applying,
        // so the program does not start out of sight.
        w.settings().placement = {10, 10, 700, 400, 1};
        w.applyViewSettings();
        QVERIFY(!(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    }

    void lockOption_onWithoutFile_off_releases() {
        QTemporaryDir dir;
        MainWindow w;
        // On with no file open: nothing to lock.
        whenShown([](PreferencesDialog *d) {
            d->m_lockOpenedFilesCheck->setChecked(true);
            d->accept();
        });
        w.editPreferences();
        QVERIFY(w.settings().options.lockOpenedFiles);
        QVERIFY(!testAccess(w).holdsLock());

        // Off with a file open and locked: the lock goes at once.
        testAccess(w).setFileName(makeFile(dir));
        // The option is still on from the step before, so naming an existing file is enough to
        // take the lock.
        QVERIFY(testAccess(w).holdsLock());
        // holdsLock() is the window's own account, while isFileLocked() asks about the file
        // itself. Both must agree at each step.
        QVERIFY(isFileLocked(testAccess(w).fileName()));
        whenShown([](PreferencesDialog *d) {
            d->m_lockOpenedFilesCheck->setChecked(false);
            d->accept();
        });
        w.editPreferences();
        QVERIFY(!testAccess(w).holdsLock());
        QVERIFY(!isFileLocked(testAccess(w).fileName()));

        // On again with the file open: it is locked right away.
        whenShown([](PreferencesDialog *d) {
            d->m_lockOpenedFilesCheck->setChecked(true);
            d->accept();
        });
        w.editPreferences();
        QVERIFY(testAccess(w).holdsLock());
        QVERIFY(isFileLocked(testAccess(w).fileName()));
    }

    void cancel_changesNothing() {
        MainWindow w;
        // A copy, not a reference, so it keeps the old values for the comparison after the dialog
        // closes.
        const QuillgateOptions before = w.settings().options;
        const QColor base = testAccess(w).treeView()->palette().color(QPalette::Base);
        whenShown([](PreferencesDialog *d) {
            d->m_themeCombo->setCurrentIndex(2);
            d->m_clickEmailCheck->setChecked(false);
            d->m_lockOpenedFilesCheck->setChecked(true);
            // Three options were changed in the dialog, and reject() must drop them all, including
            // the theme, whose effect would show in the list's palette.
            d->reject();
        });
        w.editPreferences();
        QVERIFY(w.settings().options == before);
        QCOMPARE(testAccess(w).treeView()->palette().color(QPalette::Base), base);
        QVERIFY(!testAccess(w).holdsLock());
    }

    void themeSwitch_changesListColours() {
        MainWindow w;
        // Theme 1 is light and 2 is dark. Set outright, so the starting point does not depend on
        // the default.
        w.settings().options.theme = 1;
        w.setVisualStyle();
        QVERIFY(!w.darkStyle());
        QVERIFY(!testAccess(w).treeView()->treeHeader()->dark);
        const QColor light = testAccess(w).treeView()->palette().color(QPalette::Base);
        // The light colour is only checked for not being the dark one, so the test is not tied to
        // its exact value.
        QVERIFY(light != QColor(0x20, 0x20, 0x20));

        whenShown([](PreferencesDialog *d) {
            d->m_themeCombo->setCurrentIndex(2);
            d->accept();
        });
        w.editPreferences();
        QCOMPARE(w.settings().options.theme, 2);
        QVERIFY(w.darkStyle());
        QVERIFY(testAccess(w).treeView()->treeHeader()->dark);
        QCOMPARE(testAccess(w).treeView()->palette().color(QPalette::Base), QColor(0x20, 0x20, 0x20));
        QCOMPARE(testAccess(w).treeView()->palette().color(QPalette::Text), QColor(Qt::white));
        QVERIFY(testAccess(w).treeModel()->appearance().dark);
        // The switch must not leave painting turned off, or the window would stop redrawing.
        QVERIFY(w.updatesEnabled());
    }

    void clickOnEmail_appliesAtOnce() {
        MainWindow w;
        // Turned on and applied first, so the false found below can only come from the dialog.
        w.settings().options.clickOnEmail = true;
        w.applyViewSettings();
        whenShown([](PreferencesDialog *d) {
            d->m_clickEmailCheck->setChecked(false);
            d->accept();
        });
        w.editPreferences();
        // The option is held in two places, the list's options and the model's appearance, and
        // both must follow without a restart.
        QVERIFY(!testAccess(w).options().clickOnEmail);
        QVERIFY(!testAccess(w).treeModel()->appearance().clickOnEmail);
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
