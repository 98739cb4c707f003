// The site dialog's "Server:" choice, made with the keyboard as a user does, is kept for the
// site and decides the file Create htpasswd proposes and writes.
#include "app/settings.h"
#include "model/clock.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace qg;

namespace {

// Runs fill on the site dialog as soon as it shows.
void whenSiteDialogShows(std::function<void(SiteDialog &)> fill) {
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        if (auto *d = qobject_cast<SiteDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fill(*d);
        }
    });
    timer->start();
}

} // namespace

class TestServerWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        FileDialog::scripted = true;
    }

    void serverChoice_isKeptAndNamesTheCreatedFile() {
        QTemporaryDir dir;
        MainWindow w;
        Document *doc = w.document();
        Node *site = doc->site(0);
        site->data.localDir = dir.path();
        Node *user = doc->addUserNode(site);
        user->data.username = QStringLiteral("alice");
        user->data.password = QStringLiteral("pw");
        user->data.neverExpires = true;
        doc->clearSelection();
        doc->setSelected(site, true);
        doc->setFocusedNode(site);

        QString shownAtFirst;
        whenSiteDialogShows([&](SiteDialog &d) {
            QComboBox *server = d.findChild<QComboBox *>(QStringLiteral("serverCombo"));
            shownAtFirst = server->currentData().toString();
            server->setFocus();
            QTest::keyClick(server, Qt::Key_Down); // Apache, then Caddy
            QTest::mouseClick(d.m_okButton, Qt::LeftButton);
        });
        testAccess(w).actions().actionEditSite->trigger();
        QCOMPARE(shownAtFirst, QStringLiteral("apache"));
        QCOMPARE(readSiteServerForm(getSettingsFileName(), site->data), ServerForm::Caddy);

        const QString file = dir.filePath(QStringLiteral("basicauth.caddy"));
        FileDialog::scriptedFileNames = {file};
        testAccess(w).actions().actionCreatePassFile->trigger();
        QCOMPARE(FileDialog::lastShown->fileName, QStringLiteral("basicauth.caddy"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY2(bytes.startsWith("basicauth {\n\talice JDJhJ"), bytes.constData());

        // The dialog opens on the kept choice.
        whenSiteDialogShows([&](SiteDialog &d) {
            shownAtFirst = d.findChild<QComboBox *>(QStringLiteral("serverCombo"))->currentData().toString();
            QTest::mouseClick(d.m_cancelButton, Qt::LeftButton);
        });
        testAccess(w).actions().actionEditSite->trigger();
        QCOMPARE(shownAtFirst, QStringLiteral("caddy"));
    }
};

QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
