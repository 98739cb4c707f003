// A seeded random walk over the real window: clicks, Ctrl+clicks, searches, view filters, site
// tabs, sorting, deletes answered Yes or No, drags, saves and reopens. After every step nothing
// hidden is selected, the list keeps a selection, the commands' enabled states follow the rules
// for what is selected, the list shows exactly what the search, the filter and the tab let
// through, and a save then reopen gives back the same sites, users and records in order.
// QG_WALK_SEED replays a run; QG_WALK_STEPS changes its length.
#include "file/projectfile.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "windowdriver.h"

#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

using namespace qg;
using namespace qgtest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSteps = 120; // the sanitizer build runs several times slower
#else
constexpr int kSteps = 400;
#endif

// These pieces hit different fields of the fixture: "ann" finds anna and annie by username, and
// erin and boris by the comment "annual". "e" and "o" let every fixture user through because each
// full name begins with "Person". "x" matches only xena, who is disabled, so together with
// CmdEnabledUsers it leaves no user row at all.
const char *const kSearches[] = {"b", "bo", "an", "e", "ar", "x", "o", "ann"};
const char *const kFilters[] = {"CmdViewAllUsers", "CmdEnabledUsers", "CmdDisabledUsers"};

// Three sites of users whose names share pieces, some disabled.
void writeWalkFixture(const QString &path) {
    const QStringList names = {"anna", "bob", "carol", "dave", "erin", "barbara", "oscar", "bea",
                               "annie", "rob", "xena", "eve", "boris", "carla", "ed", "marek"};
    Document doc;
    int k = 0;
    for (int s = 0; s < 3; ++s) {
        Node *site = doc.addSite(QStringLiteral("Site %1").arg(QChar(u'A' + s)));
        doc.setExpanded(site, true);
        // The sites get 5, 6 and 5 users, so k runs from 0 to 15 and each of the 16 names is used
        // once. k keeps counting across sites, which makes every password unique; deleteUsers()
        // relies on that to tell users apart.
        for (int u = 0; u < 5 + s % 2; ++u, ++k) {
            Node *n = doc.addUserNode(site);
            n->data.username = names[k % names.size()];
            n->data.password = QStringLiteral("pw%1").arg(k);
            n->data.name = QStringLiteral("Person %1").arg(k);
            n->data.comments = k % 4 == 0 ? QStringLiteral("annual") : QString();
            // Disables k = 1, 4, 7, 10 and 13, so each site has both enabled and disabled users
            // and both view filters have something to hide there.
            n->data.disabled = k % 3 == 1;
            n->data.neverExpires = true;
        }
    }
    const SaveResult r = saveProject(path, doc, {});
    QVERIFY2(r.ok, qPrintable(r.errorText));
}

// Folds only a to z, by the fixed distance of 32 between the ASCII cases ('a' 97 becomes 'A' 65).
// Other letters stay as they are, so they match only in the same case.
QString upper(const QString &s) {
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

QString nameOf(const Node *n) {
    return n->isSite() ? n->data.name : n->data.username;
}


// Drives one window through random actions and compares it with rules worked out here from the
// document and the state of the controls. Each step() draws an action, carries it out and then
// runs check(). All random choices come from m_rng, so the same seed on the same fixture repeats
// the same choices. The window is held by reference and must outlive the walk.
class Walk {
public:
    Walk(MainWindow &w, quint32 seed, const QString &fixture, const QString &file)
        : m_w(w), m_d(w), m_rng(seed), m_fixture(fixture), m_file(file) {}

    // The step's description on success; an error text (starting with "!") on failure.
    QString step() {
        // The error belongs to one step: failed() speaks of the latest step() only, so the caller
        // has to ask after each one.
        m_error.clear();
        // The number is 0 to 99 and the bounds below are cumulative, so the width of a band is its
        // chance in percent: 72 falls in 69 to 79 and deletes, an 11 percent chance. Changing a
        // bound also changes what a known seed does.
        const int pick = int(m_rng.bounded(100));
        QString what;
        // Comes before the draw is looked at: with fewer than 6 users left there is too little to
        // select, drag or filter, so the fixture is loaded again whatever was picked.
        if (doc()->userCount() < 6)
            what = reopenFixture();
        else if (pick < 25)
            what = clickRow({});
        else if (pick < 37)
            what = clickRow(Qt::ControlModifier);
        else if (pick < 45)
            what = typeSearch();
        else if (pick < 50)
            what = clearSearch();
        else if (pick < 56)
            what = chooseFilter();
        else if (pick < 63)
            what = chooseTab();
        else if (pick < 69)
            what = sort();
        else if (pick < 80)
            what = deleteUsers();
        else if (pick < 88)
            what = drag();
        else if (pick < 92)
            what = selectAll();
        else
            what = saveAndReopen();
        // The general check runs only when the action itself found nothing wrong, so the more
        // precise message from the action is not overwritten.
        if (m_error.isEmpty())
            m_error = check();
        return m_error.isEmpty() ? what : what + QStringLiteral(": ") + m_error;
    }
    bool failed() const { return !m_error.isEmpty(); }

private:
    // Asked from the window at every use instead of being kept, because the steps that load a file
    // change what the window holds.
    Document *doc() const { return m_w.document(); }

    QList<Node *> shownNodes() const {
        QList<Node *> list;
        for (Node *n = doc()->getFirst(); n; n = doc()->getNext(n))
            if (m_d.shown(n))
                list << n;
        return list;
    }
    QList<Node *> selectedNodes() const {
        QList<Node *> list;
        for (Node *n = doc()->getFirst(); n; n = doc()->getNext(n))
            if (n->selected())
                list << n;
        return list;
    }
    // The list must not be empty, since there would be no valid index to draw; the callers return
    // early in that case.
    template <class T> T any(const QList<T> &list) { return list.at(int(m_rng.bounded(quint32(list.size())))); }

    QString clickRow(Qt::KeyboardModifiers mods) {
        const QList<Node *> shown = shownNodes();
        if (shown.isEmpty())
            return QStringLiteral("no row to click");
        Node *n = any(shown);
        m_d.click(n, mods);
        return (mods ? QStringLiteral("Ctrl+click ") : QStringLiteral("click ")) + nameOf(n);
    }
    QString typeSearch() {
        const QString text = QString::fromLatin1(kSearches[m_rng.bounded(int(std::size(kSearches)))]);
        // Emptied first, so the text of an earlier search does not become part of this one.
        m_d.search->clear();
        m_d.typeSearch(text);
        return QStringLiteral("search \"%1\"").arg(text);
    }
    QString clearSearch() {
        m_d.escapeSearch();
        return QStringLiteral("clear the search");
    }
    QString chooseFilter() {
        const char *name = kFilters[m_rng.bounded(3)];
        m_d.action(name)->trigger();
        return QString::fromLatin1(name);
    }
    QString chooseTab() {
        const int tab = int(m_rng.bounded(quint32(m_d.tabs->count())));
        m_d.clickTab(tab);
        return QStringLiteral("tab %1").arg(m_d.tabs->tabText(tab));
    }
    QString sort() {
        const int column = int(m_rng.bounded(5));
        m_d.clickHeader(column);
        return QStringLiteral("sort by column %1").arg(column);
    }
    QString selectAll() {
        m_d.key(Qt::Key_A, Qt::ControlModifier);
        return QStringLiteral("select all");
    }

    QString deleteUsers() {
        // Yes for 1 and 2, No for 0: two deletes in three are confirmed.
        const bool yes = m_rng.bounded(3) != 0;
        const QList<Node *> selected = selectedNodes();
        // Read together with the selection before the key press, because the delete changes both.
        const bool enabled = m_d.action("CmdDeleteUser")->isEnabled();
        std::set<QString> expected; // the users that must remain, by their passwords (unique)
        // With the answer No, or with the command disabled, every user is expected to stay.
        // Passwords are kept instead of node pointers, so the comparison does not depend on nodes
        // that the delete removes.
        for (Node *n = doc()->getFirst(); n; n = doc()->getNext(n))
            if (!n->isSite() && !(yes && enabled && n->selected()))
                expected.insert(n->data.password);
        // Has to exist before the key press, as the question is asked and answered while the key
        // is handled.
        TaskMessageScript answers({yes ? YesResult : NoResult});
        m_d.key(Qt::Key_D, Qt::ControlModifier);
        // Wrong in both directions: an enabled command that asked nothing, or a disabled one that
        // asked anyway.
        if (enabled != !answers.asked.isEmpty())
            m_error = QStringLiteral("Delete Users asked %1 times while enabled %2").arg(answers.asked.size()).arg(enabled);
        std::set<QString> remaining;
        for (Node *n = doc()->getFirst(); n; n = doc()->getNext(n))
            if (!n->isSite())
                remaining.insert(n->data.password);
        // Comparing whole sets catches a selected user left behind as well as an unselected one
        // taken along.
        if (m_error.isEmpty() && remaining != expected)
            m_error = QStringLiteral("the delete did not take exactly the selected users");
        return QStringLiteral("Ctrl+D, %1, %2 selected").arg(yes ? "Yes" : "No").arg(selected.size());
    }

    // A drag from a selected user onto a shown user of another site, dropped through the window.
    QString drag() {
        QList<Node *> from;
        for (Node *n : selectedNodes())
            if (!n->isSite())
                from << n;
        if (from.isEmpty())
            return QStringLiteral("no user to drag");
        // Only decides which site the target must lie outside of, and names the drag in the log.
        // The drop itself works on the whole selection.
        Node *pressed = any(from);
        QList<Node *> targets;
        for (Node *n : shownNodes())
            if (!n->isSite() && n->parent() != pressed->parent())
                targets << n;
        if (targets.isEmpty())
            return QStringLiteral("no drop target");
        Node *target = any(targets);
        const bool before = m_rng.bounded(2) == 0;
        // The target may be selected too, when the selection spans sites. With anna of Site A and
        // bea of Site B selected and bea as the target, only anna has to move; bea counts among
        // the others and must stay in Site B.
        QSet<Node *> moving;
        for (Node *n : from)
            if (n != target)
                moving.insert(n);
        const QList<Node *> others = [&] {
            QList<Node *> list;
            for (Node *n = doc()->getFirst(); n; n = doc()->getNext(n))
                if (!n->isSite() && !moving.contains(n))
                    list << n;
            return list;
        }();
        // Noted before the drop, since afterwards a parent() that changed by mistake could not be
        // told from the right one.
        QHash<Node *, Node *> sitesOfOthers;
        for (Node *n : others)
            sitesOfOthers[n] = n->parent();
        m_w.edits()->dropSelectedUsers(target, before);
        // Checks the site each user ends up in, not its place before or after the target.
        for (Node *n : std::as_const(moving))
            if (n->parent() != target->parent())
                m_error = QStringLiteral("%1 did not move").arg(nameOf(n));
        for (Node *n : others)
            if (n->parent() != sitesOfOthers[n])
                m_error = QStringLiteral("%1 moved without being selected").arg(nameOf(n));
        return QStringLiteral("drag %1 (%2 selected) %3 %4").arg(nameOf(pressed)).arg(from.size())
            .arg(before ? "before" : "after", nameOf(target));
    }

    // Deletes wear the users down: the walk goes on in the fixture, the changes thrown away.
    QString reopenFixture() {
        // QFile::copy does not overwrite an existing file, so the old one has to go first.
        QFile::remove(m_file);
        QFile::copy(m_fixture, m_file);
        TaskMessageScript answers({NoResult}); // "Don't Save"
        m_w.files()->loadFile(m_file);
        return QStringLiteral("open the fixture again");
    }

    QString saveAndReopen() {
        // Taken before Ctrl+S, so a save that altered the document or lost part of it shows up
        // against the file.
        const Snapshot before(*doc());
        const bool saving = m_d.action("CmdSave")->isEnabled();
        if (saving)
            m_d.key(Qt::Key_S, Qt::ControlModifier);
        // The comma sets m_error and then returns "save" as the step's name; step() joins the two
        // into one line.
        if (m_d.dirty())
            return m_error = QStringLiteral("!still changed after Ctrl+S"), QStringLiteral("save");
        // A second reading of the file that bypasses the window, so a mistake in what the window
        // shows cannot hide a mistake in what was written.
        Document disk;
        if (!loadProject(m_file, {}, disk).ok())
            return m_error = QStringLiteral("!the saved file does not load"), QStringLiteral("save");
        // Without a save in this step there is no fresh write to judge, so only the reopening
        // below is compared.
        if (saving && !(Snapshot(disk) == before))
            m_error = QStringLiteral("the file differs from the document");
        // Rows hidden by a search, filter or tab at the time of saving must not come back from the
        // file as hidden.
        for (Node *n = disk.getFirst(); n; n = disk.getNext(n))
            if (!n->visible())
                m_error = QStringLiteral("%1 written hidden").arg(nameOf(n));
        m_w.files()->loadFile(m_file);
        // Reading sorts as the list is sorted.
        disk.sort(m_w.view()->sortColumn(), m_w.view()->sortDirection(), m_d.action("CmdHidePasswords")->isChecked());
        if (m_error.isEmpty() && !(Snapshot(*doc()) == Snapshot(disk)))
            m_error = QStringLiteral("the reopened document differs from the file");
        return QStringLiteral("save and reopen");
    }

    // ---- the checks after every step ------------------------------------------------------

    QString check() const {
        const QList<Node *> selected = selectedNodes();
        // A node has a valid index only while the list shows it, so this finds a selection left on
        // a row that was filtered away.
        for (Node *n : selected)
            if (!m_d.model->indexOf(n).isValid())
                return QStringLiteral("hidden %1 is selected").arg(nameOf(n));
        if (selected.isEmpty())
            return QStringLiteral("nothing is selected");
        // The list shows the document's selection and nothing else.
        for (Node *n = doc()->getFirst(); n; n = doc()->getNext(n)) {
            // Only listed rows are compared; the loop above has already ruled out selected nodes
            // without a row.
            const QModelIndex i = m_d.model->indexOf(n);
            if (i.isValid() && m_d.tree->selectionModel()->isSelected(i) != n->selected())
                return QStringLiteral("%1 is %2 in the list only").arg(nameOf(n), n->selected() ? "not selected" : "selected");
        }
        if (QString e = checkShown(); !e.isEmpty())
            return e;
        // Relies on the empty selection having been turned away above, because checkEnabled()
        // takes the first entry.
        return checkEnabled(selected);
    }

    // Exactly the users the search, the view filter and the tab let through are in the list.
    QString checkShown() const {
        // The expected rows are worked out from the controls alone and then held against the
        // model. Searching "bo" with CmdEnabledUsers checked matches bob and boris; bob is
        // disabled, so only boris may be listed.
        const QString needle = upper(m_d.search->text());
        const bool enabledOnly = m_d.action("CmdEnabledUsers")->isChecked();
        const bool disabledOnly = m_d.action("CmdDisabledUsers")->isChecked();
        // While passwords are hidden, a search must not find users by them.
        const bool passwords = !m_d.action("CmdHidePasswords")->isChecked();
        const int tab = m_d.tabs->currentIndex();
        for (int s = 0; s < doc()->siteCount(); ++s) {
            Node *site = doc()->site(s);
            // Tab 0, or no current tab (-1), shows all sites; any other tab shows the site whose
            // name it bears. The site's own row depends on the tab only, so it stays even when the
            // search hides all its users.
            const bool siteShown = tab <= 0 || m_d.tabs->tabText(tab) == site->data.name;
            if (siteShown != m_d.model->indexOf(site).isValid())
                return QStringLiteral("%1 shown %2 under tab %3").arg(site->data.name).arg(!siteShown).arg(tab);
            for (int u = 0; u < site->childCount(); ++u) {
                const Record &r = site->child(u)->data;
                const bool match = needle.isEmpty() || upper(r.username).contains(needle) ||
                                   upper(r.name).contains(needle) || upper(r.email).contains(needle) ||
                                   upper(r.comments).contains(needle) || (passwords && upper(r.password).contains(needle));
                const bool show = siteShown && match && !(enabledOnly && r.disabled) && !(disabledOnly && !r.disabled);
                if (show != m_d.model->indexOf(site->child(u)).isValid())
                    return QStringLiteral("%1 %2").arg(r.username, show ? QStringLiteral("not shown") : QStringLiteral("shown"));
            }
        }
        return {};
    }

    QString checkEnabled(const QList<Node *> &selected) const {
        // The first selected node in document order decides whether the user rules or the site
        // rules apply.
        Node *first = selected.first();
        const int count = int(selected.size());
        const bool user = !first->isSite();
        const bool firstTab = m_d.tabs->currentIndex() == 0;
        const Node *site = user ? first->parent() : first;
        // With two users selected, delete and the copy commands are on, while edit, clone,
        // CmdEditSite and CmdUploadPassFile are off. CmdEditSite needs one selected row of either
        // kind, since a user stands for its site. CmdDeleteSite never leaves the document without
        // a site.
        const QList<std::pair<const char *, bool>> rules = {
            {"CmdDeleteUser", user},
            {"CmdEditUser", user && count == 1},
            {"CmdCloneUser", user && count == 1},
            {"CmdCopyUserName", user},
            {"CmdCopyPassword", user},
            {"CmdCopyName", user},
            {"CmdCopyEmail", user},
            {"CmdDeleteSite", !user && count == 1 && doc()->siteCount() > 1 && firstTab},
            {"CmdEditSite", count == 1},
            {"CmdUploadPassFile", site->data.ftpSettings && count == 1},
            {"CmdSave", m_d.dirty()},
            {"CmdMoveSiteUp", firstTab},
            {"CmdMoveSiteDown", firstTab},
        };
        for (const auto &[name, enabled] : rules)
            if (m_d.action(name)->isEnabled() != enabled)
                return QStringLiteral("%1 is %2").arg(QString::fromLatin1(name),
                                                     enabled ? QStringLiteral("disabled") : QStringLiteral("enabled"));
        return {};
    }

    MainWindow &m_w;
    WindowDriver m_d;
    QRandomGenerator m_rng;
    // Only read after it is written, so every reopening starts from the same users.
    QString m_fixture;
    // The working copy that the window opens and saves over.
    QString m_file;
    QString m_error;
};

} // namespace

class TestWindowWalk : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        // Both redirections come before any window is made, so the test runs on test locations and
        // a temporary configuration folder.
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
    }

    void randomWalk() {
        bool fixed = false;
        // The mask keeps a drawn seed within 31 bits, because the replay reads it back as a signed
        // int. 0x90000000 would not fit and would read as 0; masked, it becomes 0x10000000, which
        // does.
        const quint32 seed = qEnvironmentVariableIsSet("QG_WALK_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QG_WALK_SEED", &fixed))
                                 : QRandomGenerator::global()->generate() & 0x7FFFFFFF;
        const int steps = qEnvironmentVariableIsSet("QG_WALK_STEPS") ? qEnvironmentVariableIntValue("QG_WALK_STEPS")
                                                                      : kSteps;
        const QString fixture = m_dir.filePath(QStringLiteral("fixture.qgf"));
        const QString file = m_dir.filePath(QStringLiteral("walk.qgf"));
        writeWalkFixture(fixture);
        // The walk saves into the copy, so the fixture stays as written.
        QVERIFY(QFile::copy(fixture, file));
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.ready());
        w.files()->loadFile(file);
        QVERIFY(d.show());
        Walk walk(w, seed, fixture, file);
        QStringList log;
        for (int i = 0; i < steps; ++i) {
            log << walk.step();
            // A QVERIFY that fails inside a helper returns from that helper only, so the test's
            // own state is asked as well as the walk's.
            if (walk.failed() || QTest::currentTestFailed()) {
                // The last 12 steps are enough to show what led to the failure; with fewer in the
                // log, all of them are printed.
                const QStringList last = log.mid(qMax(0, log.size() - 12));
                QFAIL(qPrintable(QStringLiteral("seed %1 (QG_WALK_SEED=%1 replays it), step %2:\n  %3")
                                     .arg(seed)
                                     .arg(i + 1)
                                     .arg(last.join(QStringLiteral("\n  ")))));
            }
        }
        qInfo("seed %u: %d steps", seed, steps);
        // The walk may end with changes pending; the window is torn down as unchanged.
        testAccess(w).setDirty(false);
    }
};

QTEST_MAIN(TestWindowWalk)
#include "tst_windowwalk.moc"
