// The update check of a distribution build (-DQG_UPDATE_CHECK=OFF): this test compiles the
// check's core the way such a build does and proves that it never reaches the network.
#include "app/update.h"
#include "localhttp.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qg;

class TestUpdateBuiltOut : public QObject {
    Q_OBJECT
private slots:
    void download_failsWithoutContactingTheServer() {
        static_assert(!kUpdateCheckBuilt);
        LocalHttpServer server;
        QVERIFY(server.isListening());
        server.m_body = "[CurrentVersions]\nquillgate=9.9.9.9\n";
        VersionInfoDownload download;
        QSignalSpy spy(&download, &VersionInfoDownload::finished);
        QVERIFY(download.start(server.url(), 2000));
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QVERIFY(spy.at(0).at(1).toByteArray().isEmpty());
        // Give a request that was sent anyway the time to arrive.
        QTest::qWait(200);
        QCOMPARE(server.m_requests, 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdateBuiltOut)
#include "tst_update_builtout.moc"
