// The window's keys and what it tells the user: Delete, Quit, Copy Password and Lock, the idle
// lock, the shortcuts in the tooltips, the status line after Create htpasswd, deletes, imports
// and undo, the export warning's Cancel, and the small helpers of the site dialog and generator.
#include "app/settings.h"
#include "file/projectfile.h"
#include "model/users.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/dialogs/userdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/commandbar.h"
#include "windowdriver.h"
#include "uitesthelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

// Site A: alice, bob, carol (disabled), dan (expired); Site B: erin. Both sites open.
void writeSample(const QString &path) {
    const auto user = [](const char *name, bool disabled = false) {
        return SampleUser{QLatin1String(name), QLatin1String(name) + QStringLiteral("-pw"), disabled};
    };
    Document doc;
    const QList<Node *> sites = addSampleSites(
        doc, {{QStringLiteral("Site A"), {user("alice"), user("bob"), user("carol", true), user("dan")}},
              {QStringLiteral("Site B"), {user("erin")}}});
    Node *dan = sites[0]->child(3);
    dan->data.neverExpires = false;
    dan->data.expiresOn = dateToDateTime(QDate::currentDate().addDays(-3));
    saveSample(path, doc);
}

Node *find(Document *doc, const QString &name) {
    for (Node *n = doc->getFirst(); n; n = doc->getNext(n))
        if ((n->isSite() ? n->data.name : n->data.username) == name)
            return n;
    return nullptr;
}

QString status(const MainWindow &w) {
    return testAccess(w).statusLabel()->text();
}

// The command bar's button that shows the action.
QToolButton *buttonOf(MainWindow &w, QAction *action) {
    for (QToolButton *b : testAccess(w).commandBar()->findChildren<QToolButton *>())
        if (b->defaultAction() == action && b->isVisible())
            return b;
    return nullptr;
}

} // namespace

class TestWindowKeys : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
    QString m_sample;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        FileDialog::scripted = true;
    }
    void init() {
        m_sample = m_dir.filePath(QStringLiteral("%1.qgf").arg(QString::fromLatin1(QTest::currentTestFunction())));
        writeSample(m_sample);
    }
    void cleanup() {
        TaskMessage::setTestHandler({});
        FileDialog::scriptedFileNames.clear();
    }

    // Delete in the list asks what Ctrl+D or Delete Site ask and deletes on Yes; in the search
    // box it deletes a character and asks nothing.
    void deleteKey_asksAsTheCommands() {
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Document *doc = d.doc();

        d.click(find(doc, QStringLiteral("bob")));
        {
            TaskMessageScript answers({NoResult, YesResult});
            d.key(Qt::Key_Delete);
            QVERIFY(find(doc, QStringLiteral("bob")));
            d.key(Qt::Key_Delete);
            QCOMPARE(answers.mainTexts(), QStringList(2, QStringLiteral("Are you sure you want to delete the user \"bob\"?")));
            QVERIFY(!find(doc, QStringLiteral("bob")));
        }
        d.click(find(doc, QStringLiteral("Site B")));
        {
            TaskMessageScript answers({YesResult});
            d.key(Qt::Key_Delete);
            QCOMPARE(answers.mainTexts(), QStringList{QStringLiteral("Are you sure you want to delete the \"Site B\" site?")});
            QCOMPARE(doc->siteCount(), 1);
        }
        {
            TaskMessageScript answers;
            d.typeSearch(QStringLiteral("al"));
            QTest::keyClick(d.search, Qt::Key_Left);
            QTest::keyClick(d.search, Qt::Key_Left);
            QTest::keyClick(d.search, Qt::Key_Delete);
            QCOMPARE(d.search->text(), QStringLiteral("l"));
            QVERIFY(answers.asked.isEmpty());
        }
        QCOMPARE(doc->userCount(), 3);
        testAccess(w).setDirty(false);
    }

    // Ctrl+C in the list copies the selected user's password, and the search box keeps Ctrl+C
    // for its own text; Ctrl+Q closes the window. No two commands share a key, none takes a key the list,
    // the search or the tabs use, and every tooltip names its command's key.
    void shortcuts_copyQuitAndNoClashes() {
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        d.click(find(d.doc(), QStringLiteral("alice")));
        QGuiApplication::clipboard()->clear();
        d.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alice-pw"));

        d.typeSearch(QStringLiteral("ali"));
        d.search->selectAll();
        QTest::keyClick(d.search, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ali"));

        QHash<QString, QString> owner;
        // Keys the window handles without a command.
        for (const char *key : {"Ctrl+F", "Ctrl+Tab", "Ctrl+Shift+Tab", "Del"})
            owner.insert(QString::fromLatin1(key), QStringLiteral("the window"));
        QSet<QString> seenShortcuts;
        for (QShortcut *s : w.findChildren<QShortcut *>())
            seenShortcuts.insert(s->key().toString());
        QVERIFY(seenShortcuts.contains(QStringLiteral("Del")));
        for (QAction *a : w.findChildren<QAction *>()) {
            if (a->objectName().isEmpty() || !a->objectName().startsWith(QLatin1String("Cmd")))
                continue;
            for (const QKeySequence &k : a->shortcuts()) {
                const QString key = k.toString();
                QVERIFY2(!owner.contains(key), qPrintable(key + QStringLiteral(": ") + a->objectName() +
                                                          QStringLiteral(" and ") + owner.value(key)));
                owner.insert(key, a->objectName());
            }
            if (!a->shortcut().isEmpty()) {
                QVERIFY2(a->toolTip().contains(a->shortcut().toString(QKeySequence::NativeText), Qt::CaseInsensitive),
                         qPrintable(a->objectName() + QStringLiteral(": ") + a->toolTip()));
            }
        }
        QCOMPARE(owner.value(QStringLiteral("Ctrl+C")), QStringLiteral("CmdCopyPassword"));
        QCOMPARE(owner.value(QStringLiteral("Ctrl+Q")), QStringLiteral("CmdClose"));
        QCOMPARE(owner.value(QStringLiteral("Ctrl+L")), QStringLiteral("CmdLock"));

        // The ribbon's button shows the same tooltip as the command.
        QToolButton *add = buttonOf(w, d.action("CmdAddUser"));
        QVERIFY(add);
        QVERIFY(add->toolTip().contains(QStringLiteral("Ctrl+U")));

        TaskMessageScript answers;
        d.key(Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(answers.mainTexts(), QStringList());
    }

    // Ctrl+L locks only a protected file's window; the idle preference locks it after its
    // minutes without input, and input starts the count again.
    void lock_byKeyAndAfterIdleMinutes() {
        MainWindow w;
        WindowDriver d(w);
        w.leaveSettingsAlone();
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        d.key(Qt::Key_L, Qt::ControlModifier);
        QVERIFY(!w.locked());
        testAccess(w).setFilePassword(QStringLiteral("secret"));
        w.updateActions();
        d.key(Qt::Key_L, Qt::ControlModifier);
        QVERIFY(w.locked());
        QVERIFY(!d.action("CmdSave")->isEnabled());
        w.lockWindow(false);

        auto *idle = w.findChild<QTimer *>(QStringLiteral("idleLockTimer"));
        QVERIFY(idle);
        QVERIFY(!idle->isActive()); // off by default
        whenShown<PreferencesDialog>([](PreferencesDialog &p) {
            p.m_pages->setCurrentIndex(1);
            p.m_idleLockSpin->setFocus();
            QTest::keyClick(p.m_idleLockSpin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(p.m_idleLockSpin, QStringLiteral("5"));
            QTest::mouseClick(p.m_okButton, Qt::LeftButton);
        });
        d.action("CmdPreferences")->trigger();
        QCOMPARE(w.settings().options.idleLockMinutes, 5);
        QVERIFY(idle->isActive());
        QCOMPARE(idle->interval(), 5 * 60 * 1000);
        idle->start(60 * 1000); // as if four minutes had passed
        d.key(Qt::Key_Down);
        QVERIFY(idle->remainingTime() > 4 * 60 * 1000);
        QVERIFY(!w.locked());

        idle->start(20);
        QTRY_VERIFY(w.locked());
        w.lockWindow(false);
        testAccess(w).setFilePassword(QString()); // an unprotected file's window never locks
        QSignalSpy fired(idle, &QTimer::timeout);
        idle->start(20);
        QVERIFY(fired.wait()); // the window's own handler ran before the spy's
        QVERIFY(!w.locked());
    }

    // Create htpasswd says where the file went, how many users it holds and who was left out,
    // and hashes with the cost set in the preferences.
    void createHtpasswd_reportsInTheStatusLine() {
        MainWindow w;
        WindowDriver d(w);
        w.leaveSettingsAlone();
        w.settings().options.bcryptCost = 5;
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        d.click(find(d.doc(), QStringLiteral("bob")));
        const QString out = m_dir.filePath(QStringLiteral("site-a.htpasswd"));
        FileDialog::scriptedFileNames = {out};
        QToolButton *create = buttonOf(w, d.action("CmdCreatePassFile"));
        QVERIFY(create);
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_COMPARE(status(w), QStringLiteral(" 2 users written to %1; 2 left out (1 disabled, 1 expired)").arg(out));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last line end
        QVERIFY2(lines[0].startsWith("alice:$2a$05$"), lines[0].constData());
        QVERIFY(lines[1].startsWith("bob:$2a$05$"));
    }

    // The status line counts the selected site's users after every change of them: a text
    // import (into a new site), deleting every user, undoing that, deleting a site.
    void statusLine_followsDeletesImportsAndUndo() {
        MainWindow w;
        WindowDriver d(w);
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        Document *doc = d.doc();
        auto expected = [doc] {
            const int n = Document::getNumberOfChilds(doc->getFirstSelected());
            return QStringLiteral(" %1 %2 in current site").arg(n).arg(n == 1 ? QStringLiteral("user") : QStringLiteral("users"));
        };
        d.click(find(doc, QStringLiteral("Site A")));
        QCOMPARE(status(w), QStringLiteral(" 4 users in current site"));

        const QString names = m_dir.filePath(QStringLiteral("names.txt"));
        QFile list(names);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("frank\r\ngrace\r\nheidi\r\n");
        list.close();
        {
            FileDialog::scriptedFileNames = {names};
            TaskMessageScript answers({101}); // generate passwords
            d.action("CmdImportText")->trigger();
        }
        QCOMPARE(doc->siteCount(), 3);
        QTRY_COMPARE(status(w), QStringLiteral(" 3 users in current site"));

        d.click(find(doc, QStringLiteral("alice")));
        d.click(find(doc, QStringLiteral("dan")), Qt::ShiftModifier);
        QCOMPARE(doc->selectedCount(), 4);
        {
            TaskMessageScript answers({YesResult});
            d.key(Qt::Key_Delete);
        }
        QCOMPARE(doc->userCount(), 4);
        QTRY_COMPARE(status(w), QStringLiteral(" 0 users in current site"));
        d.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(doc->userCount(), 8);
        QTRY_COMPARE(status(w), QStringLiteral(" 4 users in current site"));

        d.click(find(doc, QStringLiteral("Site B")));
        QCOMPARE(doc->getFirstSelected(), find(doc, QStringLiteral("Site B")));
        QTRY_COMPARE(status(w), QStringLiteral(" 1 user in current site"));
        {
            TaskMessageScript answers({YesResult});
            d.key(Qt::Key_Delete);
        }
        QCOMPARE(doc->siteCount(), 2);
        QTRY_COMPARE(status(w), expected());
        QVERIFY(status(w) != QStringLiteral(" 1 user in current site"));
        testAccess(w).setDirty(false);
    }

    // The plain-text warning's Cancel exports nothing and asks for no file name.
    void exportWarning_cancelExportsNothing() {
        QVERIFY(writeWarningPassVisible(getSettingsFileName(), true));
        MainWindow w;
        w.files()->loadFile(m_sample);
        const QString csv = m_dir.filePath(QStringLiteral("cancelled.csv"));
        FileDialog::scriptedFileNames = {csv};
        FileDialog::lastShown.reset();
        TaskMessageScript answers({CancelResult});
        w.findChild<QAction *>(QStringLiteral("CmdExportCSV"))->trigger();
        QCOMPARE(answers.mainTexts(), QStringList{QStringLiteral("The password will be exported")});
        QVERIFY(answers.asked.first().buttons & CancelButton);
        QVERIFY(!FileDialog::lastShown);
        QVERIFY(!QFile::exists(csv));
        QVERIFY(readWarningPassVisible(getSettingsFileName()));

        answers.push(OkResult);
        w.findChild<QAction *>(QStringLiteral("CmdExportCSV"))->trigger();
        QVERIFY(QFile::exists(csv));
    }

    // Browse fills the local folder; ticking FTP on a new site proposes port 21, kept unless
    // the user types another.
    void siteDialog_browseAndPort() {
        SiteDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        FileDialog::scriptedFileNames = {m_dir.path()};
        QTest::mouseClick(dlg.m_browseButton, Qt::LeftButton);
        QCOMPARE(dlg.m_localDirEdit->text(), m_dir.path());
        QCOMPARE(FileDialog::lastShown->directory, QString());

        const QPoint box(6, dlg.m_ftpCheck->height() / 2); // on the check box's square
        QTest::mouseClick(dlg.m_ftpCheck, Qt::LeftButton, {}, box);
        QCOMPARE(dlg.m_portEdit->text(), QStringLiteral("21"));
        Record site;
        dlg.storeToSite(site);
        QCOMPARE(site.sitePort, 21);
        dlg.m_portEdit->selectAll();
        QTest::keyClicks(dlg.m_portEdit, QStringLiteral("2121"));
        QTest::mouseClick(dlg.m_ftpCheck, Qt::LeftButton, {}, box);
        QTest::mouseClick(dlg.m_ftpCheck, Qt::LeftButton, {}, box); // off and on again: the typed port stays
        QCOMPARE(dlg.m_portEdit->text(), QStringLiteral("2121"));

        SiteDialog edit;
        Record ftpSite;
        ftpSite.ftpSettings = true;
        ftpSite.sitePort = 990;
        edit.loadFromSite(ftpSite);
        QCOMPARE(edit.m_portEdit->text(), QStringLiteral("990"));
    }

    // The recent files name their folder in the tooltip of the application menu's entries.
    void recentFiles_showTheirFolder() {
        MainWindow w;
        WindowDriver d(w);
        w.leaveSettingsAlone();
        w.files()->loadFile(m_sample);
        QVERIFY(d.show());
        QToolButton *app = testAccess(w).commandBar()->findChild<QToolButton *>(QStringLiteral("appMenuButton"));
        QVERIFY(app);
        QTest::mouseClick(app, Qt::LeftButton);
        QWidget *popup = nullptr;
        QTRY_VERIFY((popup = QApplication::activePopupWidget()) != nullptr);
        QToolButton *entry = nullptr;
        for (QToolButton *b : popup->findChildren<QToolButton *>())
            if (b->text().startsWith(QLatin1String("&1 ")))
                entry = b;
        QVERIFY(entry);
        QVERIFY(entry->text().endsWith(QFileInfo(m_sample).fileName()));
        QVERIFY2(entry->toolTip().contains(QDir::toNativeSeparators(m_dir.path())), qPrintable(entry->toolTip()));
        popup->close();
    }

    // With the preference on, Generate never gives l, I, 1, O or 0.
    void generator_leavesOutLookAlikes() {
        UserDialogOptions o;
        o.passwordNoLookAlikes = true;
        o.passwordSize = 99;
        UserDialog dlg(o);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        for (int i = 0; i < 20; ++i) {
            QTest::mouseClick(child<QPushButton>(dlg, "generateButton"), Qt::LeftButton);
            const QString pw = child<QLineEdit>(dlg, "passwordEdit")->text();
            QCOMPARE(pw.size(), 99);
            for (QChar c : QStringLiteral("lI1O0"))
                QVERIFY2(!pw.contains(c), qPrintable(pw));
        }
    }
};

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
