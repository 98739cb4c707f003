#pragma once
// The project file commands: new, open, save, save as, the recent files, the save question
// before the document is left, the file opened at start and the file a second start hands over.
#include "ui/mainwindow/workspace.h"

#include <QStringList>

namespace qg {

// The file exists and its permission bits give whoever owns it (or, for another user's file,
// the group and others) no write access. Checked on the bits, not with access(), so a file
// marked read-only counts as such even for root.
bool isReadOnlyFile(const QString &path);

class FileCommands : public WindowCommands {
    Q_OBJECT
public:
    FileCommands(const Workspace &workspace, QObject *parent);

    void newFile();
    void openFile();
    void save();
    void saveAs();

    bool loadFile(const QString &path); // true when the file is now the open document
    bool saveFile();     // true when the document is now on disk as it is in memory
    bool saveOrSaveAs(); // Save As for an untitled or read-only file, else saveFile
    bool confirmSave();  // true when the caller may leave the current document
    void setNewFile();
    // The file named on the command line, else the last one when the options say so.
    void openAtStart(const QString &commandLineFile);
    // Opens a file a second start handed over, from the event loop once this has returned (so
    // the second start is answered at once); while a dialog or a long operation is running it
    // waits until the window is free again, and while the window is locked until it is unlocked
    // (the last file handed over wins).
    void openHandedOverFile(const QString &path);
    void resumeHandOver(); // the window was unlocked: a waiting file opens now
    void applyLockPolicy(); // the project locks as the preference says

    void addRecentFile(const QString &path);
    QStringList recentFiles() const;
    void openRecentFile(const QString &file);
    void saveRecentFiles(); // only the files that still exist stay in the settings

signals:
    void recentFilesChanged(const QStringList &files);
    // A handed-over file was put off: a dialog is open, or the window is locked.
    void handOverWaiting(const QString &path);

private:
    bool runSaveAs();
    bool saveTo(const QString &path); // save, or save as when path is another file
    QString reopenMarkerPath() const;
    bool reopenFailedLastTime(const QString &path) const;

    void openPendingHandOver();

    QString m_pendingHandOver;
    bool m_handOverQueued = false; // a try to open it is on its way
};

} // namespace qg
