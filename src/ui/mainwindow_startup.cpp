// Start-up actions, hand-over from a second start, dropped files and closing.
#include "file/filelock.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"
#include "ui/msgbox.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QThread>
#include <QTimer>

namespace qg {

void TFrmMain::PostStartupActions() {
    QTimer::singleShot(0, this, &TFrmMain::StartupActions);
}

void TFrmMain::StartupActions() {
    QApplication::processEvents(); // let the window paint first
    if (Settings.SearchDown) {
        ShowSearch();
        Cmd.CmdFind->setChecked(true);
    }
    Lista->setFocus();
    if (!CommandLineFile.isEmpty() && IsExistingFile(CommandLineFile)) {
        LoadFile(CommandLineFile);
    } else if (Settings.Options.ReopenLastFile && IsExistingFile(Settings.LastLoadedFile)) {
        QApplication::processEvents();
        LoadFile(Settings.LastLoadedFile);
        // The index belongs to that file: apply it only when the file is what opened.
        if (CurrentFileName == Settings.LastLoadedFile && Settings.LastTabIndex >= 0 &&
            Settings.LastTabIndex < Taskbar->count())
            Taskbar->setCurrentIndex(Settings.LastTabIndex);
    }
    if (Settings.Options.CheckNewVersionStartup)
        QTimer::singleShot(0, this, &TFrmMain::StartAutomaticUpdateCheck);
}

void TFrmMain::ActivateFromSecondInstance() {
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

void TFrmMain::OpenHandedOverFile(const QString &path) {
    activateWindow();
    // A dialog or an import, export or upload runs an event loop of its own; opening the file
    // there would replace the document under it.
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget()) {
        const bool waiting = !fPendingHandOver.isEmpty();
        fPendingHandOver = path;
        if (!waiting)
            QTimer::singleShot(250, this, [this] { OpenHandedOverFile(std::exchange(fPendingHandOver, {})); });
        return;
    }
    // A plain existence test, as the second start does not check the path itself.
    if (QFileInfo(path).isFile())
        LoadFile(QFileInfo(path).absoluteFilePath());
}

void TFrmMain::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFrmMain::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    const QString first = urls.first().toLocalFile();
    if (IsExistingFile(first))
        // After the drop has finished, so the dragging program is not kept waiting by a prompt.
        QTimer::singleShot(0, this, [this, first] { LoadFile(first); });
}

bool TFrmMain::FormCloseQuery() {
    return ConfirmSave();
}

void TFrmMain::FormClose() {
    if (SettingsSaved)
        return;
    StoreViewSettings();
    SaveRecentFiles();
    Settings.Options.ShowStatusBar = Cmd.CmdViewStatusBar->isChecked();
    Settings.SearchDown = Cmd.CmdFind->isChecked();
    Settings.LastLoadedFile = CurrentFileName;
    Settings.LastTabIndex = Taskbar->currentIndex();
    Settings.SortColumn = SortColumn();
    Settings.SortDescending = SortDirection() == Qt::DescendingOrder;
    Settings.CmdHidePasswords = Cmd.CmdHidePasswords->isChecked();
    QString error;
    if (!SaveSettings(GetSettingsFileName(), Settings, &error))
        MsgBox(error).Error().OK().Execute(this);
    SettingsSaved = true;
    UnlockProjectFile(fLockHandle);
    fLockHandle = -1;
}

} // namespace qg
