// Undo and redo through the real window: the changed mark follows the history and the labels
// say what a step takes back; an import is undone in one step; a drop between sites is undone
// with both sites' .htpasswd; the history drops its oldest steps first.
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/edithistory.h"
#include "undohelpers.h"
#include "interchange/htpasswd.h"

#include <QItemSelectionModel>
#include <QTemporaryDir>

using namespace qg;
using namespace qgtest;

namespace {

// The user names of the site's .htpasswd lines, in order; every line holds a bcrypt hash.
QStringList htpasswdUsers(const Node *site) {
    HtpasswdOptions options;
    options.cost = 4;
    // Built in memory from the site's nodes, so no server or file is involved.
    const HtpasswdResult r = buildHtPasswd(site, options);
    QStringList users;
    for (const QByteArray &line : r.bytes.split('\n')) {
        // Splitting at the newline leaves an empty piece behind the last line.
        if (line.trimmed().isEmpty())
            continue;
        // A bcrypt hash contains no colon, so a good line splits into exactly two parts, the name
        // and the hash.
        const QList<QByteArray> parts = line.trimmed().split(':');
        // A $2a$ hash has 60 characters: 7 for "$2a$04$", 22 for the salt and 31 for the hash
        // itself. A line that fails stays in the list as a marker, so the comparison in the test
        // fails instead of missing a user.
        users << (parts.size() == 2 && parts[1].startsWith("$2a$") && parts[1].size() == 60
                      ? QString::fromUtf8(parts[0])
                      : QStringLiteral("<bad line>"));
    }
    return users;
}

} // namespace

// Each test loads a fresh fixture into a real window and works it through WindowDriver with
// clicks, keys and commands. Snapshots of the document taken between the steps are then compared
// with what undo and redo bring back.
class TestUndo : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;

    // Writes the file anew on each call, because a test may have saved its changes into the one
    // before.
    QString fixture(const QString &name) {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        writeFixture(path);
        return path;
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
    }
    // The scripted file dialog and the message handler are static and would reach into the next
    // test. Qt calls this after a failed test too.
    void cleanup() {
        FileDialog::scripted = false;
        FileDialog::scriptedFileNames.clear();
        TaskMessage::setTestHandler({});
    }

    void changedMark_followsTheHistory_andLabelsSayWhat() {
        MainWindow w;
        WindowDriver d(w);
        const QString file = fixture(QStringLiteral("mark.qgf"));
        QVERIFY(w.files()->loadFile(file));
        QVERIFY(d.show());
        QAction *undo = d.action("CmdUndo");
        QAction *redo = d.action("CmdRedo");
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());

        Document *doc = w.document();
        // Holds the state as loaded, for comparison after the document itself has changed.
        const Snapshot original(*doc);
        // Users 0, 1 and 3 of four, leaving a gap at 2: undo has to put each one back at its own
        // place, not just append them.
        d.click(doc->site(0)->child(0));
        d.click(doc->site(0)->child(1), Qt::ControlModifier);
        d.click(doc->site(0)->child(3), Qt::ControlModifier);
        {
            TaskMessageScript yes({YesResult});
            d.key(Qt::Key_D, Qt::ControlModifier);
        }
        const Snapshot deleted(*doc);
        QCOMPARE(doc->site(0)->childCount(), 1);
        QVERIFY(d.dirty());
        QCOMPARE(undo->text(), QStringLiteral("&Undo Delete 3 Users"));
        QCOMPARE(redo->text(), QStringLiteral("&Redo"));

        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Snapshot(*doc) == original);
        // Undo has come back to the state that was loaded, so the mark goes out although the
        // history now holds a step to redo.
        QVERIFY(!d.dirty());
        QCOMPARE(redo->text(), QStringLiteral("&Redo Delete 3 Users"));
        // The users deleted are the selection again.
        QCOMPARE(doc->getSelectedNodes(),
                 (QList<Node *>{doc->site(0)->child(0), doc->site(0)->child(1), doc->site(0)->child(3)}));

        QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(Snapshot(*doc) == deleted);
        QVERIFY(d.dirty());

        // Save keeps the history and makes this the unchanged state.
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        // The saved point moves here to the state after the delete. From now on it is the undo
        // that makes the document differ from its file, so the original content counts as changed
        // and the redo clears the mark.
        QVERIFY(!d.dirty());
        QVERIFY(undo->isEnabled());
        clickCommand(w, "CmdUndo");
        QVERIFY(Snapshot(*doc) == original);
        QVERIFY(d.dirty());
        // The second shortcut for redo, beside Ctrl+Y.
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Snapshot(*doc) == deleted);
        QVERIFY(!d.dirty());

        // A locked window neither undoes nor redoes.
        w.lockWindow(true);
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        // Pressed as well, since a disabled action alone would not show that the key leaves the
        // document as it is.
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Snapshot(*doc) == deleted);
        w.lockWindow(false);
        QVERIFY(undo->isEnabled());

        // A new file starts with no history.
        d.key(Qt::Key_N, Qt::ControlModifier);
        // The redo before the lock left the document unchanged against its file, so the new file
        // needs no answer to a save question.
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QVERIFY(!d.dirty());
    }

    void import_isUndoneInOneStep() {
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(w.files()->loadFile(fixture(QStringLiteral("import.qgf"))));
        QVERIFY(d.show());
        Document *doc = w.document();
        const Snapshot original(*doc);

        const QString csv = m_dir.filePath(QStringLiteral("users.csv"));
        // The file names one site that exists and one that does not, so the import both adds users
        // and makes a site. One undo has to take back both.
        writeCsv(csv, {QStringLiteral("Site B")}, QStringLiteral("Site New"), 1);
        // The file dialog then returns the names below instead of waiting for a user.
        FileDialog::scripted = true;
        FileDialog::scriptedFileNames = {csv};
        d.action("CmdImportCSV")->trigger();
        QCOMPARE(doc->siteCount(), 3);
        QCOMPARE(doc->site(1)->childCount(), 5);
        const Snapshot imported(*doc);
        QCOMPARE(d.action("CmdUndo")->text(), QStringLiteral("&Undo Import From CSV File"));

        const QString text = m_dir.filePath(QStringLiteral("names.txt"));
        writeText(text, "zed\nyves\nxavier\n");
        FileDialog::scriptedFileNames = {text};
        {
            // Answers the question the text import asks.
            TaskMessageScript generate({kGenerate});
            d.action("CmdImportText")->trigger();
        }
        QCOMPARE(doc->siteCount(), 4);
        QCOMPARE(d.action("CmdUndo")->text(), QStringLiteral("&Undo Import From Text File"));

        // Two imports, two steps: the first undo leaves the CSV import in place, the second
        // returns to the loaded file and clears the changed mark.
        d.key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Snapshot(*doc) == imported);
        d.key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Snapshot(*doc) == original);
        QVERIFY(!d.dirty());
        d.key(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(Snapshot(*doc) == imported);
    }

    void drop_undoRestoresBothSitesAndTheirHtpasswd() {
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(w.files()->loadFile(fixture(QStringLiteral("drop.qgf"))));
        QVERIFY(d.show());
        Document *doc = w.document();
        Node *a = doc->site(0);
        Node *b = doc->site(1);
        // Kept from before the drop, to compare with after the undo. Only names and order can be
        // compared, since the hashes get a new salt with each build.
        const QStringList linesA = htpasswdUsers(a);
        const QStringList linesB = htpasswdUsers(b);
        QCOMPARE(linesA, (QStringList{"anna", "bob", "carol", "dave"}));

        Node *bob = a->child(1);
        Node *dave = a->child(3);
        d.click(bob);
        d.click(dave, Qt::ControlModifier);
        // Called directly instead of dragging with the mouse. The two users were not neighbours,
        // yet they arrive side by side in their old order.
        w.edits()->dropSelectedUsers(b->child(1), true); // before frank
        QCOMPARE(htpasswdUsers(a), (QStringList{"anna", "carol"}));
        QCOMPARE(htpasswdUsers(b), (QStringList{"erin", "bob", "dave", "frank", "gina"}));
        QCOMPARE(d.action("CmdUndo")->text(), QStringLiteral("&Undo Move 2 Users"));
        const Snapshot dropped(*doc);

        // Undo while another site's tab shows: the tab gives way to the users that come back.
        d.clickTab(2);
        QVERIFY(!d.shown(a));
        d.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(htpasswdUsers(a), linesA);
        QCOMPARE(htpasswdUsers(b), linesB);
        // Compares pointers taken before the drop: undo has to bring back the same nodes, not
        // copies of them.
        QCOMPARE(doc->getSelectedNodes(), (QList<Node *>{bob, dave}));
        QVERIFY(d.shown(bob) && d.shown(dave));
        QCOMPARE(d.tabs->tabText(d.tabs->currentIndex()), QStringLiteral("Site A"));
        // The view keeps a selection of its own, which has to follow the document's.
        QVERIFY(d.tree->selectionModel()->isSelected(d.model->indexOf(bob)));

        d.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Snapshot(*doc) == dropped);
        QCOMPARE(htpasswdUsers(b), (QStringList{"erin", "bob", "dave", "frank", "gina"}));
    }

    void history_dropsItsOldestStepsFirst() {
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(w.files()->loadFile(fixture(QStringLiteral("bounds.qgf"))));
        QVERIFY(d.show());
        Document *doc = w.document();
        EditHistory *history = testAccess(w).history();

        // By count: moving a site back and forth, 105 times.
        Node *a = doc->site(0);
        // Site 0 moves down to 1, then up to 0 again, so the command depends on where it stands.
        // Each move must count as a step of its own, and the loop has to run more often than
        // kStepLimit allows.
        for (int i = 0; i < 105; ++i) {
            d.click(a);
            clickCommand(w, a->index() ? "CmdMoveSiteUp" : "CmdMoveSiteDown");
        }
        QCOMPARE(history->count(), EditHistory::kStepLimit);

        // By memory: each delete keeps its user; a budget of about two deletes keeps two steps.
        {
            // The moves left the document changed, so loading asks whether to save; No throws them
            // away.
            TaskMessageScript dontSave({NoResult});
            QVERIFY(w.files()->loadFile(fixture(QStringLiteral("bounds.qgf"))));
        }
        // Loading starts an empty history, so the costs measured below come from the deletes
        // alone.
        QCOMPARE(history->count(), 0);
        // states[0] is the loaded file and states[n] the document after n deletes.
        QList<Snapshot> states{Snapshot(*doc)};
        for (int i = 0; i < 4; ++i) {
            d.click(doc->site(0)->child(0));
            // Made anew in each pass, since it holds one answer and each delete asks once.
            TaskMessageScript yes({YesResult});
            d.key(Qt::Key_D, Qt::ControlModifier);
            states << Snapshot(*doc);
            // Measured while the history holds one step. If that step costs 400, the budget is
            // 1000: two deletes at 800 fit, a third at 1200 pushes out the oldest. The half on top
            // leaves room for users that cost slightly more than the first.
            if (i == 0)
                history->setMemoryBudget(history->cost() * 2 + history->cost() / 2);
        }
        QCOMPARE(history->count(), 2);
        // Two steps are left of four, so undo goes from states[4] back to states[2] and no
        // further.
        d.key(Qt::Key_Z, Qt::ControlModifier);
        d.key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!history->canUndo());
        QVERIFY(Snapshot(*doc) == states[2]);
        QVERIFY(d.dirty()); // the saved state is out of reach now
        // Dropping old steps must not harm the newer ones: both can still be redone up to the last
        // delete.
        d.key(Qt::Key_Y, Qt::ControlModifier);
        d.key(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(Snapshot(*doc) == states[4]);
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
