// The import and export commands of the main window, driven offscreen with scripted answers.
#include "app/settings.h"
#include "interchange/localeformat.h"
#include "model/clock.h"
#include "ui/frmpassword.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include "interchange/import.h"
#include "ui/listmodel.h"
#include "ui/mainwindow_list.h"
#include "ui/searchbar.h"

#include <QDialog>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qg;

namespace {

// The clock is pinned to noon on this day, so dates in site names and CSV lines can be compared
// exactly, whatever day the tests run.
const QDate kToday(2026, 3, 10);

// Gives the full path, or an empty string if the file cannot be opened or takes fewer bytes than
// asked.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// A missing file and an empty one both give an empty array, so callers check for expected content
// rather than for success.
QByteArray ReadFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the mode question by the link's caption title ("Generate...", "Apply...", "&Cancel")
// or with a dismissal (empty title), and records every box asked.
struct ModeAnswer {
    // Compared with the start of a caption only, so the test need not repeat the text that follows
    // the title.
    QString LinkTitle;
    QList<TMsgBox> Asked;
    ModeAnswer(const QString &title) : LinkTitle(title) {
        // The handler holds this, so the object has to stay where it was built and in scope for as
        // long as boxes can come up.
        TMsgBox::SetTestHandler([this](const TMsgBox &box, bool *) {
            Asked.append(box);
            for (const TTaskDialogButtonRec &b : box.FCustomButtons)
                if (!LinkTitle.isEmpty() && b.Caption.startsWith(LinkTitle))
                    return b.ModalResult;
            // Reached when no link matches. A box without links is answered OK; one with links
            // counts as dismissed, which also happens if the title is misspelt.
            return box.FCustomButtons.isEmpty() ? mrOk : mrCancel; // Escape
        });
    }
    // Removes the handler before the object it points to is gone.
    ~ModeAnswer() { TMsgBox::SetTestHandler({}); }
};

// Names of the direct children in tree order, so comparing the list also checks how the import
// sorted them.
QStringList Users(TNode *site) {
    QStringList names;
    for (int i = 0; i < site->ChildCount(); ++i)
        names.append(site->Child(i)->Data.Username);
    return names;
}

// Feeds bytes to a named pipe from a thread of its own, but only once the test says so: an
// import reading the pipe is held in the middle for as long as the test needs. Every wait
// ends after 10 s, so a failing test does not hang.
class TPipeFeeder {
public:
    TPipeFeeder(const QString &path, const QByteArray &bytes) {
        // Started in the constructor body, when both flags are already initialised. Path and bytes
        // are copied into the thread, so they need not outlive the constructor call.
        fThread = std::thread([this, name = QFile::encodeName(path), bytes] {
            int fd = -1;
            // 2000 tries at 5 ms each make the 10 s limit; fStop ends the wait earlier.
            for (int i = 0; i < 2000 && fd < 0 && !fStop; ++i) {
                // Without O_NONBLOCK the open would sleep in the kernel until a reader came, and
                // neither the limit nor fStop could end it.
                fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK); // fails until a reader comes
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd < 0)
                return;
            // The pipe is open but empty here, so the reader has a writer to wait for and blocks
            // in its read. This is what holds the import. If Go() is not called, the bytes go out
            // after the limit anyway.
            for (int i = 0; i < 2000 && !fGo && !fStop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::fcntl(fd, F_SETFL, 0);
            // The pipe is blocking again by now, so a full pipe makes write wait for the reader. A
            // write may take only part of the data, hence the loop; an error ends it. The close
            // afterwards gives the reader its end of file.
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
            ::close(fd);
        });
    }
    // Raising fStop cuts the waits short. The join is required, as destroying a thread that is
    // still joinable terminates the program.
    ~TPipeFeeder() {
        fStop = true;
        fThread.join();
    }
    void Go() { fGo = true; }

private:
    // Set by the test's thread and polled by the feeder's, hence atomic.
    std::atomic<bool> fGo{false};
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

// Site names and every record, selection and expansion of a document.
QStringList Describe(const TDocument &doc) {
    // Turns a document into one line per node, in the order of GetFirst and GetNext. Two documents
    // can then be compared with QCOMPARE, which names the first line that differs.
    QStringList lines;
    for (TNode *n = doc.GetFirst(); n; n = doc.GetNext(n)) {
        const TUsers &d = n->Data;
        lines << QStringList{d.Username, d.Password, d.Name, d.Email, d.Comments, QString::number(d.Disabled),
                             QString::number(d.NeverExpires), QString::number(d.ExpiresOn),
                             QString::number(d.CreatedOn), QString::number(n->Selected()),
                             QString::number(n->Expanded())}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

} // namespace

// A case builds its own main window, queues file names and answers, then calls the command
// directly. The answers must be queued first, because the command asks its questions before it
// returns.
class TestInterchange : public QObject {
    Q_OBJECT
    QTemporaryDir fConfig;
    // Shared by the cases, which therefore use different file names.
    QTemporaryDir fDir;
private slots:
    // Runs once before the cases. The settings folder has to be redirected before the first
    // TFrmMain exists, so that no window works with the user's own settings.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        SetConfigFolderForTesting(fConfig.path());
        Clock::SetNowForTesting([] { return QDateTime(kToday, QTime(12, 0)); });
        TFileDialog::Scripted = true;
    }
    // Runs after every case, failed ones included. Deleting the settings file matters because the
    // export warning case stores its "don't show again" there, which would otherwise silence the
    // box in later cases.
    void cleanup() {
        TMsgBox::SetTestHandler({});
        TFileDialog::ScriptedFileNames.clear();
        TFileDialog::LastShown.reset();
        QFile::remove(GetSettingsFileName());
    }

    void htpasswdImport_namesBeforeColonIntoNewSite() {
        // The name ends at the first colon. The second, empty line is not skipped: it becomes a
        // user with an empty name, which sorts ahead of bob.
        const QString file = WriteFile(fDir, QStringLiteral("site.htpasswd"), "bob:$2y$05$abc\r\n\r\n");
        TFrmMain w;
        TFileDialog::ScriptedFileNames = {file};
        ModeAnswer mode(QStringLiteral("Apply a fixed password"));
        // Answers the password prompt with an empty string, which must count as a valid fixed
        // password and not as a cancel.
        TPasswordScript pass({QString()});
        w.CmdImportHtPassFileExecute();

        QCOMPARE(TFileDialog::LastShown->DefaultSuffix, QStringLiteral("htpasswd"));
        QCOMPARE(mode.Asked.size(), 1);
        const TMsgBox &q = mode.Asked.first();
        QCOMPARE(q.FCaption, QStringLiteral("Import Users"));
        QCOMPARE(q.FFooterText,
                 QStringLiteral("Due to the security of the .htpasswd architecure, passwords cannot be retrieved"));
        QCOMPARE(q.FCustomButtons.size(), 3);

        TDocument *doc = w.Document();
        // A new window already has one site, so the import shows up as the second, at index 1.
        QCOMPARE(doc->SiteCount(), 2);
        TNode *site = doc->Site(1);
        QCOMPARE(site->Data.Name, QStringLiteral("Import from HTPasswd file - ") +
                                      TLocaleFormat::System().FormatDate(kToday));
        QCOMPARE(Users(site), QStringList({QString(), QStringLiteral("bob")})); // sorted by name
        for (int i = 0; i < site->ChildCount(); ++i) {
            QCOMPARE(site->Child(i)->Data.Password, QString()); // the fixed empty password
            QVERIFY(site->Child(i)->Data.NeverExpires);
        }
        QVERIFY(w.Dirty);
        QVERIFY(w.windowTitle().contains(QLatin1Char('*')));
    }

    // Supplies the rows for the test of the same name: an empty title makes ModeAnswer dismiss the
    // box, the other picks the cancel link.
    void modeQuestion_escapeOrCancelImportsNothing_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("escape") << QString();
        QTest::newRow("cancel link") << QStringLiteral("&Cancel");
    }
    void modeQuestion_escapeOrCancelImportsNothing() {
        QFETCH(QString, link);
        const QString file = WriteFile(fDir, QStringLiteral("names.txt"), "ann\r\nbob\r\n");
        TFrmMain w;
        TFileDialog::ScriptedFileNames = {file};
        ModeAnswer mode(link);
        // Queued only so that a password prompt opened by mistake would show up in Asked.
        TPasswordScript pass({QStringLiteral("never asked")});
        w.CmdImportTextExecute();
        QCOMPARE(mode.Asked.size(), 1);
        QVERIFY(pass.Asked.isEmpty());
        QCOMPARE(w.Document()->SiteCount(), 1);
        QVERIFY(!w.Dirty);
    }

    void textImport_generatedPasswordsDifferWithPreferredLength() {
        // Lines end in a bare LF here, and the blank after "ann" must survive, as names are not
        // trimmed.
        const QString file = WriteFile(fDir, QStringLiteral("users.txt"), "ann \nbob\ncarl\n");
        TFrmMain w;
        // An unusual length, so passwords of 17 characters can only come from this setting.
        w.Settings.Options.PasswordSize = 17;
        TFileDialog::ScriptedFileNames = {file};
        ModeAnswer mode(QStringLiteral("Generate random password"));
        TPasswordScript pass;
        w.CmdImportTextExecute();
        QVERIFY(pass.Asked.isEmpty());
        TNode *site = w.Document()->Site(1);
        QCOMPARE(site->Data.Name, QStringLiteral("Import from file users.txt - ") +
                                      TLocaleFormat::System().FormatDate(kToday));
        QCOMPARE(Users(site), QStringList({QStringLiteral("ann "), QStringLiteral("bob"), QStringLiteral("carl")}));
        QSet<QString> passwords;
        for (int i = 0; i < site->ChildCount(); ++i) {
            QCOMPARE(site->Child(i)->Data.Password.size(), 17);
            passwords.insert(site->Child(i)->Data.Password);
        }
        // A set drops duplicates, so three entries mean that each user got a password of its own.
        QCOMPARE(passwords.size(), 3);
    }

    void csvImport_intoExistingAndNewSites() {
        // The import goes by the system's list separator and date format, so the test file has to
        // be built from the same source.
        const TLocaleFormat fmt = TLocaleFormat::System();
        const QString sep = QString(fmt.ListSeparator);
        const QString date = fmt.FormatDate(kToday);
        const QStringList lines = {
            QStringLiteral("Site;Username;Password;Disabled;Expires;Created on;Name;e-mail/Site;Notes"),
            QStringLiteral("\"Default Site\";\"ann\";\"p\"\"w\";\"No\";\"Never\";\"%1\";\"\";\"\";\"\"").arg(date),
            QStringLiteral("\"Other\";\"bob\";\"x\";\"Yes\";\"Never\";\"%1\";\"\";\"\";\"\"").arg(date),
        };
        const QString text = lines.join(QStringLiteral("\r\n")).replace(QLatin1Char(';'), sep) + QStringLiteral("\r\n");
        const QString file = WriteFile(fDir, QStringLiteral("in.csv"), text.toUtf8());
        TFrmMain w;
        TFileDialog::ScriptedFileNames = {file};
        TMsgBoxScript boxes;
        w.CmdImportCSVExecute();
        QVERIFY2(boxes.Asked.isEmpty(), qPrintable(boxes.MainTexts().join(QLatin1Char('|'))));
        TDocument *doc = w.Document();
        // "Default Site" matches the site already there and adds ann to it; "Other" matches
        // nothing and becomes a second site.
        QCOMPARE(doc->SiteCount(), 2);
        QCOMPARE(Users(doc->Site(0)), QStringList{QStringLiteral("ann")});
        // The doubled quote inside a quoted field stands for one quote: "p""w" is read as p"w.
        QCOMPARE(doc->Site(0)->Child(0)->Data.Password, QStringLiteral("p\"w"));
        QCOMPARE(doc->Site(1)->Data.Name, QStringLiteral("Other"));
        QVERIFY(doc->Site(1)->Child(0)->Data.Disabled);
        QVERIFY(w.Dirty);
    }

    void csvImport_wrongColumnCountIsRefused() {
        // Two columns if the separator is a comma and one otherwise; either way not the nine of a
        // valid header, so the case does not depend on the locale.
        const QString file = WriteFile(fDir, QStringLiteral("bad.csv"), "a,b\r\n");
        TFrmMain w;
        TFileDialog::ScriptedFileNames = {file};
        TMsgBoxScript boxes;
        w.CmdImportCSVExecute();
        QCOMPARE(boxes.MainTexts(), QStringList{QStringLiteral("Not a valid CSV File to import")});
        QCOMPARE(w.Document()->SiteCount(), 1);
        QVERIFY(!w.Dirty);
    }

    void largeImport_windowPaintsShowsProgressAndTakesNoInput_data() {
        QTest::addColumn<bool>("csv");
        QTest::newRow("text") << false;
        QTest::newRow("csv") << true;
    }
    // The import is held while it reads its file; meanwhile the list repaints, the progress
    // note comes up and typed keys go nowhere. The end result is the direct import's.
    void largeImport_windowPaintsShowsProgressAndTakesNoInput() {
        QFETCH(bool, csv);
        const TLocaleFormat fmt = TLocaleFormat::System();
        const QString date = fmt.FormatDate(kToday);
        QByteArray bytes;
        if (csv)
            bytes = QStringLiteral("Site;Username;Password;Disabled;Expires;Created on;Name;e-mail/Site;Notes\r\n")
                        .replace(QLatin1Char(';'), fmt.ListSeparator)
                        .toUtf8();
        for (int i = 0; i < 4000; ++i) {
            // 7919 and 4000 share no factor, so each number from 0 to 3999 comes up exactly once
            // but out of order: 0, 3919, 3838 and so on. The import thus has real sorting to do
            // and no duplicate names.
            const QByteArray name = "user" + QByteArray::number((i * 7919) % 4000);
            if (!csv)
                bytes += name + "\r\n";
            else
                bytes += (QStringLiteral("\"Site %1\";\"%2\";\"p%3\";\"No\";\"Never\";\"%4\";\"\";\"\";\"\"\r\n")
                              .arg(i % 3)
                              .arg(QString::fromLatin1(name))
                              .arg(i)
                              .arg(date)
                              .replace(QLatin1Char(';'), fmt.ListSeparator))
                             .toUtf8();
        }
        const QString fileName = csv ? QStringLiteral("big.csv") : QStringLiteral("big.txt");
        // The pipe gets a folder of its own so that it can carry the same file name as the plain
        // copy. The text import puts that name into the site name, and the two results must match.
        QTemporaryDir pipeDir;
        const QString pipe = pipeDir.filePath(fileName);
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // A pipe can be read only once, so the direct import that produces the expected result
        // reads this copy.
        const QString plain = WriteFile(fDir, fileName, bytes);

        TFrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TDocument expected;
        expected.NewDocument();
        // Selection and expansion are part of what Describe compares, so both documents have to
        // start out alike.
        expected.SetSelected(expected.Site(0), w.Document()->Site(0)->Selected());
        expected.SetExpanded(expected.Site(0), w.Document()->Site(0)->Expanded());
        QCOMPARE(Describe(expected), Describe(*w.Document()));
        TImportContext ctx;
        // Taken from the window, so the direct import sorts just as the command will.
        ctx.Sort = {w.SortColumn(), w.SortDirection(), w.PasswordsHidden()};
        const TImportResult direct = csv ? ImportCSV(expected, plain, ctx)
                                         : ImportTextFile(expected, plain, imFixedPassword, QStringLiteral("pw"), ctx);
        QVERIFY(direct.Ok());

        const int rowsBefore = w.ListModel->rowCount();
        int ticks = 0, paints = 0, rowsSeen = -1, boxResult = -1;
        bool dialogShown = false;
        QList<int> barValues;
        int barMaximum = 0;
        // Has to exist before the command runs, since the import would otherwise wait on a pipe
        // that nobody writes to.
        TPipeFeeder feeder(pipe, bytes);
        // The override cursor serves as the sign that an import is under way; ticks and paints
        // outside that time are not counted.
        const auto importing = [] { return QApplication::overrideCursor() != nullptr; };
        struct PaintCounter : QObject {
            std::function<void()> OnPaint;
            bool eventFilter(QObject *, QEvent *e) override {
                if (e->type() == QEvent::Paint)
                    OnPaint();
                // The event is only watched, so the list still paints itself.
                return false;
            }
        } counter;
        counter.OnPaint = [&] {
            if (importing()) {
                ++paints;
                rowsSeen = w.ListModel->rowCount();
            }
        };
        w.Lista->viewport()->installEventFilter(&counter);
        QTimer timer;
        // Fires while the command is still running, so it gets its turn only if the import keeps
        // events moving.
        QObject::connect(&timer, &QTimer::timeout, &w, [&] {
            if (!importing())
                return;
            // Typed once, on the first tick; the search box must still be empty at the end.
            if (++ticks == 1)
                QTest::keyClicks(w.EditSearchUsers, QStringLiteral("user1"));
            if (ticks == 2) {
                // A box that pops up meanwhile still takes the user's answer.
                QDialog box(&w);
                // Both timers have the box as their context object, so they are dropped if it is
                // destroyed before they fire.
                QTimer::singleShot(50, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
                // 42 is neither Accepted nor Rejected, so the comparison below tells this way out
                // from a real Escape.
                QTimer::singleShot(5000, &box, [&box] { // fails the test rather than hang it
                    box.setResult(42);
                    box.hide();
                });
                boxResult = box.exec();
            }
            // Asks for a repaint on each tick, since an idle list has no reason of its own to
            // paint.
            w.Lista->viewport()->update();
            auto *dialog = w.findChild<QProgressDialog *>();
            if (dialog && dialog->isVisible() && !dialogShown) {
                dialogShown = true;
                QProgressBar *bar = dialog->findChild<QProgressBar *>();
                QVERIFY(bar);
                // Connected once, when the dialog is first seen. The maximum is read together with
                // the value, because the dialog may be gone by the time of the checks.
                QObject::connect(bar, &QProgressBar::valueChanged, &w, [&barValues, &barMaximum, bar](int v) {
                    barValues << v;
                    barMaximum = bar->maximum();
                });
            }
            // The data is let through only after both the progress note and a paint have been
            // seen; releasing it earlier could end the import before there was anything to
            // observe.
            if (dialogShown && paints > 0)
                feeder.Go();
        });
        timer.start(10);

        TFileDialog::ScriptedFileNames = {pipe};
        if (csv) {
            TMsgBoxScript boxes;
            w.CmdImportCSVExecute();
            QVERIFY2(boxes.Asked.isEmpty(), qPrintable(boxes.MainTexts().join(QLatin1Char('|'))));
        } else {
            ModeAnswer mode(QStringLiteral("Apply a fixed password"));
            TPasswordScript pass({QStringLiteral("pw")});
            w.CmdImportTextExecute();
            QCOMPARE(mode.Asked.size(), 1);
        }
        timer.stop();

        QVERIFY(ticks > 1);
        QVERIFY(paints > 0);
        QCOMPARE(rowsSeen, rowsBefore); // painted from the document as it was
        QVERIFY(dialogShown);
        QVERIFY(!barValues.isEmpty());
        QCOMPARE(barMaximum, 1000);
        QCOMPARE(barValues.last(), 1000);
        // The bar may pause but must not step back.
        QVERIFY(std::is_sorted(barValues.begin(), barValues.end()));
        QCOMPARE(w.EditSearchUsers->text(), QString()); // the keys were not taken
        QCOMPARE(boxResult, int(QDialog::Rejected));
        QCOMPARE(Describe(*w.Document()), Describe(expected));
        QVERIFY(w.Dirty);
    }

    void exportWarning_tickedOnceStopsItForBothExports() {
        TFrmMain w;
        const QString csv = fDir.filePath(QStringLiteral("out.csv"));
        const QString html = fDir.filePath(QStringLiteral("out.html"));
        // One answer for three exports: the tick given with it has to keep the box from coming up
        // again.
        TMsgBoxScript boxes({mrOk});
        boxes.VerificationAnswer = [](const TMsgBox &) { return true; };
        // The empty last name stands for a cancelled save dialog.
        TFileDialog::ScriptedFileNames = {csv, html, QString()};
        w.CmdExportCSVExecute();
        w.CmdExportHTMLExecute();
        w.CmdExportCSVExecute(); // cancelled in the save dialog
        QCOMPARE(boxes.MainTexts(), QStringList{QStringLiteral("The password will be exported")});
        QCOMPARE(boxes.Asked.first().FVerificationText, QStringLiteral("Don't show this warning again"));
        // The choice is read back from the settings file, so it must have been saved at once and
        // not just kept in the window.
        QVERIFY(!ReadWarningPassVisible(GetSettingsFileName()));
        // The CSV opens with the UTF-8 byte order mark, directly followed by the header. The last
        // escape ends before the S, which is not a hex digit.
        QVERIFY(ReadFile(csv).startsWith("\xEF\xBB\xBFSite"));
        QVERIFY(ReadFile(html).startsWith("<html>\r\n<table>\r\n"));
    }

    void export_proposesProjectNameWithoutExtension() {
        // Two dots in the name show that only the last extension is cut off: "clients.v2.qgf" is
        // proposed as "clients.v2". The content is irrelevant; the file just has to exist.
        const QString project = WriteFile(fDir, QStringLiteral("clients.v2.qgf"), "x");
        TFrmMain w;
        TMsgBoxScript boxes({mrOk});
        // Both save dialogs are cancelled. LastShown still holds what was proposed, and nothing is
        // written.
        TFileDialog::ScriptedFileNames = {QString(), QString()};
        w.CurrentFileName = project;
        w.CmdExportHTMLExecute();
        QCOMPARE(TFileDialog::LastShown->FileName, QStringLiteral("clients.v2"));
        QCOMPARE(TFileDialog::LastShown->DefaultSuffix, QStringLiteral("HTML"));
        w.CurrentFileName = fDir.filePath(QStringLiteral("gone.qgf")); // no such file: nothing proposed
        w.CmdExportCSVExecute();
        QCOMPARE(TFileDialog::LastShown->FileName, QString());
    }
};

QTEST_MAIN(TestInterchange)
#include "tst_interchange.moc"
