#pragma once
// How quillgate-cli reads and writes a project file when other commands (or the window) may
// be at it too.
//
// A command that changes the file holds the project-file lock (the one-byte open file
// description lock the window takes, see file/filelock.h) from before it reads the file until
// its save has replaced it: the save locks the new file before renaming it over the old one,
// so a second command never reads the state between. A command that only reads takes the
// same byte as a shared lock while it reads, then lets go. Either waits up to --wait seconds
// for a holder to finish.
//
// Saving also refuses to change a value silently: a name the code page cannot hold, a text
// longer than its field. Such a save fails and names the values unless --accept-changes.
#include "file/projectfile.h"

#include <QString>
#include <QStringList>

namespace qg::cli {

struct ProjectAccessOptions {
    int waitSeconds = 10;      // 0: fail at once when the file is locked
    bool acceptChanges = false;
};

// Takes the session options (--wait SECONDS, --wait=SECONDS, --accept-changes) out of args,
// wherever they stand before a "--". Returns an error text for a bad value, else empty.
QString takeProjectAccessOptions(QStringList &args, ProjectAccessOptions &options);

// False for the commands that only read the project file.
bool commandChangesProject(const QString &command);

class ProjectAccess {
public:
    ProjectAccess(ProjectAccessOptions options, bool changes) : m_options(options), m_changes(changes) {}
    ~ProjectAccess();
    ProjectAccess(const ProjectAccess &) = delete;
    ProjectAccess &operator=(const ProjectAccess &) = delete;

    // Locks (waiting as allowed) and loads the file at the absolute path. A lock still taken
    // after the wait gives Locked with the message in errorText.
    LoadResult load(const QString &absolutePath, const PasswordPrompt &prompt, Document &doc);
    // Locks an existing file that is about to be replaced without being read (`new --force`).
    // Empty on success, else the message.
    QString lockForReplace(const QString &absolutePath);
    bool holdsLock() const { return m_handle >= 0; }

    // The values a save would change, as "Field of site/user (reason)"; empty when none.
    static QStringList storageChanges(const Document &doc, const QString &password);
    // Checks the values against --accept-changes: empty when the save may go on (the changes
    // then named on standard error), else the message to fail with.
    QString checkStorageChanges(const Document &doc, const QString &password) const;

    // Saves over the file; keeps the lock on the new file until this object ends.
    SaveResult save(const QString &absolutePath, const Document &doc, const QString &password,
                    FileProtection protection);

private:
    ProjectAccessOptions m_options;
    bool m_changes;
    int m_handle = -1;
};

// One line per password field that did not load, for standard error.
QStringList damagedPasswordLines(const QList<DamagedPasswordEntry> &damaged);

} // namespace qg::cli
