/*
 * Runs the update check against a small HTTP server in the test process and compares the message
 * it ends with, the box it shows and the options it leaves. A test gives the server a version
 * file, puts a script in place that answers and records message boxes, and calls Run, which drives
 * one check to its finished signal. The script has to exist before the check starts, since a box
 * may come up while Run waits. The program version is pinned and opened addresses are caught in
 * m_opened before each data row, so results depend neither on the build nor on a browser.
 */
#include "../../app/localhttp.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/common/desktopshell.h"
#include "ui/mainwindow/updatecheck.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

using namespace qg;

namespace {

// Ends each file built below; the new version box must list the two values in this order, without
// their numbers.
const QByteArray kNotes = "[CurrentHistory]\n1=Faster saves\n2=Dark theme\n";

QByteArray versionFile(const char *current, const char *beta = nullptr) {
    QByteArray f = "[CurrentVersions]\nquillgate=" + QByteArray(current) + "\n";
    if (beta)
        f += "[BetaVersions]\nquillgate=" + QByteArray(beta) + "\n";
    return f + kNotes;
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    QStringList m_opened;

    // Runs one check to its end (the messages go to the script in place) and returns the
    // message it showed.
    UpdateMessage Run(QuillgateOptions &options, bool automatic) {
        QWidget owner;
        UpdateCheck check(&owner, options);
        // Well under the wait below, so a stalled request ends through the check itself and not as
        // a timeout of the test.
        check.setTimeLimit(2000);
        // Both spies are attached before start(), so that a signal sent during it is counted too.
        QSignalSpy running(&check, &UpdateCheck::runningChanged);
        QSignalSpy finished(&check, &UpdateCheck::finished);
        // A refused start looks the same to the caller as a check that showed nothing.
        if (!check.start(automatic))
            return UpdateMessage::None;
        // The QVERIFY and QCOMPARE macros return without a value, which Run cannot do, so they sit
        // in a lambda. After a failure only the lambda is left, and Run goes on to its return.
        [&] {
            QVERIFY(check.isRunning());
            // A second start during a check must be refused; the count of two running signals
            // below also shows that it announced nothing.
            QVERIFY(!check.start(automatic));
            QVERIFY(finished.wait(10000));
            QVERIFY(!check.isRunning());
            QCOMPARE(running.size(), 2);
            QCOMPARE(running.at(0).at(0).toBool(), true);
            QCOMPARE(running.at(1).at(0).toBool(), false);
        }();
        // The list is empty if the wait failed, so it is tested before its first entry is read.
        return finished.isEmpty() ? UpdateMessage::None : finished.at(0).at(0).value<UpdateMessage>();
    }

private slots:
    // Runs before each data row, so addresses opened by one row are not seen by the next.
    void init() {
        setProgramVersionForTesting(QStringLiteral("2.1.3.0"));
        m_opened.clear();
        setShellOpenHandler([this](const QString &target) { m_opened << target; });
    }
    // Both hooks outlast a test, and the handler captures this object, so they are taken away
    // again.
    void cleanup() {
        setProgramVersionForTesting(QString());
        setShellOpenHandler({});
    }

    // The box must be the same whoever started the check; the two rows also cover both answers.
    void newVersion_shownToUserAndAtStartup_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("answer");
        QTest::newRow("user, download") << false << DownloadUpdateResult;
        QTest::newRow("automatic, cancel") << true << CancelResult;
    }
    void newVersion_shownToUserAndAtStartup() {
        QFETCH(bool, automatic);
        QFETCH(int, answer);
        LocalHttpServer server;
        server.m_body = versionFile("2.1.4.0");
        QuillgateOptions options;
        options.versionFileUrl = server.url().toString();
        options.downloadPageUrl = QStringLiteral("https://download.example.invalid/");
        TaskMessageScript script({answer});
        QCOMPARE(Run(options, automatic), UpdateMessage::NewVersion);
        QCOMPARE(script.asked.size(), 1);
        const TaskMessage &box = script.asked.at(0);
        QCOMPARE(box.caption, QStringLiteral("New Update"));
        QCOMPARE(box.mainText, QStringLiteral("Quillgate 2.14 is now available!"));
        QCOMPARE(box.secondText,
                 QStringLiteral("You are currently using version 2.13\r\n\r\nIf you choose to download this new update "
                                "you will be redirected to our download site.\r\nExit Quillgate and execute the "
                                "downloaded Setup file."));
        QCOMPARE(box.detailsCaption, QStringLiteral("Release Notes"));
        QCOMPARE(box.detailsText, QStringLiteral("Faster saves\r\nDark theme\r\n"));
        QCOMPARE(box.customButtons.size(), 1);
        QCOMPARE(box.customButtons.at(0).caption, QStringLiteral("&Download update"));
        QCOMPARE(box.buttons, CommonButtons(CancelButton));
        // Only the download answer opens the page, and exactly once; cancel must open nothing.
        QCOMPARE(m_opened, answer == DownloadUpdateResult ? QStringList{options.downloadPageUrl} : QStringList{});
    }

    void upToDate_footerAndStartupBox_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("tickBox");
        QTest::addColumn<QString>("footer");
        QTest::newRow("equal, box cleared") << versionFile("2.1.3.0") << false << QString();
        // A published version older than the installed one counts as up to date, just like an
        // equal one.
        QTest::newRow("older, box kept") << versionFile("2.1.2.9") << true << QString();
        // A newer beta does not change the outcome; it only adds the footer. An equal beta, in the
        // next row, adds none.
        QTest::newRow("newer beta") << versionFile("2.1.3.0", "2.1.4.0|RC2") << true
                                    << QStringLiteral("Version 2.14 Beta RC2 is available to registered users");
        QTest::newRow("equal beta") << versionFile("2.1.3.0", "2.1.3.0|RC2") << true << QString();
    }
    void upToDate_footerAndStartupBox() {
        QFETCH(QByteArray, file);
        QFETCH(bool, tickBox);
        QFETCH(QString, footer);
        LocalHttpServer server;
        server.m_body = file;
        QuillgateOptions options;
        options.versionFileUrl = server.url().toString();
        // Starts switched on, so the box must come up ticked, and the row that clears it has
        // something to change.
        options.checkNewVersionStartup = true;
        TaskMessageScript script({OkResult});
        // Starts as false, so the test also fails if the box never asks for its tick.
        bool shownTicked = false;
        script.verificationAnswer = [&](const TaskMessage &box) {
            shownTicked = box.verificationChecked;
            return tickBox;
        };
        QCOMPARE(Run(options, false), UpdateMessage::UpToDate);
        QCOMPARE(script.mainTexts(), QStringList{QStringLiteral("Your installed version is up to date")});
        const TaskMessage &box = script.asked.at(0);
        QCOMPARE(box.icon, kIconInformation);
        QCOMPARE(box.verificationText, QStringLiteral("&Check at application startup."));
        QVERIFY(shownTicked);
        QCOMPARE(box.footerText, footer);
        if (!footer.isEmpty())
            QCOMPARE(box.footerIcon, kIconInformation);
        // The tick given in the box is written back to the options: true becomes false in the
        // first row and stays true in the others.
        QCOMPARE(options.checkNewVersionStartup, tickBox);
        QVERIFY(m_opened.isEmpty());
    }

    // Anything but a newer version leaves an automatic check without a word.
    void automatic_silentOnEverythingElse_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("equal") << "equal";
        QTest::newRow("newer beta") << "beta";
        QTest::newRow("malformed") << "malformed";
        QTest::newRow("no server") << "closed";
    }
    void automatic_silentOnEverythingElse() {
        QFETCH(QString, kind);
        LocalHttpServer server;
        // For the closed case the address comes from a temporary server that is gone by the end of
        // its statement, so nothing listens there any more.
        QUrl url = server.url();
        if (kind == QLatin1String("equal"))
            server.m_body = versionFile("2.1.3.0");
        else if (kind == QLatin1String("beta"))
            server.m_body = versionFile("2.1.3.0", "2.1.4.0|RC2");
        else if (kind == QLatin1String("malformed"))
            server.m_body = "<html>Not found</html>";
        else
            url = LocalHttpServer().url();
        QuillgateOptions options;
        options.versionFileUrl = url.toString();
        // Compared at the end, since a silent check must not alter any option either.
        const QuillgateOptions before = options;
        TaskMessageScript script;
        QCOMPARE(Run(options, true), UpdateMessage::None);
        QVERIFY(script.asked.isEmpty());
        QVERIFY(options == before);
    }

    void userCheck_failuresWarn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("no server") << "closed" << int(UpdateMessage::DownloadFailed)
                                   << "\rCouldn't download file version information from Veldmark Software website.\r\n"
                                      "Please check your internet connection";
        QTest::newRow("server error") << "500" << int(UpdateMessage::DownloadFailed) << "\rCouldn't download";
        // An address of the wrong kind must end as a failed download with a warning, not as a
        // check that quietly refuses to start.
        QTest::newRow("not a web address") << "ftp" << int(UpdateMessage::DownloadFailed) << "\rCouldn't download";
        // The section and key are right in this file; only the value is not a version number.
        QTest::newRow("malformed file") << "malformed" << int(UpdateMessage::Malformed)
                                        << "The version information from Veldmark Software website could not be read.";
    }
    void userCheck_failuresWarn() {
        QFETCH(QString, kind);
        QFETCH(int, message);
        QFETCH(QString, textStart);
        LocalHttpServer server;
        QString url = server.url().toString();
        if (kind == QLatin1String("closed"))
            url = LocalHttpServer().url().toString();
        else if (kind == QLatin1String("500"))
            server.status = 500;
        else if (kind == QLatin1String("ftp"))
            url = QStringLiteral("ftp://127.0.0.1/quillgate.upd");
        else
            server.m_body = "[CurrentVersions]\nquillgate=two point one\n";
        QuillgateOptions options;
        options.versionFileUrl = url;
        TaskMessageScript script({OkResult});
        QCOMPARE(int(Run(options, false)), message);
        QCOMPARE(script.asked.size(), 1);
        const TaskMessage &box = script.asked.at(0);
        QVERIFY(box.mainText.isEmpty());
        QCOMPARE(box.icon, kIconWarning);
        // Only the start is compared, so rows can give as much of the text as matters to them; the
        // whole text is printed on a failure.
        QVERIFY2(box.secondText.startsWith(textStart), qPrintable(box.secondText));
    }

    void runUpdateCheck_goesAwayWhenDone() {
        LocalHttpServer server;
        server.m_body = versionFile("2.1.3.0");
        QuillgateOptions options;
        options.versionFileUrl = server.url().toString();
        TaskMessageScript script;
        QWidget owner;
        // The pointer turns null when the check is deleted. The owner is still alive at that
        // point, so it is the check that removes itself, not its parent.
        QPointer<UpdateCheck> check = runUpdateCheck(&owner, options, true);
        QVERIFY(check);
        QTRY_VERIFY_WITH_TIMEOUT(check.isNull(), 10000);
        // Shows that the check did ask the server once before it went away.
        QCOMPARE(server.m_requests, 1);
        QVERIFY(script.asked.isEmpty());
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
