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

QString userSuffix() {
    return QString::number(::getuid());
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder) {
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (m_folder.isEmpty())
        m_folder = QDir::tempPath();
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
    QDir().mkpath(m_folder);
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
                if (onActivate)
                    onActivate();
                if (!path.isNull() && onFile)
                    onFile(path);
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

bool SingleInstance::handOver(const QString &path, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket s;
    // The first instance may hold the lock a moment before it listens.
    for (;;) {
        s.connectToServer(serverName());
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
