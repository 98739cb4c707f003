// Start-up actions, hand-over from a second start, dropped files and closing.
#include "file/filelock.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/usertreeview.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace qg {

QString MainWindow::reopenMarkerPath() const {
    return QDir(settingsFolder()).filePath(QStringLiteral("Quillgate.reopening"));
}

bool MainWindow::reopenFailedLastTime(const QString &path) const {
    QFile marker(reopenMarkerPath());
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    const bool same = QString::fromUtf8(marker.readAll()) == path;
    marker.close();
    marker.remove(); // skipped once; a later start may try again
    return same;
}

void MainWindow::postStartupActions() {
    QTimer::singleShot(0, this, &MainWindow::startupActions);
}

void MainWindow::startupActions() {
    QApplication::processEvents(); // let the window paint first
    if (m_settings.searchDown) {
        showSearch();
        m_actions.actionFind->setChecked(true);
    }
    m_treeView->setFocus();
    if (!m_commandLineFile.isEmpty() && isExistingFile(m_commandLineFile)) {
        loadFile(m_commandLineFile);
    } else if (m_settings.options.reopenLastFile && isExistingFile(m_settings.lastLoadedFile) &&
               !reopenFailedLastTime(m_settings.lastLoadedFile)) {
        QApplication::processEvents();
        // A marker names the file while it loads: if this process dies in the load, the next
        // start does not open the same file again and die with it.
        QFile marker(reopenMarkerPath());
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            marker.write(m_settings.lastLoadedFile.toUtf8());
            marker.close();
        }
        loadFile(m_settings.lastLoadedFile);
        QFile::remove(reopenMarkerPath());
        // The index belongs to that file: apply it only when the file is what opened.
        if (m_project->path() == m_settings.lastLoadedFile && m_settings.lastTabIndex >= 0 &&
            m_settings.lastTabIndex < m_siteTabs->count())
            m_siteTabs->setCurrentIndex(m_settings.lastTabIndex);
    }
    if (m_settings.options.checkNewVersionStartup)
        QTimer::singleShot(0, this, &MainWindow::startAutomaticUpdateCheck);
}

void MainWindow::activateFromSecondInstance() {
    if (isMinimized()) {
        // Back to what it was before it was minimised: a maximised window comes back maximised.
        Qt::WindowStates state = windowState() & ~Qt::WindowMinimized;
        if (m_maximizedBeforeMinimize)
            state |= Qt::WindowMaximized;
        setWindowState(state);
    }
    show();
    raise();
    activateWindow();
    if (QWidget *popup = QApplication::activeModalWidget()) {
        popup->raise();
        popup->activateWindow();
    }
}

void MainWindow::openHandedOverFile(const QString &path) {
    activateWindow();
    // A dialog or an import, export or upload runs an event loop of its own; opening the file
    // there would replace the document under it.
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget()) {
        const bool waiting = !m_pendingHandOver.isEmpty();
        m_pendingHandOver = path;
        if (!waiting)
            QTimer::singleShot(250, this, [this] { openHandedOverFile(std::exchange(m_pendingHandOver, {})); });
        return;
    }
    // A plain existence test, as the second start does not check the path itself.
    if (QFileInfo(path).isFile())
        loadFile(QFileInfo(path).absoluteFilePath());
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    const QString first = urls.first().toLocalFile();
    if (isExistingFile(first))
        // After the drop has finished, so the dragging program is not kept waiting by a prompt.
        QTimer::singleShot(0, this, [this, first] { loadFile(first); });
}

bool MainWindow::canClose() {
    return confirmSave();
}

void MainWindow::finishClose() {
    if (m_settingsSaved)
        return;
    storeViewSettings();
    saveRecentFiles();
    m_settings.options.showStatusBar = m_actions.actionViewStatusBar->isChecked();
    m_settings.searchDown = m_actions.actionFind->isChecked();
    m_settings.lastLoadedFile = m_project->path();
    m_settings.lastTabIndex = m_siteTabs->currentIndex();
    m_settings.sortColumn = sortColumn();
    m_settings.sortDescending = sortDirection() == Qt::DescendingOrder;
    m_settings.hidePasswordsCommand = m_actions.actionHidePasswords->isChecked();
    QString error;
    if (!saveSettings(getSettingsFileName(), m_settings, &error))
        taskMessage(error).error().ok().execute(this);
    m_settingsSaved = true;
    m_project->setLockPolicy(Project::LockPolicy::WhileSaving); // lets go of the lock
}

} // namespace qg
