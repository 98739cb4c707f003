/*
 * Swaps a file's contents by building the new version under a random name in the same folder and
 * renaming it into place. replaceFileWith first settles which path is meant, clears leftovers of
 * earlier writers, then creates, fills, syncs and sets the mode of the temporary before the
 * rename; a failure after creation removes it again. Writers and the cleanup share no memory: a
 * lock on byte 0 is how one process tells another that a temporary is still in use.
 */
#include "file/replacefile.h"
#include "file/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qg {

namespace {

const QLatin1String kInfix(".qgsave-");
constexpr int kRandomChars = 6;

// Byte 0 of a temporary file is locked while its writer lives.
bool lockFirstByte(int fd, short type)
{
    // An open file description lock belongs to this opening of the file, so it also conflicts with
    // another opening in the same process. The call does not wait: a lock held elsewhere gives
    // false. l_pid has to be 0 for this kind.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    fl.l_pid = 0;
    int rc;
    do
        rc = fcntl(fd, F_OFD_SETLK, &fl);
    while (rc < 0 && errno == EINTR);
    return rc == 0;
}

// The exact test behind the looser wildcard search, since the result gets deleted. For "name.qgf"
// a match has 8 + 8 + 6 = 22 characters.
bool isOurTemporaryName(const QString &name, const QString &base)
{
    if (name.size() != base.size() + kInfix.size() + kRandomChars || !name.startsWith(base) ||
        QStringView(name).mid(base.size(), kInfix.size()) != kInfix)
        return false;
    for (QChar c : QStringView(name).right(kRandomChars))
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

// Needed because rename replaces a link itself, not the file behind it. A dangling link has no
// canonical path, so the path comes back as given.
QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    return path;
}

QString randomSuffix()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    // The terminating zero is left out of the range: 62 characters, indexes 0 to 61.
    for (int i = 0; i < kRandomChars; ++i)
        s += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return s;
}

// write may accept only part of the data, so the loop continues from where it stopped. A result of
// 0 sets no errno, hence EIO for the caller to report. Empty data succeeds at once.
bool writeAll(int fd, const char *data, qsizetype n)
{
    while (n > 0) {
        const ssize_t k = ::write(fd, data, size_t(std::min<qsizetype>(n, 1 << 30)));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            if (k == 0)
                errno = EIO;
            return false;
        }
        data += k;
        n -= k;
    }
    return true;
}

} // namespace

QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int removeStaleReplaceTemporaries(const QString &path)
{
    // Temporaries lie beside the real file, so a link is resolved before the folder is searched.
    const QFileInfo target(resolvedTarget(path));
    const QString base = target.fileName();
    QDir dir = target.absoluteDir();
    int removed = 0;
    const QStringList names = dir.entryList({base + kInfix + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isOurTemporaryName(name, base))
            continue;
        const QByteArray native = QFile::encodeName(dir.filePath(name));
        // Write access is required for an exclusive lock. O_NONBLOCK keeps a FIFO of that name
        // from stalling the open, and O_NOFOLLOW rejects links.
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st = {};
        // A writer that is still running holds byte 0; its file is left alone.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockFirstByte(fd, F_WRLCK) &&
            ::unlink(native.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

ReplaceFileResult replaceFileWith(const QString &path, QByteArrayView bytes, NewFileAccess access, bool lockNewFile,
                                  TargetLink link)
{
    ReplaceFileResult result;
    const QString target = link == TargetLink::Follow ? resolvedTarget(path) : path;
    struct stat old = {};
    const QByteArray nativeTarget = QFile::encodeName(target);
    // Refusing looks at the name itself. A link planted after this check is replaced by the
    // rename below, never written through.
    const bool existed = (link == TargetLink::Follow ? ::stat(nativeTarget.constData(), &old)
                                                     : ::lstat(nativeTarget.constData(), &old)) == 0;
    // Only reachable with Refuse, as stat reports the file behind a link and never the link.
    if (existed && S_ISLNK(old.st_mode)) {
        result.refusedLink = true;
        result.error = systemErrorText(ELOOP);
        return result;
    }
    removeStaleReplaceTemporaries(target);
    if (existed && S_ISDIR(old.st_mode)) {
        result.error = systemErrorText(EISDIR);
        return result;
    }

    int fd = -1;
    QByteArray nativeTemp;
    // O_EXCL guarantees a newly made file. Only a name already taken is worth another try; other
    // errors end the loop with errno intact for the message below.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        nativeTemp = QFile::encodeName(target + kInfix + randomSuffix());
        fd = ::open(nativeTemp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        result.error = systemErrorText(errno);
        return result;
    }
    lockFirstByte(fd, F_WRLCK);
    result.created = true;

    // The error arrives as an argument, read before close and unlink can overwrite errno.
    const auto failWith = [&](int error) {
        ::close(fd);
        ::unlink(nativeTemp.constData());
        result.error = systemErrorText(error);
        return result;
    };
    // A full disk may show only when the data reaches the disk, so the sync is checked too.
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0)
        return failWith(errno);
    mode_t mode = 0600;
    if (existed) {
        // Drops the file type and keeps permissions, setuid, setgid and sticky: 0100644 becomes
        // 0644.
        mode = old.st_mode & 07777;
    } else if (access == NewFileAccess::Default) {
        // The umask can be read only by setting it, so it is put back at once. With 022 the mode
        // becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Done before the rename, so the target never appears with the temporary's narrower mode.
    if (mode != 0600 && ::fchmod(fd, mode) != 0)
        return failWith(errno);
    int handle = -1;
    if (lockNewFile) {
        handle = lockOpenDescriptor(fd, bytes.size());
        if (handle < 0)
            return failWith(errno ? errno : EIO);
    }
    if (::rename(nativeTemp.constData(), nativeTarget.constData()) != 0) {
        // Saved first, because unlocking may change errno.
        const int error = errno;
        unlockProjectFile(handle);
        return failWith(error);
    }
    // The file is the target now; its writer's mark goes (the lock above, if any, stays).
    if (!(lockNewFile && bytes.isEmpty()))
        lockFirstByte(fd, F_UNLCK);
    ::close(fd);
    // Set only here, so every earlier return leaves ok false and carries an error text.
    result.ok = true;
    result.lockHandle = handle;
    return result;
}

} // namespace qg
