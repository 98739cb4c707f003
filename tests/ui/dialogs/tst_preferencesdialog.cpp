/*
 * Checks that the Preferences dialog carries a QuillgateOptions record into its controls and back
 * out again. Some tests build the dialog directly and read its controls or options(); the others
 * go through executeOptionsDialog(), which blocks until the dialog closes. For those, whenShown()
 * has to be called first, so that its callback is already queued when the modal loop starts.
 * changed() supplies a record that differs from the defaults, and whole records are compared at
 * the end, so a field that is lost or overwritten shows up.
 */
#include "app/update.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/taskmessage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace qg;

namespace {

// Every option the dialog shows, set away from its default.
QuillgateOptions changed() {
    // Starts from the defaults, so a field not assigned below, such as checkNewVersionStartup,
    // keeps its default and a test that cares about it sets it itself.
    QuillgateOptions o;
    o.reopenLastFile = false;
    o.clickOnEmail = false;
    o.allowColonUsername = true;
    o.passwordSize = 23;
    o.passwordUpper = false;
    // One character class has to stay on: with all four off the dialog refuses OK, and the tests
    // that press OK with this record would never get out of the modal loop.
    o.passwordLower = true;
    o.passwordNumbers = false;
    o.passwordSymbols = false;
    o.lockOpenedFiles = true;
    o.theme = 2;
    o.passiveMode = true;
    o.hidePassOnStart = false;
    o.hidePassOnRestore = false;
    o.hidePassOnFocus = true;
    o.lockOnMinimize = false;
    // Zero is a real setting here, not a missing one: the spin box shows it as "Never".
    o.clipboardClearDelay = 0;
    o.bcryptCost = 12;
    o.passwordNoLookAlikes = true;
    o.idleLockMinutes = 10;
    return o;
}

// Runs f on the Preferences dialog once it is up.
void whenShown(std::function<void(PreferencesDialog *)> f) {
    // The timer cannot fire until an event loop runs, which is the dialog's own. The callback is
    // captured by value because this function has returned by then.
    QTimer::singleShot(0, [f] {
        auto *dialog = qobject_cast<PreferencesDialog *>(QApplication::activeModalWidget());
        // The cast gives null both when no modal widget is up yet and when a different one is, and
        // either case tries again 10 ms later.
        if (!dialog) {
            QTimer::singleShot(10, [f] { whenShown(f); });
            return;
        }
        f(dialog);
    });
}

} // namespace

class TestPreferencesDialog : public QObject {
    Q_OBJECT

private slots:
    void controlsShowTheRecord() {
        const QuillgateOptions o = changed();
        PreferencesDialog f(o);
        QCOMPARE(f.windowTitle(), QStringLiteral(" Preferences"));
        QCOMPARE(f.m_pages->count(), 3);
        QCOMPARE(f.m_pages->currentIndex(), 0);
        QCOMPARE(f.m_pages->tabText(0), QStringLiteral("General"));
        QCOMPARE(f.m_pages->tabText(1), QStringLiteral("Security"));
        QCOMPARE(f.m_pages->tabText(2), QStringLiteral("Advanced"));
        QCOMPARE(f.m_themeCombo->count(), 3);
        QCOMPARE(f.m_themeCombo->currentIndex(), 2);
        QCOMPARE(f.m_checkReopenLastFile->isChecked(), o.reopenLastFile);
        QCOMPARE(f.m_clickEmailCheck->isChecked(), o.clickOnEmail);
        QCOMPARE(f.m_lockOpenedFilesCheck->isChecked(), o.lockOpenedFiles);
        // The switch shows only where the check is built in.
        QCOMPARE(f.m_checkNewVersionCheck != nullptr, kUpdateCheckBuilt);
        if (f.m_checkNewVersionCheck)
            QCOMPARE(f.m_checkNewVersionCheck->isChecked(), o.checkNewVersionStartup);
        QCOMPARE(f.m_allowColonUsernameCheck->isChecked(), o.allowColonUsername);
        QCOMPARE(f.m_passSizeSpin->value(), 23);
        // The limits matter to handEditedSize_keptUnlessChanged(), which relies on 150 lying above
        // the maximum.
        QCOMPARE(f.m_passSizeSpin->minimum(), 5);
        QCOMPARE(f.m_passSizeSpin->maximum(), 99);
        QCOMPARE(f.m_passwordLowerCheck->isChecked(), true);
        QCOMPARE(f.m_passwordUpperCheck->isChecked(), false);
        QCOMPARE(f.m_passwordNumbersCheck->isChecked(), false);
        QCOMPARE(f.m_passwordSymbolsCheck->isChecked(), false);
        QCOMPARE(f.m_hidePassOnStartCheck->isChecked(), false);
        QCOMPARE(f.m_hidePassOnRestoreCheck->isChecked(), false);
        QCOMPARE(f.m_hidePassOnFocusCheck->isChecked(), true);
        QCOMPARE(f.m_lockOnMinimizeCheck->isChecked(), false);
        QCOMPARE(f.m_passiveModeCheck->isChecked(), true);
        QCOMPARE(f.m_clipboardClearDelaySpin->value(), 0);
        // The value is 0 but the text is a word, so value() and text() are checked separately.
        QCOMPARE(f.m_clipboardClearDelaySpin->text(), QStringLiteral("Never"));
        QCOMPARE(f.m_bcryptCostSpin->value(), 12);
        QVERIFY(f.m_passwordNoLookAlikesCheck->isChecked());
        QCOMPARE(f.m_idleLockSpin->value(), 10);
        // The record used above has 10 minutes, so the "Never" text has to be read from a second
        // dialog built on the defaults.
        QCOMPARE(PreferencesDialog(QuillgateOptions{}).m_idleLockSpin->text(), QStringLiteral("Never"));
        // 4 to 31 is the cost range that bcrypt itself defines.
        QCOMPARE(f.m_bcryptCostSpin->minimum(), 4);
        QCOMPARE(f.m_bcryptCostSpin->maximum(), 31);
    }

    // Defaults in, every control changed, OK: the record holds what the controls say and
    // the options the dialog does not show are left alone.
    void okTakesEveryControlOver() {
        QuillgateOptions options;
        // Neither this field nor the address below has a control in the dialog. They get values
        // that stand out, so an OK that rebuilt the record from the controls alone would fail the
        // comparison.
        options.showStatusBar = false;
        options.versionFileUrl = QStringLiteral("https://updates.example.invalid/quillgate.upd");
        QuillgateOptions expected = changed();
        // With the check built in, the box is unticked and false is expected. Without it there is
        // no box to change, so the true already in the defaults must survive.
        expected.checkNewVersionStartup = !kUpdateCheckBuilt;
        expected.showStatusBar = false;
        expected.versionFileUrl = options.versionFileUrl;

        OptionsChanges changes;
        // Capturing by reference works because executeOptionsDialog() does not return before the
        // callback has run, so the locals are still alive.
        whenShown([&](PreferencesDialog *f) {
            const QuillgateOptions &e = expected;
            f->m_themeCombo->setCurrentIndex(e.theme);
            f->m_checkReopenLastFile->setChecked(e.reopenLastFile);
            f->m_clickEmailCheck->setChecked(e.clickOnEmail);
            f->m_lockOpenedFilesCheck->setChecked(e.lockOpenedFiles);
            if (f->m_checkNewVersionCheck)
                f->m_checkNewVersionCheck->setChecked(e.checkNewVersionStartup);
            f->m_allowColonUsernameCheck->setChecked(e.allowColonUsername);
            f->m_passSizeSpin->setValue(e.passwordSize);
            f->m_passwordLowerCheck->setChecked(e.passwordLower);
            f->m_passwordUpperCheck->setChecked(e.passwordUpper);
            f->m_passwordNumbersCheck->setChecked(e.passwordNumbers);
            f->m_passwordSymbolsCheck->setChecked(e.passwordSymbols);
            f->m_hidePassOnStartCheck->setChecked(e.hidePassOnStart);
            f->m_hidePassOnRestoreCheck->setChecked(e.hidePassOnRestore);
            f->m_hidePassOnFocusCheck->setChecked(e.hidePassOnFocus);
            f->m_lockOnMinimizeCheck->setChecked(e.lockOnMinimize);
            f->m_passiveModeCheck->setChecked(e.passiveMode);
            f->m_clipboardClearDelaySpin->setValue(e.clipboardClearDelay);
            f->m_bcryptCostSpin->setValue(e.bcryptCost);
            f->m_passwordNoLookAlikesCheck->setChecked(e.passwordNoLookAlikes);
            f->m_idleLockSpin->setValue(e.idleLockMinutes);
            // The click must come last, since accepting the dialog ends the modal loop and the
            // controls are then read.
            QTest::mouseClick(f->m_okButton, Qt::LeftButton);
        });
        QVERIFY(executeOptionsDialog(nullptr, options, &changes));
        // Comparing whole records covers both directions: a control that is not taken over, and a
        // hidden field that is disturbed.
        QVERIFY(options == expected);
        // The record differs from the defaults in all four of these settings, so each flag has to
        // be raised along with the general one.
        QVERIFY(changes.lockOpenedFiles);
        QVERIFY(changes.passiveMode);
        QVERIFY(changes.theme);
        QVERIFY(changes.idleLock);
        QVERIFY(changes.any);
    }

    void okWithoutChanges_reportsNone() {
        QuillgateOptions options = changed();
        const QuillgateOptions before = options;
        OptionsChanges changes;
        // Starts out true so that the call has to clear it; a result left untouched would
        // otherwise look like a correct "no changes".
        changes.any = true;
        whenShown([](PreferencesDialog *f) { QTest::mouseClick(f->m_okButton, Qt::LeftButton); });
        QVERIFY(executeOptionsDialog(nullptr, options, &changes));
        QVERIFY(options == before);
        QVERIFY(!changes.any && !changes.lockOpenedFiles && !changes.passiveMode && !changes.theme);
    }

    // No "Include" box ticked: OK warns and the dialog stays; Cancel then changes nothing.
    void noCharacterClass_keepsDialogOpen_thenCancel() {
        QuillgateOptions options;
        const QuillgateOptions before = options;
        // Must be in place before OK is pressed: it answers the warning at once, where a real
        // message box would wait in a loop of its own. It also records the box for the checks
        // below.
        TaskMessageScript script({OkResult});
        bool stayedOpen = false;
        whenShown([&](PreferencesDialog *f) {
            for (QCheckBox *c : {f->m_passwordLowerCheck, f->m_passwordUpperCheck, f->m_passwordNumbersCheck, f->m_passwordSymbolsCheck})
                c->setChecked(false);
            // These two edits give Cancel something to throw away. Without them the comparison
            // with the earlier record would prove less.
            f->m_passiveModeCheck->setChecked(true);
            f->m_themeCombo->setCurrentIndex(1);
            QTest::mouseClick(f->m_okButton, Qt::LeftButton);
            // By now the warning has been answered. The outcome is stored and checked later,
            // because a failing QVERIFY here would leave the callback before Cancel is pressed and
            // the dialog would stay up.
            stayedOpen = f->isVisible() && QApplication::activeModalWidget() == f;
            QTest::mouseClick(f->m_cancelButton, Qt::LeftButton);
        });
        OptionsChanges changes;
        QVERIFY(!executeOptionsDialog(nullptr, options, &changes));
        QVERIFY(stayedOpen);
        QCOMPARE(script.asked.size(), 1);
        const TaskMessage &box = script.asked.at(0);
        QCOMPARE(box.mainText,
                 QStringLiteral("Please select at least one type of character to include in password generation"));
        QCOMPARE(box.secondText,
                 QStringLiteral("For better password strength it's recommended using all characters options"));
        QCOMPARE(box.caption, QStringLiteral("Quillgate"));
        QCOMPARE(box.icon, kIconWarning);
        QVERIFY(options == before);
        // Cancel has to leave the change flags down as well, although controls were altered before
        // it.
        QVERIFY(!changes.any);
    }

    // A size typed into the settings file beyond the box's range survives an OK that did not
    // touch the box.
    void handEditedSize_keptUnlessChanged() {
        QuillgateOptions options;
        options.passwordSize = 150;
        // accept() is called directly and options() read afterwards, so no modal loop is needed.
        PreferencesDialog kept(options);
        kept.accept();
        // The box stops at 99, so 150 cannot have come from it: the dialog has to keep the
        // original number while the box is untouched.
        QCOMPARE(kept.options().passwordSize, 150);

        // This local hides the changed() helper for the rest of the function.
        PreferencesDialog changed(options);
        changed.m_passSizeSpin->setValue(40);
        changed.accept();
        QCOMPARE(changed.options().passwordSize, 40);
    }
};

QTEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
