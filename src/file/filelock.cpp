#include "file/filelock.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qg {

namespace {

bool lockByte(int fd, qint64 offset)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = 1;
    fl.l_pid = 0; // must be 0 for open file description locks
    int rc;
    do
        rc = fcntl(fd, F_OFD_SETLK, &fl);
    while (rc < 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

bool isExistingFile(const QString &path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return false;
    // A regular file only: reading a device or a pipe as a project would never end.
    return QFileInfo(path).isFile();
}

bool isExistingFolder(const QString &path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return false;
    return QFileInfo(path).isDir();
}

bool isFileLocked(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Ask whether a write lock over the whole file (any offset) would conflict with one held.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0;
    const bool locked = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

int lockProjectFile(const QString &path)
{
    if (!isExistingFile(path))
        return -1;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0 || !lockByte(fd, size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void unlockProjectFile(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

LockAttempt tryLockProjectFile(const QString &path, bool exclusive, int &handle, int &error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return LockAttempt::Failed;
    }
    struct stat held = {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        error = 0;
        return LockAttempt::Failed;
    }
    struct flock fl = {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(held.st_size);
    fl.l_len = 1;
    fl.l_pid = 0;
    int rc;
    do
        rc = fcntl(fd, F_OFD_SETLK, &fl);
    while (rc < 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EAGAIN || e == EACCES)
            return LockAttempt::Busy;
        error = e;
        return LockAttempt::Failed;
    }
    if (!descriptorIsFileAt(fd, path)) {
        ::close(fd);
        return LockAttempt::Busy; // replaced or changed under us: try again on what is there now
    }
    handle = fd;
    return LockAttempt::Taken;
}

bool descriptorIsFileAt(int fd, const QString &path)
{
    struct stat held = {}, now = {};
    return fd >= 0 && fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &now) == 0 &&
           now.st_ino == held.st_ino && now.st_dev == held.st_dev && now.st_size == held.st_size;
}

int lockOpenDescriptor(int fd, qint64 size)
{
    if (fd < 0)
        return -1;
    const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return -1;
    // A duplicate shares the open file description, so the lock lives as long as dup is open.
    if (!lockByte(dup, size)) {
        ::close(dup);
        return -1;
    }
    return dup;
}

} // namespace qg
