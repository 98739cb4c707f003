// Preferences and the update check.
#include "file/filelock.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/mainwindow/mainwindow.h"

namespace qg {

void MainWindow::editPreferences() {
    OptionsChanges changes;
    if (!executeOptionsDialog(this, m_settings.options, &changes))
        return;
    if (changes.lockOpenedFiles) {
        (void)m_project->setLockPolicy(m_settings.options.lockOpenedFiles ? Project::LockPolicy::WhileOpen
                                                                           : Project::LockPolicy::WhileSaving);
    }
    if (changes.idleLock)
        restartIdleLock();
    // The passive flag is read from Settings.Options by every upload and connection test.
    m_options.clickOnEmail = m_settings.options.clickOnEmail;
    if (changes.theme)
        setVisualStyle();
    else
        updateColumnColors();
}

void MainWindow::checkForNewVersion() {
    startUpdateCheck(/*silent=*/false);
}

} // namespace qg
