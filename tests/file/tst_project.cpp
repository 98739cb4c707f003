// The open project file without any window: locks across Save As, another program's save, a
// failed save, the modified flag, and saves racing real quillgate-cli processes.
#include "file/filelock.h"
#include "file/project.h"
#include "fixtures.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

const PasswordPrompt noPrompt = [](const PasswordRequest &) -> std::optional<QString> { return std::nullopt; };

Node *addUser(Document &doc, Node *site, const QString &name)
{
    Node *u = doc.addUserNode(site);
    u->data.username = name;
    u->data.password = QStringLiteral("pw-") + name;
    u->data.neverExpires = true;
    return u;
}

QStringList userNames(const QString &path)
{
    Document doc;
    const LoadResult r = loadProject(path, noPrompt, doc);
    QStringList names;
    if (!r.ok())
        return {QStringLiteral("<unreadable: %1>").arg(r.errorText)};
    for (int s = 0; s < doc.siteCount(); ++s)
        for (int i = 0; i < doc.site(s)->childCount(); ++i)
            names << doc.site(s)->child(i)->data.username;
    return names;
}

// A file with one site "S1" holding users u0..u(count-1).
QString makeFile(const QTemporaryDir &dir, const QString &name, int count)
{
    Document doc;
    Node *site = doc.addSite(QStringLiteral("S1"));
    for (int i = 0; i < count; ++i)
        addUser(doc, site, QStringLiteral("u%1").arg(i));
    const QString path = dir.filePath(name);
    const SaveResult r = saveProject(path, doc, QString(), FileProtection::None);
    return r.ok ? path : QString();
}

} // namespace

class TestProject : public QObject {
    Q_OBJECT
private slots:
    void saveAs_movesTheLockToTheNewFile()
    {
        QTemporaryDir dir;
        const QString first = makeFile(dir, QStringLiteral("a.qgf"), 2);
        const QString second = dir.filePath(QStringLiteral("b.qgf"));
        Document doc;
        Project project(doc);
        project.setLockPolicy(Project::LockPolicy::WhileOpen);
        QVERIFY(project.open(first, noPrompt).ok());
        QVERIFY(project.holdsLock());
        QVERIFY(isFileLocked(first));

        QSignalSpy moved(&project, &Project::pathChanged);
        QVERIFY(project.saveAs(second).saved());
        QCOMPARE(project.path(), second);
        QCOMPARE(moved.count(), 1);
        QVERIFY(!isFileLocked(first));
        QVERIFY(isFileLocked(second));

        // While saving only: nothing is held between saves, also after one.
        QVERIFY(project.setLockPolicy(Project::LockPolicy::WhileSaving));
        QVERIFY(!isFileLocked(second));
        addUser(doc, doc.site(0), QStringLiteral("new"));
        QVERIFY(project.save().saved());
        QVERIFY(!isFileLocked(second));
        QVERIFY(userNames(second).contains(QStringLiteral("new")));
    }

    // Another program's save since this project read the file: nothing is written unless asked.
    void staleStamp_refusesUntilOverwriteIsAsked()
    {
        QTemporaryDir dir;
        const QString path = makeFile(dir, QStringLiteral("p.qgf"), 1);
        Document doc;
        Project project(doc);
        QVERIFY(project.open(path, noPrompt).ok());
        QVERIFY(!project.changedOnDisk());

        Document other;
        QVERIFY(loadProject(path, noPrompt, other).ok());
        addUser(other, other.site(0), QStringLiteral("theirs"));
        QVERIFY(saveProject(path, other, QString(), FileProtection::None).ok);
        QVERIFY(project.changedOnDisk());

        addUser(doc, doc.site(0), QStringLiteral("mine"));
        project.markChanged();
        const QByteArray before = readFile(path);
        QCOMPARE(project.save().status, Project::SaveStatus::ChangedOnDisk);
        QCOMPARE(readFile(path), before);
        QVERIFY(project.isModified());

        QVERIFY(project.save(Project::OutsideChange::Overwrite).saved());
        QVERIFY(!project.isModified());
        QVERIFY(!project.changedOnDisk());
        QCOMPARE(userNames(path), QStringList({QStringLiteral("u0"), QStringLiteral("mine")}));
    }

    // A save that fails keeps the old file as it was and the lock on it.
    void failedSave_keepsTheLockAndTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = makeFile(dir, QStringLiteral("p.qgf"), 1);
        Document doc;
        Project project(doc);
        project.setLockPolicy(Project::LockPolicy::WhileOpen);
        QVERIFY(project.open(path, noPrompt).ok());
        const QByteArray before = readFile(path);
        // A password the file cannot store fails the save before anything is written.
        doc.site(0)->child(0)->data.password = QStringLiteral("\u20ac\u4e2d");
        project.markChanged();
        const Project::SaveOutcome r = project.save();
        QCOMPARE(r.status, Project::SaveStatus::Failed);
        QVERIFY(!r.errorText.isEmpty());
        QCOMPARE(readFile(path), before);
        QVERIFY(project.holdsLock());
        QVERIFY(isFileLocked(path));
        QVERIFY(project.isModified());
    }

    // Another holder of the lock: open and save wait for it, then give up without writing.
    void heldLock_waitsThenGivesUp()
    {
        QTemporaryDir dir;
        const QString path = makeFile(dir, QStringLiteral("p.qgf"), 1);
        Document doc;
        Project project(doc);
        QVERIFY(project.open(path, noPrompt).ok());
        int holder = -1, error = 0;
        QCOMPARE(tryLockProjectFile(path, true, holder, error), LockAttempt::Taken);
        project.setLockWait(0);
        project.markChanged();
        const QByteArray before = readFile(path);
        QCOMPARE(project.save().status, Project::SaveStatus::Locked);
        QCOMPARE(readFile(path), before);
        Document again;
        Project second(again);
        second.setLockWait(0);
        QCOMPARE(second.open(path, noPrompt).status, LoadStatus::Locked);
        QCOMPARE(second.path(), QString());
        unlockProjectFile(holder);
        QVERIFY(project.save().saved());
    }

    // One flag: the history's clean state plus changes no step takes back.
    void modified_followsHistoryAndOtherChanges()
    {
        Document doc;
        Project project(doc);
        QSignalSpy spy(&project, &Project::modifiedChanged);
        project.setHistoryClean(false);
        QVERIFY(project.isModified());
        project.setHistoryClean(true);
        QVERIFY(!project.isModified());
        project.setPassword(QStringLiteral("pw"), FileProtection::Aes256);
        QVERIFY(project.isModified());
        project.setHistoryClean(true); // undoing every step does not take the password back
        QVERIFY(project.isModified());
        QCOMPARE(project.protection(), FileProtection::Aes256);
        project.setPassword(QString(), FileProtection::Aes256);
        QCOMPARE(project.protection(), FileProtection::None);
        project.close();
        QVERIFY(!project.isModified());
        QCOMPARE(spy.count(), 4);
    }

    // The window's save (this project, locking only while it saves) racing quillgate-cli edits of
    // the same file: every edit either lands in the file or the save reports the outside change
    // before writing (the window then asks), never lost without a word.
    void saveRacingCliProcesses_losesNoEdit()
    {
        const QString cli = QStringLiteral(QG_BIN_DIR "/quillgate-cli");
        if (!QFileInfo::exists(cli))
            QSKIP("quillgate-cli is not built");
        QTemporaryDir dir;
        // Big enough that reading and writing take a while, so the two overlap often.
        const QString path = makeFile(dir, QStringLiteral("race.qgf"), 3000);
        QVERIFY(!path.isEmpty());
        const QString pwFile = dir.filePath(QStringLiteral("pw"));
        QVERIFY(writeFile(pwFile, "secret\n"));

        Document doc;
        Project project(doc);
        QVERIFY(project.open(path, noPrompt).ok());
        QStringList expected;
        int refused = 0;
        const int rounds = 24;
        for (int i = 0; i < rounds; ++i) {
            const QString mine = QStringLiteral("w%1").arg(i), theirs = QStringLiteral("c%1").arg(i);
            addUser(doc, doc.site(0), mine);
            project.markChanged();
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("QUILLGATE_PASSWORD"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
            p.setProcessEnvironment(env);
            p.start(cli, {QStringLiteral("add-user"), path, QStringLiteral("--site"), QStringLiteral("S1"), theirs,
                          QStringLiteral("--password-file"), pwFile, QStringLiteral("--wait"), QStringLiteral("60")});
            QVERIFY(p.waitForStarted());
            // A different moment each round: before, during and after the command's own save.
            QThread::usleep(QRandomGenerator::global()->bounded(0, 120000));
            Project::SaveOutcome r = project.save();
            while (r.status == Project::SaveStatus::ChangedOnDisk) {
                // What the window's "Reload" then redoing the edit amounts to.
                ++refused;
                QVERIFY(project.open(path, noPrompt).ok());
                addUser(doc, doc.site(0), mine);
                project.markChanged();
                r = project.save();
            }
            QVERIFY2(r.saved(), qPrintable(r.errorText));
            expected << mine;
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
            expected << theirs;
            if (project.changedOnDisk())
                QVERIFY(project.open(path, noPrompt).ok()); // as the window would on its next save
        }
        const QStringList names = userNames(path);
        QStringList lost;
        for (const QString &n : std::as_const(expected))
            if (!names.contains(n))
                lost << n;
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("lost: %1 (%2 saves refused)").arg(lost.join(u' ')).arg(refused)));
        qInfo("%d rounds, %d saves found the command's change first", rounds, refused);
    }
};

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
