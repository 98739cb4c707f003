// One instance per user: the lock, the hand-over to the first instance, and stale locks.
#include "app/singleinstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/wait.h>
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
            ok = second.handOver(path, timeoutMs);
            done = true;
        });
        QDeadlineTimer deadline(timeoutMs + 5000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        t.join();
        return ok;
    }

private slots:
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

    void release_letsTheNextStartBeFirst() {
        QTemporaryDir dir;
        SingleInstance second(dir.path());
        QVERIFY(!second.handOver(QString(), 300)); // nobody to hand over to
        {
            SingleInstance first(dir.path());
            QVERIFY(first.tryBecomeFirst());
            QVERIFY(!second.tryBecomeFirst());
        }
        QVERIFY(second.tryBecomeFirst());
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
