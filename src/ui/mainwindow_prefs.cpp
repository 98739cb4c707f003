// Preferences and the update check.
#include "file/filelock.h"
#include "ui/frmoptions.h"
#include "ui/mainwindow.h"

namespace qg {

void TFrmMain::CmdPreferencesExecute() {
    TOptionsChanges changes;
    if (!ExecuteOptionsDialog(this, Settings.Options, &changes))
        return;
    if (changes.LockOpenedFiles) {
        if (Settings.Options.LockOpenedFiles) {
            if (fLockHandle < 0 && IsExistingFile(CurrentFileName))
                fLockHandle = LockProjectFile(CurrentFileName);
        } else {
            UnlockProjectFile(fLockHandle);
            fLockHandle = -1;
        }
    }
    // The passive flag is read from Settings.Options by every upload and connection test.
    AppOptions.ClickOnEmail = Settings.Options.ClickOnEmail;
    if (changes.Theme)
        SetVisualStyle();
    else
        UpdateColumnColors();
}

void TFrmMain::CmdCheckNewVersionExecute() {
    startUpdateCheck(/*silent=*/false);
}

} // namespace qg
