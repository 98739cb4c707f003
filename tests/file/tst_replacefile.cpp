// A symbolic link at the target of a whole-file write: followed for the project file, which a
// user may keep behind a link on purpose, and refused for a deployed .htpasswd, which must
// never lead a write into another file.
#include "file/replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace qg;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestReplaceFile : public QObject {
    Q_OBJECT

private slots:
    void linkAtTheTarget_data() {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("followed") << false << false;
        QTest::newRow("refused") << true << false;
        QTest::newRow("refused, pointing nowhere") << true << true;
    }
    void linkAtTheTarget() {
        QFETCH(bool, refuse);
        QFETCH(bool, dangling);
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim.conf"));
        if (!dangling) {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me\n");
        }
        const QString link = dir.filePath(QStringLiteral(".htpasswd"));
        QVERIFY(QFile::link(victim, link));

        const ReplaceFileResult r = replaceFileWith(link, "alice:x\n", NewFileAccess::Default, false,
                                                    refuse ? TargetLink::Refuse : TargetLink::Follow);
        QCOMPARE(r.ok, !refuse);
        QCOMPARE(r.refusedLink, refuse);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(victim), refuse ? QByteArray(dangling ? "<missing>" : "keep me\n") : QByteArray("alice:x\n"));
        // Nothing else was left beside them.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
            dangling ? 1 : 2);
    }

    // Refusing links still replaces a plain file, keeping its permissions.
    void refusingLinksStillReplacesAFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".htpasswd"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\n");
        f.close();
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QFileDevice::Permissions before = QFile::permissions(path);
        const ReplaceFileResult r = replaceFileNotLink(path, "new\n", NewFileAccess::Default);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(readFile(path), QByteArray("new\n"));
        QCOMPARE(QFile::permissions(path), before);
    }
};

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "tst_replacefile.moc"
