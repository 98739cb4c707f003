#pragma once
// Opening and saving a project file: path <-> document and file password.
//
// Open: the file is read into memory, its archive checked, the password asked for while it is
// wrong, the entry inflated and checked, and the inner stream read into a fresh document that
// replaces the caller's only when everything succeeded. Nothing clear-text touches the disk.
// Save: the inner stream and the archive are built in memory and written beside the target,
// then renamed over it; a failed save leaves the previous file as it was.
#include "model/document.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qg {

enum class TLoadStatus {
    Ok,
    Locked,      // another holder has the file locked (IsFileLocked)
    Missing,     // IsExistingFile refuses the path
    InvalidFile, // not a ZIP archive, first entry not "UserFile.ctl", or no project header
    Cancelled,   // the password prompt was cancelled: nothing changes
    Failed,      // any other failure; ErrorText is the text to show: "no password" (an empty
                 // password for an encrypted file), "Error reading zip file" (damaged archive,
                 // inflate or CRC-32 failure), a tree reader text, or the system's read error
};

struct TPasswordRequest {
    QString FileName; // the file name without folder, for "Enter password for ..."
    bool Retry;       // the previous password was wrong ("Invalid password" comes first)
    int Attempt;      // 1 for the first prompt
};
// Asks for the file password; nothing means cancelled. Called again after a wrong password,
// without limit.
using TPasswordPrompt = std::function<std::optional<QString>(const TPasswordRequest &)>;

struct [[nodiscard]] TLoadResult {
    TLoadStatus Status = TLoadStatus::Ok;
    QString ErrorText; // for Failed; empty otherwise
    QString Password;  // the password that opened the file; empty for an unprotected file
    bool Ok() const { return Status == TLoadStatus::Ok; }
};

// Opens the project file at path. On Ok the document's content is replaced (one reset, inside
// BeginUpdate/EndUpdate) and Password is the file password; on every other outcome the document
// is left exactly as it was. Sites keep the expanded, visible and selected states stored.
// The caller sorts, clears filters and takes the lock afterwards as it sees fit.
TLoadResult LoadProject(const QString &path, const TPasswordPrompt &prompt, TDocument &doc);

// The same on bytes already in memory (no lock or existence check); for tests and fuzzing.
TLoadResult LoadProjectData(const QByteArray &archive, const QString &fileName, const TPasswordPrompt &prompt,
                            TDocument &doc);

struct [[nodiscard]] TProjectBytes {
    QByteArray Archive;
    QString ErrorText; // empty on success
    bool Ok() const { return ErrorText.isEmpty(); }
};
// The complete project file of the document in memory, encrypted when password is not empty.
// Fails (naming the site and user) when a password of the document or the file password
// cannot be stored; see FindStorageIssues for warning before the save.
TProjectBytes BuildProjectFile(const TDocument &doc, const QString &password, uint32_t rowHeight = 25);

struct [[nodiscard]] TSaveResult {
    bool Ok = false;
    QString ErrorText;   // why the save failed: the file at path is then unchanged
    int LockHandle = -1; // with lock requested and Ok: a lock on the new file (see below)
};
// Saves the document to path, encrypted with password when it is not empty. The file is
// written beside the target and renamed over it; a new file is created readable and writable
// by its owner only, an existing one keeps its permissions.
//
// Because the path then names a new file, a lock held on the old one no longer protects it.
// With lock true, the new file is locked before it replaces the old one (no moment unlocked)
// and the handle is returned: release the old handle (UnlockProjectFile) and keep this one.
// On failure no new lock is taken and the old one still protects the unchanged file.
TSaveResult SaveProject(const QString &path, const TDocument &doc, const QString &password, bool lock = false,
                        uint32_t rowHeight = 25);

} // namespace qg
