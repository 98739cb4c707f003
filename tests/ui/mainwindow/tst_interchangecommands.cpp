// The import and export commands of the main window, driven offscreen with scripted answers.
#include "app/settings.h"
#include "interchange/localeformat.h"
#include "model/clock.h"
#include "model/sort.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/mainwindow/backgroundwork.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/interchangecommands.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/mainwindow/commandactions.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/dialogs/taskmessage.h"

#include "interchange/import.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchbar.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace qg;
using namespace qgtest;

namespace {

// The pinned day. initTestCase() makes the clock return noon of this date, so site names that
// carry the import's date can be compared as exact text.
const QDate kToday(2026, 3, 10);

// A file that cannot be opened gives an empty array, just as an empty file does, so a missing
// export shows up as a failed startsWith() in the caller.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the mode question by the link's caption title ("Generate...", "Apply...", "&Cancel")
// or with a dismissal (empty title), and records every box asked.
struct ModeAnswer {
    QString linkTitle;
    // Kept in the order shown, so first() is the mode question and last() is any note that came
    // after it.
    QList<TaskMessage> asked;
    ModeAnswer(const QString &title) : linkTitle(title) {
        // The handler holds a pointer to this object, so the object must stay alive for as long as
        // a command may show boxes. The destructor takes the handler out again.
        TaskMessage::setTestHandler([this](const TaskMessage &box, bool *) {
            asked.append(box);
            // Only the start is compared because a caption goes on after its title with a line
            // break and more text, as in "Keep the current passwords\n...".
            for (const TaskDialogButton &b : box.customButtons)
                if (!linkTitle.isEmpty() && b.caption.startsWith(linkTitle))
                    return b.modalResult;
            // A box without links is a plain note and gets OK. A box whose links do not match, or
            // any box with links when the title is empty, gets Cancel.
            return box.customButtons.isEmpty() ? OkResult : CancelResult; // Escape
        });
    }
    ~ModeAnswer() { TaskMessage::setTestHandler({}); }
};

// Usernames of the site's direct children in tree order, so a comparison with a list also checks
// the order the import left them in.
QStringList users(Node *site) {
    QStringList names;
    for (int i = 0; i < site->childCount(); ++i)
        names.append(site->child(i)->data.username);
    return names;
}

// Holds the import's worker before it reads its file until the test lets it go (at most 10 s,
// so a failing test does not hang).
class WorkerGate {
public:
    WorkerGate() {
        // The hook is a global that captures this object, so the gate has to outlive the worker it
        // holds.
        beforeBackgroundWork = [this] {
            // 2000 rounds of 5 ms make up the 10 s limit. After that the worker goes on even if
            // open() was never called.
            for (int i = 0; i < 2000 && !m_go; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
    ~WorkerGate() { beforeBackgroundWork = nullptr; }
    void open() { m_go = true; }

private:
    // Atomic because the test's thread sets it while the held worker polls it from another thread.
    std::atomic<bool> m_go{false};
};

// Site names and every record, selection and expansion of a document.
QStringList describe(const Document &doc) {
    QStringList lines;
    // Lines follow the order of getNext(), so comparing two descriptions checks where the nodes
    // stand as well as what they hold.
    for (Node *n = doc.getFirst(); n; n = doc.getNext(n)) {
        const Record &d = n->data;
        lines << QStringList{d.username, d.password, d.name, d.email, d.comments, QString::number(d.disabled),
                             QString::number(d.neverExpires), QString::number(d.expiresOn),
                             QString::number(d.createdOn), QString::number(n->selected()),
                             QString::number(n->expanded())}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

} // namespace

// Each test builds its own window, queues file names and box answers, calls one command and then
// looks at the document. The answers must be in place before the call, because the command asks
// its questions while it runs. Tests with a _data slot run once per row.
class TestInterchangeCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    // Shared by all tests of the run, so each test writes under file names of its own.
    QTemporaryDir m_dir;
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Set before any window is built, so the settings that the windows read and write, and
        // that cleanup() deletes, are those of this folder.
        setConfigFolderForTesting(m_config.path());
        Clock::setNowForTesting([] { return QDateTime(kToday, QTime(12, 0)); });
        // File dialogs now take their answers from scriptedFileNames, one entry per dialog, with
        // an empty name standing for a cancelled dialog.
        FileDialog::scripted = true;
    }
    // Runs after every test and every data row, also after a failed one. File names left in the
    // queue would otherwise answer the next test's dialogs.
    void cleanup() {
        TaskMessage::setTestHandler({});
        FileDialog::scriptedFileNames.clear();
        // Without this a test could read the properties of a dialog that an earlier test opened.
        FileDialog::lastShown.reset();
        // The export warning test saves its "don't show again" choice in this file. Left there, it
        // would silence the warning for the tests that follow.
        QFile::remove(getSettingsFileName());
    }

    void htpasswdImport_namesBeforeColonIntoNewSite() {
        // Two lines: "bob:$2y$05$abc" gives the user bob, with the part after the colon dropped
        // for the fixed password, and the second line is blank and only counted.
        const QString file = writeFile(m_dir, QStringLiteral("site.htpasswd"), "bob:$2y$05$abc\r\n\r\n");
        MainWindow w;
        FileDialog::scriptedFileNames = {file};
        ModeAnswer mode(QStringLiteral("Apply a fixed password"));
        // Answers the password prompt that follows the choice of a fixed password.
        PasswordScript pass({QStringLiteral("pw")});
        w.interchange()->importHtpasswd();

        QCOMPARE(FileDialog::lastShown->defaultSuffix, QStringLiteral("htpasswd"));
        QCOMPARE(mode.asked.size(), 2); // the question, then the note of the blank line left out
        QCOMPARE(mode.asked.last().secondText, QStringLiteral("1 line held no user and was skipped: 1 blank line."));
        const TaskMessage &q = mode.asked.first();
        QCOMPARE(q.caption, QStringLiteral("Import Users"));
        QCOMPARE(q.footerText,
                 QStringLiteral("Due to the security of the .htpasswd architecture, passwords cannot be retrieved"));
        QCOMPARE(q.customButtons.size(), 4);
        QVERIFY(q.customButtons.first().caption.startsWith(QStringLiteral("Keep the current passwords\n")));

        Document *doc = w.document();
        // A new window starts with one site at index 0, so the import's own site is the second, at
        // index 1.
        QCOMPARE(doc->siteCount(), 2);
        Node *site = doc->site(1);
        // The expected date goes through the system's own format, so the test holds under any
        // locale.
        QCOMPARE(site->data.name, QStringLiteral("Import from HTPasswd file - ") +
                                      LocaleFormat::system().formatDate(kToday));
        QCOMPARE(users(site), QStringList({QStringLiteral("bob")})); // the blank line is no user
        for (int i = 0; i < site->childCount(); ++i) {
            QCOMPARE(site->child(i)->data.password, QStringLiteral("pw")); // the fixed password
            QVERIFY(site->child(i)->data.neverExpires);
        }
        // An import counts as an edit: the document is marked as changed and the title shows it
        // with an asterisk.
        QVERIFY(testAccess(w).dirty());
        QVERIFY(w.windowTitle().contains(QLatin1Char('*')));
    }

    // Keeping the file's lines: the list shows the marker, never the secret behind it, and Copy
    // Password copies nothing and says why.
    void htpasswdImport_keepingTheLines_listShowsTheMarker() {
        // The line is held without its line ending. The file gets a CRLF after it, and
        // keptHtpasswdLine() must give the line back without that.
        const QByteArray line = "bob:$apr1$Jt3pTnZb$7dI7t1h4YBHfZJ0x5bC5k/";
        const QString file = writeFile(m_dir, QStringLiteral("kept.htpasswd"), line + "\r\n");
        MainWindow w;
        FileDialog::scriptedFileNames = {file};
        {
            // The inner scope removes this handler before TaskMessageScript takes over the boxes
            // for the copy command below. No password is scripted, as this mode does not need one.
            ModeAnswer mode(QStringLiteral("Keep the current passwords"));
            w.interchange()->importHtpasswd();
        }
        Node *site = w.document()->site(1);
        QCOMPARE(site->childCount(), 1);
        Node *bob = site->child(0);
        QVERIFY(hasKeptPassword(bob->data));
        QCOMPARE(keptHtpasswdLine(bob->data), line);
        // Goes through the model rather than the record, since the marker is what the list shows
        // while the record still holds the whole line.
        const QModelIndex cell = testAccess(w).treeModel()->indexOf(bob, PasswordColumn);
        QCOMPARE(cell.data().toString(), QStringLiteral("(kept from .htpasswd)"));
        QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(QStringLiteral(".htpasswd")));
        QVERIFY(!cell.data(Qt::BackgroundRole).isValid()); // no strength colour for an unknown password

        // The refusal is per field and not per user: the password gives an empty text, while the
        // username of the same node still copies.
        QCOMPARE(copyCommandText({bob}, CopyField::Password, false), QString());
        QCOMPARE(copyCommandText({bob}, CopyField::Username, true), QStringLiteral("bob"));
        // A known text put there first tells "nothing was copied" apart from "an empty text was
        // copied", which would wipe the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        // The copy command works on the selection, so bob is made the only selected node.
        w.document()->clearSelection();
        w.document()->setSelected(bob, true);
        TaskMessageScript messages({OkResult});
        w.edits()->copyUserField(testAccess(w).actions().actionCopyPassword);
        QCOMPARE(messages.mainTexts(), QStringList{QStringLiteral("A password kept from .htpasswd cannot be copied")});
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void modeQuestion_escapeOrCancelImportsNothing_data() {
        // An empty link matches no button, so ModeAnswer falls through to CancelResult as Escape
        // would. "&Cancel" matches a real link and returns that button's own result. Both ways
        // have to end the same.
        QTest::addColumn<QString>("link");
        QTest::newRow("escape") << QString();
        QTest::newRow("cancel link") << QStringLiteral("&Cancel");
    }
    void modeQuestion_escapeOrCancelImportsNothing() {
        QFETCH(QString, link);
        const QString file = writeFile(m_dir, QStringLiteral("names.txt"), "ann\r\nbob\r\n");
        MainWindow w;
        FileDialog::scriptedFileNames = {file};
        ModeAnswer mode(link);
        // An answer is ready, but pass.asked must stay empty: the command has to stop at the mode
        // question and not go on to the password prompt.
        PasswordScript pass({QStringLiteral("never asked")});
        w.interchange()->importUserList();
        QCOMPARE(mode.asked.size(), 1);
        QVERIFY(pass.asked.isEmpty());
        // Still only the starting site, so a cancelled import does not leave an empty "Import
        // from..." site behind.
        QCOMPARE(w.document()->siteCount(), 1);
        QVERIFY(!testAccess(w).dirty());
    }

    void textImport_generatedPasswordsDifferWithPreferredLength() {
        // The lines end in a bare \n here, unlike the other files, and "ann " has a trailing space
        // that must survive as part of the username.
        const QString file = writeFile(m_dir, QStringLiteral("users.txt"), "ann \nbob\ncarl\n");
        MainWindow w;
        // Set before the import, as the generator takes its length from this option. The loop
        // below expects 17 characters for each user.
        w.settings().options.passwordSize = 17;
        FileDialog::scriptedFileNames = {file};
        ModeAnswer mode(QStringLiteral("Generate random password"));
        // Holds no answers, because generated passwords must not lead to a prompt.
        PasswordScript pass;
        w.interchange()->importUserList();
        QVERIFY(pass.asked.isEmpty());
        Node *site = w.document()->site(1);
        QCOMPARE(site->data.name, QStringLiteral("Import from file users.txt - ") +
                                      LocaleFormat::system().formatDate(kToday));
        QCOMPARE(users(site), QStringList({QStringLiteral("ann "), QStringLiteral("bob"), QStringLiteral("carl")}));
        // A set drops duplicates, so it reaches the size of 3 only if the three users got three
        // different passwords.
        QSet<QString> passwords;
        for (int i = 0; i < site->childCount(); ++i) {
            QCOMPARE(site->child(i)->data.password.size(), 17);
            passwords.insert(site->child(i)->data.password);
        }
        QCOMPARE(passwords.size(), 3);
    }

    void csvImport_intoExistingAndNewSites() {
        const LocaleFormat fmt = LocaleFormat::system();
        // The CSV separator follows the system locale. The lines below are written with ';' and
        // switched to it afterwards.
        const QString sep = QString(fmt.listSeparator);
        const QString date = fmt.formatDate(kToday);
        const QStringList lines = {
            QStringLiteral("Site;Username;Password;Disabled;Expires;Created on;Name;e-mail/Site;Notes"),
            QStringLiteral("\"Default Site\";\"ann\";\"p\"\"w\";\"No\";\"Never\";\"%1\";\"\";\"\";\"\"").arg(date),
            QStringLiteral("\"Other\";\"bob\";\"x\";\"Yes\";\"Never\";\"%1\";\"\";\"\";\"\"").arg(date),
        };
        // Every ';' is replaced, quoted or not, so the sample fields must not contain one as data.
        const QString text = lines.join(QStringLiteral("\r\n")).replace(QLatin1Char(';'), sep) + QStringLiteral("\r\n");
        const QString file = writeFile(m_dir, QStringLiteral("in.csv"), text.toUtf8());
        MainWindow w;
        FileDialog::scriptedFileNames = {file};
        // Scripted without answers, since an import in which every line is good shows no box. If
        // one does come up, the check below prints its text.
        TaskMessageScript boxes;
        w.interchange()->importCsvFile();
        QVERIFY2(boxes.asked.isEmpty(), qPrintable(boxes.mainTexts().join(QLatin1Char('|'))));
        Document *doc = w.document();
        // "Default Site" is matched by name with the site already there, so ann joins it, and only
        // "Other" is created.
        QCOMPARE(doc->siteCount(), 2);
        QCOMPARE(users(doc->site(0)), QStringList{QStringLiteral("ann")});
        // A doubled quote inside a quoted field stands for one quote, so "p""w" in the file
        // becomes p"w.
        QCOMPARE(doc->site(0)->child(0)->data.password, QStringLiteral("p\"w"));
        QCOMPARE(doc->site(1)->data.name, QStringLiteral("Other"));
        QVERIFY(doc->site(1)->child(0)->data.disabled);
        QVERIFY(testAccess(w).dirty());
    }

    void csvImport_wrongColumnCountIsRefused() {
        // At most two columns, or one where the locale's separator is not a comma, against the
        // nine of the header in the test above.
        const QString file = writeFile(m_dir, QStringLiteral("bad.csv"), "a,b\r\n");
        MainWindow w;
        FileDialog::scriptedFileNames = {file};
        TaskMessageScript boxes;
        w.interchange()->importCsvFile();
        QCOMPARE(boxes.mainTexts(), QStringList{QStringLiteral("Not a valid CSV File to import")});
        // The refusal comes before anything is added: no new site and no mark of a change.
        QCOMPARE(w.document()->siteCount(), 1);
        QVERIFY(!testAccess(w).dirty());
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
        const LocaleFormat fmt = LocaleFormat::system();
        const QString date = fmt.formatDate(kToday);
        QByteArray bytes;
        if (csv)
            bytes = QStringLiteral("Site;Username;Password;Disabled;Expires;Created on;Name;e-mail/Site;Notes\r\n")
                        .replace(QLatin1Char(';'), fmt.listSeparator)
                        .toUtf8();
        for (int i = 0; i < 4000; ++i) {
            // 7919 shares no factor with 4000, so the 4000 names are all different but out of
            // order: user0, user3919, user3838 and so on. Sorting therefore has real work to do.
            const QByteArray name = "user" + QByteArray::number((i * 7919) % 4000);
            if (!csv)
                bytes += name + "\r\n";
            else
                bytes += (QStringLiteral("\"Site %1\";\"%2\";\"p%3\";\"No\";\"Never\";\"%4\";\"\";\"\";\"\"\r\n")
                              .arg(i % 3)
                              .arg(QString::fromLatin1(name))
                              .arg(i)
                              .arg(date)
                              .replace(QLatin1Char(';'), fmt.listSeparator))
                             .toUtf8();
        }
        const QString fileName = csv ? QStringLiteral("big.csv") : QStringLiteral("big.txt");
        const QString plain = writeFile(m_dir, fileName, bytes);

        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The reference document. It takes the same file by a direct call, and the window's import
        // must end up equal to it.
        Document expected;
        expected.newDocument();
        // describe() includes selection and expansion, so the starting site must match the
        // window's in these too. The comparison below proves both start out equal.
        expected.setSelected(expected.site(0), w.document()->site(0)->selected());
        expected.setExpanded(expected.site(0), w.document()->site(0)->expanded());
        QCOMPARE(describe(expected), describe(*w.document()));
        ImportContext ctx;
        // The direct import sorts by the window's current column and direction. With other values
        // the two results could differ in order alone.
        ctx.sort = {w.view()->sortColumn(), w.view()->sortDirection(), w.view()->passwordsHidden()};
        // Runs before the gate is set up. The text case uses a fixed password, because generated
        // ones would differ between the two runs.
        const ImportResult direct = csv ? importCsv(expected, plain, ctx)
                                         : importTextFile(expected, plain, ImportFixedPassword, QStringLiteral("pw"), ctx);
        QVERIFY(direct.ok());

        const int rowsBefore = testAccess(w).treeModel()->rowCount();
        // The -1 values cannot come from a real row count or dialog result, so a step that never
        // ran fails its check at the end.
        int ticks = 0, paints = 0, rowsSeen = -1, boxResult = -1;
        bool dialogShown = false;
        QList<int> barValues;
        int barMaximum = 0;
        WorkerGate gate;
        // The override cursor marks the time a command is at work. Paints and timer ticks outside
        // it are ignored.
        const auto importing = [] { return QApplication::overrideCursor() != nullptr; };
        struct PaintCounter : QObject {
            std::function<void()> onPaint;
            bool eventFilter(QObject *, QEvent *e) override {
                if (e->type() == QEvent::Paint)
                    onPaint();
                // False lets the event go on to the list, so paints are counted but still happen.
                return false;
            }
        } counter;
        counter.onPaint = [&] {
            if (importing()) {
                ++paints;
                rowsSeen = testAccess(w).treeModel()->rowCount();
            }
        };
        testAccess(w).treeView()->viewport()->installEventFilter(&counter);
        QTimer timer;
        // Steers the test from inside the event loop that runs during the import. The first tick
        // types into the search box, the second opens a dialog, and every tick asks for a repaint
        // and looks for the progress note.
        QObject::connect(&timer, &QTimer::timeout, &w, [&] {
            if (!importing())
                return;
            if (++ticks == 1)
                QTest::keyClicks(testAccess(w).searchEdit(), QStringLiteral("user1"));
            if (ticks == 2) {
                // A box that pops up meanwhile still takes the user's answer.
                QDialog box(&w);
                QTimer::singleShot(50, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
                // 42 is neither Accepted nor Rejected, so if Escape never got through, the
                // comparison of boxResult fails. The timer belongs to the box and goes with it
                // when the box closes in time.
                QTimer::singleShot(5000, &box, [&box] { // fails the test rather than hang it
                    box.setResult(42);
                    box.hide();
                });
                boxResult = box.exec();
            }
            // An idle list may get no paint event by itself, and without a counted paint the gate
            // would stay shut until its time limit.
            testAccess(w).treeView()->viewport()->update();
            auto *dialog = w.findChild<QProgressDialog *>();
            // The flag makes sure the bar is connected once only, or each value would be recorded
            // several times.
            if (dialog && dialog->isVisible() && !dialogShown) {
                dialogShown = true;
                QProgressBar *bar = dialog->findChild<QProgressBar *>();
                QVERIFY(bar);
                QObject::connect(bar, &QProgressBar::valueChanged, &w, [&barValues, &barMaximum, bar](int v) {
                    barValues << v;
                    barMaximum = bar->maximum();
                });
            }
            // The worker is let go only after the note was seen and a paint was counted, so both
            // must have happened while the import was still held.
            if (dialogShown && paints > 0)
                gate.open();
        });
        // Started before the command is called, since the call does not return until the import is
        // over.
        timer.start(10);

        FileDialog::scriptedFileNames = {plain};
        if (csv) {
            TaskMessageScript boxes;
            w.interchange()->importCsvFile();
            QVERIFY2(boxes.asked.isEmpty(), qPrintable(boxes.mainTexts().join(QLatin1Char('|'))));
        } else {
            ModeAnswer mode(QStringLiteral("Apply a fixed password"));
            PasswordScript pass({QStringLiteral("pw")});
            w.interchange()->importUserList();
            QCOMPARE(mode.asked.size(), 1);
        }
        timer.stop();

        QVERIFY(ticks > 1);
        QVERIFY(paints > 0);
        QCOMPARE(rowsSeen, rowsBefore); // painted from the document as it was
        QVERIFY(dialogShown);
        QVERIFY(!barValues.isEmpty());
        QCOMPARE(barMaximum, 1000);
        QCOMPARE(barValues.last(), 1000);
        // Equal neighbours are allowed, but the bar must never move backwards.
        QVERIFY(std::is_sorted(barValues.begin(), barValues.end()));
        QCOMPARE(testAccess(w).searchEdit()->text(), QString()); // the keys were not taken
        QCOMPARE(boxResult, int(QDialog::Rejected));
        QCOMPARE(describe(*w.document()), describe(expected));
        QVERIFY(testAccess(w).dirty());
    }

    void exportWarning_tickedOnceStopsItForBothExports() {
        MainWindow w;
        const QString csv = m_dir.filePath(QStringLiteral("out.csv"));
        const QString html = m_dir.filePath(QStringLiteral("out.html"));
        // A single answer for three exports: the warning may come up once and no more.
        TaskMessageScript boxes({OkResult});
        // Ticks the "don't show again" box along with the OK.
        boxes.verificationAnswer = [](const TaskMessage &) { return true; };
        FileDialog::scriptedFileNames = {csv, html, QString()};
        w.interchange()->exportCsv();
        w.interchange()->exportHtml();
        w.interchange()->exportCsv(); // cancelled in the save dialog
        QCOMPARE(boxes.mainTexts(), QStringList{QStringLiteral("The password will be exported")});
        QCOMPARE(boxes.asked.first().verificationText, QStringLiteral("Don't show this warning again"));
        // The choice is already in the settings file, not just in the window's memory.
        QVERIFY(!readWarningPassVisible(getSettingsFileName()));
        // The file starts with the UTF-8 byte order mark, directly followed by the header's first
        // column. The 'S' is no hex digit, so it ends the \xBF escape.
        QVERIFY(readFile(csv).startsWith("\xEF\xBB\xBFSite"));
        QVERIFY(readFile(html).startsWith("<html>\r\n<table>\r\n"));
    }

    void export_proposesProjectNameWithoutExtension() {
        // The file has to exist for its name to be proposed. Only the last extension is cut, so
        // clients.v2.qgf becomes clients.v2.
        const QString project = writeFile(m_dir, QStringLiteral("clients.v2.qgf"), "x");
        MainWindow w;
        TaskMessageScript boxes({OkResult, OkResult});
        // Both save dialogs are cancelled, so no file is written, and lastShown still tells what
        // was proposed.
        FileDialog::scriptedFileNames = {QString(), QString()};
        testAccess(w).setFileName(project);
        w.interchange()->exportHtml();
        QCOMPARE(FileDialog::lastShown->fileName, QStringLiteral("clients.v2"));
        QCOMPARE(FileDialog::lastShown->defaultSuffix, QStringLiteral("HTML"));
        testAccess(w).setFileName(m_dir.filePath(QStringLiteral("gone.qgf"))); // no such file: nothing proposed
        w.interchange()->exportCsv();
        QCOMPARE(FileDialog::lastShown->fileName, QString());
    }
};

QTEST_MAIN(TestInterchangeCommands)
#include "tst_interchangecommands.moc"
