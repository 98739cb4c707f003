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
    if (settings.searchDown) {
        showSearch();
        m_actions.cmdFind->setChecked(true);
    }
    m_treeView->setFocus();
    if (!m_commandLineFile.isEmpty() && isExistingFile(m_commandLineFile)) {
        loadFile(m_commandLineFile);
    } else if (settings.Options.reopenLastFile && isExistingFile(settings.lastLoadedFile) &&
               !reopenFailedLastTime(settings.lastLoadedFile)) {
        QApplication::processEvents();
        // A marker names the file while it loads: if this process dies in the load, the next
        // start does not open the same file again and die with it.
        QFile marker(reopenMarkerPath());
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            marker.write(settings.lastLoadedFile.toUtf8());
            marker.close();
        }
        loadFile(settings.lastLoadedFile);
        QFile::remove(reopenMarkerPath());
        // The index belongs to that file: apply it only when the file is what opened.
        if (m_fileName == settings.lastLoadedFile && settings.lastTabIndex >= 0 &&
            settings.lastTabIndex < m_siteTabs->count())
            m_siteTabs->setCurrentIndex(settings.lastTabIndex);
    }
    if (settings.Options.checkNewVersionStartup)
        QTimer::singleShot(0, this, &MainWindow::startAutomaticUpdateCheck);
}

void MainWindow::activateFromSecondInstance() {
    if (isMinimized())
        showNormal();
    else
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
    settings.Options.showStatusBar = m_actions.cmdViewStatusBar->isChecked();
    settings.searchDown = m_actions.cmdFind->isChecked();
    settings.lastLoadedFile = m_fileName;
    settings.lastTabIndex = m_siteTabs->currentIndex();
    settings.sortColumn = sortColumn();
    settings.sortDescending = sortDirection() == Qt::DescendingOrder;
    settings.cmdHidePasswords = m_actions.cmdHidePasswords->isChecked();
    QString error;
    if (!saveSettings(getSettingsFileName(), settings, &error))
        taskMessage(error).error().OK().execute(this);
    m_settingsSaved = true;
    unlockProjectFile(m_lockHandle);
    m_lockHandle = -1;
}

} // namespace qg
