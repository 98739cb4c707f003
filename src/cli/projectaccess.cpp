#include "cli/projectaccess.h"
#include "cli/output.h"
#include "file/filelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qg::cli {

namespace {

const QLatin1String kWait("--wait");
const QLatin1String kAcceptChanges("--accept-changes");

enum class LockAttempt { Taken, Busy, Failed };

// Takes the project-file byte (just past the end) of the file at path, shared or exclusive, and
// makes sure the descriptor still is the file the path names: a save of another holder may
// have renamed a new file over it meanwhile, which is then the one to lock.
LockAttempt tryLock(const QString &path, bool exclusive, int &handle, int &error)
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
    struct stat now = {};
    if (::stat(native.constData(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev ||
        now.st_size != held.st_size) {
        ::close(fd);
        return LockAttempt::Busy; // replaced or changed under us: try again on what is there now
    }
    handle = fd;
    return LockAttempt::Taken;
}

QString lockedMessage(int waitSeconds)
{
    if (waitSeconds <= 0)
        return QStringLiteral("the file is locked by another program");
    return QStringLiteral("the file is still locked by another program after waiting %1 s (see --wait)")
        .arg(waitSeconds);
}

QString issueReason(StorageIssueKind kind)
{
    switch (kind) {
    case StorageIssueKind::NotInCodePage: return QStringLiteral("characters outside Windows-1252 become '?'");
    case StorageIssueKind::TextTooLong: return QStringLiteral("cut to 255 characters");
    case StorageIssueKind::PasswordNotStorable: return QStringLiteral("cannot be stored");
    }
    return QString();
}

} // namespace

QString takeProjectAccessOptions(QStringList &args, ProjectAccessOptions &options)
{
    for (int i = 0; i < args.size();) {
        const QString a = args[i];
        if (a == QLatin1String("--"))
            break;
        if (a == kAcceptChanges) {
            options.acceptChanges = true;
            args.removeAt(i);
            continue;
        }
        QString value;
        if (a == kWait) {
            if (i + 1 >= args.size())
                return QStringLiteral("--wait needs a value");
            value = args[i + 1];
            args.remove(i, 2);
        } else if (a.startsWith(kWait + QLatin1Char('='))) {
            value = a.mid(kWait.size() + 1);
            args.removeAt(i);
        } else {
            ++i;
            continue;
        }
        bool ok = false;
        const int seconds = value.toInt(&ok, 10);
        if (!ok || seconds < 0 || seconds > 86400)
            return QStringLiteral("--wait takes a whole number of seconds from 0 to 86400");
        options.waitSeconds = seconds;
    }
    return QString();
}

bool commandChangesProject(const QString &command)
{
    static const QStringList readOnly = {QStringLiteral("sites"),      QStringLiteral("users"),
                                         QStringLiteral("htpasswd"),   QStringLiteral("export-csv"),
                                         QStringLiteral("export-html"), QStringLiteral("upload"),
                                         QStringLiteral("verify"),     QStringLiteral("sync")};
    return !readOnly.contains(command);
}

ProjectAccess::~ProjectAccess() { unlockProjectFile(m_handle); }

LoadResult ProjectAccess::load(const QString &absolutePath, const PasswordPrompt &prompt, Document &doc)
{
    LoadResult r;
    if (!isExistingFile(absolutePath)) {
        // Leave the wording of a missing file, or of a FIFO or device, to the loader.
        return loadProject(absolutePath, prompt, doc);
    }
    const QDeadlineTimer deadline(qint64(m_options.waitSeconds) * 1000);
    int handle = -1;
    for (;;) {
        int error = 0;
        const LockAttempt attempt = tryLock(absolutePath, m_changes, handle, error);
        if (attempt == LockAttempt::Taken)
            break;
        if (attempt == LockAttempt::Failed) {
            if (error == ENOENT)
                return loadProject(absolutePath, prompt, doc);
            r.status = LoadStatus::ReadError;
            // A command that changes the file needs it writable to lock it, as the window does.
            r.errorText = error ? QStringLiteral("Cannot open the file%1. %2")
                                      .arg(m_changes ? QStringLiteral(" for writing") : QString(),
                                           QString::fromLocal8Bit(std::strerror(error)))
                                : QStringLiteral("Cannot open the file. It is not a regular file.");
            return r;
        }
        if (deadline.hasExpired()) {
            r.status = LoadStatus::Locked;
            r.errorText = lockedMessage(m_options.waitSeconds);
            return r;
        }
        QThread::msleep(20);
    }
    r = loadProjectFromDescriptor(handle, absolutePath, prompt, doc);
    if (m_changes && r.ok())
        m_handle = handle;
    else
        unlockProjectFile(handle); // a reader has what it needs
    return r;
}

QString ProjectAccess::lockForReplace(const QString &absolutePath)
{
    const QDeadlineTimer deadline(qint64(m_options.waitSeconds) * 1000);
    for (;;) {
        int error = 0;
        const LockAttempt attempt = tryLock(absolutePath, true, m_handle, error);
        if (attempt == LockAttempt::Taken)
            return QString();
        m_handle = -1;
        if (attempt == LockAttempt::Failed)
            return error == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(error));
        if (deadline.hasExpired())
            return lockedMessage(m_options.waitSeconds);
        QThread::msleep(20);
    }
}

QStringList ProjectAccess::storageChanges(const Document &doc, const QString &password)
{
    QStringList changes;
    for (const StorageIssue &issue : findStorageIssues(doc, password)) {
        if (issue.blocking())
            continue;
        changes << QStringLiteral("%1 of %2%3 (%4)")
                       .arg(issue.field, issue.site, issue.user.isEmpty() ? QString() : u'/' + issue.user,
                            issueReason(issue.kind));
    }
    return changes;
}

QString ProjectAccess::checkStorageChanges(const Document &doc, const QString &password) const
{
    const QStringList changes = storageChanges(doc, password);
    if (changes.isEmpty())
        return QString();
    if (!m_options.acceptChanges)
        return QStringLiteral("saving would change %1; nothing was saved (give --accept-changes to save anyway)")
            .arg(changes.join(QLatin1String(", ")));
    for (const QString &change : changes)
        printError(QStringLiteral("quillgate-cli: changed on saving: ") + change);
    return QString();
}

SaveResult ProjectAccess::save(const QString &absolutePath, const Document &doc, const QString &password,
                               FileProtection protection)
{
    SaveResult r = saveProject(absolutePath, doc, password, protection, true);
    if (r.ok) {
        // The new file is locked already; the old one's lock has nothing left to guard.
        unlockProjectFile(m_handle);
        m_handle = r.lockHandle;
    }
    return r;
}

QStringList damagedPasswordLines(const QList<DamagedPasswordEntry> &damaged)
{
    QStringList lines;
    for (const DamagedPasswordEntry &d : damaged) {
        if (d.field == QLatin1String("SitePassword"))
            lines << QStringLiteral("the FTP password of site \"%1\" could not be read; set it again").arg(d.site);
        else if (d.user.isEmpty())
            lines << QStringLiteral("the password of site \"%1\" could not be read").arg(d.site);
        else
            lines << QStringLiteral("the password of user \"%1\" of site \"%2\" could not be read; set it again "
                                    "before its .htpasswd is written")
                         .arg(d.user, d.site);
    }
    return lines;
}

} // namespace qg::cli
