// One instance per user: the lock, the hand-over to the first instance, and stale locks.
#include "../needsroot.h"
#include "app/singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace qg;

class TestSingleInstance : public QObject {
    Q_OBJECT

    // Runs the second start's hand-over on another thread while this one serves it.
    static bool handOverFrom(const SingleInstance &second, const QString &path, int timeoutMs = 10000) {
        bool ok = false;
        bool done = false;
        std::thread t([&] {
            ok = second.handOver(path, timeoutMs) == SingleInstance::HandOver::Delivered;
            done = true;
        });
        QDeadlineTimer deadline(timeoutMs + 5000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        t.join();
        return ok;
    }

    static mode_t modeOf(const QString &path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // The uid another user's process takes in the tests that need one (root only).
    static constexpr uid_t kOtherUid = 65534;

private slots:
    // Without a usable runtime folder the files go to a 0700 folder of the user's own under the
    // cache folder, never to a folder others can write to.
    void defaultFolder_privateEvenWithoutRuntimeFolder_data() {
        QTest::addColumn<QString>("runtime"); // "unset", "shared" (0777) or "private" (0700)
        QTest::newRow("no runtime folder") << QStringLiteral("unset");
        QTest::newRow("shared runtime folder") << QStringLiteral("shared");
        QTest::newRow("private runtime folder") << QStringLiteral("private");
    }
    void defaultFolder_privateEvenWithoutRuntimeFolder() {
        QFETCH(QString, runtime);
        QTemporaryDir home;
        const QString runtimeDir = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(runtimeDir));
        QVERIFY(::chmod(QFile::encodeName(runtimeDir).constData(), runtime == QLatin1String("shared") ? 0777 : 0700) == 0);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        if (runtime == QLatin1String("unset"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
        // A fallback folder left readable by an old version is closed again.
        const QString fallback = home.filePath(QStringLiteral("cache/Veldmark/Quillgate/instance"));
        QVERIFY(QDir().mkpath(fallback));
        QVERIFY(::chmod(QFile::encodeName(fallback).constData(), 0755) == 0);

        const QString folder = SingleInstance::defaultFolder();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("XDG_CACHE_HOME", oldCache);
        QCOMPARE(folder, runtime == QLatin1String("private") ? runtimeDir : fallback);
        QCOMPARE(modeOf(folder) & 0777, mode_t(0700));
        SingleInstance instance(folder);
        QVERIFY(instance.tryBecomeFirst());
        QVERIFY(instance.lockFileName().startsWith(folder + u'/'));
    }

    // A folder anyone can write to is never used: the program runs alone rather than obey a lock
    // or a socket someone else may have put there.
    void sharedFolder_notUsed() {
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        QFile planted(dir.filePath(QStringLiteral("mQuillgateWndv1%1.lock").arg(::getuid())));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write(QByteArray::number(qint64(::getppid())) + "\nquillgate\nhost\n");
        planted.close();

        SingleInstance instance(dir.path());
        QVERIFY(instance.folder().isEmpty());
        QVERIFY(instance.tryBecomeFirst());
        QCOMPARE(instance.handOver(QStringLiteral("/home/me/secret.qgf"), 300), SingleInstance::HandOver::NotReached);
    }

    // A socket that another user listens on gets no path, even in our own folder.
    void socketOfAnotherUser_getsNoPath() {
        if (::geteuid() != 0)
            QG_SKIP_NEEDS_ROOT("needs root to act as a second user");
        QTemporaryDir dir;
        SingleInstance second(dir.path());
        int received[2];
        QVERIFY(::pipe(received) == 0);
        const QByteArray socketPath = QFile::encodeName(second.serverName());
        const pid_t child = fork();
        if (child == 0) {
            ::signal(SIGTERM, SIG_DFL); // not the test framework's handler
            ::alarm(20);
            // Bound by root in the private folder, listening as the other user: the socket's
            // credentials are the other user's.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, socketPath.constData(), sizeof addr.sun_path - 1);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
                ::chmod(socketPath.constData(), 0777) != 0 || ::setresuid(kOtherUid, kOtherUid, kOtherUid) != 0 ||
                ::listen(fd, 1) != 0)
                _exit(2);
            const int conn = ::accept(fd, nullptr, nullptr);
            char buf[256];
            ssize_t n;
            while (conn >= 0 && (n = ::read(conn, buf, sizeof buf)) > 0)
                (void)!::write(received[1], buf, size_t(n));
            _exit(0);
        }
        QVERIFY(child > 0);
        ::close(received[1]);
        QCOMPARE(second.handOver(QStringLiteral("/home/me/secret.qgf"), 3000), SingleInstance::HandOver::NotReached);
        ::kill(child, SIGTERM);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QByteArray got;
        char buf[256];
        ssize_t n;
        while ((n = ::read(received[0], buf, sizeof buf)) > 0)
            got.append(buf, n);
        ::close(received[0]);
        QVERIFY2(got.isEmpty(), got.toHex().constData());
    }

    // A connection from another user's process is dropped before the first instance acts on it.
    void connectionFromAnotherUser_ignored() {
        if (::geteuid() != 0)
            QG_SKIP_NEEDS_ROOT("needs root to act as a second user");
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QVERIFY(first.tryBecomeFirst());
        QStringList events;
        first.onActivate = [&] { events << QStringLiteral("activate"); };
        first.onFile = [&](const QString &p) { events << p; };
        QByteArray message;
        {
            QDataStream out(&message, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_0);
            out << quint32(0x51474831) << QStringLiteral("/tmp/planted.qgf");
        }
        const QByteArray socketPath = QFile::encodeName(first.serverName());
        const pid_t child = fork();
        if (child == 0) {
            ::signal(SIGTERM, SIG_DFL);
            ::alarm(20);
            // The other user's id on the socket, root's access to the folder.
            if (::seteuid(kOtherUid) != 0)
                _exit(2);
            ::setfsuid(0);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, socketPath.constData(), sizeof addr.sun_path - 1);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
                _exit(3);
            // The first instance may drop the connection before the message is out: a refused
            // write is the same outcome as a read cut off without an answer.
            const ssize_t sent = ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EPIPE || errno == ECONNRESET))
                _exit(1);
            if (sent != message.size())
                _exit(4);
            char ack = 0;
            _exit(::read(fd, &ack, 1) == 1 ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QDeadlineTimer deadline(10000);
        while (::waitpid(child, &status, WNOHANG) == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1); // connected, sent, and was cut off without an answer
        QVERIFY(events.isEmpty());
    }

    void secondStart_handsOverActivateThenPath_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("no path") << QString();
        QTest::newRow("path kept exactly") << QStringLiteral("/tmp/a folder/Ünïcode \u20AC\n name.qgf");
    }
    void secondStart_handsOverActivateThenPath() {
        QFETCH(QString, path);
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QVERIFY(first.tryBecomeFirst());
        QStringList events;
        first.onActivate = [&] { events << QStringLiteral("activate"); };
        first.onFile = [&](const QString &p) { events << QStringLiteral("file:") + p; };

        SingleInstance second(dir.path());
        QVERIFY(!second.tryBecomeFirst());
        QVERIFY(handOverFrom(second, path));
        QStringList expected{QStringLiteral("activate")};
        if (!path.isEmpty())
            expected << QStringLiteral("file:") + path;
        QCOMPARE(events, expected);
    }

    // A handler that asks the user something takes as long as the user does: the second start
    // has its answer before the handlers run, so it ends at once.
    void slowHandler_doesNotHoldTheSecondStart() {
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QVERIFY(first.tryBecomeFirst());
        std::atomic_bool answered = false;
        bool handled = false;
        first.onFile = [&](const QString &) {
            QDeadlineTimer deadline(5000);
            while (!answered && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            handled = true;
        };
        SingleInstance second(dir.path());
        QVERIFY(!second.tryBecomeFirst());
        SingleInstance::HandOver result = SingleInstance::HandOver::NotReached;
        std::thread t([&] {
            result = second.handOver(QStringLiteral("/home/me/a.qgf"), 2000);
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(handled, 10000);
        t.join();
        QCOMPARE(result, SingleInstance::HandOver::Delivered);
    }

    void release_letsTheNextStartBeFirst() {
        QTemporaryDir dir;
        SingleInstance second(dir.path());
        QCOMPARE(second.handOver(QString(), 300), SingleInstance::HandOver::NotReached); // nobody to hand over to
        {
            SingleInstance first(dir.path());
            QVERIFY(first.tryBecomeFirst());
            QVERIFY(!second.tryBecomeFirst());
        }
        QVERIFY(second.tryBecomeFirst());
    }

    // A lock held by a live process that does not listen: the second start learns within the
    // connect time that nothing was sent (and opens a window of its own).
    void lockHeldButNobodyListens_notReached() {
        QTemporaryDir dir;
        SingleInstance second(dir.path());
        QLockFile held(second.lockFileName());
        QVERIFY(held.tryLock(0));
        QVERIFY(!second.tryBecomeFirst());
        QElapsedTimer took;
        took.start();
        QCOMPARE(second.handOver(QStringLiteral("/home/me/a.qgf"), 30000, 400), SingleInstance::HandOver::NotReached);
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    }

    void staleLockOfCrashedInstance_doesNotBlock() {
        QTemporaryDir dir;
        SingleInstance probe(dir.path());
        const pid_t child = fork();
        if (child == 0) {
            // A first instance that dies without cleaning up.
            SingleInstance crashed(dir.path());
            _exit(crashed.tryBecomeFirst() ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(probe.lockFileName()));

        SingleInstance next(dir.path());
        QVERIFY(next.tryBecomeFirst());
        bool activated = false;
        next.onActivate = [&] { activated = true; };
        QVERIFY(handOverFrom(probe, QString()));
        QVERIFY(activated);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
