#include "app/singleinstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qg {

namespace {

constexpr quint32 kMagic = 0x51474831;
constexpr char kAck = 0x06;

QString userSuffix() {
    return QString::number(::getuid());
}

// The user id at the other end of a connected local socket; -1 when it cannot be told.
qint64 peerUid(qintptr fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return -1;
    return qint64(cred.uid);
}

bool isOwnPeer(qintptr fd) {
    return peerUid(fd) == qint64(::getuid());
}

// Makes path (its parents with the usual mode) as a 0700 folder; repair closes a folder of ours
// left open to others (only for our own fallback folder, never for one given to us).
QString privateFolderAt(const QString &path, bool repair) {
    if (path.isEmpty())
        return {};
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return {};
    } else if (repair && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) != 0) {
        ::chmod(native.constData(), 0700);
    }
    return SingleInstance::isPrivateFolder(path) ? path : QString();
}

} // namespace

bool SingleInstance::isPrivateFolder(const QString &path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString SingleInstance::defaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    return privateFolderAt(cache + QStringLiteral("/Veldmark/Quillgate/instance"), true);
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent) {
    m_folder = folder.isEmpty() ? defaultFolder() : privateFolderAt(folder, false);
}

SingleInstance::~SingleInstance() {
    release();
}

QString SingleInstance::lockFileName() const {
    return m_folder + QStringLiteral("/mQuillgateWndv1") + userSuffix() + QStringLiteral(".lock");
}

QString SingleInstance::serverName() const {
    return m_folder + QStringLiteral("/QuillgateWndv1") + userSuffix();
}

bool SingleInstance::tryBecomeFirst() {
    if (m_first)
        return true;
    if (m_folder.isEmpty()) {
        // No folder of our own: run alone rather than trust files anyone could have made.
        m_first = true;
        return true;
    }
    auto lock = std::make_unique<QLockFile>(lockFileName());
    // A lock whose process is gone is removed by tryLock; never expire a live one by age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    // A socket file left by a crashed instance would make listen fail.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // Without the socket a second start cannot hand over, but this instance still runs.
    (void)m_server->listen(serverName());
    m_first = true;
    return true;
}

void SingleInstance::release() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_first = false;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // Only our own user may bring the window up or make it open a file.
        if (!isOwnPeer(s->socketDescriptor())) {
            s->abort();
            s->deleteLater();
            continue;
        }
        auto handle = [this, s] {
            QDataStream in(s);
            in.setVersion(QDataStream::Qt_6_0);
            in.startTransaction();
            quint32 magic = 0;
            QString path;
            in >> magic >> path;
            if (!in.commitTransaction())
                return; // wait for the rest
            // The answer goes before the handlers run: a question the file raises here must not
            // keep the second start waiting, which would then open a window of its own.
            s->write(&kAck, 1);
            s->flush();
            s->disconnectFromServer();
            if (magic == kMagic) {
                if (onActivate)
                    onActivate();
                if (!path.isNull() && onFile)
                    onFile(path);
            }
        };
        connect(s, &QLocalSocket::readyRead, this, handle);
        if (s->bytesAvailable() > 0)
            handle();
    }
}

SingleInstance::HandOver SingleInstance::handOver(const QString &path, int timeoutMs, int connectMs) const {
    if (m_folder.isEmpty())
        return HandOver::NotReached;
    QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer connectDeadline(std::min(timeoutMs, connectMs));
    QLocalSocket s;
    // The first instance may hold the lock a moment before it listens.
    for (;;) {
        s.connectToServer(serverName());
        if (s.waitForConnected(int(qBound(qint64(1), connectDeadline.remainingTime(), qint64(500)))))
            break;
        if (connectDeadline.hasExpired() || connectDeadline.remainingTime() < 100)
            return HandOver::NotReached;
        s.abort();
        QThread::msleep(100);
    }
    // The path goes only to a program of our own user.
    if (!isOwnPeer(s.socketDescriptor()))
        return HandOver::NotReached;
    QByteArray msg;
    {
        QDataStream out(&msg, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << (path.isEmpty() ? QString() : path);
    }
    s.write(msg);
    if (!s.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return HandOver::Unanswered;
    while (s.bytesAvailable() < 1) {
        if (s.state() != QLocalSocket::ConnectedState && s.bytesAvailable() < 1)
            return HandOver::Unanswered;
        if (!s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return HandOver::Unanswered;
    }
    char ack = 0;
    return s.read(&ack, 1) == 1 && ack == kAck ? HandOver::Delivered : HandOver::Unanswered;
}

} // namespace qg
