#include "file/filelock.h"
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "file/zipcontainer.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qg;
using namespace qgtest;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A prompt that answers from a script and records what it was asked.
struct ScriptedPrompt {
    QList<std::optional<QString>> answers;
    QList<TPasswordRequest> asked;
    TPasswordPrompt fn()
    {
        return [this](const TPasswordRequest &r) -> std::optional<QString> {
            asked.append(r);
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
};

// Whether another process sees the file as locked.
bool lockedForOtherProcess(const QString &path)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(IsFileLocked(path) ? 1 : 0);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

void fillMarker(TDocument &doc)
{
    doc.Clear();
    doc.AddSite(QStringLiteral("unchanged"));
}

} // namespace

class TestProjectFile : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString path(const QString &name) const { return tmp.filePath(name); }

private slots:
    void saveAndLoad_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("protected") << QStringLiteral("file p\u00e4ss");
    }
    void saveAndLoad()
    {
        QFETCH(QString, password);
        TDocument doc;
        FillSampleDocument(doc);
        const QString file = path(QStringLiteral("round.qgf"));
        const TSaveResult saved = SaveProject(file, doc, password);
        QVERIFY2(saved.Ok, qPrintable(saved.ErrorText));
        QCOMPARE(saved.LockHandle, -1);

        ScriptedPrompt prompt{{password}, {}};
        TDocument back;
        const TLoadResult r = LoadProject(file, prompt.fn(), back);
        QCOMPARE(r.Status, TLoadStatus::Ok);
        QCOMPARE(r.Password, password);
        QCOMPARE(prompt.asked.size(), password.isEmpty() ? 0 : 1);
        QString why;
        QVERIFY2(SameDocument(doc, back, &why), qPrintable(why));
    }

    // Large workspaces inflate on a second thread (and decrypt on a third) while the stream is
    // parsed: the same document must come back, and damage or a bad stream found early or late
    // must end the open cleanly with the document untouched.
    void largeWorkspaces_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("protected") << QStringLiteral("large file");
    }
    void largeWorkspaces()
    {
        QFETCH(QString, password);
        TDocument doc;
        FillSampleDocument(doc);
        TNode *site = doc.AddSite(QStringLiteral("Many"));
        for (int i = 0; i < 3000; ++i) {
            TUsers &u = doc.AddUserNode(site)->Data;
            u.Username = QStringLiteral("user%1").arg(i);
            u.Password = QStringLiteral("pw-%1").arg(i * 7919);
            u.Name = QStringLiteral("Person %1").arg(i);
        }
        const QByteArray inner = WriteInnerStream(doc).Data;
        QVERIFY(inner.size() > 4 * 1024 * 1024);
        const TProjectBytes file = BuildProjectFile(doc, password);
        QVERIFY(file.Ok());
        const auto prompt = [&](const TPasswordRequest &) { return std::optional<QString>(password); };

        TDocument back;
        QCOMPARE(LoadProjectData(file.Archive, QStringLiteral("big.qgf"), prompt, back).Status, TLoadStatus::Ok);
        QString why;
        QVERIFY2(SameDocument(doc, back, &why), qPrintable(why));

        for (double at : {0.1, 0.5, 0.9}) {
            QByteArray damaged = file.Archive;
            const auto i = qsizetype(double(damaged.size()) * at);
            damaged[i] = char(damaged[i] ^ 0x40);
            TDocument marker;
            fillMarker(marker);
            const TLoadResult r = LoadProjectData(damaged, QStringLiteral("big.qgf"), prompt, marker);
            QCOMPARE(r.Status, TLoadStatus::DamagedData);
            QCOMPARE(marker.GetFirst()->Data.Name, QStringLiteral("unchanged"));
        }

        // A stream that goes wrong at its first node: the parse stops at once, the rest is
        // still read and checked.
        QByteArray bad = inner;
        bad[ProjectHeaderSize + 12 + 4] = 0x77;
        TDocument marker;
        fillMarker(marker);
        const TLoadResult r = LoadProjectData(TEncryptedZipFile(password).WriteArchive(bad, {}),
                                              QStringLiteral("big.qgf"), prompt, marker);
        QCOMPARE(r.Status, TLoadStatus::CorruptStream);
        QCOMPARE(marker.GetFirst()->Data.Name, QStringLiteral("unchanged"));
    }

    void wrongPasswordAsksAgain()
    {
        TDocument doc;
        FillSampleDocument(doc);
        const QString file = path(QStringLiteral("ask.qgf"));
        // The check byte lets one wrong password in 256 through to a read error; a fresh save
        // draws a fresh encryption header, so a few rounds make the test deterministic.
        ScriptedPrompt prompt;
        TLoadResult r;
        for (int round = 0; round < 5; ++round) {
            QVERIFY(SaveProject(file, doc, QStringLiteral("Right")).Ok);
            prompt = {{QStringLiteral("wrong"), QStringLiteral("right"), QStringLiteral("Right")}, {}};
            TDocument back;
            r = LoadProject(file, prompt.fn(), back);
            if (r.Status != TLoadStatus::DamagedData)
                break;
            QCOMPARE(r.ErrorText, QStringLiteral("Error reading zip file"));
        }
        QCOMPARE(r.Status, TLoadStatus::Ok);
        QCOMPARE(r.Password, QStringLiteral("Right"));
        QCOMPARE(prompt.asked.size(), 3);
        QCOMPARE(prompt.asked[0].FileName, QStringLiteral("ask.qgf"));
        QVERIFY(!prompt.asked[0].Retry);
        QVERIFY(prompt.asked[1].Retry);
        QCOMPARE(prompt.asked[2].Attempt, 3);
    }

    void outcomesLeaveTheDocumentAlone()
    {
        TDocument doc;
        FillSampleDocument(doc);
        const QString protectedFile = path(QStringLiteral("p.qgf"));
        QVERIFY(SaveProject(protectedFile, doc, QStringLiteral("pw")).Ok);

        const QString notZip = path(QStringLiteral("text.qgf"));
        QVERIFY(writeFile(notZip, "just some text\n"));
        const QString otherEntry = path(QStringLiteral("other.qgf"));
        {
            QByteArray a = BuildProjectFile(doc, QString()).Archive;
            a.replace("UserFile.ctl", "UserFile.txt"); // in both headers
            QVERIFY(writeFile(otherEntry, a));
        }
        const QString noHeader = path(QStringLiteral("noheader.qgf"));
        QVERIFY(writeFile(noHeader, TEncryptedZipFile(QStringLiteral("pw")).WriteArchive("not a project", {})));
        const QString damaged = path(QStringLiteral("damaged.qgf"));
        {
            QByteArray a = BuildProjectFile(doc, QString()).Archive;
            a[50] = char(a[50] ^ 0x10); // inside the deflate data
            QVERIFY(writeFile(damaged, a));
        }
        const QString badTree = path(QStringLiteral("badtree.qgf"));
        QVERIFY(writeFile(badTree, TEncryptedZipFile().WriteArchive(InnerStream(1, Chunk(2, BaseFixed(0))), {})));

        struct Case {
            QString file;
            std::optional<QString> answer;
            TLoadStatus status;
            QString error;
            int prompts;
        };
        const QList<Case> cases = {
            {path(QStringLiteral("missing.qgf")), {}, TLoadStatus::Missing, {}, 0},
            {QStringLiteral("relative.qgf"), {}, TLoadStatus::Missing, {}, 0},
            {tmp.path(), {}, TLoadStatus::Missing, {}, 0},
            {notZip, QStringLiteral("pw"), TLoadStatus::InvalidFile, {}, 0},
            {otherEntry, QStringLiteral("pw"), TLoadStatus::InvalidFile, {}, 0},
            {noHeader, QStringLiteral("pw"), TLoadStatus::InvalidFile, {}, 1},
            {protectedFile, std::nullopt, TLoadStatus::Cancelled, {}, 1},
            {protectedFile, QString(), TLoadStatus::NoPassword, QStringLiteral("no password"), 1},
            {damaged, {}, TLoadStatus::DamagedData, QStringLiteral("Error reading zip file"), 0},
            {badTree, {}, TLoadStatus::CorruptStream, ErrNodeAnchorMissing, 0},
        };
        for (const Case &c : cases) {
            ScriptedPrompt prompt{{c.answer}, {}};
            TDocument target;
            fillMarker(target);
            const TLoadResult r = LoadProject(c.file, prompt.fn(), target);
            QVERIFY2(r.Status == c.status, qPrintable(c.file));
            QCOMPARE(r.ErrorText, c.error);
            QCOMPARE(prompt.asked.size(), c.prompts);
            QCOMPARE(target.SiteCount(), 1);
            QCOMPARE(target.Site(0)->Data.Name, QStringLiteral("unchanged"));
        }
    }

    void opensInfoZipArchive()
    {
        TDocument doc;
        FillSampleDocument(doc);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("UserFile.ctl")), WriteInnerStream(doc).Data));
        QProcess zip;
        zip.setWorkingDirectory(dir.path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("zz"),
                                          QStringLiteral("w.qgf"), QStringLiteral("UserFile.ctl")});
        QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
        ScriptedPrompt prompt{{QStringLiteral("zz")}, {}};
        TDocument back;
        QCOMPARE(LoadProject(dir.filePath(QStringLiteral("w.qgf")), prompt.fn(), back).Status, TLoadStatus::Ok);
        QVERIFY(SameDocument(doc, back));
    }

    void failedSaveKeepsThePreviousFile()
    {
        TDocument doc;
        FillSampleDocument(doc);
        const QString file = path(QStringLiteral("keep.qgf"));
        QVERIFY(SaveProject(file, doc, QString()).Ok);
        const QByteArray before = readFile(file);

        doc.Site(0)->Child(0)->Data.Password = QStringLiteral("\u0416\u0416");
        TSaveResult r = SaveProject(file, doc, QString());
        QVERIFY(!r.Ok);
        QVERIFY(r.ErrorText.contains(QStringLiteral("alice")));
        QCOMPARE(readFile(file), before);

        doc.Site(0)->Child(0)->Data.Password = QStringLiteral("ok");
        r = SaveProject(file, doc, QStringLiteral("\u0416"));
        QVERIFY(!r.Ok);
        QCOMPARE(readFile(file), before);

        r = SaveProject(path(QStringLiteral("no/such/folder/x.qgf")), doc, QString());
        QVERIFY(!r.Ok);
        QVERIFY(!r.ErrorText.isEmpty());
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("keep")).size(), 1);
    }

    void permissions()
    {
        TDocument doc;
        const QString fresh = path(QStringLiteral("fresh.qgf"));
        QVERIFY(SaveProject(fresh, doc, QString()).Ok);
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        chmod(QFile::encodeName(fresh).constData(), 0640);
        QVERIFY(SaveProject(fresh, doc, QString()).Ok);
        QCOMPARE(stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
    }

    void lockIsSeenByOthers()
    {
        TDocument doc;
        FillSampleDocument(doc);
        const QString file = path(QStringLiteral("locked.qgf"));
        QVERIFY(SaveProject(file, doc, QString()).Ok);
        QVERIFY(!IsFileLocked(file));
        QVERIFY(!lockedForOtherProcess(file));
        QCOMPARE(LockProjectFile(path(QStringLiteral("absent.qgf"))), -1);

        int handle = LockProjectFile(file);
        QVERIFY(handle >= 0);
        QVERIFY(lockedForOtherProcess(file));
        // Another open of the same file in this process is refused too.
        TDocument other;
        QCOMPARE(LoadProject(file, {}, other).Status, TLoadStatus::Locked);

        // The holder can save; the lock handed back sits on the new file.
        const TSaveResult saved = SaveProject(file, doc, QString(), true);
        QVERIFY(saved.Ok);
        QVERIFY(saved.LockHandle >= 0);
        UnlockProjectFile(handle);
        handle = saved.LockHandle;
        QVERIFY(lockedForOtherProcess(file));

        UnlockProjectFile(handle);
        QVERIFY(!lockedForOtherProcess(file));
        QCOMPARE(LoadProject(file, {}, other).Status, TLoadStatus::Ok);
    }

    void lockTakenBeforeSaveStaysOnReplacedFile()
    {
        TDocument doc;
        const QString file = path(QStringLiteral("relock.qgf"));
        QVERIFY(SaveProject(file, doc, QString()).Ok);
        const int handle = LockProjectFile(file);
        QVERIFY(handle >= 0);
        QVERIFY(SaveProject(file, doc, QString()).Ok);
        // Why the API says to lock again: the path now names a new file.
        QVERIFY(!lockedForOtherProcess(file));
        UnlockProjectFile(handle);
    }
};

QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
