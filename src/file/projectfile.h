#pragma once
// Opening and saving a project file: path <-> document and file password.
//
// Open: the file is read into memory, its archive checked, the password asked for while it is
// wrong, the entry inflated and checked, and the inner stream read into a fresh document that
// replaces the caller's only when everything succeeded. Nothing clear-text touches the disk.
// Save: the inner stream is deflated (and encrypted) as it is produced, and the archive written
// beside the target, then renamed over it; a failed save leaves the previous file as it was.
//
// The window and quillgate-cli open and save through Project (project.h), which adds the lock,
// the check for another program's save and the modified flag around these calls.
#include "file/projectformat.h"
#include "file/zipcontainer.h"
#include "model/document.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qg {

enum class LoadStatus {
    Ok,
    Locked,        // another holder has the file locked (isFileLocked)
    Missing,       // isExistingFile refuses the path
    InvalidFile,   // not a ZIP archive, first entry not "UserFile.ctl", or no project header
    Cancelled,     // the password prompt was cancelled: nothing changes (errorText says when the
                   // last password was wrong or the file damaged, see PasswordRequest)
    NoPassword,    // an empty password was given for an encrypted file: "no password"
    DamagedData,   // damaged archive data, inflate or CRC-32 failure: "Error reading zip file"
    CorruptStream, // the tree reader failed; errorText is its text
    ReadError,     // the file could not be read; errorText is the system's message
};
// Every status but Ok, Cancelled and the ones with a message of the window's own (Locked,
// Missing, InvalidFile) ends the open with errorText shown as an error.

struct PasswordRequest {
    QString fileName; // the file name without folder, for "Enter password for ..."
    bool retry;       // the previous password was wrong ("Invalid password" comes first)
    int attempt;      // 1 for the first prompt
    // The previous password passed the file's check value, but the content did not open with it:
    // the password is wrong or the file is damaged (wrongPasswordOrDamagedText says so). Giving
    // the same password again ends the open as DamagedData with that text.
    bool wrongOrDamaged = false;
};
QString wrongPasswordOrDamagedText();
// Asks for the file password; nothing means cancelled. Called again after a wrong password,
// without limit.
using PasswordPrompt = std::function<std::optional<QString>(const PasswordRequest &)>;

// What the file on disk looked like when it was loaded or saved, to tell later whether another
// program has written it since.
struct ProjectFileStamp {
    qint64 size = -1;          // -1: no stamp
    qint64 modifiedNsecs = 0;  // modification time, nanoseconds since the epoch
    QByteArray sha256;         // of the file's bytes
    bool isValid() const { return size >= 0; }
};
// The stamp of bytes read from or written to path (size and time from the file system).
ProjectFileStamp projectFileStampFor(const QString &path, const QByteArray &bytes);
// True when the file at path is gone or its bytes differ from the stamp's (a different size is
// enough; a new time with the same bytes is no change). An invalid stamp gives false.
bool projectFileChangedSince(const QString &path, const ProjectFileStamp &stamp);

struct [[nodiscard]] LoadResult {
    LoadStatus status = LoadStatus::Ok;
    QString errorText; // for NoPassword, DamagedData, CorruptStream and ReadError
    QString password;  // the password that opened the file; empty for an unprotected file
    FileProtection protection = FileProtection::None; // how the file was protected
    // On Ok: the fields whose stored password did not unscramble (see findDamagedPasswords);
    // the file loaded, but these users need a new password before their site is published.
    QList<DamagedPasswordEntry> damagedPasswords;
    // On Ok from loadProject or loadProjectFromDescriptor: the file as it was read.
    ProjectFileStamp stamp;
    bool ok() const { return status == LoadStatus::Ok; }
};

// Opens the project file at path. On Ok the document's content is replaced (one reset, inside
// beginUpdate/endUpdate) and Password is the file password; on every other outcome the document
// is left exactly as it was. Sites keep the expanded, visible and selected states stored.
// The caller sorts, clears filters and takes the lock afterwards as it sees fit.
LoadResult loadProject(const QString &path, const PasswordPrompt &prompt, Document &doc);

// The same from a descriptor the caller has open (and may hold locked, which loadProject would
// take for another holder's lock): a regular file of at most OutsideFileSizeLimit bytes whose
// ZIP end record is checked before the rest is read. The descriptor stays open.
LoadResult loadProjectFromDescriptor(int fd, const QString &path, const PasswordPrompt &prompt, Document &doc);

// The same on bytes already in memory (no lock or existence check); for tests and fuzzing.
LoadResult loadProjectData(const QByteArray &archive, const QString &fileName, const PasswordPrompt &prompt,
                            Document &doc);

struct [[nodiscard]] ProjectBytes {
    QByteArray archive;
    QString errorText; // empty on success
    bool ok() const { return errorText.isEmpty(); }
};
// The complete project file of the document in memory, encrypted when password is not empty.
// Fails (naming the site and user) when a password of the document or the file password
// cannot be stored; see findStorageIssues for warning before the save.
ProjectBytes buildProjectFile(const Document &doc, const QString &password, FileProtection protection,
                              uint32_t rowHeight = 25, VisibleBits visible = VisibleBits::AsHeld);
// The same with the traditional cipher, which every copy of the program reads.
ProjectBytes buildProjectFile(const Document &doc, const QString &password, uint32_t rowHeight = 25,
                              VisibleBits visible = VisibleBits::AsHeld);

struct [[nodiscard]] SaveResult {
    bool ok = false;
    QString errorText;   // why the save failed: the file at path is then unchanged
    int lockHandle = -1; // with lock requested and Ok: a lock on the new file (see below)
    ProjectFileStamp stamp; // with Ok: the file as written
};
// Saves the document to path, encrypted with password when it is not empty. The file is
// written beside the target and renamed over it; a new file is created readable and writable
// by its owner only, an existing one keeps its permissions.
//
// Because the path then names a new file, a lock held on the old one no longer protects it.
// With lock true, the new file is locked before it replaces the old one (no moment unlocked)
// and the handle is returned: release the old handle (unlockProjectFile) and keep this one.
// On failure no new lock is taken and the old one still protects the unchanged file.
// The file is written 0600 beside the target under the name path + ".qgsave" + six random
// characters; leftovers of that pattern (from a save that was killed) are removed first.
// A password is applied as protection says (AES-256, or the traditional cipher for Legacy and None).
SaveResult saveProject(const QString &path, const Document &doc, const QString &password, FileProtection protection,
                        bool lock = false, uint32_t rowHeight = 25, VisibleBits visible = VisibleBits::AsHeld);
// The same with the traditional cipher.
SaveResult saveProject(const QString &path, const Document &doc, const QString &password, bool lock = false,
                        uint32_t rowHeight = 25, VisibleBits visible = VisibleBits::AsHeld);

} // namespace qg
