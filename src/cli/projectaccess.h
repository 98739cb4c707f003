#pragma once
// The options of quillgate-cli for reading and writing a project file when other commands (or
// the window) may be at it too.
//
// A command that changes the file holds the project-file lock from before it reads the file
// until its save has replaced it; a command that only reads takes the same byte as a shared
// lock while it reads, then lets go (file/project.h: LockPolicy). Either waits up to --wait
// seconds for a holder to finish.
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
    explicit ProjectAccess(ProjectAccessOptions options) : m_options(options) {}

    int waitMsecs() const { return m_options.waitSeconds * 1000; }

    // The values a save would change, as "Field of site/user (reason)"; empty when none.
    static QStringList storageChanges(const Document &doc, const QString &password);
    // Checks the values against --accept-changes: empty when the save may go on (the changes
    // then named on standard error), else the message to fail with.
    QString checkStorageChanges(const Document &doc, const QString &password) const;

private:
    ProjectAccessOptions m_options;
};

// One line per password field that did not load, for standard error.
QStringList damagedPasswordLines(const QList<DamagedPasswordEntry> &damaged);

} // namespace qg::cli
