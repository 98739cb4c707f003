/*
 * Binds a document to one file and moves its path, password, protection, stamp and lock together.
 * Opening and saving both get a lock through acquireLock, do the file work, and replace the
 * project's state only once that has succeeded. They set all the fields before the first signal
 * goes out, so a slot that asks the project sees the new state. Both modified flags change only in
 * setModifiedState.
 */
#include "file/project.h"

#include "file/filelock.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qg {

namespace {

// Rounds up to whole seconds: 10000 gives 10 s, 1500 gives 2 s, and 1 gives 1 s rather than 0.
QString lockedMessage(int waitMsecs)
{
    if (waitMsecs <= 0)
        return QStringLiteral("the file is locked by another program");
    return QStringLiteral("the file is still locked by another program after waiting %1 s")
        .arg((waitMsecs + 999) / 1000);
}

LoadResult failedLoad(LoadStatus status, const QString &error)
{
    LoadResult r;
    r.status = status;
    r.errorText = error;
    return r;
}

} // namespace

Project::Project(Document &doc, QObject *parent) : QObject(parent), m_doc(doc) {}

Project::~Project()
{
    releaseLock();
}

// May be called with no lock held; resetting the handle keeps a later call from closing a
// descriptor number that has been reused.
void Project::releaseLock()
{
    unlockProjectFile(m_lockHandle);
    m_lockHandle = -1;
}

// Polls, since tryLockProjectFile does not wait for a holder; this blocks the calling thread. The
// wait is clamped at 0 because QDeadlineTimer takes -1 as never expiring.
int Project::acquireLock(const QString &path, bool exclusive, LoadStatus &status, QString &error) const
{
    const QDeadlineTimer deadline(qint64(std::max(0, m_lockWaitMsecs)));
    for (;;) {
        int handle = -1;
        int errorCode = 0;
        switch (tryLockProjectFile(path, exclusive, handle, errorCode)) {
        case LockAttempt::Taken:
            return handle;
        case LockAttempt::Failed:
            // Missing is kept apart from the other failures because write goes on to create the
            // file in that case.
            if (errorCode == ENOENT) {
                status = LoadStatus::Missing;
                error.clear();
            } else {
                status = LoadStatus::ReadError;
                // Changing the file needs it writable, as the lock is taken on a writable descriptor.
                error = errorCode ? QStringLiteral("Cannot open the file%1. %2")
                                        .arg(exclusive ? QStringLiteral(" for writing") : QString(),
                                             QString::fromLocal8Bit(std::strerror(errorCode)))
                                  : QStringLiteral("Cannot open the file. It is not a regular file.");
            }
            return -1;
        case LockAttempt::Busy:
            // Checked only after a try, so a wait of 0 still makes one attempt.
            if (deadline.hasExpired()) {
                status = LoadStatus::Locked;
                error = lockedMessage(m_lockWaitMsecs);
                return -1;
            }
            QThread::msleep(20);
            break;
        }
    }
}

// The policy is stored even when the lock cannot be had, so the next open or save follows it. The
// lock is tried once here, without the lock wait.
bool Project::setLockPolicy(LockPolicy policy)
{
    m_policy = policy;
    if (policy == LockPolicy::WhileSaving) {
        releaseLock();
        return true;
    }
    // With no file on disk there is nothing to lock, which counts as success.
    if (m_lockHandle >= 0 || !isExistingFile(m_path))
        return true;
    m_lockHandle = lockProjectFile(m_path);
    return m_lockHandle >= 0;
}

LoadResult Project::open(const QString &path, const PasswordPrompt &prompt)
{
    const bool exclusive = m_policy == LockPolicy::WhileOpen;
    // This project's own lock on the same file would stand in the way of the new one (open file
    // description locks conflict within a process too): let go of it, and take it back on failure.
    const bool reopening = m_lockHandle >= 0 && descriptorIsFileAt(m_lockHandle, path);
    if (reopening)
        releaseLock();
    const auto restoreLock = [this, reopening] {
        if (reopening && m_lockHandle < 0 && isExistingFile(m_path))
            m_lockHandle = lockProjectFile(m_path);
    };

    if (!isExistingFile(path)) {
        // The loader words a missing file, a FIFO or a device; it leaves the document alone.
        Document scratch;
        // Read into scratch, so a file that appears after the check cannot fill m_doc without a
        // lock.
        LoadResult r = loadProject(path, prompt, scratch);
        if (r.ok())
            r = failedLoad(LoadStatus::Missing, QString()); // appeared just now: not read under the lock
        restoreLock();
        return r;
    }
    LoadStatus status = LoadStatus::Ok;
    QString error;
    const int handle = acquireLock(path, exclusive, status, error);
    if (handle < 0) {
        restoreLock();
        if (status == LoadStatus::Missing) {
            Document scratch;
            return loadProject(path, prompt, scratch);
        }
        return failedLoad(status, error);
    }
    // Reads through the locked descriptor, so a rename meanwhile cannot swap the file. loadProject
    // would not do here: its isFileLocked probe would meet the lock just taken and report Locked.
    LoadResult r = loadProjectFromDescriptor(handle, path, prompt, m_doc);
    if (!r.ok()) {
        unlockProjectFile(handle);
        restoreLock();
        return r;
    }
    // Drops the lock on the previously open file, held until now so that a failed open leaves it
    // in place.
    releaseLock();
    if (exclusive)
        m_lockHandle = handle;
    else
        unlockProjectFile(handle);
    // Compared before the fields are overwritten. A new password alone also counts as moved
    // protection, so protectionChanged can carry the same value as before.
    const bool pathMoved = m_path != path;
    const bool protectionMoved = m_protection != r.protection || m_password != r.password;
    m_path = path;
    m_password = r.password;
    m_protection = r.protection;
    m_stamp = r.stamp;
    m_stampPath = path;
    setModifiedState(false, false);
    if (pathMoved)
        emit pathChanged(m_path);
    if (protectionMoved)
        emit protectionChanged(m_protection);
    return r;
}

Project::SaveOutcome Project::save(OutsideChange outside, VisibleBits visible)
{
    return write(m_path, outside, visible);
}

Project::SaveOutcome Project::saveAs(const QString &path, VisibleBits visible)
{
    return write(path, OutsideChange::Overwrite, visible);
}

Project::SaveOutcome Project::write(const QString &path, OutsideChange outside, VisibleBits visible)
{
    if (path.isEmpty())
        return {SaveStatus::Failed, QStringLiteral("The project has no file name yet.")};
    // The lock on the file at path for the whole of check, write and rename: the one this project
    // holds when it is that file, else one taken now (waiting for another holder as set).
    int taken = -1;
    // The locked byte follows the size: if the file grew from 1000 to 1200 bytes, the handle on
    // byte 1000 no longer matches and byte 1200 is locked anew.
    const bool ownLock = m_lockHandle >= 0 && descriptorIsFileAt(m_lockHandle, path);
    if (!ownLock && QFileInfo::exists(path)) {
        LoadStatus status = LoadStatus::Ok;
        QString error;
        // Exclusive under either policy, since the file is about to be replaced.
        taken = acquireLock(path, true, status, error);
        if (taken < 0 && status == LoadStatus::Locked)
            return {SaveStatus::Locked, error};
        if (taken < 0 && status != LoadStatus::Missing)
            return {SaveStatus::Failed, error};
        // Missing: gone between the look and the lock; written anew like any missing file.
    }
    // Existence is asked first because projectFileChangedSince also answers true for a file it
    // cannot open, which would refuse to write a deleted one. A stamp taken of another path says
    // nothing about this one.
    if (outside == OutsideChange::Refuse && m_stamp.isValid() && m_stampPath == path && QFileInfo::exists(path) &&
        projectFileChangedSince(path, m_stamp)) {
        // Does nothing when taken is -1; the project's own lock stays held.
        unlockProjectFile(taken);
        return {SaveStatus::ChangedOnDisk, QString()};
    }
    // The true asks for a lock on the new file, which comes back in r.lockHandle.
    SaveResult r = saveProject(path, m_doc, m_password, m_protection, true, 25, visible);
    if (!r.ok) {
        unlockProjectFile(taken);
        return {SaveStatus::Failed, r.errorText};
    }
    // The new file was locked before it replaced the old one; the old locks guard nothing now.
    unlockProjectFile(taken);
    releaseLock();
    if (m_policy == LockPolicy::WhileOpen)
        m_lockHandle = r.lockHandle;
    else
        unlockProjectFile(r.lockHandle);
    // Without the new stamp, the next save with Refuse would take this very write for another
    // program's change.
    m_stamp = r.stamp;
    m_stampPath = path;
    const bool pathMoved = m_path != path;
    m_path = path;
    setModifiedState(false, false);
    if (pathMoved)
        emit pathChanged(m_path);
    return {SaveStatus::Saved, QString()};
}

// An empty password forces None whatever protection was passed. The signal goes out even when
// nothing differs.
void Project::setPassword(const QString &password, FileProtection protection)
{
    m_password = password;
    m_protection = password.isEmpty() ? FileProtection::None : protection;
    emit protectionChanged(m_protection);
    markChanged();
}

void Project::setPath(const QString &path)
{
    releaseLock();
    m_stamp = {};
    // write compares this with a path that is not empty, so until the next open or save it makes
    // no check for outside changes.
    m_stampPath.clear();
    const bool moved = m_path != path;
    m_path = path;
    if (m_policy == LockPolicy::WhileOpen && isExistingFile(m_path))
        m_lockHandle = lockProjectFile(m_path);
    if (moved)
        emit pathChanged(m_path);
}

// Leaves the document's content, the lock policy and the lock wait as they are.
void Project::close()
{
    releaseLock();
    m_stamp = {};
    m_stampPath.clear();
    const bool pathMoved = !m_path.isEmpty();
    const bool protectionMoved = !m_password.isEmpty() || m_protection != FileProtection::None;
    m_path.clear();
    m_password.clear();
    m_protection = FileProtection::None;
    setModifiedState(false, false);
    if (pathMoved)
        emit pathChanged(m_path);
    if (protectionMoved)
        emit protectionChanged(m_protection);
}

bool Project::changedOnDisk() const
{
    // Takes no lock. When the size still matches, the whole file is read and hashed, so this is
    // costly for a large file.
    return m_stamp.isValid() && m_stampPath == m_path && projectFileChangedSince(m_path, m_stamp);
}

// Keeps the other flag: undoing back to the clean state after a password change still leaves the
// project modified.
void Project::setHistoryClean(bool clean)
{
    setModifiedState(!clean, m_changedOutsideHistory);
}

void Project::markChanged()
{
    setModifiedState(m_historyDirty, true);
}

void Project::setModified(bool modified)
{
    // After true, a clean history does not clear the flag; a successful open or save, close, or
    // setModified(false) does.
    setModifiedState(false, modified);
}

void Project::setModifiedState(bool history, bool outside)
{
    // Taken before the flags change, so the signal goes out only when their combination flips:
    // markChanged on a project with unsaved history steps emits nothing.
    const bool was = isModified();
    m_historyDirty = history;
    m_changedOutsideHistory = outside;
    if (was != isModified())
        emit modifiedChanged(isModified());
}

} // namespace qg
