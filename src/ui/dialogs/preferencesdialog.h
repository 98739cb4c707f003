#pragma once
// PreferencesDialog: the Preferences dialog. It edits a copy of the options record; OK takes the
// controls over into the copy (after the "Include" check), Cancel leaves it untouched.
//
// The main window calls executeOptionsDialog and applies at once what the returned changes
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
struct OptionsChanges {
    bool lockOpenedFiles = false; // lock or release the open project file
    bool passiveMode = false;     // the FTP client's passive flag
    bool theme = false;           // setVisualStyle
    bool idleLock = false;        // the idle timer's interval
    bool any = false;             // any option at all
};

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(const QuillgateOptions &options, QWidget *owner = nullptr);

    // The record given, with the controls taken over once OK was accepted.
    const QuillgateOptions &options() const { return m_options; }

    QTabWidget *m_pages = nullptr;
    // General
    QComboBox *m_themeCombo = nullptr;
    QCheckBox *m_checkReopenLastFile = nullptr;
    QCheckBox *m_clickEmailCheck = nullptr;
    QCheckBox *m_lockOpenedFilesCheck = nullptr;
    QCheckBox *m_checkNewVersionCheck = nullptr; // absent in a build without the update check
    QCheckBox *m_allowColonUsernameCheck = nullptr;
    QSpinBox *m_passSizeSpin = nullptr;
    QCheckBox *m_passwordLowerCheck = nullptr;
    QCheckBox *m_passwordUpperCheck = nullptr;
    QCheckBox *m_passwordNumbersCheck = nullptr;
    QCheckBox *m_passwordSymbolsCheck = nullptr;
    QCheckBox *m_passwordNoLookAlikesCheck = nullptr;
    // Security
    QCheckBox *m_hidePassOnStartCheck = nullptr;
    QCheckBox *m_hidePassOnRestoreCheck = nullptr;
    QCheckBox *m_hidePassOnFocusCheck = nullptr;
    QCheckBox *m_lockOnMinimizeCheck = nullptr;
    QSpinBox *m_idleLockSpin = nullptr;
    // Advanced
    QCheckBox *m_passiveModeCheck = nullptr;
    QSpinBox *m_clipboardClearDelaySpin = nullptr;
    QSpinBox *m_bcryptCostSpin = nullptr;

    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

public slots:
    void accept() override;

private:
    void loadControls();
    QuillgateOptions m_options;
};

// Shows the dialog modally over owner. On OK writes the record and returns true, with
// *changes (when given) telling what differs from before; on Cancel changes nothing.
bool executeOptionsDialog(QWidget *owner, QuillgateOptions &options, OptionsChanges *changes = nullptr);

// What differs between two records, as the main window needs to know it.
OptionsChanges compareOptions(const QuillgateOptions &before, const QuillgateOptions &after);

} // namespace qg
