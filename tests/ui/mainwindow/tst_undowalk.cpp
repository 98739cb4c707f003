// A seeded random walk through the real window: edits of users and sites, drops, imports, tab
// changes, undos and redos by keys and buttons, with every state compared with the one recorded
// when the history first reached it; at the end everything is undone and redone again.
// QG_UNDO_SEED replays a walk, QG_UNDO_STEPS sets its length.
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/edithistory.h"
#include "undohelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace qg;
using namespace qgtest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Address-sanitized code runs much slower, so the default walk is a third as long there.
constexpr int kSteps = 100;
#else
constexpr int kSteps = 300;
#endif

// Keeps a list of snapshots beside the window's history, where entry i is the document as it stood
// at history position i. The list is one longer than the number of steps, because position 0 comes
// before the first step. The random choices come from m_rng, so adding, removing or reordering a
// draw changes what a recorded seed replays.
class UndoWalk {
public:
    UndoWalk(MainWindow &w, quint32 seed, const QString &dir)
        : m_w(w), m_d(w), m_rng(seed), m_dir(dir), m_history(testAccess(w).history()) {
        // Position 0 is the document as it is now, so the fixture must be loaded before the walk
        // is built, and the history must still be empty.
        m_states << Snapshot(*doc());
    }

    // The step's description; m_error tells what went wrong, if anything.
    QString step() {
        // The error belongs to one step only; failed() has to be asked before the next step clears
        // it.
        m_error.clear();
        const int before = m_history->index();
        // A percentage: 0 to 17 click a row, 18 to 61 edit, 62 to 67 change the tab or the search,
        // 68 to 83 undo and 84 to 99 redo. Redo is as likely as undo, so the walk moves back and
        // forth in the history as well as adding to it.
        const int pick = int(m_rng.bounded(100));
        QString what;
        if (pick < 12)
            what = clickRow({});
        else if (pick < 18)
            what = clickRow(Qt::ControlModifier);
        else if (pick < 25)
            what = addUser();
        else if (pick < 31)
            what = editUser();
        else if (pick < 34)
            what = cloneUser();
        else if (pick < 41)
            what = deleteUsers();
        else if (pick < 44)
            what = addSite();
        else if (pick < 47)
            what = editSite();
        else if (pick < 49)
            what = deleteSite();
        else if (pick < 52)
            what = moveSite();
        else if (pick < 58)
            what = drop();
        else if (pick < 62)
            what = import();
        else if (pick < 66)
            what = chooseTab();
        else if (pick < 68)
            what = search();
        else if (pick < 84)
            what = undo();
        else
            what = redo();
        // The bounds repeat those of the chain above: only picks 18 to 61 may add a step. If the
        // chain is reordered or its shares change, this range must follow, or real edits would be
        // taken for strays and their states not recorded.
        check(before, pick >= 18 && pick < 62);
        return m_error.isEmpty() ? what : what + QStringLiteral(": ") + m_error;
    }
    bool failed() const { return !m_error.isEmpty(); }

    // Undoes everything, compares with the first state; redoes everything, compares with the last.
    QString unwindAndReplay() {
        // Each key press must lower the index by exactly one. Returning at the first press that
        // does not also keeps a swallowed key from looping here forever.
        while (m_history->canUndo()) {
            const int before = m_history->index();
            key(Qt::Key_Z, Qt::ControlModifier);
            if (m_history->index() != before - 1)
                return QStringLiteral("Ctrl+Z did not undo at step %1 (Undo %2, \"%3\")")
                    .arg(before)
                    .arg(enabled("CmdUndo") ? "enabled" : "disabled", m_d.action("CmdUndo")->text());
        }
        if (!(Snapshot(*doc()) == m_states.first()))
            return QStringLiteral("undo all: %1\n  expected %2").arg(Snapshot(*doc()).summary(), m_states.first().summary());
        // The walk does not save, so position 0 is still the loaded file and must count as
        // unchanged.
        if (m_d.dirty())
            return QStringLiteral("undo all left the changed mark");
        // Redo starts from position 0 and runs to the end of the history, including steps that
        // were still undone when the walk stopped.
        while (m_history->canRedo()) {
            const int before = m_history->index();
            key(Qt::Key_Y, Qt::ControlModifier);
            if (m_history->index() != before + 1)
                return QStringLiteral("Ctrl+Y did not redo at step %1").arg(before);
        }
        // The last recorded state is therefore the one to expect, not the state in which the walk
        // ended.
        if (!(Snapshot(*doc()) == m_states.last()))
            return QStringLiteral("redo all: %1\n  expected %2").arg(Snapshot(*doc()).summary(), m_states.last().summary());
        return {};
    }

private:
    Document *doc() const { return m_w.document(); }
    // The list must not be empty, as at() needs a valid index; the callers test for that first.
    template <class T> T any(const QList<T> &list) { return list.at(int(m_rng.bounded(quint32(list.size())))); }
    // Names are u1, u2 and so on. The counter also numbers the import files and is not turned back
    // by undo, so a name is not handed out twice in a walk.
    QString fresh() { return QStringLiteral("u%1").arg(++m_serial); }

    // Goes through the nodes in document order and keeps those the window shows on the present tab
    // and search. The fixed order makes a random index pick the same node on a replay. With users
    // set, sites are left out.
    QList<Node *> shownNodes(bool users) const {
        QList<Node *> list;
        for (Node *n = doc()->getFirst(); n; n = doc()->getNext(n))
            if (m_d.shown(n) && (!users || !n->isSite()))
                list << n;
        return list;
    }
    // Asks the action itself, so a command that is off turns the step into a described no-op
    // instead of a failure.
    bool enabled(const char *name) const { return m_d.action(name)->isEnabled(); }

    // A key for the window's shortcuts: a closed dialog may have left no window active.
    void key(int key, Qt::KeyboardModifiers mods = {}) {
        // Shortcuts of the window fire only while it is active, so without this a key after a
        // dialog could be lost and look like a failed undo.
        if (QApplication::activeWindow() != &m_w) {
            m_w.activateWindow();
            if (!QTest::qWaitForWindowActive(&m_w))
                m_error = QStringLiteral("the window does not become active");
        }
        m_d.key(key, mods);
    }

    // Clicks set the selection that later edits and drops work on. They are not edits, so check()
    // expects the history to stay where it is.
    QString clickRow(Qt::KeyboardModifiers mods) {
        const QList<Node *> shown = shownNodes(false);
        if (shown.isEmpty())
            return QStringLiteral("no row");
        Node *n = any(shown);
        m_d.click(n, mods);
        return (mods ? QStringLiteral("Ctrl+click ") : QStringLiteral("click ")) +
               (n->isSite() ? n->data.name : n->data.username);
    }

    QString addUser() {
        const QString name = fresh();
        // One new user in four starts disabled.
        const bool disabled = m_rng.bounded(4) == 0;
        // The answer is set up before the key press that brings up the dialog, and the values are
        // drawn beforehand and captured by copy, so the order of random draws does not depend on
        // when the dialog appears.
        const WatchEnd watch(answerDialog<UserDialog>([name, disabled](UserDialog &d) {
            child<QLineEdit>(d, "userNameEdit")->setText(name);
            child<QLineEdit>(d, "passwordEdit")->setText(QStringLiteral("p-") + name);
            child<QLineEdit>(d, "nameEdit")->setText(name.toUpper());
            child<QCheckBox>(d, "enabledCheck")->setChecked(!disabled);
        }));
        TaskMessageScript answers({OkResult});
        key(Qt::Key_U, Qt::ControlModifier);
        return QStringLiteral("add user ") + name;
    }

    QString editUser() {
        if (!enabled("CmdEditUser"))
            return QStringLiteral("no user to edit");
        // 0 to 3 with equal odds; 3 falls to the default case, which flips the box from its
        // present state and so does change something.
        const int field = int(m_rng.bounded(4));
        // Taken even when the enabled box is flipped, so each edit uses up one serial whichever
        // field is drawn.
        const QString text = fresh();
        const WatchEnd watch(answerDialog<UserDialog>([field, text](UserDialog &d) {
            switch (field) {
            case 0: child<QLineEdit>(d, "userNameEdit")->setText(text); break;
            case 1: child<QLineEdit>(d, "nameEdit")->setText(text); break;
            case 2: child<QLineEdit>(d, "emailEdit")->setText(text + QStringLiteral("@example.org")); break;
            default: child<QCheckBox>(d, "enabledCheck")->setChecked(!child<QCheckBox>(d, "enabledCheck")->isChecked()); break; // enable or disable
            }
        }));
        TaskMessageScript refusal({}, OkResult); // a dialog that refuses its input tells why
        key(Qt::Key_E, Qt::ControlModifier);
        return QStringLiteral("edit user, field %1").arg(field);
    }

    QString cloneUser() {
        if (!enabled("CmdCloneUser"))
            return QStringLiteral("no user to clone");
        // Only the password is filled in; the other fields stay as the dialog offers them.
        const WatchEnd watch(answerDialog<UserDialog>([](UserDialog &d) { child<QLineEdit>(d, "passwordEdit")->setText(QStringLiteral("cloned")); }));
        TaskMessageScript refusal({}, OkResult); // a dialog that refuses its input tells why
        clickCommand(m_w, "CmdCloneUser");
        return QStringLiteral("clone user");
    }

    QString deleteUsers() {
        if (!enabled("CmdDeleteUser"))
            return QStringLiteral("no user to delete");
        // Four times in five the answer is Yes. A No must leave both document and history alone,
        // which check() verifies because the index has not moved.
        const bool yes = m_rng.bounded(5) != 0;
        TaskMessageScript answers({yes ? YesResult : NoResult});
        key(Qt::Key_D, Qt::ControlModifier);
        return QStringLiteral("delete users, %1").arg(yes ? "Yes" : "No");
    }

    QString addSite() {
        const QString name = QStringLiteral("Site ") + fresh();
        const WatchEnd watch(answerDialog<SiteDialog>([name](SiteDialog &d) { d.txtSiteName->setText(name); }));
        TaskMessageScript refusal({}, OkResult); // a dialog that refuses its input tells why
        clickCommand(m_w, "CmdAddSite");
        return QStringLiteral("add ") + name;
    }

    QString editSite() {
        if (!enabled("CmdEditSite"))
            return QStringLiteral("no site to edit");
        const QString text = fresh();
        // Half of the edits change the site's name, the others its local folder, so both kinds of
        // site data go through undo.
        const bool rename = m_rng.bounded(2) == 0;
        const WatchEnd watch(answerDialog<SiteDialog>([text, rename](SiteDialog &d) {
            if (rename)
                d.txtSiteName->setText(QStringLiteral("Site ") + text);
            else
                d.m_localDirEdit->setText(QStringLiteral("/tmp/") + text);
        }));
        TaskMessageScript refusal({}, OkResult); // a dialog that refuses its input tells why
        clickCommand(m_w, "CmdEditSite");
        return QStringLiteral("edit site");
    }

    QString deleteSite() {
        // Only sites that have a row now can be clicked, so the choice is made from the shown
        // nodes, not from the whole document.
        QList<Node *> sites;
        for (Node *n : shownNodes(false))
            if (n->isSite())
                sites << n;
        // With three sites one may go, with two the step is skipped, so a deletion here leaves at
        // least two sites for moves and drops to work with.
        if (sites.isEmpty() || doc()->siteCount() < 3)
            return QStringLiteral("no site to delete");
        // This step selects its own target, so the command's state can only be asked after the
        // click.
        m_d.click(any(sites));
        if (!enabled("CmdDeleteSite"))
            return QStringLiteral("Delete Site disabled");
        TaskMessageScript answers({YesResult});
        clickCommand(m_w, "CmdDeleteSite");
        return QStringLiteral("delete site");
    }

    // A move that finds nowhere to go is fine: check() accepts an edit that adds no step as long
    // as the document is unchanged too.
    QString moveSite() {
        const char *name = m_rng.bounded(2) ? "CmdMoveSiteUp" : "CmdMoveSiteDown";
        if (!enabled(name))
            return QStringLiteral("moving sites is off on this tab");
        clickCommand(m_w, name);
        return QString::fromLatin1(name);
    }

    // The users dragged onto a shown user, dropped through the window.
    QString drop() {
        // Only users serve as targets. Delete User being enabled stands for having users selected
        // to drag.
        const QList<Node *> targets = shownNodes(true);
        if (targets.isEmpty() || !enabled("CmdDeleteUser"))
            return QStringLiteral("nothing to drag");
        // Drawn from all shown users, so the target may be among the dragged ones; such a drop may
        // change nothing, but must not leave a change without a step.
        Node *target = any(targets);
        const bool before = m_rng.bounded(2) == 0;
        m_w.edits()->dropSelectedUsers(target, before);
        return QStringLiteral("drop %1 %2").arg(before ? "before" : "after", target->data.username);
    }

    QString import() {
        // 0 is a plain text list, 1 a password file, 2 a CSV file. The number chooses the content
        // here and the command below.
        const int kind = int(m_rng.bounded(3));
        const QString path = m_dir + QStringLiteral("/import%1.%2").arg(++m_serial).arg(kind == 2 ? "csv" : "txt");
        if (kind == 2) {
            // The CSV writer gets the name of one site already in the document, if there is one,
            // and half of the time a new name as well, so an import can touch old and new sites in
            // one step.
            QStringList existing;
            if (doc()->siteCount())
                existing << doc()->site(int(m_rng.bounded(quint32(doc()->siteCount()))))->data.name;
            writeCsv(path, existing, m_rng.bounded(2) ? QStringLiteral("Site ") + fresh() : QString(), m_serial);
        } else {
            QByteArray lines;
            // One to four users. With m_serial at 6, a text import is named import7.txt, and two
            // lines in it would hold u8 and u9. For a password file each name is followed by a
            // colon and the same fixed text.
            for (int i = 0, n = 1 + int(m_rng.bounded(4)); i < n; ++i)
                lines += fresh().toUtf8() + (kind == 1 ? ":$2y$05$abcdefghijklmnopqrstuv\n" : "\n");
            writeText(path, lines);
        }
        // These are static and outlast the step; cleanup() resets them after the test. They must
        // be set before the command is triggered.
        FileDialog::scripted = true;
        FileDialog::scriptedFileNames = {path};
        TaskMessageScript answers({kGenerate}, OkResult);
        // Indexed by kind, so the order must match the contents written above.
        static const char *const kActions[] = {"CmdImportText", "CmdImportHtPassFile", "CmdImportCSV"};
        m_d.action(kActions[kind])->trigger();
        return QString::fromLatin1(kActions[kind]);
    }

    QString chooseTab() {
        const int tab = int(m_rng.bounded(quint32(m_d.tabs->count())));
        m_d.clickTab(tab);
        return QStringLiteral("tab ") + m_d.tabs->tabText(tab);
    }

    QString search() {
        // A search in place is cleared without a random draw, so it lasts at most until the next
        // search step. With an empty box half of the steps clear it again, which must be harmless.
        if (!m_d.search->text().isEmpty() || m_rng.bounded(2)) {
            m_d.search->clear();
            return QStringLiteral("clear search");
        }
        m_d.typeSearch(QStringLiteral("a"));
        return QStringLiteral("search a");
    }

    // At position 0 the key or button is still tried, and check() then sees that the document
    // stayed as it was. Anywhere else the index must drop by exactly one.
    QString undo() {
        const int before = m_history->index();
        const QString what = undoOnce();
        if (before > 0 && m_history->index() != before - 1)
            m_error = QStringLiteral("nothing was undone");
        return what;
    }
    QString undoOnce() {
        // One undo in three uses the button. A button wrongly disabled is not clicked, and undo()
        // reports that as nothing undone.
        if (m_rng.bounded(3) == 0) {
            if (enabled("CmdUndo"))
                clickCommand(m_w, "CmdUndo");
            return QStringLiteral("Undo button");
        }
        key(Qt::Key_Z, Qt::ControlModifier);
        return QStringLiteral("Ctrl+Z");
    }

    // After a fresh edit index and count are equal, so nothing can be redone and no move is
    // demanded. Below the count the index must rise by exactly one.
    QString redo() {
        const int before = m_history->index();
        const QString what = redoOnce();
        if (before < m_history->count() && m_history->index() != before + 1)
            m_error = QStringLiteral("nothing was redone");
        return what;
    }
    QString redoOnce() {
        // Both shortcuts and the button are equally likely and must give the same result.
        switch (m_rng.bounded(3)) {
        case 0:
            key(Qt::Key_Y, Qt::ControlModifier);
            return QStringLiteral("Ctrl+Y");
        case 1:
            key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            return QStringLiteral("Ctrl+Shift+Z");
        default:
            if (enabled("CmdRedo"))
                clickCommand(m_w, "CmdRedo");
            return QStringLiteral("Redo button");
        }
    }

    // The document is the one recorded for the history's position. An edit that made a step
    // records the new state; the steps it replaced (undone ones) are gone from the history.
    void check(int before, bool edit) {
        const int index = m_history->index();
        const Snapshot now(*doc());
        // One edit may add one step at most, however many users or sites it touches.
        if (edit && index == before + 1) {
            // With states 0 to 5 recorded and the history undone to 3, an edit leads to index 4:
            // the list is cut to 0 to 3 and the new state becomes entry 4. The list holds at least
            // index entries here, so resize() only shortens it.
            m_states.resize(index);
            m_states << now;
        } else if (edit && index != before) {
            // An edit that left the index alone passes by here, and the comparison below then
            // proves that it changed nothing.
            m_error = QStringLiteral("an edit moved the history from %1 to %2").arg(before).arg(index);
            return;
        }
        // The first mismatch is the one reported. The count comes first because a wrong count
        // would make the state comparison misleading. The changed mark must be on exactly when the
        // index is not 0, since nothing is saved during the walk.
        if (m_history->count() != m_states.size() - 1)
            m_error = QStringLiteral("%1 steps, %2 expected").arg(m_history->count()).arg(m_states.size() - 1);
        else if (!(m_states.value(index) == now))
            m_error = QStringLiteral("state %1 differs:\n    %2\n  expected\n    %3")
                          .arg(index)
                          .arg(now.summary(), m_states.value(index).summary());
        else if (m_d.dirty() != (index != 0))
            m_error = QStringLiteral("changed mark %1 at step %2").arg(m_d.dirty()).arg(index);
        else if (enabled("CmdUndo") != m_history->canUndo() || enabled("CmdRedo") != m_history->canRedo())
            m_error = QStringLiteral("Undo or Redo enabled wrongly");
    }

    MainWindow &m_w;
    WindowDriver m_d;
    QRandomGenerator m_rng;
    QString m_dir;
    // Belongs to the window, which must outlive the walk.
    EditHistory *m_history;
    QList<Snapshot> m_states; // the document at each position of the history
    QString m_error;
    int m_serial = 0;
};

} // namespace

class TestUndoWalk : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;

    // Removes a copy left by an earlier call, so the test starts from a newly written file.
    QString fixture(const QString &name) {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        writeFixture(path);
        return path;
    }

private slots:
    // Runs before the first window is built, so that settings are read and written in temporary
    // places, not in the user's own.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
    }
    // Runs after a failed test as well, so scripted answers do not leak into whatever follows in
    // this process.
    void cleanup() {
        FileDialog::scripted = false;
        FileDialog::scriptedFileNames.clear();
        TaskMessage::setTestHandler({});
    }

    void randomWalk_everyStateComesBack() {
        bool fixed = false;
        // The mask keeps a generated seed within the positive int range. The environment variable
        // is read back as an int, so a larger printed seed could not be replayed.
        const quint32 seed = qEnvironmentVariableIsSet("QG_UNDO_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QG_UNDO_SEED", &fixed))
                                 : QRandomGenerator::global()->generate() & 0x7FFFFFFF;
        const int steps = qEnvironmentVariableIsSet("QG_UNDO_STEPS") ? qEnvironmentVariableIntValue("QG_UNDO_STEPS")
                                                                      : kSteps;
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.ready());
        QVERIFY(w.files()->loadFile(fixture(QStringLiteral("walk.qgf"))));
        testAccess(w).history()->setStepLimit(100000); // the walk undoes all of it at the end
        QVERIFY(d.show());
        UndoWalk walk(w, seed, m_dir.path());
        QStringList log;
        // Shows at most the last twelve log lines: of 30 it takes 19 to 30. The reason and the log
        // go in through a single arg() call, so a percent sign with a digit inside one of them is
        // not taken for a place marker. QFAIL leaves only this lambda, which is why callers return
        // its result.
        const auto fail = [&](int step, const QString &why) {
            const QStringList last = log.mid(qMax(0, log.size() - 12));
            QFAIL(qPrintable(QStringLiteral("seed %1 (QG_UNDO_SEED=%1 replays it), step %2: %3\n  %4")
                                 .arg(seed)
                                 .arg(step)
                                 .arg(why, last.join(QStringLiteral("\n  ")))));
        };
        for (int i = 0; i < steps; ++i) {
            log << walk.step();
            // A failed QVERIFY inside a helper returns from that helper only, so the test's own
            // state is asked as well as the walk's.
            if (walk.failed() || QTest::currentTestFailed())
                return fail(i + 1, QStringLiteral("see the last step"));
        }
        const int depth = testAccess(w).history()->count();
        if (const QString e = walk.unwindAndReplay(); !e.isEmpty())
            return fail(steps, e);
        qInfo("seed %u: %d steps, %d of them in the history at the end", seed, steps, depth);
        // The replay leaves the document changed; the mark is taken off before the window is
        // destroyed.
        testAccess(w).setDirty(false);
    }
};

QTEST_MAIN(TestUndoWalk)
#include "tst_undowalk.moc"
