#include "app/update.h"
#include "localhttp.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace qg;

namespace {

struct TDownload {
    bool Ok = false;
    QByteArray Data;
    QString Error;
    bool Finished = false;
};

TDownload Fetch(const QUrl &url, int timeLimitMs = 5000) {
    TVInfoDownload d;
    QSignalSpy spy(&d, &TVInfoDownload::finished);
    TDownload r;
    if (!d.Start(url, timeLimitMs))
        return r;
    r.Finished = spy.wait(timeLimitMs + 5000);
    if (r.Finished) {
        r.Ok = spy.at(0).at(0).toBool();
        r.Data = spy.at(0).at(1).toByteArray();
        r.Error = spy.at(0).at(2).toString();
    }
    return r;
}

} // namespace

class TstUpdate : public QObject {
    Q_OBJECT

private slots:
    void versionComparison_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("last digit carries") << "2.1.3.0"
                                            << "2.1.2.9" << true;
        QTest::newRow("digits alone, not parts") << "2.10.0.0"
                                                 << "2.9.9.9" << true;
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
        QTest::newRow("too many digits") << "99999999999999999999.0.0.0"
                                         << "1.0.0.0" << false;
    }
    void versionComparison() {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(IsNewerVersion(candidate, current), newer);
    }

    void versionNumber() {
        QCOMPARE(VersionNumber(QStringLiteral("2.1.3.0")), std::optional<qint64>(2130));
        QCOMPARE(VersionNumber(QStringLiteral("2.10.0.0")), std::optional<qint64>(21000));
        QVERIFY(!VersionNumber(QStringLiteral("...")));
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
        QCOMPARE(GetDisplayVersion(version), display);
    }

    void parseVersionFile() {
        const QByteArray file = "[CurrentVersions]\r\nQuillgate=2.1.3.0\r\nother=9.9.9.9\r\n"
                                "[DownloadURL]\r\nquillgate=https://example.invalid/setup\r\n"
                                "[DateReleased]\r\nDate=2026-11-30\r\n"
                                "[BetaVersions]\r\nquillgate=2.1.4.0|RC 1\r\n"
                                "[CurrentHistory]\r\n1=First\r\n2=Second\r\n4=Fourth\r\n";
        const TVersionInfo info = ParseVersionFile(file);
        QCOMPARE(info.CurrentVersion, QStringLiteral("2.1.3.0"));
        QCOMPARE(info.DownloadURL, QStringLiteral("https://example.invalid/setup"));
        QCOMPARE(info.ReleaseDate, QStringLiteral("2026-11-30"));
        QCOMPARE(info.BetaVer, QStringLiteral("2.1.4.0|RC 1"));
        // Three entries make three lines; the missing key 3 is an empty line, 4 is beyond.
        QCOMPARE(info.Changes, QStringList({QStringLiteral("First"), QStringLiteral("Second"), QString()}));
    }

    void decision_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("beta");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("footer");
        const int none = int(TUpdateMessage::None), newer = int(TUpdateMessage::NewVersion),
                  upToDate = int(TUpdateMessage::UpToDate), malformed = int(TUpdateMessage::Malformed);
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
        QTest::newRow("newer beta") << "2.1.3.0"
                                    << "2.1.4.1|RC1" << false << upToDate
                                    << "Version 2.14 SR1 Beta RC1 is available to registered users";
        QTest::newRow("newer beta, automatic") << "2.1.3.0"
                                               << "2.1.4.1|RC1" << true << none << "";
        QTest::newRow("equal beta") << "2.1.3.0"
                                    << "2.1.3.0|RC1" << false << upToDate << "";
        QTest::newRow("older beta") << "2.1.3.0"
                                    << "2.1.2.0|RC1" << false << upToDate << "";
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
        TVersionInfo info;
        info.CurrentVersion = current;
        info.BetaVer = beta;
        const TUpdateDecision d = DecideUpdate(info, QStringLiteral("2.1.3.0"), automatic);
        QCOMPARE(int(d.Message), message);
        QCOMPARE(d.Footer, footer);
        QCOMPARE(int(DecideDownloadFailed(automatic).Message),
                 int(automatic ? TUpdateMessage::None : TUpdateMessage::DownloadFailed));
    }

    void download_fetchesFreshCopy() {
        TLocalHttpServer server;
        QVERIFY(server.IsListening());
        server.Body = "[CurrentVersions]\nquillgate=2.1.3.0\n";
        for (int i = 0; i < 2; ++i) {
            const TDownload r = Fetch(server.Url());
            QVERIFY(r.Finished);
            QVERIFY2(r.Ok, qPrintable(r.Error));
            QCOMPARE(r.Data, server.Body);
        }
        QCOMPARE(server.Requests, 2);
        QVERIFY(server.LastRequest.toLower().contains("cache-control: no-cache"));
    }

    // Behind a proxy the request goes to the proxy (here the local server), whole address
    // included; nothing is looked up or sent elsewhere.
    void download_usesTheDesktopProxy() {
        TLocalHttpServer proxy;
        proxy.Body = "[CurrentVersions]\nquillgate=2.1.3.0\n";
        const QByteArray saved = qgetenv("http_proxy");
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.Url().port()).toLatin1());
        const TDownload r = Fetch(QUrl(QStringLiteral("http://updates.example.invalid/quillgate.upd")));
        if (saved.isNull())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", saved);
        QVERIFY2(r.Ok, qPrintable(r.Error));
        QCOMPARE(r.Data, proxy.Body);
        QVERIFY(proxy.LastRequest.startsWith("GET http://updates.example.invalid/quillgate.upd "));
    }

    void download_failures_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not found") << "404";
        QTest::newRow("no server") << "closed";
        QTest::newRow("server never answers") << "silent";
        QTest::newRow("file address") << "file";
        QTest::newRow("too large") << "large";
    }
    void download_failures() {
        QFETCH(QString, kind);
        TLocalHttpServer server;
        QUrl url = server.Url();
        if (kind == QLatin1String("404")) {
            server.Status = 404;
            server.Body = "[CurrentVersions]\nquillgate=9.9.9.9\n";
        } else if (kind == QLatin1String("closed")) {
            TLocalHttpServer gone;
            url = gone.Url();
        } else if (kind == QLatin1String("silent")) {
            server.Mode = TLocalHttpServer::Silent;
        } else if (kind == QLatin1String("file")) {
            url = QUrl(QStringLiteral("file:///etc/hostname"));
        } else {
            server.Body = QByteArray(kMaxVersionFileSize + 1, 'x');
        }
        QElapsedTimer t;
        t.start();
        const TDownload r = Fetch(url, 1000);
        QVERIFY(r.Finished);
        QVERIFY(!r.Ok);
        QVERIFY(r.Data.isEmpty());
        QVERIFY(!r.Error.isEmpty());
        QVERIFY2(t.elapsed() < 4000, "the time limit was not kept");
    }

    void download_destroyedWhileRunning() {
        TLocalHttpServer server;
        server.Mode = TLocalHttpServer::Silent;
        auto *d = new TVInfoDownload;
        QVERIFY(d->Start(server.Url(), 60000));
        QVERIFY(!d->Start(server.Url(), 60000)); // one at a time
        QTRY_COMPARE(server.Requests, 1);
        delete d; // must stop the thread without waiting for the limit
    }
};

QTEST_GUILESS_MAIN(TstUpdate)
#include "tst_update.moc"
