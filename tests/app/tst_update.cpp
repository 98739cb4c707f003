#include "app/update.h"
#include "localhttp.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace qg;

namespace {

// The outcome of one fetch(). A failed download and one that did not report in time both have ok
// == false; finished tells them apart, so tests of failures check it first.
struct Download {
    bool ok = false;
    QByteArray data;
    QString error;
    bool finished = false;
};

// Blocks until the download reports, running the event loop meanwhile. The spy is connected before
// start(), so a signal sent early is not missed. The wait is 5000 ms longer than the download's
// own limit: with 1000 the spy waits up to 6000, so the download's time-out is what ends it.
Download fetch(const QUrl &url, int timeLimitMs = 5000) {
    VersionInfoDownload d;
    QSignalSpy spy(&d, &VersionInfoDownload::finished);
    Download r;
    // A refused start sends no signal worth waiting for; the caller sees finished == false.
    if (!d.start(url, timeLimitMs))
        return r;
    r.finished = spy.wait(timeLimitMs + 5000);
    if (r.finished) {
        // The signal carries success, the bytes and the error text, in this order.
        r.ok = spy.at(0).at(0).toBool();
        r.data = spy.at(0).at(1).toByteArray();
        r.error = spy.at(0).at(2).toString();
    }
    return r;
}

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT

private slots:
    void versionComparison_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("last digit carries") << "2.1.3.0"
                                            << "2.1.2.9" << true;
        QTest::newRow("two-digit part") << "2.10.0.0"
                                        << "2.9.9.9" << true;
        QTest::newRow("lower with more digits") << "0.9.9.99"
                                                << "1.0.0.0" << false;
        QTest::newRow("higher with fewer digits") << "1.0.0.0"
                                                  << "0.9.9.99" << true;
        QTest::newRow("missing parts are 0") << "2.1"
                                             << "2.1.0.0" << false;
        QTest::newRow("extra part") << "2.1.0.0.1"
                                    << "2.1.0.0" << true;
        QTest::newRow("empty part") << "2..3.0"
                                    << "1.0.0.0" << false;
        QTest::newRow("equal") << "2.1.3.0"
                               << "2.1.3.0" << false;
        QTest::newRow("older") << "2.1.2.0"
                               << "2.1.3.0" << false;
        QTest::newRow("empty") << ""
                               << "1.0.0.0" << false;
        QTest::newRow("not a number") << "2.1.x.0"
                                      << "1.0.0.0" << false;
        QTest::newRow("sign") << "-3.0.0.0"
                              << "1.0.0.0" << false;
        QTest::newRow("blank inside") << "2. 1.3.0"
                                      << "1.0.0.0" << false;
        // Twenty digits exceed the largest qint64, 9223372036854775807, so the part cannot be
        // converted and the candidate is refused.
        QTest::newRow("too many digits") << "99999999999999999999.0.0.0"
                                         << "1.0.0.0" << false;
    }
    void versionComparison() {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(candidate, current), newer);
    }

    // The qg:: prefix is needed because this slot has the same name and hides the function inside
    // the class. Text of dots alone has empty parts and gives no list.
    void versionParts() {
        QCOMPARE(qg::versionParts(QStringLiteral("2.10.0.0")), std::optional<QList<qint64>>({2, 10, 0, 0}));
        QVERIFY(!qg::versionParts(QStringLiteral("...")));
    }

    void displayVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("display");
        QTest::newRow("release") << "2.1.3.0"
                                 << "2.13";
        QTest::newRow("minor only") << "2.1.0.0"
                                    << "2.1";
        QTest::newRow("service release") << "2.1.3.2"
                                         << "2.13 SR2";
        QTest::newRow("service release, no c") << "2.1.0.5"
                                               << "2.1 SR5";
        // Anything other than four numeric parts has no display form and gives an empty text.
        QTest::newRow("three parts") << "2.1.3"
                                     << "";
        QTest::newRow("five parts") << "2.1.3.0.1"
                                    << "";
        QTest::newRow("not numbers") << "a.b.c.d"
                                     << "";
        QTest::newRow("empty part") << "2..3.0"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void displayVersion() {
        QFETCH(QString, version);
        QFETCH(QString, display);
        QCOMPARE(getDisplayVersion(version), display);
    }

    void parseVersionFile() {
        // The key is spelled "Quillgate" in one section and "quillgate" in others, and both must
        // be found. The entry "other" must not be taken for the program's version.
        const QByteArray file = "[CurrentVersions]\r\nQuillgate=2.1.3.0\r\nother=9.9.9.9\r\n"
                                "[DownloadURL]\r\nquillgate=https://example.invalid/setup\r\n"
                                "[DateReleased]\r\nDate=2026-11-30\r\n"
                                "[BetaVersions]\r\nquillgate=2.1.4.0|RC 1\r\n"
                                "[CurrentHistory]\r\n1=First\r\n2=Second\r\n4=Fourth\r\n";
        const VersionInfo info = qg::parseVersionFile(file);
        QCOMPARE(info.currentVersion, QStringLiteral("2.1.3.0"));
        QCOMPARE(info.downloadUrl, QStringLiteral("https://example.invalid/setup"));
        QCOMPARE(info.releaseDate, QStringLiteral("2026-11-30"));
        QCOMPARE(info.betaVer, QStringLiteral("2.1.4.0|RC 1"));
        // Three entries make three lines; the missing key 3 is an empty line, 4 is beyond.
        QCOMPARE(info.changes, QStringList({QStringLiteral("First"), QStringLiteral("Second"), QString()}));
    }

    // "current" is the version the file announces, not the one running. An automatic check speaks
    // up for a newer release alone; a check the user asked for gets an answer in every row.
    void decision_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("beta");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("footer");
        // The table holds the enum values as int; decision() casts its results the same way before
        // comparing.
        const int none = int(UpdateMessage::None), newer = int(UpdateMessage::NewVersion),
                  upToDate = int(UpdateMessage::UpToDate), malformed = int(UpdateMessage::Malformed);
        QTest::newRow("newer, user") << "2.1.4.0"
                                     << "" << false << newer << "";
        QTest::newRow("newer, automatic") << "2.1.4.0"
                                          << "" << true << newer << "";
        QTest::newRow("equal, user") << "2.1.3.0"
                                     << "" << false << upToDate << "";
        QTest::newRow("equal, automatic") << "2.1.3.0"
                                          << "" << true << none << "";
        QTest::newRow("older, user") << "2.0.0.0"
                                     << "" << false << upToDate << "";
        QTest::newRow("older with more digits, automatic") << "0.9.9.99"
                                                           << "" << true << none << "";
        // 10 is above 3 as a number though "10" sorts before "3" as text. The display form joins 1
        // and 10 to "2.110".
        QTest::newRow("two-digit beta part")
            << "2.1.3.0"
            << "2.1.10.0|RC1" << false << upToDate << "Version 2.110 Beta RC1 is available to registered users";
        // The text before the bar is the beta's version and the text after it the label. A newer
        // beta does not change the message; it only fills the footer, and only in a check by the
        // user.
        QTest::newRow("newer beta") << "2.1.3.0"
                                    << "2.1.4.1|RC1" << false << upToDate
                                    << "Version 2.14 SR1 Beta RC1 is available to registered users";
        QTest::newRow("newer beta, automatic") << "2.1.3.0"
                                               << "2.1.4.1|RC1" << true << none << "";
        QTest::newRow("equal beta") << "2.1.3.0"
                                    << "2.1.3.0|RC1" << false << upToDate << "";
        QTest::newRow("older beta") << "2.1.3.0"
                                    << "2.1.2.0|RC1" << false << upToDate << "";
        // A beta that cannot be read costs the footer but does not make the answer Malformed,
        // which depends on the release version.
        QTest::newRow("unreadable beta") << "2.1.3.0"
                                         << "x.y.z.w|RC1" << false << upToDate << "";
        QTest::newRow("malformed, user") << ""
                                         << "" << false << malformed << "";
        QTest::newRow("malformed, automatic") << "latest"
                                              << "" << true << none << "";
    }
    void decision() {
        QFETCH(QString, current);
        QFETCH(QString, beta);
        QFETCH(bool, automatic);
        QFETCH(int, message);
        QFETCH(QString, footer);
        VersionInfo info;
        info.currentVersion = current;
        info.betaVer = beta;
        const UpdateDecision d = decideUpdate(info, QStringLiteral("2.1.3.0"), automatic);
        QCOMPARE(int(d.message), message);
        QCOMPARE(d.footer, footer);
        QCOMPARE(int(decideDownloadFailed(automatic).message),
                 int(automatic ? UpdateMessage::None : UpdateMessage::DownloadFailed));
    }

    // Two fetches must reach the server twice; an answer from a cache would leave the count at 1.
    // The request is lowercased for the search because HTTP header names ignore case.
    void download_fetchesFreshCopy() {
        LocalHttpServer server;
        QVERIFY(server.isListening());
        server.m_body = "[CurrentVersions]\nquillgate=2.1.3.0\n";
        for (int i = 0; i < 2; ++i) {
            const Download r = fetch(server.url());
            QVERIFY(r.finished);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.data, server.m_body);
        }
        QCOMPARE(server.m_requests, 2);
        QVERIFY(server.m_lastRequest.toLower().contains("cache-control: no-cache"));
    }

    // Behind a proxy the request goes to the proxy (here the local server), whole address
    // included; nothing is looked up or sent elsewhere.
    void download_usesTheDesktopProxy() {
        LocalHttpServer proxy;
        proxy.m_body = "[CurrentVersions]\nquillgate=2.1.3.0\n";
        const QByteArray saved = qgetenv("http_proxy");
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.url().port()).toLatin1());
        // Names under .invalid do not resolve, so an answer to this address has come through the
        // proxy.
        const Download r = fetch(QUrl(QStringLiteral("http://updates.example.invalid/quillgate.upd")));
        // Restored before the checks, since a failing check returns at once and would leave the
        // proxy set for later tests. A null value means the variable was unset, which differs from
        // set but empty.
        if (saved.isNull())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", saved);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.data, proxy.m_body);
        // A proxy is asked with the full address in the request line, where a server would get the
        // path alone.
        QVERIFY(proxy.m_lastRequest.startsWith("GET http://updates.example.invalid/quillgate.upd "));
    }

    void download_failures_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not found") << "404";
        QTest::newRow("no server") << "closed";
        QTest::newRow("server never answers") << "silent";
        QTest::newRow("file address") << "file";
        QTest::newRow("too large") << "large";
    }
    // Each kind must be reported through the signal, with an error text and no data. As finished
    // is required, start() has to accept even the file address and fail afterwards.
    void download_failures() {
        QFETCH(QString, kind);
        LocalHttpServer server;
        QUrl url = server.url();
        if (kind == QLatin1String("404")) {
            server.status = 404;
            // A well-formed body behind the 404 shows that the status decides, not the content.
            server.m_body = "[CurrentVersions]\nquillgate=9.9.9.9\n";
        } else if (kind == QLatin1String("closed")) {
            // This server ends with the block, so nothing listens on its port when the fetch
            // begins.
            LocalHttpServer gone;
            url = gone.url();
        } else if (kind == QLatin1String("silent")) {
            server.m_mode = LocalHttpServer::Silent;
        } else if (kind == QLatin1String("file")) {
            url = QUrl(QStringLiteral("file:///etc/hostname"));
        } else {
            // One byte over the limit, the smallest size that must be refused.
            server.m_body = QByteArray(kMaxVersionFileSize + 1, 'x');
        }
        QElapsedTimer t;
        t.start();
        const Download r = fetch(url, 1000);
        QVERIFY(r.finished);
        QVERIFY(!r.ok);
        QVERIFY(r.data.isEmpty());
        QVERIFY(!r.error.isEmpty());
        // 4000 ms lies between the limit of 1000 and the 6000 fetch() would wait, so a download
        // that overruns its limit is noticed.
        QVERIFY2(t.elapsed() < 4000, "the time limit was not kept");
    }

    void download_destroyedWhileRunning() {
        LocalHttpServer server;
        server.m_mode = LocalHttpServer::Silent;
        auto *d = new VersionInfoDownload;
        QVERIFY(d->start(server.url(), 60000));
        QVERIFY(!d->start(server.url(), 60000)); // one at a time
        // Waits until the request has arrived, so that the delete meets a download in progress and
        // not one still starting.
        QTRY_COMPARE(server.m_requests, 1);
        delete d; // must stop the thread without waiting for the limit
    }
};

// Runs with a QCoreApplication, which gives the event loop the tests need without a display.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
