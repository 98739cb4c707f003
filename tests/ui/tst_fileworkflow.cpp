// The open and save workflow of the real main window, answered through the seams.
#include "app/settings.h"
#include "file/filelock.h"
#include "file/projectfile.h"
#include "ui/frmpassword.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

// Saves a small project with one named site (and a password when given) to path.
void WriteProject(const QString &path, const QString &siteName, const QString &password = {}) {
    TDocument doc;
    // NewDocument leaves the document with a first site, which is then renamed.
    doc.NewDocument();
    doc.Site(0)->Data.Name = siteName;
    const TSaveResult r = SaveProject(path, doc, password);
    // On failure this marks the running case as failed but returns from the helper only, so the
    // caller goes on with its next line.
    QVERIFY2(r.Ok, qPrintable(r.ErrorText));
}

// The test projects carry different site names, so the first name tells which project a window has
// loaded.
QString FirstSiteName(const TFrmMain &w) {
    return w.Document()->Site(0)->Data.Name;
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Goes through AddSite because that reports the change to the window, which sets Dirty and the
// star in the title. Writing to a node's Data would not do so.
void MakeDirty(TFrmMain &w) {
    w.Document()->AddSite(QStringLiteral("Changed"));
}

} // namespace

// Both temporary folders live as long as the test object, so files written by one case are still
// there in the next. Cases therefore use their own file names or write the file anew before
// loading it.
class TestFileWorkflow : public QObject {
    Q_OBJECT
    QTemporaryDir fConfig;
    QTemporaryDir fDir;
    QString path(const QString &name) const { return fDir.filePath(name); }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Settings and the recent files list go to a temporary folder, so the user's own
        // configuration is left alone.
        SetConfigFolderForTesting(fConfig.path());
        // Stays on for the whole run. File dialogs take their answer from ScriptedFileNames, as
        // nobody is there to close a real one.
        TFileDialog::Scripted = true;
    }
    void cleanup() {
        TMsgBox::SetTestHandler({});
        TFrmPassword::SetTestHandler({});
        // Unused names must not answer a dialog of the next case, and LastShown has to be empty so
        // that a value in it proves a dialog came up in that case.
        TFileDialog::ScriptedFileNames.clear();
        TFileDialog::LastShown.reset();
    }

    void title_untitledThenDirty() {
        TFrmMain w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled - Quillgate"));
        MakeDirty(w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Untitled* - Quillgate"));
        w.Dirty = false; // no question at the end of the test
    }

    void openProtected_cancelWrongRight() {
        const QString file = path(QStringLiteral("protected.qgf"));
        WriteProject(file, QStringLiteral("Secret site"), QStringLiteral("Pa55word"));
        TFrmMain w;
        // Given no answers, since it is here to record the messages of both attempts.
        TMsgBoxScript msgs;

        { // Cancel: nothing changes
            // An empty optional stands for cancelling the password prompt. The block ends this
            // script before another handler is set below.
            TPasswordScript script({std::nullopt});
            w.LoadFile(file);
            QCOMPARE(script.Asked.size(), 1);
            QCOMPARE(script.Asked[0].Explanation, QStringLiteral("Enter password for \"protected.qgf\""));
            QVERIFY(w.CurrentFileName.isEmpty());
            // "Default Site" is the site a new window starts with, so finding it shows that the
            // document was not replaced.
            QCOMPARE(FirstSiteName(w), QStringLiteral("Default Site"));
            QVERIFY(msgs.Asked.isEmpty());
        }
        // A wrong password, then the right one (case matters): every prompt starts empty.
        QStringList answers{QStringLiteral("pa55word"), QStringLiteral("Pa55word")};
        // Collects what the box holds when each prompt opens. Two empty strings at the end mean
        // that the wrong password was not left in it.
        QStringList boxTexts;
        // A handler of its own is needed here because the text has to be read before the answer
        // overwrites it. takeFirst needs a non-empty list, so the two answers allow for exactly
        // two prompts.
        TFrmPassword::SetTestHandler([&](TFrmPassword &dlg) {
            boxTexts << dlg.EditPass->text();
            dlg.EditPass->setText(answers.takeFirst());
            return mrOk;
        });
        w.LoadFile(file);
        QCOMPARE(boxTexts, (QStringList{QString(), QString()}));
        QCOMPARE(msgs.MainTexts(), QStringList{QStringLiteral("Invalid password")});
        QCOMPARE(msgs.Asked[0].FSecondText,
                 QStringLiteral("Please try entering the password again. Passwords are case sensative."));
        QCOMPARE(w.CurrentFileName, file);
        // The window keeps the password that worked, and later saves depend on it to keep the file
        // protected.
        QCOMPARE(w.CurrentPassword, QStringLiteral("Pa55word"));
        QCOMPARE(FirstSiteName(w), QStringLiteral("Secret site"));
        QCOMPARE(w.windowTitle(), QStringLiteral("protected.qgf - Quillgate"));
    }

    void open_invalidFiles_data() {
        QTest::addColumn<QString>("name");
        // Also picks how the file is built: false writes plain text, true makes an encrypted
        // archive.
        QTest::addColumn<bool>("asksPassword");
        QTest::newRow("not a zip") << QStringLiteral("text.qgf") << false;
        QTest::newRow("zip with other content") << QStringLiteral("other.qgf") << true;
    }
    void open_invalidFiles() {
        QFETCH(QString, name);
        QFETCH(bool, asksPassword);
        const QString file = path(name);
        // Plain text is no archive, so it has to be refused before a password is asked for.
        if (!asksPassword) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("just some text, not an archive\n");
        } else {
            // An encrypted entry of the right name whose content is no project.
            QFile inner(path(QStringLiteral("UserFile.ctl")));
            QVERIFY(inner.open(QIODevice::WriteOnly));
            inner.write(QByteArray(300, 'x'));
            inner.close();
            // zip adds to an archive that already exists, so a leftover file has to go first.
            QFile::remove(file);
            // Needs the zip tool on the path; if it cannot be started, the result is not 0 and the
            // check fails. The -j option drops the folder, so the entry is called just
            // "UserFile.ctl", and -P encrypts it with "pw".
            QCOMPARE(QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"),
                                                              QStringLiteral("-P"), QStringLiteral("pw"), file,
                                                              inner.fileName()}),
                     0);
        }
        TFrmMain w;
        TMsgBoxScript msgs;
        // The right password is on offer in both rows. The count below shows that it is used only
        // for the archive, where the content is refused after the password has been accepted.
        TPasswordScript script({QStringLiteral("pw")});
        w.LoadFile(file);
        QCOMPARE(script.Asked.size(), asksPassword ? 1 : 0);
        QCOMPARE(msgs.MainTexts(), QStringList{QStringLiteral("Invalid File")});
        QCOMPARE(msgs.Asked[0].FSecondText, QLatin1Char('"') + file + QStringLiteral("\" Is not a valid Quillgate file"));
        QVERIFY(w.CurrentFileName.isEmpty());
    }

    void open_missingAndLocked() {
        const QString file = path(QStringLiteral("locked.qgf"));
        WriteProject(file, QStringLiteral("Locked"));
        TFrmMain w;
        TMsgBoxScript msgs;
        // Three loads in a row fail for different reasons: a missing file, a bare name without a
        // folder, and a file locked by someone else. The messages are compared together
        // afterwards.
        w.LoadFile(path(QStringLiteral("gone.qgf")));
        w.LoadFile(QStringLiteral("relative.qgf"));
        const int handle = LockProjectFile(file); // another holder of the file
        QVERIFY(handle >= 0);
        w.LoadFile(file);
        // Has to be released before the second half, where the same file must open normally.
        UnlockProjectFile(handle);
        QCOMPARE(msgs.MainTexts(), (QStringList{QStringLiteral("The file \"gone.qgf\" cannot be found"),
                                                QStringLiteral("The file \"relative.qgf\" cannot be found"),
                                                QStringLiteral("The file \"locked.qgf\" is locked for editing")}));
        // The placeholder in the second text is the folder alone, without the file name.
        QCOMPARE(msgs.Asked[0].FSecondText, QStringLiteral("The file \"gone.qgf\" (%1) was either renamed, deleted or "
                                                           "moved to another location")
                                                .arg(fDir.path()));
        QCOMPARE(msgs.Asked[2].FSecondText,
                 QStringLiteral("The file \"locked.qgf\" (%1) is locked for editing and cannot be opened").arg(fDir.path()));
        QVERIFY(w.CurrentFileName.isEmpty());

        // With the option on, this window's own open file counts as locked too.
        w.Settings.Options.LockOpenedFiles = true;
        // The first load takes the lock and succeeds. The second load of the same path is refused
        // because of that very lock.
        w.LoadFile(file);
        QCOMPARE(w.CurrentFileName, file);
        QVERIFY(IsFileLocked(file));
        w.LoadFile(file);
        QCOMPARE(msgs.MainTexts().last(), QStringLiteral("The file \"locked.qgf\" is locked for editing"));
        w.SetNewFile(); // leaving the file lets go of it
        QVERIFY(!IsFileLocked(file));
    }

    void save_untitledOrReadOnly_runsSaveAs() {
        TFrmMain w;
        MakeDirty(w);
        const QString first = path(QStringLiteral("saved.qgf"));
        // The one name the Save As dialog will return. The window has no file yet, so a plain save
        // has to ask for one.
        TFileDialog::ScriptedFileNames = {first};
        w.CmdSaveExecute();
        QVERIFY(TFileDialog::LastShown.has_value());
        // An untitled document proposes no file name.
        QCOMPARE(TFileDialog::LastShown->FileName, QString());
        QCOMPARE(w.CurrentFileName, first);
        QVERIFY(!w.Dirty);
        QVERIFY(IsExistingFile(first));
        QCOMPARE(w.RecentFiles().value(0), first);

        // Leaves only read permissions, which makes the open file read-only. This happens outside
        // the window, so the caption is refreshed by hand.
        QVERIFY(QFile::setPermissions(first, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        w.UpdateCaption();
        QCOMPARE(w.windowTitle(), QStringLiteral("saved.qgf - Read-Only - Quillgate"));
        MakeDirty(w);
        const QByteArray before = ReadAll(first);
        // Forgets the first dialog, so that the check below proves a second one was shown.
        TFileDialog::LastShown.reset();
        const QString second = path(QStringLiteral("copy.qgf"));
        TFileDialog::ScriptedFileNames = {second};
        w.CmdSaveExecute();
        QVERIFY(TFileDialog::LastShown.has_value());
        // This time the dialog starts with the current file name and its folder.
        QCOMPARE(TFileDialog::LastShown->FileName, QStringLiteral("saved.qgf"));
        QCOMPARE(TFileDialog::LastShown->Directory, fDir.path());
        QCOMPARE(w.CurrentFileName, second);
        // The bytes are unchanged, so the edit went only to the new file.
        QCOMPARE(ReadAll(first), before);
        // The new file is writable, so the read-only mark is gone along with the star.
        QCOMPARE(w.windowTitle(), QStringLiteral("copy.qgf - Quillgate"));
    }

    void save_protectedStaysProtected() {
        TFrmMain w;
        // Set directly, as if a protected file were open. Save As must pass it on to the new file.
        w.CurrentPassword = QStringLiteral("k3y");
        const QString file = path(QStringLiteral("prot-saveas.qgf"));
        TFileDialog::ScriptedFileNames = {file};
        w.CmdSaveAsExecute();
        // A second window knows nothing of the password, so the single prompt proves that the file
        // on disk is protected.
        TFrmMain other;
        TPasswordScript script({QStringLiteral("k3y")});
        other.LoadFile(file);
        QCOMPARE(script.Asked.size(), 1);
        QCOMPARE(other.CurrentFileName, file);
    }

    void failedSave_keepsOldFileAndStar() {
        // The file gets a subfolder of its own, so that it can be moved away without touching the
        // other test files.
        QDir(fDir.path()).mkpath(QStringLiteral("x"));
        const QString file = path(QStringLiteral("x/keep.qgf"));
        WriteProject(file, QStringLiteral("Original"));
        const QByteArray original = ReadAll(file);
        auto *w = new TFrmMain;
        // The window is closed and still used below, so closing must not delete it. The test
        // deletes it at the end.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->LoadFile(file);
        MakeDirty(*w);
        // The folder vanishes (moved away with the file in it): the save cannot be written.
        QVERIFY(QDir(fDir.path()).rename(QStringLiteral("x"), QStringLiteral("y")));
        TMsgBoxScript msgs({2});
        // A failed save returns false and shows one message with the full path. Dirty and the star
        // stay, so the changes can still be saved elsewhere.
        QVERIFY(!w->SaveFile());
        QCOMPARE(msgs.MainTexts(), QStringList{QStringLiteral("Failed to save \"%1\"").arg(file)});
        QVERIFY(w->Dirty);
        QCOMPARE(w->windowTitle(), QStringLiteral("keep.qgf* - Quillgate"));
        // Read from the renamed folder: the old file must still hold its original bytes.
        QCOMPARE(ReadAll(path(QStringLiteral("y/keep.qgf"))), original);

        // Closing asks again; Save finds the file gone and asks for a name: cancelling that keeps
        // the window and the changes.
        msgs.Answers = {mrYes};
        w->show();
        QVERIFY(!w->close());
        // msgs keeps recording across both parts, so mid(1) skips the earlier message about the
        // failed save.
        QCOMPARE(msgs.MainTexts().mid(1), QStringList{QStringLiteral("Do you want to save changes to \"keep.qgf\"?")});
        // No file name is scripted in this case, which counts as cancelling the dialog. LastShown
        // shows that it did come up.
        QVERIFY(TFileDialog::LastShown.has_value());
        QVERIFY(w->Dirty);
        // Answering No gives up the changes, so now the window may close.
        msgs.Answers = {mrNo};
        QVERIFY(w->close());
        delete w;
    }

    void confirmSave_answers_data() {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("saved");
        // -1 means that no question is expected. The result column tells whether the caller may go
        // on, which is so for every row but cancel.
        QTest::newRow("clean asks nothing") << false << -1 << true << false;
        QTest::newRow("cancel") << true << int(mrCancel) << false << false;
        QTest::newRow("don't save") << true << int(mrNo) << true << false;
        QTest::newRow("save") << true << int(mrYes) << true << true;
    }
    void confirmSave_answers() {
        QFETCH(bool, dirty);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(bool, saved);
        const QString file = path(QStringLiteral("confirm.qgf"));
        WriteProject(file, QStringLiteral("Before"));
        TFrmMain w;
        w.LoadFile(file);
        // A direct write to Data does not mark the window as changed, so Dirty is set by hand.
        if (dirty)
            w.Document()->Site(0)->Data.Name = QStringLiteral("After"), w.Dirty = true;
        // Without an answer the script stays empty, and the count below checks that no box was
        // shown.
        TMsgBoxScript msgs(answer < 0 ? QList<int>{} : QList<int>{answer});
        QCOMPARE(w.ConfirmSave(), result);
        QCOMPARE(msgs.Asked.size(), answer < 0 ? 0 : 1);
        if (answer >= 0) {
            QCOMPARE(msgs.MainTexts()[0], QStringLiteral("Do you want to save changes to \"confirm.qgf\"?"));
            QCOMPARE(msgs.Asked[0].FCustomButtons.size(), 3);
        }
        // Loads the file into a fresh window, so the check sees what is on disk and not what the
        // first window holds.
        TFrmMain check;
        check.LoadFile(file);
        QCOMPARE(FirstSiteName(check), saved ? QStringLiteral("After") : QStringLiteral("Before"));
        // Only a real save clears the flag. After "don't save" the result is true, yet the window
        // is still dirty.
        QCOMPARE(w.Dirty, dirty && !saved);
        w.Dirty = false;
    }

    void recentFiles_orderAcrossRestarts() {
        // The names a.qgf and A.QGF differ only in case, to show how the list treats such a pair.
        const QString a = path(QStringLiteral("a.qgf")), b = path(QStringLiteral("b.qgf")),
                      A = path(QStringLiteral("A.QGF"));
        for (const QString &f : {a, b, A})
            WriteProject(f, QFileInfo(f).fileName());
        const QString ini = GetSettingsFileName();
        // Windows of earlier cases may have left a settings file, so the list has to start from
        // nothing.
        QFile::remove(ini);
        // Stands for one run of the program: a new window reads the settings and the recent files,
        // does its work and closes. Only the file at ini carries the list from one run to the
        // next.
        auto restart = [&ini](const std::function<void(TFrmMain &)> &use) {
            TFrmMain w;
            LoadSettings(ini, w.Settings);
            w.LoadRecentFiles();
            use(w);
            QVERIFY(w.close());
        };
        restart([&](TFrmMain &w) {
            for (const QString &f : {a, b, A})
                w.LoadFile(f);
            // The newest file comes first: a gives [a], b gives [b, a], and A then replaces a
            // because case is ignored, giving [A, b].
            QCOMPARE(w.RecentFiles(), (QStringList{A, b}));
        });
        restart([&](TFrmMain &w) { QCOMPARE(w.RecentFiles(), (QStringList{A, b})); });
        // The deleted file is still listed on the next start and is gone only on the one after
        // that, hence two restarts with different results.
        QVERIFY(QFile::remove(b));
        restart([&](TFrmMain &w) { QCOMPARE(w.RecentFiles(), (QStringList{A, b})); });
        restart([&](TFrmMain &w) { QCOMPARE(w.RecentFiles(), QStringList{A}); });
    }
};

QTEST_MAIN(TestFileWorkflow)
#include "tst_fileworkflow.moc"
