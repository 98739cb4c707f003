// The window's keyboard paths driven as a user drives them: the command keys typed in the
// search box, the lock screen holding the keyboard, and the fixed password of an import
// checked where it is typed.
#include "app/settings.h"
#include "file/projectfile.h"
#include "model/clock.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/passwordscript.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/fieldnotice.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// "Site A" with alice, bob, bobby and carol, then "Secret Site" with dan; saved to path.
void writeSample(const QString &path, const QString &password = {}) {
    // newDocument() already holds one site, which is renamed here, so a single addSite() is enough
    // for two.
    Document doc;
    doc.newDocument();
    doc.site(0)->data.name = QStringLiteral("Site A");
    Node *secret = doc.addSite(QStringLiteral("Secret Site"));
    // Passwords follow from the names, "pw-alice" for alice, and neverExpires keeps the sample
    // users free of expiry whatever the clock says.
    const auto add = [&doc](Node *site, const char *name) {
        Node *n = doc.addUserNode(site);
        n->data.username = QLatin1String(name);
        n->data.password = QStringLiteral("pw-") + QLatin1String(name);
        n->data.neverExpires = true;
    };
    // "bob" is a prefix of "bobby", so a search for "bob" leaves two users showing and hides alice
    // and carol.
    for (const char *name : {"alice", "bob", "bobby", "carol"})
        add(doc.site(0), name);
    add(secret, "dan");
    const SaveResult r = saveProject(path, doc, password);
    // A failing check here returns from this helper alone: the test is marked as failed but its
    // body carries on.
    QVERIFY2(r.ok, qPrintable(r.errorText));
}

// name must equal the action's object name exactly; an unknown one gives null.
QAction *command(const MainWindow &w, const char *name) {
    return w.findChild<QAction *>(QLatin1String(name));
}

// Opens path through the Open command; a protected file gets its password typed.
void openThroughTheWindow(MainWindow &w, const QString &path, const QString &password = {}) {
    FileDialog::scriptedFileNames = {path};
    // The script has to stay alive across trigger(), since the password prompt comes up while the
    // command runs.
    PasswordScript prompts({password});
    command(w, "CmdOpen")->trigger();
    // The first word of the title is compared, so the file names used here must not contain a
    // space.
    QCOMPARE(w.windowTitle().section(QLatin1Char(' '), 0, 0), QFileInfo(path).fileName());
}

// Searches depth first: the cells of a row, then the rows below it, then the next row. The whole
// text must match, so "bob" does not stop at "bobby". An invalid index means that nothing matched.
QModelIndex rowOf(const QTreeView *view, const QString &text, const QModelIndex &parent = {}) {
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(parent); ++r) {
        for (int c = 0; c < m->columnCount(parent); ++c) {
            const QModelIndex i = m->index(r, c, parent);
            if (i.data().toString() == text)
                return i;
        }
        if (const QModelIndex found = rowOf(view, text, m->index(r, 0, parent)); found.isValid())
            return found;
    }
    return {};
}

void clickRow(QTreeView *view, const QString &text) {
    const QModelIndex i = rowOf(view, text);
    QVERIFY2(i.isValid(), qPrintable(text));
    // visualRect() is in viewport coordinates, so a row scrolled out of sight has to be brought in
    // first or the click would miss it.
    view->scrollTo(i);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
}

// Reads the selection from the document rather than from the view, leaving folders out. Callers
// that compare with a fixed list sort the result first.
QStringList selectedUsers(const MainWindow &w) {
    QStringList names;
    for (Node *n : w.document()->getSelectedNodes())
        if (!n->data.isFolder)
            names << n->data.username;
    return names;
}

// Takes the direct children of each site without going down into folders, which is enough for the
// sample, as it has none.
QStringList allUsers(const Document &doc) {
    QStringList names;
    for (int s = 0; s < doc.siteCount(); ++s)
        for (int u = 0; u < doc.site(s)->childCount(); ++u)
            names << doc.site(s)->child(u)->data.username;
    return names;
}

// While alive, every modal dialog that opens is recorded by its title and closed with Cancel.
class DialogCloser {
public:
    QStringList titles;
    // A modal dialog run with exec() blocks the key press that opened it, but its own event loop
    // still serves timers. The timer therefore gets in, notes the title and rejects the dialog,
    // and the key press can return.
    DialogCloser() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                titles << d->windowTitle();
                d->reject();
            }
        });
        m_timer.start();
    }

private:
    // The lambda captures this without a context object; it cannot outlive the closer because the
    // timer is a member and goes with it.
    QTimer m_timer;
};

} // namespace

class TestInputGuards : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    // Shared by the tests and by the rows of each test, so a file written by one row is still
    // there for the next.
    QTemporaryDir m_dir;
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Has to come before the first MainWindow, so that the tests work with a temporary
        // settings folder instead of the user's own.
        setConfigFolderForTesting(m_config.path());
        Clock::setNowForTesting([] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); });
        FileDialog::scripted = true;
    }
    // Runs after each data row, also a failed one. The handlers are static and capture locals of
    // the test by reference, so they must not stay installed for the next row.
    void cleanup() {
        TaskMessage::setTestHandler({});
        PasswordDialog::setTestHandler({});
        FileDialog::scriptedFileNames.clear();
    }

    void searchBox_leavesTheCommandKeysToTheWindow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("asked"); // dialog titles and questions the key brings up
        QTest::addColumn<QStringList>("selected");
        const QStringList bob{QStringLiteral("bob")};
        QTest::newRow("Ctrl+U adds a user") << int(Qt::Key_U) << QStringList{QStringLiteral("Add User")} << bob;
        QTest::newRow("Ctrl+E edits the user") << int(Qt::Key_E) << QStringList{QStringLiteral("Edit User")} << bob;
        QTest::newRow("Ctrl+D deletes the user")
            << int(Qt::Key_D) << QStringList{QStringLiteral("Are you sure you want to delete the user \"bob\"?")}
            << bob;
        // The search for "bob" is still active, so alice and carol, being filtered out, must not
        // be selected.
        QTest::newRow("Ctrl+A selects the users shown")
            << int(Qt::Key_A) << QStringList() << QStringList{QStringLiteral("bob"), QStringLiteral("bobby")};
    }
    // Puts the focus in the search box with one user selected in the list, sends the key to the
    // box itself, and then checks both sides: the command came up, and the box kept its text.
    void searchBox_leavesTheCommandKeysToTheWindow() {
        QFETCH(int, key);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, selected);
        const QString file = m_dir.filePath(QStringLiteral("keys.qgf"));
        writeSample(file);
        MainWindow w;
        openThroughTheWindow(w, file);
        showActive(w);
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        auto *view = w.findChild<QTreeView *>(QStringLiteral("userList"));
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), search);
        typeInto(search, QStringLiteral("bob"));
        clickRow(view, QStringLiteral("bob"));
        QTest::mouseClick(search, Qt::LeftButton); // back to typing
        QCOMPARE(QApplication::focusWidget(), search);

        QStringList questions;
        // NoResult declines the delete question, so the user count can be checked at the end.
        TaskMessage::setTestHandler([&questions](const TaskMessage &box, bool *) {
            questions << box.mainText;
            return NoResult;
        });
        DialogCloser dialogs;
        QTest::keyClick(search, Qt::Key(key), Qt::ControlModifier);

        // A row expects either a dialog title or a question, so the order in which the two lists
        // are joined does not matter.
        QCOMPARE(dialogs.titles + questions, asked);
        QCOMPARE(search->text(), QStringLiteral("bob"));
        // A line edit would take Ctrl+A for itself and select its own text; the unchanged text
        // above likewise shows that no key was used for editing.
        QVERIFY(!search->hasSelectedText());
        QStringList now = selectedUsers(w);
        now.sort();
        QCOMPARE(now, selected);
        QCOMPARE(allUsers(*w.document()).size(), 5); // every question was answered No or Cancel
    }

    void lockedWindow_holdsTheKeyboardAndHidesTheSiteNames() {
        const QString file = m_dir.filePath(QStringLiteral("locked.qgf"));
        writeSample(file, QStringLiteral("pw"));
        MainWindow w;
        openThroughTheWindow(w, file, QStringLiteral("pw"));
        w.settings().options.lockOnMinimize = true;
        showActive(w);
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        auto *panel = w.findChild<QWidget *>(QStringLiteral("lockPanel"));
        auto *tabs = w.findChild<QTabBar *>(QStringLiteral("siteTabs"));
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        typeInto(search, QStringLiteral("a"));
        // The second site is at tab index 2, one ahead of its index in the document. Seeing the
        // name here first gives meaning to the later check that it is gone.
        QCOMPARE(tabs->tabText(2), QStringLiteral("Secret Site"));
        auto *status = w.findChild<QLabel *>(QStringLiteral("statusPanel"));
        QTRY_VERIFY(status->text().contains(QStringLiteral("in current site")));

        // With lockOnMinimize set, minimizing locks the window, and restoring it must bring up the
        // panel instead of the file.
        w.setWindowState(Qt::WindowMinimized);
        w.setWindowState(Qt::WindowNoState);
        showActive(w);
        QVERIFY(panel->isVisible());
        QCOMPARE(w.focusWidget(), panel);
        // Nothing of the file shows under the panel, the user count of the status line included.
        QCOMPARE(status->text(), QString());

        // Tab and Shift+Tab stay on the panel, and what is typed goes nowhere.
        for (int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab}) {
            // The focus widget is asked for anew at each step, so a key that moved the focus would
            // be caught by the check below.
            QTest::keyClick(w.focusWidget(), Qt::Key(key));
            QCOMPARE(w.focusWidget(), panel);
        }
        typeInto(w.focusWidget(), QStringLiteral("xyz"));
        typeInto(search, QStringLiteral("xyz")); // even sent to the box itself
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(search->text(), QStringLiteral("a"));
        const int tab = tabs->currentIndex();
        QTest::keyClick(w.focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), tab);
        // Looks at the tab bars of the whole window, not just siteTabs. A hidden bar may keep its
        // texts; a visible one must not carry the name.
        for (const QTabBar *bar : w.findChildren<QTabBar *>())
            for (int i = 0; i < bar->count(); ++i)
                QVERIFY2(!bar->isVisible() || bar->tabText(i) != QStringLiteral("Secret Site"), "a site name shows");

        // Enter on the panel is the way back.
        PasswordScript prompts({QStringLiteral("pw")});
        QTest::keyClick(panel, Qt::Key_Return);
        QVERIFY(!panel->isVisible());
        QVERIFY(status->text().contains(QStringLiteral("in current site")));
        QVERIFY(tabs->isVisible());
        QTest::mouseClick(search, Qt::LeftButton);
        typeInto(search, QStringLiteral("l"));
        // The "a" typed before locking survived, and the new "l" went in after it.
        QCOMPARE(search->text(), QStringLiteral("al"));
    }

    void importFixedPassword_checkedWhereTyped_data() {
        QTest::addColumn<QStringList>("typed");  // one entry per showing of the prompt
        QTest::addColumn<QString>("given");      // the password every imported user gets
        QTest::addColumn<QStringList>("warned");
        QTest::newRow("euro sign refused as typed")
            << QStringList{QStringLiteral("pa€ss")} << QStringLiteral("pass") << QStringList();
        QTest::newRow("127 characters fit") << QStringList{QString(127, QLatin1Char('y'))}
                                            << QString(127, QLatin1Char('y')) << QStringList();
        QTest::newRow("128 characters asked again")
            << QStringList{QString(128, QLatin1Char('x')), QStringLiteral("short")} << QStringLiteral("short")
            << QStringList{QStringLiteral("Password is longer than 127 characters, which the project file cannot "
                                          "store.")};
    }
    // The handler types one entry of typed at each showing of the prompt. With 128 characters the
    // first entry brings a warning and a second showing, which takes "short"; the 127 characters
    // pass at once.
    void importFixedPassword_checkedWhereTyped() {
        QFETCH(QStringList, typed);
        QFETCH(QString, given);
        QFETCH(QStringList, warned);
        const QString list = m_dir.filePath(QStringLiteral("names.txt"));
        {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("amy\r\nben\r\n");
        }
        MainWindow w;
        QStringList warnings;
        TaskMessage::setTestHandler([&warnings](const TaskMessage &box, bool *) {
            // The question about the import mode is known by its button caption and answered with
            // that button's result. Other messages count as warnings and get OK.
            for (const TaskDialogButton &b : box.customButtons)
                if (b.caption.startsWith(QStringLiteral("Apply a fixed password")))
                    return b.modalResult;
            warnings << box.mainText;
            return OkResult;
        });
        QStringList notices;
        PasswordDialog::setTestHandler([&typed, &notices](PasswordDialog &dlg) {
            auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
            edit->clear();
            // Takes the entry out of the list, so typed must hold as many entries as the prompt is
            // shown; takeFirst() needs a list that is not empty.
            typeInto(edit, typed.takeFirst());
            if (const QLabel *notice = FieldNotice::of(edit); notice && !notice->isHidden())
                notices << notice->text();
            return OkResult;
        });
        FileDialog::scriptedFileNames = {list};
        command(w, "CmdImportText")->trigger();
        QCOMPARE(warnings, warned);
        // The euro sign is the one case with a notice beside the field: "pa€ss" becomes "pass"
        // while typing. The length is reported by a message instead.
        QCOMPARE(notices.size(), given == QStringLiteral("pass") ? 1 : 0);
        // The import adds its own site after the one a new window starts with, hence index 1.
        const Node *site = w.document()->site(1);
        QCOMPARE(site->childCount(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(site->child(i)->data.password, given);

        // What was given can be saved, and reads back the same.
        const QString saved = m_dir.filePath(QStringLiteral("imported.qgf"));
        // The previous row saved under the same name; removing that file lets Save As start
        // without an existing one.
        QFile::remove(saved);
        FileDialog::scriptedFileNames = {saved};
        command(w, "CmdSaveAs")->trigger();
        QCOMPARE(warnings, warned);
        QVERIFY(!w.windowTitle().contains(QLatin1Char('*')));
        Document back;
        // The callback supplies no password, so loading has to succeed without one.
        QVERIFY(loadProject(saved, [](const PasswordRequest &) { return std::nullopt; }, back).ok());
        QCOMPARE(back.site(1)->child(0)->data.password, given);
    }
};

QTEST_MAIN(TestInputGuards)
#include "tst_inputguards.moc"
