#pragma once
// The file password and what guards an open, protected file: setting and removing the password,
// the lock (Ctrl+L, after idle minutes, on restore from the task bar) and its unlock question,
// and hiding the passwords when the program comes back to the front or is restored.
#include "ui/mainwindow/workspace.h"

#include <QObject>

class QTimer;

namespace qg {

class FileCommands;

class ProtectionCommands : public WindowCommands {
    Q_OBJECT
public:
    // files saves the file after a password change, when the user agrees.
    ProtectionCommands(const Workspace &workspace, FileCommands *files, QObject *parent);

    void setFilePassword();
    void removeFilePassword();
    void lockNow(); // only a protected file's window locks
    // The lock panel was clicked: asks for the file password until it is right or cancelled.
    void unlockRequested();
    // After any input, and when the preference changes.
    void restartIdleLock();

    void applicationActivated();
    void applicationDeactivated();
    void windowMinimized();
    void windowRestored();

private:
    void hidePasswordsNow();

    FileCommands *m_files;
    QTimer *m_idleLock = nullptr;
};

} // namespace qg
