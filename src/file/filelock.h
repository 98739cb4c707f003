#pragma once
// Keeping an open project file from being opened by another instance.
//
// The holder keeps an open file description with a one-byte write lock just past the end of the
// file (fcntl F_OFD_SETLK). Open file description locks conflict between descriptions, also
// within one process, and do not stop anybody from reading or writing the file's content.
#include <QString>

namespace qg {

// The path is not empty, is absolute and names an existing regular file (or a link to one).
bool isExistingFile(const QString &path);
// The path is not empty, is absolute and names an existing folder.
bool isExistingFolder(const QString &path);

// True exactly when another open file description holds a lock on the file; a missing file
// or any other failure gives false.
bool isFileLocked(const QString &path);

// Opens the existing file for reading and writing and locks one byte just past its end.
// Returns the handle, or -1 when isExistingFile refuses the path or the open or lock fails.
//
// Saving replaces the file by a new one (written beside it and renamed over it), so a lock
// taken before a save stays on the old, replaced file: after a save take a new lock (or use
// the lock saveProject hands back) and release the old one.
int lockProjectFile(const QString &path);
// For a handle of 0 or more closes it, which releases its lock. The caller then forgets it.
void unlockProjectFile(int handle);

enum class LockAttempt {
    Taken,  // handle holds the lock
    Busy,   // another holder has it, or the file was replaced meanwhile: try again
    Failed, // the file cannot be opened (error is errno, 0 when it is not a regular file)
};
// One try at the project-file byte of the file at path, shared or exclusive (an exclusive
// lock needs the file open for writing). After locking it checks that the path still names
// the locked file: a save of another holder may have renamed a new file over it meanwhile,
// which is then the one to lock (Busy).
LockAttempt tryLockProjectFile(const QString &path, bool exclusive, int &handle, int &error);

// True when the open descriptor is the file that path names now (same device, inode and size).
bool descriptorIsFileAt(int fd, const QString &path);

// Locks one byte at offset size through a duplicate of an open descriptor. The duplicate
// shares the open file description, so the lock outlives the original descriptor and stays
// until the returned handle is closed. Returns that handle, or -1.
int lockOpenDescriptor(int fd, qint64 size);

} // namespace qg
