/*
 * Saves, loads and locks project files through a temporary directory, archives held in memory and
 * forked child processes. A typical test writes the sample document, loads it with a
 * ScriptedPrompt that answers the password questions and records them, and compares the two
 * documents. Where a load must fail, the target first gets a marker site, so a half-done load
 * would show as a changed document. The tests share one directory, so file names matter between
 * them.
 */
#include "file/filelock.h"
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "file/scrambler.h"
#include "file/zipcontainer.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qg;
using namespace qgtest;

namespace {

// A prompt that answers from a script and records what it was asked.
struct ScriptedPrompt {
    // Taken from the front, one per question. When the list is empty the prompt cancels, so a load
    // that asks too often ends instead of looping.
    QList<std::optional<QString>> answers;
    QList<PasswordRequest> asked;
    // The returned function holds a pointer to this object, which must therefore outlive the load.
    // Assigning a new script to the object resets the answers and the record together.
    PasswordPrompt fn()
    {
        return [this](const PasswordRequest &r) -> std::optional<QString> {
            asked.append(r);
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
};

// Whether another process sees the file as locked.
bool lockedForOtherProcess(const QString &path)
{
    // The child reports through its exit code. It leaves with _exit so that the exit handlers and
    // buffered output it inherited from the test run are not run or written twice.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(isFileLocked(path) ? 1 : 0);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Clears first, because some tests load into a document that already holds an earlier result.
void fillMarker(Document &doc)
{
    doc.clear();
    doc.addSite(QStringLiteral("unchanged"));
}

} // namespace

class TestProjectFile : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Two tests that use the same name get the same file, as with damaged.qgf, so a test must
    // write its file before it reads it.
    QString path(const QString &name) const { return tmp.filePath(name); }

private slots:
    void saveAndLoad_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<FileProtection>("protection");
        QTest::newRow("plain") << QString() << FileProtection::None;
        QTest::newRow("legacy") << QStringLiteral("file p\u00e4ss") << FileProtection::Legacy;
        // AES stores any password, even one the legacy code page lacks.
        QTest::newRow("AES-256") << QStringLiteral("file p\u00e4ss \u4e2d") << FileProtection::Aes256;
    }
    void saveAndLoad()
    {
        QFETCH(QString, password);
        QFETCH(FileProtection, protection);
        Document doc;
        fillSampleDocument(doc);
        const QString file = path(QStringLiteral("round.qgf"));
        const SaveResult saved = saveProject(file, doc, password, protection);
        QVERIFY2(saved.ok, qPrintable(saved.errorText));
        // No lock was asked for, so no handle may come back that the caller would have to release.
        QCOMPARE(saved.lockHandle, -1);

        // The plain row scripts an answer as well. It must stay unused, which the expected count
        // of 0 questions checks.
        ScriptedPrompt prompt{{password}, {}};
        Document back;
        const LoadResult r = loadProject(file, prompt.fn(), back);
        QCOMPARE(r.status, LoadStatus::Ok);
        QCOMPARE(r.password, password);
        QCOMPARE(r.protection, protection);
        QCOMPARE(prompt.asked.size(), password.isEmpty() ? 0 : 1);
        QString why;
        QVERIFY2(sameDocument(doc, back, &why), qPrintable(why));
    }

    // On an AES file a wrong password is asked again. Damage in the data fails the authentication
    // code as a wrong password does: the password is asked again, saying it is wrong or the file
    // damaged; the same password again ends the open as damaged, leaving the document as it was.
    void aesWrongPasswordAndDamage()
    {
        Document doc;
        fillSampleDocument(doc);
        const QString file = path(QStringLiteral("aes.qgf"));
        QVERIFY(saveProject(file, doc, QStringLiteral("Right"), FileProtection::Aes256).ok);
        // The first answer differs from the password in case alone and must still be refused.
        ScriptedPrompt prompt{{QStringLiteral("right"), QStringLiteral("Right")}, {}};
        Document back;
        QCOMPARE(loadProject(file, prompt.fn(), back).status, LoadStatus::Ok);
        QCOMPARE(prompt.asked.size(), 2);
        QVERIFY(prompt.asked[1].retry);

        QByteArray bytes = readFile(file);
        // The middle of the archive lies in the encrypted data, away from the headers at both
        // ends, so the file is still recognised and the password still asked for.
        const qsizetype middle = bytes.size() / 2;
        bytes[middle] = char(bytes[middle] ^ 0x10);
        QVERIFY(writeFile(file, bytes));
        // The same answer twice is what separates damage from a typing mistake: after the second
        // refusal the load stops asking.
        prompt = {{QStringLiteral("Right"), QStringLiteral("Right")}, {}};
        fillMarker(back);
        const LoadResult r = loadProject(file, prompt.fn(), back);
        QCOMPARE(r.status, LoadStatus::DamagedData);
        QCOMPARE(r.errorText, wrongPasswordOrDamagedText());
        QCOMPARE(prompt.asked.size(), 2);
        // At the first question nothing has been tried yet, so neither reason can be given.
        QVERIFY(!prompt.asked[0].wrongOrDamaged);
        QVERIFY(prompt.asked[1].retry && prompt.asked[1].wrongOrDamaged);
        QCOMPARE(back.siteCount(), 1);
        QCOMPARE(back.site(0)->data.name, QStringLiteral("unchanged"));

        // Cancelled at the second question: nothing changes, and the reason stays known.
        prompt = {{QStringLiteral("Right"), std::nullopt}, {}};
        // The target still holds the marker from the load before, so it needs no refill.
        const LoadResult cancelled = loadProject(file, prompt.fn(), back);
        QCOMPARE(cancelled.status, LoadStatus::Cancelled);
        QCOMPARE(cancelled.errorText, wrongPasswordOrDamagedText());
        QCOMPARE(back.site(0)->data.name, QStringLiteral("unchanged"));
    }

    // About one wrong password in 256 passes the legacy check byte; its content then fails the
    // CRC-32 or the inflate. It is asked again as a wrong password, saying it may be one, and a
    // wrong one after it is a plain wrong password again.
    void legacyWrongPasswordPastTheCheckByte_asksAgain()
    {
        Document doc;
        fillSampleDocument(doc);
        const QString file = path(QStringLiteral("checkbyte.qgf"));
        QVERIFY(saveProject(file, doc, QStringLiteral("Right")).ok);
        EncryptedZipFile zip;
        QVERIFY(zip.open(readFile(file)));
        QStringList passing;
        // The password has to be searched for, since which ones pass depends on the encryption
        // header of this very archive. At one in 256 a hit is expected after some hundreds of
        // tries, and 100000 is a bound that is practically not reached.
        for (int i = 0; passing.isEmpty() && i < 100000; ++i) {
            zip.password = QStringLiteral("wrong%1").arg(i);
            // Any result other than ZipInvalidPassword counts as having passed the check byte.
            if (zip.openEntry(0).error != ZipError::ZipInvalidPassword)
                passing << zip.password;
        }
        QCOMPARE(passing.size(), 1);
        // Also searched for, because a fixed wrong password could happen to pass the check byte
        // and spoil the third question's expectation.
        QString failing = QStringLiteral("x");
        for (int i = 0; i < 100; ++i) {
            zip.password = QStringLiteral("other%1").arg(i);
            if (zip.openEntry(0).error == ZipError::ZipInvalidPassword) {
                failing = zip.password;
                break;
            }
        }

        // The order matters: the question after the passing password must mention possible damage,
        // and the one after the plainly wrong password must not.
        ScriptedPrompt prompt{{passing[0], failing, QStringLiteral("Right")}, {}};
        Document back;
        const LoadResult r = loadProject(file, prompt.fn(), back);
        QCOMPARE(r.status, LoadStatus::Ok);
        QCOMPARE(r.password, QStringLiteral("Right"));
        QCOMPARE(prompt.asked.size(), 3);
        QVERIFY(prompt.asked[1].retry && prompt.asked[1].wrongOrDamaged);
        // The flag describes the last answer, not the whole open, so it has to be cleared again.
        QVERIFY(prompt.asked[2].retry && !prompt.asked[2].wrongOrDamaged);
        QString why;
        QVERIFY2(sameDocument(doc, back, &why), qPrintable(why));
    }

    // Large workspaces inflate on a second thread (and decrypt on a third) while the stream is
    // parsed: the same document must come back, and damage or a bad stream found early or late
    // must end the open cleanly with the document untouched.
    void largeWorkspaces_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<FileProtection>("protection");
        QTest::newRow("plain") << QString() << FileProtection::None;
        QTest::newRow("traditional cipher") << QStringLiteral("large file") << FileProtection::Legacy;
        QTest::newRow("AES") << QStringLiteral("large file") << FileProtection::Aes256;
    }
    void largeWorkspaces()
    {
        QFETCH(QString, password);
        QFETCH(FileProtection, protection);
        Document doc;
        fillSampleDocument(doc);
        Node *site = doc.addSite(QStringLiteral("Many"));
        for (int i = 0; i < 3000; ++i) {
            Record &u = doc.addUserNode(site)->data;
            u.username = QStringLiteral("user%1").arg(i);
            u.password = QStringLiteral("pw-%1").arg(i * 7919);
            u.name = QStringLiteral("Person %1").arg(i);
        }
        const QByteArray inner = writeInnerStream(doc).data;
        // Guards the size the test depends on. With 3000 users a record needs about 1400 bytes to
        // pass 4 MiB; should records shrink, this fails instead of the test quietly running on a
        // small stream.
        QVERIFY(inner.size() > 4 * 1024 * 1024);
        const ProjectBytes file = buildProjectFile(doc, password, protection);
        QVERIFY(file.ok());
        // Gives the same password however often it is asked. On a damaged AES archive that
        // repeated answer is what ends the load as DamagedData.
        const auto prompt = [&](const PasswordRequest &) { return std::optional<QString>(password); };

        Document back;
        const LoadResult opened = loadProjectData(file.archive, QStringLiteral("big.qgf"), prompt, back);
        QCOMPARE(opened.status, LoadStatus::Ok);
        QCOMPARE(opened.protection, protection);
        QString why;
        QVERIFY2(sameDocument(doc, back, &why), qPrintable(why));

        // One flipped bit near the start, the middle and the end, so the error turns up while the
        // parser has taken little, half or nearly all of the stream. In an archive of 200000 bytes
        // these are offsets 20000, 100000 and 180000.
        for (double at : {0.1, 0.5, 0.9}) {
            QByteArray damaged = file.archive;
            const auto i = qsizetype(double(damaged.size()) * at);
            damaged[i] = char(damaged[i] ^ 0x40);
            Document marker;
            fillMarker(marker);
            const LoadResult r = loadProjectData(damaged, QStringLiteral("big.qgf"), prompt, marker);
            QCOMPARE(r.status, LoadStatus::DamagedData);
            QCOMPARE(marker.getFirst()->data.name, QStringLiteral("unchanged"));
        }

        // A stream that goes wrong at its first node: the parse stops at once, the rest is
        // still read and checked.
        QByteArray bad = inner;
        // Past the project header come 12 bytes of tree magic and 4 bytes of site count, so this
        // is the low byte of the first node chunk's type. With the 256-byte header it is offset
        // 272.
        bad[ProjectHeaderSize + 12 + 4] = 0x77;
        Document marker;
        fillMarker(marker);
        // The archive is built around the bad stream, so its checksum or authentication code is
        // right and the parser alone can object. Hence CorruptStream and not DamagedData.
        const QByteArray badArchive = EncryptedZipFile(password, protection).writeArchive(bad, {});
        const LoadResult r = loadProjectData(badArchive, QStringLiteral("big.qgf"), prompt, marker);
        QCOMPARE(r.status, LoadStatus::CorruptStream);
        QCOMPARE(marker.getFirst()->data.name, QStringLiteral("unchanged"));

        // Only the stored CRC-32 is wrong (AES entries carry none): the parser sums what it
        // takes, and the sum must still be checked, whether it read all or stopped early.
        if (protection != FileProtection::Aes256) {
            // The first archive parses to its end, the second stops at its first node. In both the
            // wrong sum must win, so even the second one reports DamagedData here.
            for (const QByteArray &archive : {file.archive, badArchive}) {
                QByteArray wrongCrc = archive;
                // The end record of a zip without a comment is its last 22 bytes, and the offset
                // of the central directory is stored 16 bytes into it.
                const qsizetype directory = qFromLittleEndian<uint32_t>(archive.constData() + archive.size() - 22 + 16);
                // The CRC-32 sits 16 bytes into a central directory entry and 14 bytes into a
                // local header. Both copies get the same change, so they still agree with each
                // other.
                wrongCrc[directory + 16] = char(wrongCrc[directory + 16] ^ 1);
                wrongCrc[14] = char(wrongCrc[14] ^ 1); // the local header's copy
                Document untouched;
                fillMarker(untouched);
                QCOMPARE(loadProjectData(wrongCrc, QStringLiteral("big.qgf"), prompt, untouched).status,
                         LoadStatus::DamagedData);
                QCOMPARE(untouched.getFirst()->data.name, QStringLiteral("unchanged"));
            }
        }
    }

    void wrongPasswordAsksAgain()
    {
        Document doc;
        fillSampleDocument(doc);
        const QString file = path(QStringLiteral("ask.qgf"));
        // A wrong password that passes the check byte is asked again too, so every round opens.
        ScriptedPrompt prompt;
        LoadResult r;
        // The file is saved anew each round, and the first round that does not end as damaged is
        // the one examined. The result and the prompt are declared outside the loop so that they
        // can be checked after it.
        for (int round = 0; round < 5; ++round) {
            QVERIFY(saveProject(file, doc, QStringLiteral("Right")).ok);
            prompt = {{QStringLiteral("wrong"), QStringLiteral("right"), QStringLiteral("Right")}, {}};
            Document back;
            r = loadProject(file, prompt.fn(), back);
            if (r.status != LoadStatus::DamagedData)
                break;
            QCOMPARE(r.errorText, QStringLiteral("Error reading zip file"));
        }
        QCOMPARE(r.status, LoadStatus::Ok);
        QCOMPARE(r.password, QStringLiteral("Right"));
        QCOMPARE(prompt.asked.size(), 3);
        // The prompt gets the bare file name, without its folder.
        QCOMPARE(prompt.asked[0].fileName, QStringLiteral("ask.qgf"));
        QVERIFY(!prompt.asked[0].retry);
        QVERIFY(prompt.asked[1].retry);
        // Attempts count from 1, so the third question carries 3.
        QCOMPARE(prompt.asked[2].attempt, 3);
    }

    void outcomesLeaveTheDocumentAlone()
    {
        Document doc;
        fillSampleDocument(doc);
        const QString protectedFile = path(QStringLiteral("p.qgf"));
        QVERIFY(saveProject(protectedFile, doc, QStringLiteral("pw")).ok);

        const QString notZip = path(QStringLiteral("text.qgf"));
        QVERIFY(writeFile(notZip, "just some text\n"));
        const QString otherEntry = path(QStringLiteral("other.qgf"));
        {
            // The new name has the same length, so the sizes and offsets in the archive stay right
            // and the entry name is the one thing wrong.
            QByteArray a = buildProjectFile(doc, QString()).archive;
            a.replace("UserFile.ctl", "UserFile.txt"); // in both headers
            QVERIFY(writeFile(otherEntry, a));
        }
        const QString noHeader = path(QStringLiteral("noheader.qgf"));
        // The entry can be decrypted, but its content does not begin with a project header. That
        // shows only after the password is known, which is why this case expects one question.
        QVERIFY(writeFile(noHeader, EncryptedZipFile(QStringLiteral("pw")).writeArchive("not a project", {})));
        const QString damaged = path(QStringLiteral("damaged.qgf"));
        {
            QByteArray a = buildProjectFile(doc, QString()).archive;
            // A local header is 30 bytes and the name UserFile.ctl 12, so without an extra field
            // the data starts at 42 and this is its ninth byte.
            a[50] = char(a[50] ^ 0x10); // inside the deflate data
            QVERIFY(writeFile(damaged, a));
        }
        const QString badTree = path(QStringLiteral("badtree.qgf"));
        // The stream promises one site but has a bare base chunk where a node chunk belongs.
        QVERIFY(writeFile(badTree, EncryptedZipFile().writeArchive(innerStream(1, chunk(2, baseFixed(0))), {})));

        struct Case {
            // An answer of nullopt cancels if the prompt is called. The number of prompts is
            // exact, so a row with 0 also proves that the load gave up, or failed, before asking.
            QString file;
            std::optional<QString> answer;
            LoadStatus status;
            QString error;
            int prompts;
        };
        // An absent file, a relative name and a folder all count as Missing. Cancelling and
        // answering with an empty password are told apart: the first gives Cancelled without a
        // text, the second NoPassword with one.
        const QList<Case> cases = {
            {path(QStringLiteral("missing.qgf")), {}, LoadStatus::Missing, {}, 0},
            {QStringLiteral("relative.qgf"), {}, LoadStatus::Missing, {}, 0},
            {tmp.path(), {}, LoadStatus::Missing, {}, 0},
            {notZip, QStringLiteral("pw"), LoadStatus::InvalidFile, {}, 0},
            {otherEntry, QStringLiteral("pw"), LoadStatus::InvalidFile, {}, 0},
            {noHeader, QStringLiteral("pw"), LoadStatus::InvalidFile, {}, 1},
            {protectedFile, std::nullopt, LoadStatus::Cancelled, {}, 1},
            {protectedFile, QString(), LoadStatus::NoPassword, QStringLiteral("no password"), 1},
            {damaged, {}, LoadStatus::DamagedData, QStringLiteral("Error reading zip file"), 0},
            {badTree, {}, LoadStatus::CorruptStream, ErrNodeAnchorMissing, 0},
        };
        for (const Case &c : cases) {
            ScriptedPrompt prompt{{c.answer}, {}};
            Document target;
            fillMarker(target);
            const LoadResult r = loadProject(c.file, prompt.fn(), target);
            // Names the file, since all cases run in one loop and the line number alone would not
            // tell them apart.
            QVERIFY2(r.status == c.status, qPrintable(c.file));
            QCOMPARE(r.errorText, c.error);
            QCOMPARE(prompt.asked.size(), c.prompts);
            QCOMPARE(target.siteCount(), 1);
            QCOMPARE(target.site(0)->data.name, QStringLiteral("unchanged"));
        }
    }

    void opensInfoZipArchive()
    {
        Document doc;
        fillSampleDocument(doc);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("UserFile.ctl")), writeInnerStream(doc).data));
        QProcess zip;
        // Running zip inside the folder stores the entry under its bare name, without a path in
        // front.
        zip.setWorkingDirectory(dir.path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("zz"),
                                          QStringLiteral("w.qgf"), QStringLiteral("UserFile.ctl")});
        // Needs the zip program on the search path; when it cannot be started, waitForFinished
        // returns false and the test fails here.
        QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
        ScriptedPrompt prompt{{QStringLiteral("zz")}, {}};
        Document back;
        QCOMPARE(loadProject(dir.filePath(QStringLiteral("w.qgf")), prompt.fn(), back).status, LoadStatus::Ok);
        QVERIFY(sameDocument(doc, back));
    }

    void allocationFailure_isTheLoadError()
    {
        // A record whose notes take 300 MB of a stream that compresses to almost nothing.
        const qint64 notes = qint64(300) << 20;
        const QByteArray rec = record(Record());
        // Bytes 1544 to 1547 of an empty record hold the length of its notes. Cutting them out
        // leaves room for a new length and the long text between the two halves.
        const QByteArray before = rec.left(1544), after = rec.mid(1548);
        const qint64 recordSize = before.size() + 4 + notes + after.size();
        const QByteArray base = chunk(2, baseFixed(0));
        // The sizes are nested: the node chunk counts its base chunk, the 8 bytes of type and size
        // that open the user-data chunk, and the record itself. At about 315 million bytes they
        // still fit a signed 32-bit field.
        const QByteArray head = projectHeader() + treeMagic() + le32(1) + le32(1) +
                                le32(int32_t(base.size() + 8 + recordSize)) + base + le32(4) +
                                le32(int32_t(recordSize)) + before + le32(int32_t(notes));
        ZipArchiveWriter zip(QString(), QDateTime::currentDateTime());
        zip.write(head.constData(), head.size());
        const QByteArray block(1 << 20, 'n');
        // Writes 300 blocks of 1 MiB, so the test does not have to hold the whole text itself.
        for (qint64 done = 0; done < notes; done += block.size())
            zip.write(block.constData(), block.size());
        zip.write(after.constData(), after.size());
        const QByteArray archive = zip.finish();
        // The packed archive must be small, so that under the limit below it is the unpacked notes
        // that run out of memory.
        QVERIFY(archive.size() < (4 << 20));

        // The limit is set in a child because it would otherwise stay in force for the remaining
        // tests, and because a crash there leaves the test program running.
        const pid_t pid = fork();
        if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
            // Caps the child's whole address space at 400 MiB, including what it inherited.
            // AddressSanitizer reserves far more than that for itself, so with it the limit is
            // left out and the exit code is not compared.
            const rlimit limit{rlim_t(400) << 20, rlim_t(400) << 20};
            setrlimit(RLIMIT_AS, &limit);
#endif
            Document doc;
            const LoadResult r = loadProjectData(archive, QStringLiteral("big.qgf"), {}, doc);
            // Exit code 0 is the expected error, 2 means the file opened after all, and 3 means
            // some other result.
            _exit(r.status == LoadStatus::ReadError &&
                          r.errorText == QStringLiteral("There is not enough memory to open the file.")
                      ? 0
                  : r.ok() ? 2
                           : 3);
        }
        int status = -1;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        // An allocation failure that escaped the load would end the child by a signal instead of a
        // normal exit.
        QVERIFY2(WIFEXITED(status), "the load ended the process");
#if !defined(__SANITIZE_ADDRESS__)
        QCOMPARE(WEXITSTATUS(status), 0);
#endif
    }

    void damagedPasswords_listedByTheLoad()
    {
        Document doc;
        fillSampleDocument(doc);
        Record &user = doc.site(0)->child(0)->data;
        user.password.clear();
        // The password is empty and these raw bytes are set in its place. The load must list the
        // field by site name, user name and field name, so that a person can find the entry.
        user.damagedPasswordField = ScrambleKey.left(3).toLatin1();
        const QString file = path(QStringLiteral("damaged.qgf"));
        QVERIFY(saveProject(file, doc, QString()).ok);
        Document back;
        const LoadResult r = loadProject(file, {}, back);
        QVERIFY(r.ok());
        QCOMPARE(r.damagedPasswords.size(), 1);
        QCOMPARE(r.damagedPasswords[0].site, doc.site(0)->data.name);
        QCOMPARE(r.damagedPasswords[0].user, user.username);
        QCOMPARE(r.damagedPasswords[0].field, QStringLiteral("Password"));
        // An undamaged file lists none and reads back exactly.
        Document sample;
        fillSampleDocument(sample);
        QVERIFY(saveProject(file, sample, QString()).ok);
        const LoadResult clean = loadProject(file, {}, back);
        QVERIFY(clean.ok() && clean.damagedPasswords.isEmpty());
        QVERIFY(sameDocument(sample, back));
    }

    void stamp_tellsWhetherAnotherProgramWroteTheFile()
    {
        Document doc;
        fillSampleDocument(doc);
        const QString file = path(QStringLiteral("stamped.qgf"));
        const SaveResult saved = saveProject(file, doc, QString());
        QVERIFY(saved.stamp.isValid());
        QVERIFY(!projectFileChangedSince(file, saved.stamp));
        Document back;
        const LoadResult loaded = loadProject(file, {}, back);
        // The stamp of a save and that of a load of the same file have to agree, or a project
        // would take its own save for another program's.
        QCOMPARE(loaded.stamp.sha256, saved.stamp.sha256);
        QCOMPARE(loaded.stamp.size, saved.stamp.size);
        QVERIFY(!projectFileChangedSince(file, loaded.stamp));

        // A new time with the same bytes is no change.
        QFile touched(file);
        // setFileTime works on an open file, hence the open without any write.
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(!projectFileChangedSince(file, loaded.stamp));

        // The same size with other bytes (another save: a new salt and time in the archive) is.
        QByteArray other = readFile(file);
        // One flipped bit keeps the size, so the content hash has to notice it.
        other[other.size() / 2] = char(other[other.size() / 2] ^ 1);
        QVERIFY(writeFile(file, other));
        QVERIFY(projectFileChangedSince(file, loaded.stamp));
        QVERIFY(saveProject(file, doc, QString()).ok);
        QVERIFY(projectFileChangedSince(file, loaded.stamp));
        QFile::remove(file);
        // A file that has gone counts as changed.
        QVERIFY(projectFileChangedSince(file, loaded.stamp));
        // A default-made stamp has nothing to compare with and reports no change, even though the
        // file is missing.
        QVERIFY(!projectFileChangedSince(file, ProjectFileStamp()));

        // A large workspace's stamp is taken beside the inflating thread: the same hash.
        Node *site = doc.addSite(QStringLiteral("Many"));
        for (int i = 0; i < 3000; ++i)
            doc.addUserNode(site)->data.username = QStringLiteral("user%1").arg(i);
        const SaveResult large = saveProject(file, doc, QString());
        QVERIFY(large.ok && large.stamp.isValid());
        const LoadResult largeBack = loadProject(file, {}, back);
        QVERIFY(largeBack.ok() && back.userCount() == doc.userCount());
        QCOMPARE(largeBack.stamp.sha256, large.stamp.sha256);
        QVERIFY(!projectFileChangedSince(file, largeBack.stamp));
    }

    void failedSaveKeepsThePreviousFile()
    {
        Document doc;
        fillSampleDocument(doc);
        const QString file = path(QStringLiteral("keep.qgf"));
        QVERIFY(saveProject(file, doc, QString()).ok);
        const QByteArray before = readFile(file);

        // Cyrillic letters, which the file's code page cannot store. The error must name the user,
        // so that the entry can be found among many.
        doc.site(0)->child(0)->data.password = QStringLiteral("\u0416\u0416");
        SaveResult r = saveProject(file, doc, QString());
        QVERIFY(!r.ok);
        QVERIFY(r.errorText.contains(QStringLiteral("alice")));
        QCOMPARE(readFile(file), before);

        doc.site(0)->child(0)->data.password = QStringLiteral("ok");
        // The same limit applies to the password of the archive when no AES protection is asked
        // for.
        r = saveProject(file, doc, QStringLiteral("\u0416"));
        QVERIFY(!r.ok);
        QCOMPARE(readFile(file), before);

        r = saveProject(path(QStringLiteral("no/such/folder/x.qgf")), doc, QString());
        QVERIFY(!r.ok);
        QVERIFY(!r.errorText.isEmpty());
        // Hidden files are listed too, so a temporary file left behind by one of the failed saves
        // would raise the count. The filter matches part of a name, so other tests must not use
        // "keep" in theirs.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("keep")).size(), 1);
    }

    void permissions()
    {
        Document doc;
        const QString fresh = path(QStringLiteral("fresh.qgf"));
        QVERIFY(saveProject(fresh, doc, QString()).ok);
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(fresh).constData(), &st), 0);
        // A new file is readable and writable by its owner alone.
        QCOMPARE(st.st_mode & 0777, 0600u);

        // Saving puts a new file in place of the old one, so the mode set here survives only if
        // the save carries it over.
        chmod(QFile::encodeName(fresh).constData(), 0640);
        QVERIFY(saveProject(fresh, doc, QString()).ok);
        QCOMPARE(stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
    }

    void lockIsSeenByOthers()
    {
        Document doc;
        fillSampleDocument(doc);
        const QString file = path(QStringLiteral("locked.qgf"));
        QVERIFY(saveProject(file, doc, QString()).ok);
        QVERIFY(!isFileLocked(file));
        QVERIFY(!lockedForOtherProcess(file));
        // Locking a path that does not exist fails and gives -1.
        QCOMPARE(lockProjectFile(path(QStringLiteral("absent.qgf"))), -1);

        int handle = lockProjectFile(file);
        QVERIFY(handle >= 0);
        QVERIFY(lockedForOtherProcess(file));
        // Another open of the same file in this process is refused too.
        Document other;
        QCOMPARE(loadProject(file, {}, other).status, LoadStatus::Locked);

        // The holder can save; the lock handed back sits on the new file.
        const SaveResult saved = saveProject(file, doc, QString(), true);
        QVERIFY(saved.ok);
        QVERIFY(saved.lockHandle >= 0);
        unlockProjectFile(handle);
        handle = saved.lockHandle;
        // Releasing the old handle must not free the lock on the new file.
        QVERIFY(lockedForOtherProcess(file));

        unlockProjectFile(handle);
        QVERIFY(!lockedForOtherProcess(file));
        QCOMPARE(loadProject(file, {}, other).status, LoadStatus::Ok);
    }

    void lockTakenBeforeSaveStaysOnReplacedFile()
    {
        Document doc;
        const QString file = path(QStringLiteral("relock.qgf"));
        QVERIFY(saveProject(file, doc, QString()).ok);
        // The lock belongs to the file that was opened, not to its path. The save below does not
        // ask for a new lock, so this handle stays on the replaced file.
        const int handle = lockProjectFile(file);
        QVERIFY(handle >= 0);
        QVERIFY(saveProject(file, doc, QString()).ok);
        // Why the API says to lock again: the path now names a new file.
        QVERIFY(!lockedForOtherProcess(file));
        // The handle guards nothing at this path any more but still has to be released.
        unlockProjectFile(handle);
    }
};

QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
