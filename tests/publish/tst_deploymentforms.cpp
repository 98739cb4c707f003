// A site deployed in another form than .htpasswd is checked and synced through the same lines:
// reports name the file's own line numbers, and a sync keeps every line that still verifies.
#include "model/document.h"
#include "publish/deploymentrun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

Q_DECLARE_METATYPE(qg::ServerForm)

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

DeploymentOptions options() {
    DeploymentOptions o;
    o.cost = 4;
    o.today = QDate::currentDate();
    return o;
}

} // namespace

class TestDeploymentForms : public QObject {
    Q_OBJECT
private slots:
    void foreignEntry_isReportedAtItsLineAndRemoved_data() {
        QTest::addColumn<ServerForm>("form");
        QTest::addColumn<QByteArray>("entry"); // mallory's entry in the form, before the last line
        QTest::addColumn<int>("line");
        QTest::addRow("caddy") << ServerForm::Caddy
                               << "\tmallory " + QByteArray("$2a$05$abcdefghijklmnopqrstuuT5ZlDbiUrXQPm0l5AfWqVgKpH4q1Wqe").toBase64() + '\n' << 4;
        QTest::addRow("haproxy") << ServerForm::HaProxy
                                 << QByteArray("    user mallory password $2a$05$abcdefghijklmnopqrstuuT5ZlDbiUrXQPm0l5AfWqVgKpH4q1Wqe\n") << 4;
    }
    void foreignEntry_isReportedAtItsLineAndRemoved() {
        QFETCH(ServerForm, form);
        QFETCH(QByteArray, entry);
        QFETCH(int, line);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Document doc;
        Node *site = doc.addSite(QStringLiteral("S"), dir.path());
        for (const char *name : {"alice", "bob"}) {
            Record &user = doc.addUserNode(site)->data;
            user.username = QLatin1String(name);
            user.password = QStringLiteral("pw-") + user.username;
            user.neverExpires = true;
        }

        QList<DeploymentOutcome> o = syncDeployment({deploymentSite(site, form)}, options());
        QCOMPARE(o.size(), 1);
        QVERIFY2(o[0].error.isEmpty(), qPrintable(o[0].error));
        QCOMPARE(o[0].shown, dir.filePath(serverFormFileName(form)));
        const QByteArray written = readFile(o[0].shown);
        QList<QByteArray> lines = written.split('\n');
        QCOMPARE(lines.size(), form == ServerForm::Caddy ? 5 : 4); // header, two users, closing brace, end

        // A third entry in the file, after bob's, on the file's fourth line.
        QByteArray planted = written;
        const qsizetype at = form == ServerForm::Caddy ? planted.lastIndexOf("}\n") : planted.size();
        planted.insert(at, entry);
        QVERIFY(writeFile(o[0].shown, planted));
        o = checkDeployment({deploymentSite(site, form)}, options());
        QVERIFY2(o[0].error.isEmpty(), qPrintable(o[0].error));
        QCOMPARE(o[0].report.extra.size(), 1);
        QCOMPARE(o[0].report.extra[0].name, QStringLiteral("mallory"));
        QCOMPARE(o[0].report.extra[0].line, line);
        QVERIFY(o[0].report.mismatched.isEmpty());

        // The sync drops mallory and keeps alice's and bob's hashes: the file is as first written.
        o = syncDeployment({deploymentSite(site, form)}, options());
        QVERIFY2(o[0].error.isEmpty(), qPrintable(o[0].error));
        QCOMPARE(o[0].sync.removed, QStringList{QStringLiteral("mallory")});
        QCOMPARE(readFile(o[0].shown), written);
        QVERIFY(checkDeployment({deploymentSite(site, form)}, options())[0].inSync());
    }

    // A line that is no entry of the form is named by its place in the file, in the report and
    // in what the sync removed.
    void brokenLine_isNamedByItsFileLine() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Document doc;
        Node *site = doc.addSite(QStringLiteral("S"), dir.path());
        const QString file = dir.filePath(QStringLiteral("basicauth.caddy"));
        QVERIFY(writeFile(file, "# kept by hand\n\nbasicauth {\n\tzed not-base64!\n}\n"));
        QList<DeploymentOutcome> o = checkDeployment({deploymentSite(site, ServerForm::Caddy)}, options());
        QCOMPARE(o[0].report.extra.size(), 1);
        QCOMPARE(o[0].report.extra[0].reason, ExtraLine::Reason::Malformed);
        QCOMPARE(o[0].report.extra[0].line, 4);
        o = syncDeployment({deploymentSite(site, ServerForm::Caddy)}, options());
        QCOMPARE(o[0].sync.removed, QStringList{QStringLiteral("line 4")});
        QCOMPARE(readFile(file), QByteArray("basicauth {\n}\n"));
    }

    // The window's and the command line's runs both refuse a name the form cannot carry and
    // leave the deployed file as it was.
    void unsafeName_leavesTheFileAlone() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Document doc;
        Node *site = doc.addSite(QStringLiteral("S"), dir.path());
        Record &user = doc.addUserNode(site)->data;
        user.username = QStringLiteral("eve {");
        user.password = QStringLiteral("pw");
        user.neverExpires = true;
        const QString file = dir.filePath(QStringLiteral("basicauth.caddy"));
        QVERIFY(writeFile(file, "basicauth {\n}\n"));
        const QList<DeploymentOutcome> o = syncDeployment({deploymentSite(site, ServerForm::Caddy)}, options());
        QVERIFY2(o[0].error.contains(QStringLiteral("\"eve {\"")), qPrintable(o[0].error));
        QCOMPARE(readFile(file), QByteArray("basicauth {\n}\n"));
    }
};

QTEST_GUILESS_MAIN(TestDeploymentForms)
#include "tst_deploymentforms.moc"
