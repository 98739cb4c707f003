/*
 * Drives the Preferences dialog and checks it in both directions: its controls show the options
 * record they were given, and OK or Cancel leaves the caller's record and the change flags as
 * expected. Some cases build the form themselves and read its controls or call accept(). The
 * others go through ExecuteOptionsDialog, which does not return until the dialog closes, so they
 * queue a callback beforehand that works the controls while the dialog is up. One record with
 * altered values serves as input in some cases and as the expected result in another.
 */
#include "ui/frmoptions.h"
#include "ui/msgbox.h"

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
TQuillgateOptions Changed() {
    TQuillgateOptions o;
    o.ReopenLastFile = false;
    o.ClickOnEmail = false;
    o.AllowColonUsername = true;
    o.PasswordSize = 23;
    o.PasswordUpper = false;
    // One character class has to stay on, because OK refuses a dialog with all four boxes cleared
    // and okTakesEveryControlOver would then not get past its click.
    o.PasswordLower = true;
    o.PasswordNumbers = false;
    o.PasswordSymbols = false;
    o.LockOpenedFiles = true;
    o.Theme = 2;
    o.PassiveMode = true;
    o.HidePassOnStart = false;
    o.HidePassOnRestore = false;
    o.HidePassOnFocus = true;
    o.LockOnMinimize = false;
    o.ClipboardClearDelay = 0;
    o.BcryptCost = 12;
    return o;
}

// Runs f on the Preferences dialog once it is up.
void WhenShown(std::function<void(TFrmOptions *)> f) {
    // The call returns at once; the timer fires only when events are processed, which here happens
    // inside the dialog's own modal loop. It must therefore be made before ExecuteOptionsDialog. f
    // is captured by value because this function has long returned when the timer fires.
    QTimer::singleShot(0, [f] {
        auto *dialog = qobject_cast<TFrmOptions *>(QApplication::activeModalWidget());
        // Null means either that no modal widget is up yet or that it is of another type; both
        // cases try again after 10 ms.
        if (!dialog) {
            QTimer::singleShot(10, [f] { WhenShown(f); });
            return;
        }
        f(dialog);
    });
}

} // namespace

class TstFrmOptions : public QObject {
    Q_OBJECT

private slots:
    void controlsShowTheRecord() {
        const TQuillgateOptions o = Changed();
        TFrmOptions f(o);
        QCOMPARE(f.windowTitle(), QStringLiteral(" Preferences"));
        QCOMPARE(f.Pages->count(), 3);
        QCOMPARE(f.Pages->currentIndex(), 0);
        QCOMPARE(f.Pages->tabText(0), QStringLiteral("General"));
        QCOMPARE(f.Pages->tabText(1), QStringLiteral("Security"));
        QCOMPARE(f.Pages->tabText(2), QStringLiteral("Advanced"));
        QCOMPARE(f.CmbTheme->count(), 3);
        QCOMPARE(f.CmbTheme->currentIndex(), 2);
        QCOMPARE(f.CheckReopenLastFile->isChecked(), o.ReopenLastFile);
        QCOMPARE(f.ChkClickEmail->isChecked(), o.ClickOnEmail);
        QCOMPARE(f.ChkLockOpenedFiles->isChecked(), o.LockOpenedFiles);
        QCOMPARE(f.CkAllowColonUsername->isChecked(), o.AllowColonUsername);
        // 23 lies inside the box's range of 5 to 99, so the box can show it unclamped.
        QCOMPARE(f.SpinPassSize->value(), 23);
        QCOMPARE(f.SpinPassSize->minimum(), 5);
        QCOMPARE(f.SpinPassSize->maximum(), 99);
        QCOMPARE(f.CkPasswordLower->isChecked(), true);
        QCOMPARE(f.CkPasswordUpper->isChecked(), false);
        QCOMPARE(f.CkPasswordNumbers->isChecked(), false);
        QCOMPARE(f.CkPasswordSymbols->isChecked(), false);
        QCOMPARE(f.CkHidePassOnStart->isChecked(), false);
        QCOMPARE(f.CkHidePassOnRestore->isChecked(), false);
        QCOMPARE(f.CkHidePassOnFocus->isChecked(), true);
        QCOMPARE(f.CkLockOnMinimize->isChecked(), false);
        QCOMPARE(f.ChkPassiveMode->isChecked(), true);
        QCOMPARE(f.SpinClipboardClearDelay->value(), 0);
        // At 0 the box shows a word instead of the number, so value and text are checked
        // separately.
        QCOMPARE(f.SpinClipboardClearDelay->text(), QStringLiteral("Never"));
        QCOMPARE(f.SpinBcryptCost->value(), 12);
        QCOMPARE(f.SpinBcryptCost->minimum(), 4);
        QCOMPARE(f.SpinBcryptCost->maximum(), 31);
    }

    // Defaults in, every control changed, OK: the record holds what the controls say and
    // the options the dialog does not show are left alone.
    void okTakesEveryControlOver() {
        TQuillgateOptions options;
        // These three have no control in the dialog. Both records get the same values, so the
        // comparison at the end also fails if OK resets one of them.
        options.CheckNewVersionStartup = false;
        options.ShowStatusBar = false;
        options.VersionFileURL = QStringLiteral("https://updates.example.invalid/quillgate.upd");
        TQuillgateOptions expected = Changed();
        expected.CheckNewVersionStartup = false;
        expected.ShowStatusBar = false;
        expected.VersionFileURL = options.VersionFileURL;

        TOptionsChanges changes;
        // Capturing by reference works because the callback runs inside ExecuteOptionsDialog
        // below, while expected is still alive.
        WhenShown([&](TFrmOptions *f) {
            const TQuillgateOptions &e = expected;
            f->CmbTheme->setCurrentIndex(e.Theme);
            f->CheckReopenLastFile->setChecked(e.ReopenLastFile);
            f->ChkClickEmail->setChecked(e.ClickOnEmail);
            f->ChkLockOpenedFiles->setChecked(e.LockOpenedFiles);
            f->CkAllowColonUsername->setChecked(e.AllowColonUsername);
            f->SpinPassSize->setValue(e.PasswordSize);
            f->CkPasswordLower->setChecked(e.PasswordLower);
            f->CkPasswordUpper->setChecked(e.PasswordUpper);
            f->CkPasswordNumbers->setChecked(e.PasswordNumbers);
            f->CkPasswordSymbols->setChecked(e.PasswordSymbols);
            f->CkHidePassOnStart->setChecked(e.HidePassOnStart);
            f->CkHidePassOnRestore->setChecked(e.HidePassOnRestore);
            f->CkHidePassOnFocus->setChecked(e.HidePassOnFocus);
            f->CkLockOnMinimize->setChecked(e.LockOnMinimize);
            f->ChkPassiveMode->setChecked(e.PassiveMode);
            f->SpinClipboardClearDelay->setValue(e.ClipboardClearDelay);
            f->SpinBcryptCost->setValue(e.BcryptCost);
            // The click has to come last: it closes the dialog, and what the controls hold at that
            // moment is what gets taken over.
            QTest::mouseClick(f->BtnOk, Qt::LeftButton);
        });
        QVERIFY(ExecuteOptionsDialog(nullptr, options, &changes));
        QVERIFY(options == expected);
        QVERIFY(changes.LockOpenedFiles);
        QVERIFY(changes.PassiveMode);
        QVERIFY(changes.Theme);
        QVERIFY(changes.Any);
    }

    void okWithoutChanges_reportsNone() {
        TQuillgateOptions options = Changed();
        const TQuillgateOptions before = options;
        TOptionsChanges changes;
        // Set beforehand so the check below proves that the call clears the flag rather than
        // leaving it untouched.
        changes.Any = true;
        WhenShown([](TFrmOptions *f) { QTest::mouseClick(f->BtnOk, Qt::LeftButton); });
        QVERIFY(ExecuteOptionsDialog(nullptr, options, &changes));
        QVERIFY(options == before);
        QVERIFY(!changes.Any && !changes.LockOpenedFiles && !changes.PassiveMode && !changes.Theme);
    }

    // No "Include" box ticked: OK warns and the dialog stays; Cancel then changes nothing.
    void noCharacterClass_keepsDialogOpen_thenCancel() {
        TQuillgateOptions options;
        const TQuillgateOptions before = options;
        // Has to be in place before OK is clicked, since it answers the warning that the click
        // raises and records it for the checks below.
        TMsgBoxScript script({mrOk});
        bool stayedOpen = false;
        WhenShown([&](TFrmOptions *f) {
            for (QCheckBox *c : {f->CkPasswordLower, f->CkPasswordUpper, f->CkPasswordNumbers, f->CkPasswordSymbols})
                c->setChecked(false);
            // Two unrelated changes that Cancel has to throw away along with the cleared boxes.
            f->ChkPassiveMode->setChecked(true);
            f->CmbTheme->setCurrentIndex(1);
            QTest::mouseClick(f->BtnOk, Qt::LeftButton);
            // Read between the two clicks: the warning has been answered by now, and the dialog
            // must again be the active modal widget.
            stayedOpen = f->isVisible() && QApplication::activeModalWidget() == f;
            QTest::mouseClick(f->BtnCancel, Qt::LeftButton);
        });
        TOptionsChanges changes;
        QVERIFY(!ExecuteOptionsDialog(nullptr, options, &changes));
        QVERIFY(stayedOpen);
        QCOMPARE(script.Asked.size(), 1);
        const TMsgBox &box = script.Asked.at(0);
        QCOMPARE(box.FMainText,
                 QStringLiteral("Please select at least one type of character to include in password generation"));
        QCOMPARE(box.FSecondText,
                 QStringLiteral("For better password strength it's recommended using all characters options"));
        QCOMPARE(box.FCaption, QStringLiteral("Quillgate"));
        QCOMPARE(box.FIcon, kIconWarning);
        QVERIFY(options == before);
        QVERIFY(!changes.Any);
    }

    // A size typed into the settings file beyond the box's range survives an OK that did not
    // touch the box.
    void handEditedSize_keptUnlessChanged() {
        TQuillgateOptions options;
        // The box stops at 99 and cannot hold 150, so the value survives only if accept() keeps
        // the record's size when the box was not touched.
        options.PasswordSize = 150;
        TFrmOptions kept(options);
        kept.accept();
        QCOMPARE(kept.Options().PasswordSize, 150);

        TFrmOptions changed(options);
        // 40 is within the range and differs from anything the box could show for 150, so it
        // counts as a change and replaces the old size.
        changed.SpinPassSize->setValue(40);
        changed.accept();
        QCOMPARE(changed.Options().PasswordSize, 40);
    }
};

// The class carries Q_OBJECT in a .cpp, so the moc file is included after it; without that the
// meta-object code would be missing at link time.
QTEST_MAIN(TstFrmOptions)
#include "tst_frmoptions.moc"
