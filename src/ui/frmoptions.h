#pragma once
// TFrmOptions: the Preferences dialog. It edits a copy of the options record; OK takes the
// controls over into the copy (after the "Include" check), Cancel leaves it untouched.
//
// The main window calls ExecuteOptionsDialog and applies at once what the returned changes
// name: the file lock, the FTP passive flag, the theme.
#include "app/settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace qg {

// Options whose change the main window must act on right away.
struct TOptionsChanges {
    bool LockOpenedFiles = false; // lock or release the open project file
    bool PassiveMode = false;     // the FTP client's passive flag
    bool Theme = false;           // SetVisualStyle
    bool Any = false;             // any option at all
};

class TFrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFrmOptions(const TQuillgateOptions &options, QWidget *owner = nullptr);

    // The record given, with the controls taken over once OK was accepted.
    const TQuillgateOptions &Options() const { return fOptions; }

    QTabWidget *Pages = nullptr;
    // General
    QComboBox *CmbTheme = nullptr;
    QCheckBox *CheckReopenLastFile = nullptr;
    QCheckBox *ChkClickEmail = nullptr;
    QCheckBox *ChkLockOpenedFiles = nullptr;
    QCheckBox *CkAllowColonUsername = nullptr;
    QSpinBox *SpinPassSize = nullptr;
    QCheckBox *CkPasswordLower = nullptr;
    QCheckBox *CkPasswordUpper = nullptr;
    QCheckBox *CkPasswordNumbers = nullptr;
    QCheckBox *CkPasswordSymbols = nullptr;
    // Security
    QCheckBox *CkHidePassOnStart = nullptr;
    QCheckBox *CkHidePassOnRestore = nullptr;
    QCheckBox *CkHidePassOnFocus = nullptr;
    QCheckBox *CkLockOnMinimize = nullptr;
    // Advanced
    QCheckBox *ChkPassiveMode = nullptr;
    QSpinBox *SpinClipboardClearDelay = nullptr;
    QSpinBox *SpinBcryptCost = nullptr;

    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;

public slots:
    void accept() override;

private:
    void LoadControls();
    TQuillgateOptions fOptions;
};

// Shows the dialog modally over owner. On OK writes the record and returns true, with
// *changes (when given) telling what differs from before; on Cancel changes nothing.
bool ExecuteOptionsDialog(QWidget *owner, TQuillgateOptions &options, TOptionsChanges *changes = nullptr);

// What differs between two records, as the main window needs to know it.
TOptionsChanges CompareOptions(const TQuillgateOptions &before, const TQuillgateOptions &after);

} // namespace qg
