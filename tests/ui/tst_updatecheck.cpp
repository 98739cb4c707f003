#include "../app/localhttp.h"
#include "ui/msgbox.h"
#include "ui/ui_common_shell.h"
#include "ui/updatecheck.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

using namespace qg;

namespace {

// newVersion_shownToUserAndAtStartup expects these values without their numbers, each ended by
// CRLF, so an edit here needs the same edit there.
const QByteArray kNotes = "[CurrentHistory]\n1=Faster saves\n2=Dark theme\n";

QByteArray VersionFile(const char *current, const char *beta = nullptr) {
    QByteArray f = "[CurrentVersions]\nquillgate=" + QByteArray(current) + "\n";
    if (beta)
        f += "[BetaVersions]\nquillgate=" + QByteArray(beta) + "\n";
    return f + kNotes;
}

} // namespace

class TstUpdateCheck : public QObject {
    Q_OBJECT

    QStringList fOpened;

    // Runs one check to its end (the messages go to the script in place) and returns the
    // message it showed.
    TUpdateMessage Run(TQuillgateOptions &options, bool automatic) {
        // Declared before check, so it is destroyed after it and the pointer handed over stays
        // valid throughout.
        QWidget owner;
        TUpdateCheck check(&owner, options);
        check.SetTimeLimit(2000);
        // Both spies must exist before Start, since a spy records only what is emitted after its
        // construction.
        QSignalSpy running(&check, &TUpdateCheck::runningChanged);
        QSignalSpy finished(&check, &TUpdateCheck::finished);
        if (!check.Start(automatic))
            return TUpdateMessage::None;
        // QVERIFY and QCOMPARE leave the enclosing function with a bare return, which does not
        // compile in a function that returns a value. Inside the lambda a failure is recorded and
        // Run carries on to its own return.
        [&] {
            QVERIFY(check.IsRunning());
            // A second Start during a running check must be refused, and the count of two
            // runningChanged signals below shows that it adds no signal of its own.
            QVERIFY(!check.Start(automatic));
            // Spins the event loop, so the download and the scripted answer take place in here.
            // The wait sees only signals emitted after it begins, which is why the check must
            // still be running at this point.
            QVERIFY(finished.wait(10000));
            QVERIFY(!check.IsRunning());
            QCOMPARE(running.size(), 2);
            QCOMPARE(running.at(0).at(0).toBool(), true);
            QCOMPARE(running.at(1).at(0).toBool(), false);
        }();
        // The list is empty when the wait timed out, and at(0) would then be out of range.
        return finished.isEmpty() ? TUpdateMessage::None : finished.at(0).at(0).value<TUpdateMessage>();
    }

private slots:
    void init() {
        SetProgramVersionForTesting(QStringLiteral("2.1.3.0"));
        fOpened.clear();
        SetShellOpenHandler([this](const QString &target) { fOpened << target; });
    }
    // These hooks outlive a single test, and the shell handler captures this, so both are reset
    // after each data row.
    void cleanup() {
        SetProgramVersionForTesting(QString());
        SetShellOpenHandler({});
    }

    void newVersion_shownToUserAndAtStartup_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("answer");
        QTest::newRow("user, download") << false << mrDownloadUpdate;
        QTest::newRow("automatic, cancel") << true << mrCancel;
    }
    void newVersion_shownToUserAndAtStartup() {
        QFETCH(bool, automatic);
        QFETCH(int, answer);
        TLocalHttpServer server;
        // The third part decides: 4 is above the 3 of the pinned 2.1.3.0. The box shows the two
        // versions as 2.14 and 2.13, the second and third parts run together and the final zero
        // dropped.
        server.Body = VersionFile("2.1.4.0");
        TQuillgateOptions options;
        options.VersionFileURL = server.Url().toString();
        options.DownloadPageURL = QStringLiteral("https://download.example.invalid/");
        TMsgBoxScript script({answer});
        QCOMPARE(Run(options, automatic), TUpdateMessage::NewVersion);
        QCOMPARE(script.Asked.size(), 1);
        const TMsgBox &box = script.Asked.at(0);
        QCOMPARE(box.FCaption, QStringLiteral("New Update"));
        QCOMPARE(box.FMainText, QStringLiteral("Quillgate 2.14 is now available!"));
        QCOMPARE(box.FSecondText,
                 QStringLiteral("You are currently using version 2.13\r\n\r\nIf you choose to download this new update "
                                "you will be redirected to our download site.\r\nExit Quillgate and execute the "
                                "downloaded Setup file."));
        QCOMPARE(box.FDetailsCaption, QStringLiteral("Release Notes"));
        QCOMPARE(box.FDetailsText, QStringLiteral("Faster saves\r\nDark theme\r\n"));
        QCOMPARE(box.FCustomButtons.size(), 1);
        QCOMPARE(box.FCustomButtons.at(0).Caption, QStringLiteral("&Download update"));
        QCOMPARE(box.FButtons, TCommonButtons(tcbCancel));
        // Only the download answer may open the page; after Cancel the list has to be empty.
        QCOMPARE(fOpened, answer == mrDownloadUpdate ? QStringList{options.DownloadPageURL} : QStringList{});
    }

    void upToDate_footerAndStartupBox_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("tickBox");
        QTest::addColumn<QString>("footer");
        QTest::newRow("equal, box cleared") << VersionFile("2.1.3.0") << false << QString();
        QTest::newRow("older, box kept") << VersionFile("2.1.2.9") << true << QString();
        // The text after the bar ends up behind the word Beta in the footer. A beta equal to the
        // running version, as in the next row, gives no footer.
        QTest::newRow("newer beta") << VersionFile("2.1.3.0", "2.1.4.0|RC2") << true
                                    << QStringLiteral("Version 2.14 Beta RC2 is available to registered users");
        QTest::newRow("equal beta") << VersionFile("2.1.3.0", "2.1.3.0|RC2") << true << QString();
    }
    void upToDate_footerAndStartupBox() {
        QFETCH(QByteArray, file);
        QFETCH(bool, tickBox);
        QFETCH(QString, footer);
        TLocalHttpServer server;
        server.Body = file;
        TQuillgateOptions options;
        options.VersionFileURL = server.Url().toString();
        // Starts out true so that the box must appear ticked, and so that the row which clears it
        // proves a real change.
        options.CheckNewVersionStartup = true;
        TMsgBoxScript script({mrOk});
        bool shownTicked = false;
        // Called when the box is answered: it notes the tick the check had set, then returns the
        // user's choice, which must end up in options.
        script.VerificationAnswer = [&](const TMsgBox &box) {
            shownTicked = box.FVerificationChecked;
            return tickBox;
        };
        QCOMPARE(Run(options, false), TUpdateMessage::UpToDate);
        QCOMPARE(script.MainTexts(), QStringList{QStringLiteral("Your installed version is up to date")});
        const TMsgBox &box = script.Asked.at(0);
        QCOMPARE(box.FIcon, kIconInformation);
        QCOMPARE(box.FVerificationText, QStringLiteral("&Check at application startup."));
        QVERIFY(shownTicked);
        QCOMPARE(box.FFooterText, footer);
        if (!footer.isEmpty())
            QCOMPARE(box.FFooterIcon, kIconInformation);
        QCOMPARE(options.CheckNewVersionStartup, tickBox);
        QVERIFY(fOpened.isEmpty());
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
        TLocalHttpServer server;
        QUrl url = server.Url();
        // For the "closed" kind the address comes from a temporary server that is destroyed at the
        // end of its statement, before the check connects.
        if (kind == QLatin1String("equal"))
            server.Body = VersionFile("2.1.3.0");
        else if (kind == QLatin1String("beta"))
            server.Body = VersionFile("2.1.3.0", "2.1.4.0|RC2");
        else if (kind == QLatin1String("malformed"))
            server.Body = "<html>Not found</html>";
        else
            url = TLocalHttpServer().Url();
        TQuillgateOptions options;
        options.VersionFileURL = url.toString();
        // The copy lets the last comparison cover the options as a whole: a silent check must not
        // alter them.
        const TQuillgateOptions before = options;
        TMsgBoxScript script;
        QCOMPARE(Run(options, true), TUpdateMessage::None);
        QVERIFY(script.Asked.isEmpty());
        QVERIFY(options == before);
    }

    // The message travels as an int, so the enum is cast both here and at the comparison. Only the
    // beginning of each text is compared.
    void userCheck_failuresWarn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("no server") << "closed" << int(TUpdateMessage::DownloadFailed)
                                   << "\rCouldn't download file version information from Veldmark Software website.\r\n"
                                      "Please check your internet connection";
        QTest::newRow("server error") << "500" << int(TUpdateMessage::DownloadFailed) << "\rCouldn't download";
        QTest::newRow("not a web address") << "ftp" << int(TUpdateMessage::DownloadFailed) << "\rCouldn't download";
        QTest::newRow("malformed file") << "malformed" << int(TUpdateMessage::Malformed)
                                        << "The version information from Veldmark Software website could not be read.";
    }
    void userCheck_failuresWarn() {
        QFETCH(QString, kind);
        QFETCH(int, message);
        QFETCH(QString, textStart);
        TLocalHttpServer server;
        QString url = server.Url().toString();
        // The malformed body has the right section and key but a value that is no version number,
        // unlike the HTML page used for the automatic check.
        if (kind == QLatin1String("closed"))
            url = TLocalHttpServer().Url().toString();
        else if (kind == QLatin1String("500"))
            server.Status = 500;
        else if (kind == QLatin1String("ftp"))
            url = QStringLiteral("ftp://127.0.0.1/quillgate.upd");
        else
            server.Body = "[CurrentVersions]\nquillgate=two point one\n";
        TQuillgateOptions options;
        options.VersionFileURL = url;
        TMsgBoxScript script({mrOk});
        QCOMPARE(int(Run(options, false)), message);
        QCOMPARE(script.Asked.size(), 1);
        const TMsgBox &box = script.Asked.at(0);
        QVERIFY(box.FMainText.isEmpty());
        QCOMPARE(box.FIcon, kIconWarning);
        QVERIFY2(box.FSecondText.startsWith(textStart), qPrintable(box.FSecondText));
    }

    void runUpdateCheck_goesAwayWhenDone() {
        TLocalHttpServer server;
        server.Body = VersionFile("2.1.3.0");
        TQuillgateOptions options;
        options.VersionFileURL = server.Url().toString();
        TMsgBoxScript script;
        QWidget owner;
        // QPointer turns null when its object is deleted. The owner is still alive during the wait
        // below, so the deletion cannot come from the owner's destruction.
        QPointer<TUpdateCheck> check = RunUpdateCheck(&owner, options, true);
        QVERIFY(check);
        QTRY_VERIFY_WITH_TIMEOUT(check.isNull(), 10000);
        QCOMPARE(server.Requests, 1);
        QVERIFY(script.Asked.isEmpty());
    }
};

// The tests create widgets, so main has to set up a QApplication. The moc include is needed
// because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstUpdateCheck)
#include "tst_updatecheck.moc"
