// The window's own preferences: column layout, header popup, placement, theme and the
// options the Preferences dialog applies at once.
#include "file/filelock.h"
#include "ui/frmoptions.h"
#include "ui/headermenu.h"
#include "ui/listmodel.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"
#include "ui/msgbox.h"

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
void WhenShown(std::function<void(TFrmOptions *)> f) {
    // Must be called before CmdPreferencesExecute, which returns only after the dialog has closed;
    // the timer then fires while the dialog is running. Until the dialog is the active modal
    // widget, the check repeats every 10 ms.
    QTimer::singleShot(0, [f] {
        auto *dialog = qobject_cast<TFrmOptions *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, [f] { WhenShown(f); });
            return;
        }
        f(dialog);
    });
}

// Goes by logical column, so moving columns does not change the order of the list. QHeaderView
// reports 0 for a hidden one.
QList<int> Widths(const TFrmMain &w) {
    QList<int> widths;
    for (int c = 0; c < kListColumnCount; ++c)
        widths << w.Lista->header()->sectionSize(c);
    return widths;
}

// The file only has to exist so that it can be locked; its content does not matter.
QString MakeFile(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("users.qgf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { TMsgBox::SetTestHandler({}); }

    void firstStart_designWidths_resetGivesResetWidths() {
        TFrmMain w;
        w.ApplyViewSettings(); // no settings file: every column key missing
        QCOMPARE(Widths(w), (QList<int>{130, 100, 55, 80, 80, 130, 149, 523}));

        // Order and visibility are disturbed first, so the reset has more to restore than widths.
        w.Lista->header()->moveSection(3, 0);
        w.Lista->header()->hideSection(5);
        // Answers for the two triggers below, in that order: the first is refused, the second
        // confirmed.
        TMsgBoxScript script({mrNo, mrYes});
        QMenu *menu = w.ColumnLayout()->CreateMenu(&w);
        QAction *reset = menu->actions().last();
        QCOMPARE(reset->text(), QStringLiteral("&Reset"));
        reset->trigger(); // No: nothing changes
        QCOMPARE(w.Lista->header()->logicalIndex(0), 3);
        reset->trigger();
        QCOMPARE(script.Asked.size(), 2);
        QCOMPARE(script.Asked[0].FMainText, QStringLiteral("Are you sure you want to reset the header columns?"));
        QCOMPARE(script.Asked[0].FSecondText, QStringLiteral("This action cannot be undone"));
        QCOMPARE(Widths(w).mid(0, 7), (QList<int>{180, 100, 60, 90, 95, 180, 160}));
        // The last column takes up the spare width of the list, so only its lower bound is fixed.
        QVERIFY(Widths(w)[7] >= 523);
        for (int c = 0; c < kListColumnCount; ++c) {
            QCOMPARE(w.Lista->header()->visualIndex(c), c);
            QVERIFY(!w.Lista->header()->isSectionHidden(c));
        }
        QCOMPARE(w.ListModel->Appearance().MainColumn, 0);
        delete menu;
    }

    void columnsRoundTripThroughSettings() {
        TFrmMain w;
        // Gives widths 50 to 57, reverses the order and hides column 2. Column 2, for example,
        // gets {52, 5, false}, and column 7 moves to the front.
        for (int c = 0; c < kListColumnCount; ++c)
            w.Settings.Columns[size_t(c)] = {50 + c, kListColumnCount - 1 - c, c != 2};
        w.ApplyViewSettings();
        QCOMPARE(w.Lista->header()->logicalIndex(0), 7);
        QCOMPARE(w.ListModel->Appearance().MainColumn, 7);
        QVERIFY(w.Lista->header()->isSectionHidden(2));
        w.StoreViewSettings();
        // Hidden column 2 must come back with its width of 52, although the header reports 0 for
        // it while it is hidden.
        for (int c = 0; c < kListColumnCount - 1; ++c)
            QCOMPARE(w.Settings.Columns[size_t(c)], (TColumnSetting{50 + c, kListColumnCount - 1 - c, c != 2}));
    }

    void popup_hidingLastColumn_movesSpareWidth() {
        TFrmMain w;
        // Wide enough to leave spare width beyond the columns, which the last visible one has to
        // fill.
        w.resize(1400, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMenu *menu = w.ColumnLayout()->CreateMenu(&w);
        QCOMPARE(menu->actions().size(), 10);
        QCOMPARE(menu->actions()[6]->text(), QStringLiteral("&Email/Site"));
        QVERIFY(menu->actions()[7]->isChecked());
        const int before = w.Lista->header()->sectionSize(6);
        // The entry was ticked, so triggering it unticks it and hides column 7; the spare width
        // then passes to column 6.
        menu->actions()[7]->trigger();
        QVERIFY(w.Lista->header()->isSectionHidden(7));
        QCOMPARE(w.ColumnLayout()->SpareColumn(), 6);
        // Column 6 now reaches the list's right edge instead of leaving a blank strip.
        QVERIFY(w.Lista->header()->sectionSize(6) > before);
        QCOMPARE(w.Lista->header()->length(), w.Lista->viewport()->width());
        delete menu;
    }

    void dragToFirstPlace_makesTreeColumn() {
        TFrmMain w;
        // moveSection takes positions, not logical columns, so the present position of column 5 is
        // looked up first.
        w.Lista->header()->moveSection(w.Lista->header()->visualIndex(5), 0);
        QCOMPARE(w.ListModel->Appearance().MainColumn, 5);
        QCOMPARE(w.Lista->treePosition(), 5);
        QCOMPARE(w.ColumnLayout()->SpareColumn(), 7);
        w.Lista->header()->moveSection(w.Lista->header()->visualIndex(2), kListColumnCount - 1);
        // The spare width belongs to whichever column is rightmost, so it passes from column 7 to
        // column 2.
        QCOMPARE(w.ColumnLayout()->SpareColumn(), 2);
    }

    void maximisedPlacement_roundTrip() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quillgate.Settings"));
        {
            TFrmMain w;
            // Left, top, width, height and window state; 0 is the normal state, 1 minimised and 2
            // maximised.
            w.Settings.Placement = {40, 30, 800, 500, 0};
            w.ApplyViewSettings();
            w.show();
            QCOMPARE(w.geometry().size(), QSize(800, 500));
            w.showMaximized();
            QTRY_VERIFY(w.isMaximized());
            // Stored while maximised: the state becomes 2, but width and height must stay those of
            // the normal window, or the window could not return to 800 by 500 later.
            w.StoreViewSettings();
            QCOMPARE(w.Settings.Placement.WindowState, 2);
            QCOMPARE(w.Settings.Placement.Width, 800);
            QCOMPARE(w.Settings.Placement.Height, 500);
            QVERIFY(SaveSettings(file, w.Settings));
        }
        TFrmMain w;
        LoadSettings(file, w.Settings);
        QCOMPARE(w.Settings.Placement.WindowState, 2);
        w.ApplyViewSettings();
        // The state has to be set before show(), so that the window opens maximised straight away.
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        w.show();
        w.showNormal();
        QTRY_COMPARE(w.geometry().size(), QSize(800, 500));
    }

    void storedMinimisedState_opensNormal() {
        TFrmMain w;
        // A window closed while minimised must not open that way again, so state 1 is treated as
        // normal.
        w.Settings.Placement = {10, 10, 700, 400, 1};
        w.ApplyViewSettings();
        QVERIFY(!(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    }

    void lockOption_onWithoutFile_off_releases() {
        QTemporaryDir dir;
        TFrmMain w;
        // On with no file open: nothing to lock.
        WhenShown([](TFrmOptions *d) {
            d->ChkLockOpenedFiles->setChecked(true);
            d->accept();
        });
        w.CmdPreferencesExecute();
        QVERIFY(w.Settings.Options.LockOpenedFiles);
        // -1 means that no lock is held.
        QCOMPARE(w.fLockHandle, -1);

        // Off with a file open and locked: the lock goes at once.
        w.CurrentFileName = MakeFile(dir);
        // Setting CurrentFileName directly opens nothing, so the lock that goes with an open file
        // is taken by hand here.
        w.fLockHandle = LockProjectFile(w.CurrentFileName);
        QVERIFY(w.fLockHandle >= 0);
        QVERIFY(IsFileLocked(w.CurrentFileName));
        WhenShown([](TFrmOptions *d) {
            d->ChkLockOpenedFiles->setChecked(false);
            d->accept();
        });
        w.CmdPreferencesExecute();
        QCOMPARE(w.fLockHandle, -1);
        QVERIFY(!IsFileLocked(w.CurrentFileName));

        // On again with the file open: it is locked right away.
        WhenShown([](TFrmOptions *d) {
            d->ChkLockOpenedFiles->setChecked(true);
            d->accept();
        });
        w.CmdPreferencesExecute();
        QVERIFY(w.fLockHandle >= 0);
        QVERIFY(IsFileLocked(w.CurrentFileName));
        // The test releases the lock it still holds, before the folder with the file is removed.
        UnlockProjectFile(w.fLockHandle);
    }

    void cancel_changesNothing() {
        TFrmMain w;
        const TQuillgateOptions before = w.Settings.Options;
        // The colour is noted beforehand, so the check covers a theme that was applied while the
        // dialog was open and not taken back.
        const QColor base = w.Lista->palette().color(QPalette::Base);
        WhenShown([](TFrmOptions *d) {
            d->CmbTheme->setCurrentIndex(2);
            d->ChkClickEmail->setChecked(false);
            d->ChkLockOpenedFiles->setChecked(true);
            d->reject();
        });
        w.CmdPreferencesExecute();
        QVERIFY(w.Settings.Options == before);
        QCOMPARE(w.Lista->palette().color(QPalette::Base), base);
        QCOMPARE(w.fLockHandle, -1);
    }

    void themeSwitch_changesListColours() {
        TFrmMain w;
        // Starts from an explicit light theme, so the switch to 2 below is a real change.
        w.Settings.Options.Theme = 1;
        w.SetVisualStyle();
        QVERIFY(!w.DarkStyle());
        QVERIFY(!w.Lista->Header()->Dark);
        const QColor light = w.Lista->palette().color(QPalette::Base);
        QVERIFY(light != QColor(0x20, 0x20, 0x20));

        WhenShown([](TFrmOptions *d) {
            d->CmbTheme->setCurrentIndex(2);
            d->accept();
        });
        w.CmdPreferencesExecute();
        QCOMPARE(w.Settings.Options.Theme, 2);
        QVERIFY(w.DarkStyle());
        QVERIFY(w.Lista->Header()->Dark);
        QCOMPARE(w.Lista->palette().color(QPalette::Base), QColor(0x20, 0x20, 0x20));
        QCOMPARE(w.Lista->palette().color(QPalette::Text), QColor(Qt::white));
        QVERIFY(w.ListModel->Appearance().Dark);
        // Painting must be on again after the switch, or the window would stay frozen.
        QVERIFY(w.updatesEnabled());
    }

    void clickOnEmail_appliesAtOnce() {
        TFrmMain w;
        w.Settings.Options.ClickOnEmail = true;
        w.ApplyViewSettings();
        WhenShown([](TFrmOptions *d) {
            d->ChkClickEmail->setChecked(false);
            d->accept();
        });
        w.CmdPreferencesExecute();
        // The new value has to reach both the window's own options and the list's appearance,
        // without a restart or another ApplyViewSettings call from the test.
        QVERIFY(!w.AppOptions.ClickOnEmail);
        QVERIFY(!w.ListModel->Appearance().ClickOnEmail);
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
