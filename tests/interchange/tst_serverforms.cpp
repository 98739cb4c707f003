// The web server forms: each carries the .htpasswd lines and gives them back unchanged, and a
// user name a configuration language would read as syntax is refused rather than written.
#include "interchange/serverforms.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

// Lets QTest carry a ServerForm through its data columns, since addColumn and QFETCH look types up
// by meta type. The macro has to stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(qg::ServerForm)

namespace {

// The tests compare both hashes as bytes; no password is checked against them here.
const QByteArray kHash1 = QByteArrayLiteral("$2a$05$abcdefghijklmnopqrstuuT5ZlDbiUrXQPm0l5AfWqVgKpH4q1Wqe");
const QByteArray kHash2 = QByteArrayLiteral("$2a$05$0123456789012345678901uQe1l1X8gLs3Rsx7nNqXwT9mZr6oGVy");

// Both lines end in CR LF, and the second name holds UTF-8 bytes, so a form that turned line ends
// into LF or re-encoded names would fail the round trip.
QByteArray twoUsers() {
    return "alice:" + kHash1 + "\r\n" + "j\xc3\xbcrgen:" + kHash2 + "\r\n";
}

} // namespace

class TestServerForms : public QObject {
    Q_OBJECT
private slots:
    void names_roundTrip() {
        for (const QString &name : serverFormNames())
            QCOMPARE(serverFormName(serverFormNamed(name).value()), name);
        // An unlisted name has to give an empty result, not some default form.
        QVERIFY(!serverFormNamed(QStringLiteral("iis")));
        QCOMPARE(serverFormFileName(ServerForm::Apache), QStringLiteral(".htpasswd"));
    }

    void written_readsBackTheSameLines_data() {
        QTest::addColumn<ServerForm>("form");
        QTest::addColumn<QByteArray>("htpasswd");
        for (const QString &name : serverFormNames()) {
            // Dereferenced without a check: names_roundTrip covers that every listed name
            // resolves.
            const ServerForm form = *serverFormNamed(name);
            QTest::addRow("%s two users", qPrintable(name)) << form << twoUsers();
            // An empty password file must be writable too, and must read back as empty rather than
            // as one blank line.
            QTest::addRow("%s no users", qPrintable(name)) << form << QByteArray();
        }
    }
    void written_readsBackTheSameLines() {
        QFETCH(ServerForm, form);
        QFETCH(QByteArray, htpasswd);
        // The title holds spaces and double quotes, so a form that puts it into the file must keep
        // it from breaking the syntax around it.
        const ServerFormWrite w = writeServerForm(form, htpasswd, QStringLiteral("Shop \"Main\" site"));
        QVERIFY2(w.ok(), qPrintable(w.error));
        QCOMPARE(readServerForm(form, w.bytes).htpasswd, htpasswd);
    }

    void caddy_hashesInBase64_insideOneBlock() {
        const ServerFormWrite w = writeServerForm(ServerForm::Caddy, twoUsers(), QStringLiteral("S"));
        // The whole output is compared, so this also fixes the tab indents, the final line end and
        // the absence of the title "S". Names stay plain UTF-8; just the hashes are encoded.
        QCOMPARE(w.bytes, "basicauth {\n\talice " + kHash1.toBase64() + "\n\tj\xc3\xbcrgen " + kHash2.toBase64() +
                              "\n}\n");
    }

    void haproxy_listNamedAfterTheSite() {
        const ServerFormWrite w = writeServerForm(ServerForm::HaProxy, twoUsers(), QStringLiteral("Shop site/2"));
        // The space and the slash each become an underscore: "Shop site/2" gives Shop_site_2.
        QCOMPARE(w.bytes.split('\n').first(), QByteArray("userlist Shop_site_2"));
        QVERIFY(w.bytes.contains("    user alice password " + kHash1 + '\n'));
    }

    // What is not a user entry of the form comes back as a line that is no user line, numbered
    // as the file numbers it, so a report points at the right line.
    void foreignLines_areNoUserLines_data() {
        QTest::addColumn<ServerForm>("form");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("lines");
        QTest::addRow("caddy") << ServerForm::Caddy
                               << "# users\nbasicauth {\n\talice " + kHash1.toBase64() + "\n\tbob not-base64!\n}\n"
                               << QList<int>{3, 4};
        QTest::addRow("haproxy") << ServerForm::HaProxy
                                 << "userlist S\n    user alice password " + kHash1 +
                                        "\n    user bob insecure-password x\n    group g\n"
                                 << QList<int>{2, 3, 4};
    }
    void foreignLines_areNoUserLines() {
        QFETCH(ServerForm, form);
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, lines);
        const ServerFormRead r = readServerForm(form, file);
        QCOMPARE(r.lines, lines);
        // Entry i of the split text belongs to lines[i]. Splitting at LF leaves the CR on each
        // piece, which the next check expects.
        const QList<QByteArray> out = r.htpasswd.split('\n');
        QCOMPARE(out[0], "alice:" + kHash1 + '\r');
        // Entry 0 is the real user. A colon in a later one would turn it into a user line.
        for (int i = 1; i < lines.size(); ++i)
            QVERIFY(!out[i].contains(':'));
    }

    void unsafeNames_areRefusedAndNamed_data() {
        QTest::addColumn<ServerForm>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        const QList<std::pair<const char *, ServerForm>> forms = {{"caddy", ServerForm::Caddy},
                                                                  {"haproxy", ServerForm::HaProxy}};
        for (const auto &[tag, form] : forms) {
            QTest::addRow("%s plain", tag) << form << QStringLiteral("alice.b-c_d@example") << false;
            QTest::addRow("%s umlaut", tag) << form << QStringLiteral("j\u00fcrgen") << false;
            // Whitespace, quotes, backslash, braces, comment and variable signs and a control
            // character: each could end or alter a word in either configuration language.
            for (const char *bad : {"a b", "a\tb", "a\"b", "a'b", "a`b", "a\\b", "a{b", "a}b", "a#b", "a$b", "a\x01"})
                QTest::addRow("%s %s", tag, bad) << form << QString::fromLatin1(bad) << true;
        }
        // A Caddy entry begins with the name, so "import" would be read as a directive. A HAProxy
        // entry begins with the keyword "user", so there the same name is harmless.
        QTest::addRow("caddy import") << ServerForm::Caddy << QStringLiteral("import") << true;
        QTest::addRow("haproxy import") << ServerForm::HaProxy << QStringLiteral("import") << false;
        QTest::addRow("apache space") << ServerForm::Apache << QStringLiteral("a b") << false;
        QTest::addRow("kubernetes braces") << ServerForm::Kubernetes << QStringLiteral("{a}") << false;
    }
    void unsafeNames_areRefusedAndNamed() {
        QFETCH(ServerForm, form);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const QString why = serverFormNameRefusal(form, name);
        QCOMPARE(!why.isEmpty(), refused);
        // The writer must agree with serverFormNameRefusal, so a caller that skips the separate
        // check still gets no file.
        const ServerFormWrite w = writeServerForm(form, name.toUtf8() + ':' + kHash1 + "\r\n", QStringLiteral("S"));
        QCOMPARE(!w.ok(), refused);
        if (refused) {
            QVERIFY(w.bytes.isEmpty());
            QVERIFY2(w.error.contains(name.left(1)), qPrintable(w.error));
        }
    }

    // The manifest as a YAML reader sees it: a v1 Secret whose data.auth is the .htpasswd.
    void kubernetes_isASecretYamlReads() {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        // Unquoted, a colon followed by a space would start a mapping in YAML. The Secret's name
        // is expected as shop-main-basic-auth.
        const ServerFormWrite w = writeServerForm(ServerForm::Kubernetes, twoUsers(), QStringLiteral("Shop: Main"));
        QProcess py;
        // The script flushes the printed name before it writes raw bytes to the underlying buffer;
        // otherwise the two parts could come out in the wrong order.
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, yaml, base64\n"
                                 "d = yaml.safe_load(sys.stdin.buffer.read())\n"
                                 "assert d['apiVersion'] == 'v1' and d['kind'] == 'Secret'\n"
                                 "print(d['metadata']['name'])\n"
                                 "sys.stdout.flush()\n"
                                 "sys.stdout.buffer.write(base64.b64decode(d['data']['auth']))\n")});
        py.write(w.bytes);
        // The script reads to the end of its input, so it would wait until the timeout if the
        // channel stayed open.
        py.closeWriteChannel();
        QVERIFY(py.waitForFinished(30000));
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        const QByteArray out = py.readAllStandardOutput();
        QCOMPARE(out, "shop-main-basic-auth\n" + twoUsers());
    }
};

QTEST_GUILESS_MAIN(TestServerForms)
#include "tst_serverforms.moc"
