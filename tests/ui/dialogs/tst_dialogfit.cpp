// Every dialog fits the screen it opens on, frame included, with its buttons in reach. Run on a
// 1366x768 screen, and again on a 2732x1536 screen at scale factor 2 (the same area in
// device-independent pixels, everything drawn twice as large); then on a 1600x1000 screen at
// scale 1 and at scale 2, which leaves 800x500: there a form that is too tall scrolls, and Tab
// scrolls to the field it moves to.
#include "ui/dialogs/connectionlogdialog.h"
#include "ui/dialogs/deploymentreportdialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskdialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/dialogs/userdialog.h"

#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <memory>

using namespace qg;

namespace {

using MakeDialog = std::function<QDialog *()>;

// A widget on a form that scrolls is reached by scrolling, not by being in the window's rect.
bool insideScrollArea(const QWidget *w, const QWidget *dialog) {
    for (const QWidget *p = w->parentWidget(); p && p != dialog; p = p->parentWidget())
        if (qobject_cast<const QScrollArea *>(p))
            return true;
    return false;
}

QString describe(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

Q_DECLARE_METATYPE(MakeDialog)

class TestDialogFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QScreen *screen = QGuiApplication::primaryScreen();
        qInfo() << "screen" << screen->geometry() << "available" << screen->availableGeometry() << "ratio"
                << screen->devicePixelRatio();
    }

    void dialogFitsTheScreen_data() {
        QTest::addColumn<MakeDialog>("make");
        QTest::newRow("Add User") << MakeDialog([] {
            auto *d = new UserDialog(UserDialogOptions{});
            d->setSite(QStringLiteral("Customer portal of the regional office"), UserDialog::Mode::Add);
            return d;
        });
        QTest::newRow("Edit User") << MakeDialog([] {
            auto *d = new UserDialog(UserDialogOptions{});
            d->setSite(QStringLiteral("Site"), UserDialog::Mode::Edit);
            Record user;
            user.username = QStringLiteral("christina");
            user.comments = QStringLiteral("A long note\r\n").repeated(60);
            d->setUser(user);
            return d;
        });
        QTest::newRow("Add Site") << MakeDialog([] { return new SiteDialog; });
        for (int page = 0; page < 3; ++page)
            QTest::addRow("Preferences page %d", page) << MakeDialog([page] {
                auto *d = new PreferencesDialog(QuillgateOptions{});
                d->m_pages->setCurrentIndex(page);
                return d;
            });
        QTest::newRow("Password") << MakeDialog([] { return new PasswordDialog; });
        QTest::newRow("message with long details") << MakeDialog([] {
            const QString line = QStringLiteral("220 a line of the server's log, as long as such lines get sometimes\n");
            return new TaskDialog(taskMessage(QStringLiteral("Could not connect to FTP server"))
                                      .text(QStringLiteral("A reason in words. ").repeated(40))
                                      .details(line.repeated(300), DetailsInContent, QString(), true)
                                      .footer(QStringLiteral("A footer"), kIconInformation)
                                      .verification(QStringLiteral("Don't show this again"))
                                      .error()
                                      .ok());
        });
        QTest::newRow("connection log") << MakeDialog([] { return new ConnectionLogDialog(nullptr, QStringLiteral("Upload")); });
        QTest::newRow("deployment report") << MakeDialog([] { return new DeploymentReportDialog; });
    }
    void dialogFitsTheScreen() {
        QFETCH(MakeDialog, make);
        std::unique_ptr<QDialog> dialog(make());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QRect area = dialog->screen()->availableGeometry();
        // Pictures for the documentation, taken when QG_SCREENSHOTS names a folder.
        if (const QString folder = qEnvironmentVariable("QG_SCREENSHOTS"); !folder.isEmpty()) {
            const QString name = QStringLiteral("dialog-%1x%2-scale%3-%4.png")
                                     .arg(area.width())
                                     .arg(area.height())
                                     .arg(dialog->devicePixelRatio())
                                     .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
            QVERIFY(dialog->grab().save(folder + QLatin1Char('/') + name));
        }
        QVERIFY2(dialog->frameGeometry().width() <= area.width() && dialog->frameGeometry().height() <= area.height(),
                 qPrintable(describe(dialog->frameGeometry()) + QStringLiteral(" does not fit ") + describe(area)));
        QVERIFY2(area.contains(dialog->frameGeometry()),
                 qPrintable(describe(dialog->frameGeometry()) + QStringLiteral(" lies outside ") + describe(area)));
        // The buttons outside a scrolled form are inside the window, and a form that scrolls
        // leaves the button that ends the dialog among them.
        bool ending = false;
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (!b->isVisible() || insideScrollArea(b, dialog.get()))
                continue;
            const QRect r(b->mapTo(dialog.get(), QPoint(0, 0)), b->size());
            QVERIFY2(dialog->rect().contains(r), qPrintable(b->text() + QStringLiteral(" is cut off")));
            const QString caption = QString(b->text()).remove(QLatin1Char('&'));
            ending = ending || b->isDefault() ||
                     QStringList{QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Close")}.contains(caption);
        }
        QVERIFY2(ending, "no OK, Cancel or Close button outside the scrolled part");
        // Tab walks the fields without stopping on a scroll area, and a scrolled form brings the
        // field with the focus into sight.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        const QList<QScrollArea *> areas = dialog->findChildren<QScrollArea *>(QStringLiteral("screenFitArea"));
        for (int step = 0; step < 40 && QApplication::focusWidget(); ++step) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(!areas.contains(focus), "the form's scroll area takes the focus");
            for (QScrollArea *area : areas) {
                if (!area->widget() || !area->widget()->isAncestorOf(focus))
                    continue;
                const QRect r(focus->mapTo(area->viewport(), QPoint()), focus->size());
                QVERIFY2(area->viewport()->rect().intersects(r),
                         qPrintable(focus->objectName() + QStringLiteral(" has the focus out of sight")));
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // What scrolls can be scrolled to: the form is whole inside its area.
        for (QScrollArea *area : dialog->findChildren<QScrollArea *>()) {
            if (!area->isVisible() || !area->widget())
                continue;
            QVERIFY2(area->widget()->height() >= area->widget()->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("the form in %1 is squeezed").arg(area->objectName())));
        }
    }
};

QTEST_MAIN(TestDialogFit)
#include "tst_dialogfit.moc"
