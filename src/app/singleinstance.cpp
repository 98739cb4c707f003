#include "app/singleinstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace qg {

namespace {

constexpr quint32 kMagic = 0x51474831;
constexpr char kAck = 0x06;

QString UserSuffix() {
    return QString::number(::getuid());
}

} // namespace

TSingleInstance::TSingleInstance(const QString &folder, QObject *parent) : QObject(parent), fFolder(folder) {
    if (fFolder.isEmpty())
        fFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (fFolder.isEmpty())
        fFolder = QDir::tempPath();
}

TSingleInstance::~TSingleInstance() {
    Release();
}

QString TSingleInstance::LockFileName() const {
    return fFolder + QStringLiteral("/mQuillgateWndv1") + UserSuffix() + QStringLiteral(".lock");
}

QString TSingleInstance::ServerName() const {
    return fFolder + QStringLiteral("/QuillgateWndv1") + UserSuffix();
}

bool TSingleInstance::TryBecomeFirst() {
    if (fFirst)
        return true;
    QDir().mkpath(fFolder);
    auto lock = std::make_unique<QLockFile>(LockFileName());
    // A lock whose process is gone is removed by tryLock; never expire a live one by age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    fLock = std::move(lock);
    // A socket file left by a crashed instance would make listen fail.
    QLocalServer::removeServer(ServerName());
    fServer = new QLocalServer(this);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(fServer, &QLocalServer::newConnection, this, &TSingleInstance::onNewConnection);
    // Without the socket a second start cannot hand over, but this instance still runs.
    (void)fServer->listen(ServerName());
    fFirst = true;
    return true;
}

void TSingleInstance::Release() {
    if (fServer) {
        fServer->close();
        delete fServer;
        fServer = nullptr;
    }
    if (fLock) {
        fLock->unlock();
        fLock.reset();
    }
    fFirst = false;
}

void TSingleInstance::onNewConnection() {
    while (QLocalSocket *s = fServer->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        auto handle = [this, s] {
            QDataStream in(s);
            in.setVersion(QDataStream::Qt_6_0);
            in.startTransaction();
            quint32 magic = 0;
            QString path;
            in >> magic >> path;
            if (!in.commitTransaction())
                return; // wait for the rest
            QPointer<QLocalSocket> guard(s);
            if (magic == kMagic) {
                if (OnActivate)
                    OnActivate();
                if (!path.isNull() && OnFile)
                    OnFile(path);
            }
            if (guard) {
                guard->write(&kAck, 1);
                guard->flush();
                guard->disconnectFromServer();
            }
        };
        connect(s, &QLocalSocket::readyRead, this, handle);
        if (s->bytesAvailable() > 0)
            handle();
    }
}

bool TSingleInstance::HandOver(const QString &path, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket s;
    // The first instance may hold the lock a moment before it listens.
    for (;;) {
        s.connectToServer(ServerName());
        if (s.waitForConnected(500))
            break;
        if (deadline.hasExpired() || deadline.remainingTime() < 100)
            return false;
        s.abort();
        QThread::msleep(100);
    }
    QByteArray msg;
    {
        QDataStream out(&msg, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << (path.isEmpty() ? QString() : path);
    }
    s.write(msg);
    if (!s.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    while (s.bytesAvailable() < 1) {
        if (s.state() != QLocalSocket::ConnectedState && s.bytesAvailable() < 1)
            return false;
        if (!s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char ack = 0;
    return s.read(&ack, 1) == 1 && ack == kAck;
}

} // namespace qg
