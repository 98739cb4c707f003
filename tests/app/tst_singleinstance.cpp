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
    static bool HandOverFrom(const TSingleInstance &second, const QString &path, int timeoutMs = 10000) {
        bool ok = false;
        bool done = false;
        std::thread t([&] {
            ok = second.HandOver(path, timeoutMs);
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
        TSingleInstance first(dir.path());
        QVERIFY(first.TryBecomeFirst());
        QStringList events;
        first.OnActivate = [&] { events << QStringLiteral("activate"); };
        first.OnFile = [&](const QString &p) { events << QStringLiteral("file:") + p; };

        TSingleInstance second(dir.path());
        QVERIFY(!second.TryBecomeFirst());
        QVERIFY(HandOverFrom(second, path));
        QStringList expected{QStringLiteral("activate")};
        if (!path.isEmpty())
            expected << QStringLiteral("file:") + path;
        QCOMPARE(events, expected);
    }

    void release_letsTheNextStartBeFirst() {
        QTemporaryDir dir;
        TSingleInstance second(dir.path());
        QVERIFY(!second.HandOver(QString(), 300)); // nobody to hand over to
        {
            TSingleInstance first(dir.path());
            QVERIFY(first.TryBecomeFirst());
            QVERIFY(!second.TryBecomeFirst());
        }
        QVERIFY(second.TryBecomeFirst());
    }

    void staleLockOfCrashedInstance_doesNotBlock() {
        QTemporaryDir dir;
        TSingleInstance probe(dir.path());
        const pid_t child = fork();
        if (child == 0) {
            // A first instance that dies without cleaning up.
            TSingleInstance crashed(dir.path());
            _exit(crashed.TryBecomeFirst() ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(probe.LockFileName()));

        TSingleInstance next(dir.path());
        QVERIFY(next.TryBecomeFirst());
        bool activated = false;
        next.OnActivate = [&] { activated = true; };
        QVERIFY(HandOverFrom(probe, QString()));
        QVERIFY(activated);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
