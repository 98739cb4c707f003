// Files that come from or go to the outside: readers take regular files of a sane size only,
// and writers name the system's reason when the disk is full, leaving the old file whole.
#include "../needsroot.h"
#include "file/projectfile.h"
#include "file/replacefile.h"
#include "interchange/export.h"
#include "interchange/htpasswd.h"
#include "interchange/textlines.h"
#include "model/document.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qg;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool makeSparse(const QString &path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

void fillDocument(Document &doc, int users)
{
    Node *site = doc.addSite(QStringLiteral("Site"));
    for (int i = 0; i < users; ++i) {
        Record &u = doc.addUserNode(site)->data;
        u.username = QStringLiteral("user%1").arg(i);
        u.password = QStringLiteral("password-%1").arg(i);
        u.neverExpires = true;
    }
}

QStringList saveLeftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.qgsave-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TstOutsideFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void readers_takeRegularFilesOfASaneSizeOnly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString huge = m_dir.filePath(QStringLiteral("huge.qgf"));
        QVERIFY(makeSparse(huge, qint64(5) << 30));
        const QString not1GiB = QStringLiteral("It is larger than 1 GiB.");
        const QString notRegular = QStringLiteral("It is not a regular file.");
        QTest::newRow("fifo") << fifo << notRegular;
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << notRegular;
        QTest::newRow("folder") << m_dir.path() << notRegular;
        QTest::newRow("5 GB sparse file") << huge << not1GiB;
    }
    // Text, .htpasswd and CSV imports read through readFileBytes; the project reader has its own
    // entrance. None may block, read without end or read gigabytes before refusing.
    void readers_takeRegularFilesOfASaneSizeOnly()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QByteArray bytes;
        const InterchangeResult r = readFileBytes(path, bytes);
        QVERIFY(!r);
        QCOMPARE(r.error, QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
        Document doc;
        const LoadResult load = loadProject(path, {}, doc);
        if (QFileInfo(path).isDir()) {
            QCOMPARE(load.status, LoadStatus::Missing); // the window's own "not found" message
            return;
        }
        QCOMPARE(load.status, LoadStatus::ReadError);
        QCOMPARE(load.errorText, QStringLiteral("Cannot open the file. %1").arg(reason));
    }

    void projectReader_checksTheEndRecordBeforeReadingTheRest()
    {
        // 700 MB of nothing: refused as no project file by its last bytes. In a child with
        // 300 MB of address space, reading it whole would fail for want of memory instead.
        const QString path = m_dir.filePath(QStringLiteral("hole.qgf"));
        QVERIFY(makeSparse(path, qint64(700) << 20));
        const pid_t pid = fork();
        if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
            rlimit limit{300u << 20, 300u << 20};
            setrlimit(RLIMIT_AS, &limit);
#endif
            Document doc;
            _exit(loadProject(path, {}, doc).status == LoadStatus::InvalidFile ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QFile::remove(path);
    }

    // A small tmpfs gives a real full disk; without the right to mount one the test is skipped.
    void fullDisk_namesTheSystemReason_andKeepsTheOldFiles()
    {
        const QString mountPoint = m_dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mountPoint));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=128k") != 0)
            QG_SKIP_NEEDS_ROOT("cannot mount a small tmpfs here");
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
        const QDir disk(mountPoint);
        const QString project = disk.filePath(QStringLiteral("p.qgf"));
        const QString htpasswd = disk.filePath(QStringLiteral(".htpasswd"));
        const QString csv = disk.filePath(QStringLiteral("users.csv"));
        for (const QString &p : {project, htpasswd, csv})
            QVERIFY(writeAll(p, "old"));
        // Fill what is left.
        {
            QFile filler(disk.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        Document doc;
        fillDocument(doc, 200);
        const QString noSpace = QStringLiteral("No space left on device");

        const SaveResult saved = saveProject(project, doc, QString());
        QVERIFY(!saved.ok);
        QCOMPARE(saved.errorText, noSpace);
        const HtpasswdResult written = exportHtPasswdFile(doc.site(0), htpasswd, 4);
        QCOMPARE(written.error, QStringLiteral("Cannot write file \"%1\". %2").arg(htpasswd, noSpace));
        const InterchangeResult exported = exportCsvFile(doc, csv);
        QCOMPARE(exported.error, QStringLiteral("Cannot create file \"%1\". %2").arg(csv, noSpace));

        for (const QString &p : {project, htpasswd, csv})
            QCOMPARE(readAll(p), QByteArray("old"));
        QCOMPARE(saveLeftovers(mountPoint), QStringList());
    }

    void killedSave_leftoversGoOnTheNextSave()
    {
        const QString path = m_dir.filePath(QStringLiteral("k.qgf"));
        Document doc;
        fillDocument(doc, 2);
        QVERIFY(saveProject(path, doc, QString()).ok);
        // What a killed save leaves, one that is still being written (its writer holds byte 0),
        // and files of the user's that only look alike.
        const QString dead = path + QStringLiteral(".qgsave-Ab12Cd");
        const QString live = path + QStringLiteral(".qgsave-Live00");
        const QStringList alike = {path + QStringLiteral(".backup"), path + QStringLiteral(".qgsave-toolong1"),
                                   path + QStringLiteral(".Ab12Cd")};
        for (const QString &p : QStringList{dead, live} + alike)
            QVERIFY(writeAll(p, "clear text"));
        const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(liveFd >= 0);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        QCOMPARE(fcntl(liveFd, F_OFD_SETLK, &fl), 0);

        QVERIFY(saveProject(path, doc, QString()).ok);
        QVERIFY(!QFile::exists(dead));
        QVERIFY(QFile::exists(live));
        for (const QString &p : alike)
            QVERIFY2(QFile::exists(p), qPrintable(p));
        ::close(liveFd);
        // A new project file, like its temporary, is its owner's only.
        QFile::remove(path);
        const mode_t old = ::umask(0);
        QVERIFY(saveProject(path, doc, QString()).ok);
        ::umask(old);
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser);
    }
};

QTEST_GUILESS_MAIN(TstOutsideFiles)
#include "tst_outsidefiles.moc"
