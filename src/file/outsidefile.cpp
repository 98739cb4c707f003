/*
 * Opens, checks and reads through one descriptor, so the size that passed the limit and the bytes
 * read belong to the same file even if the path is renamed over meanwhile. openOutsideFile hands
 * its new descriptor to checkOutsideDescriptor and closes it on refusal; a descriptor checked
 * directly stays open whatever the result. The two reading functions answer with a reason text,
 * where empty means success.
 */
#include "file/outsidefile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qg {

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Whole GiB are worded as such, the rest in bytes: 1 << 30 gives "1 GiB", while 1610612736 (one
// and a half) leaves a remainder and is written out.
QString limitText(qint64 limit)
{
    if (limit >= (qint64(1) << 30) && limit % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(limit >> 30);
    return QStringLiteral("%1 bytes").arg(limit);
}

} // namespace

OutsideFileOpen checkOutsideDescriptor(int fd, qint64 limit)
{
    OutsideFileOpen r;
    r.fd = fd;
    struct stat st = {};
    if (fstat(fd, &st) != 0) {
        r.problem = OutsideFileProblem::ReadFailed;
        r.reason = systemReason(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.problem = OutsideFileProblem::NotRegularFile;
        r.reason = QStringLiteral("It is not a regular file.");
        return r;
    }
    r.size = qint64(st.st_size);
    // A file of exactly the limit passes.
    if (r.size > limit) {
        r.problem = OutsideFileProblem::TooLarge;
        r.reason = QStringLiteral("It is larger than %1.").arg(limitText(limit));
    }
    return r;
}

OutsideFileOpen openOutsideFile(const QString &path, qint64 limit)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused right after.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        OutsideFileOpen r;
        r.problem = OutsideFileProblem::OpenFailed;
        r.reason = systemReason(errno);
        return r;
    }
    OutsideFileOpen r = checkOutsideDescriptor(fd, limit);
    if (!r.ok()) {
        ::close(fd);
        // The number may soon belong to another open file, so the caller must not be left holding
        // it.
        r.fd = -1;
    }
    return r;
}

QString readOutsideBytes(int fd, qint64 offset, qint64 n, QByteArray &bytes)
{
    try {
        bytes.resize(qsizetype(n));
    } catch (const std::bad_alloc &) {
        bytes.clear();
        return QStringLiteral("There is not enough memory to read it.");
    }
    qint64 got = 0;
    while (got < n) {
        // Each round asks only for what is left: after 6 of 10 bytes, 4 more at offset + 6. pread
        // leaves the file position alone, which duplicates of the descriptor share.
        const ssize_t k = ::pread(fd, bytes.data() + got, size_t(n - got), off_t(offset + got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0) {
            // Saved first, as freeing the buffer may change errno.
            const int error = errno;
            bytes.clear();
            return systemReason(error);
        }
        if (k == 0)
            break; // the file shrank while read: what is there is what it holds
        got += k;
    }
    // A file that shrank still counts as success, so callers must go by the size of bytes, not by
    // n.
    bytes.truncate(qsizetype(got));
    return QString();
}

QString readWholeOutsideFile(const QString &path, QByteArray &bytes, qint64 limit)
{
    const OutsideFileOpen f = openOutsideFile(path, limit);
    if (!f.ok())
        return f.reason;
    const QString error = readOutsideBytes(f.fd, 0, f.size, bytes);
    ::close(f.fd);
    return error;
}

} // namespace qg
