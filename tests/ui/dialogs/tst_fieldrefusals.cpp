// Fields that refuse characters the project file cannot store say so where they are typed.
#include "model/clock.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/widgets/fieldnotice.h"
#include "uitesthelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <memory>

using namespace qg;
using namespace qgtest;

namespace {

// A kind other than "user" or "site" falls through to a PasswordDialog, so a misspelt name in a
// data row gives the file password prompt, not an error.
std::unique_ptr<QDialog> makeDialog(const QString &kind) {
    if (kind == QLatin1String("user")) {
        UserDialogOptions options;
        // The colon row rests on this setting: with colons disallowed, "a:b" has to end up as "ab"
        // with a notice.
        options.allowColonUsername = false;
        return std::make_unique<UserDialog>(options);
    }
    if (kind == QLatin1String("site"))
        return std::make_unique<SiteDialog>();
    auto prompt = std::make_unique<PasswordDialog>();
    // True for the imported users' prompt, false for the file password. The same class then treats
    // the euro sign in two ways: "pass€" loses it, while "€uro" stays whole.
    prompt->refuseUnstorable(kind == QLatin1String("imported users' password"));
    return prompt;
}

} // namespace

class TestFieldRefusals : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row, so whatever the dialogs read from Clock is the same on any day
    // the test runs.
    void init() { Clock::setNowForTesting([] { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); }); }
    // QtTest calls this after a failed row as well, so the fixed time does not carry over into the
    // next one.
    void cleanup() { Clock::setNowForTesting({}); }

    // The first column must be a string that makeDialog() compares against, and the second the
    // objectName of a line edit inside that dialog, because the test looks the field up by it.
    void refusedCharacter_isNamedUnderTheField_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("notice"); // a part of the notice's text; empty: no notice
        const QString user = QStringLiteral("user"), site = QStringLiteral("site");
        const QString imported = QStringLiteral("imported users' password"), file = QStringLiteral("file password");
        // One character goes and the rest stays: "Łukasz" leaves "ukasz", and the notice has to
        // give both the character and its code point.
        QTest::newRow("user name, L with stroke") << user << "userNameEdit" << false << QStringLiteral("Łukasz")
                                                  << QStringLiteral("ukasz") << QStringLiteral("\"Ł\" (U+0141)");
        QTest::newRow("user name, all storable") << user << "userNameEdit" << false << QStringLiteral("Lukasz")
                                                 << QStringLiteral("Lukasz") << QString();
        QTest::newRow("user name, colon") << user << "userNameEdit" << false << QStringLiteral("a:b")
                                          << QStringLiteral("ab") << QStringLiteral("\":\"");
        QTest::newRow("user password, euro sign") << user << "passwordEdit" << false << QStringLiteral("pa€s")
                                                  << QStringLiteral("pas") << QStringLiteral("\"€\" (U+20AC)");
        // Being outside ASCII is not enough to be refused: the ë stays and the omega goes, all
        // within one string.
        QTest::newRow("user's name, omega") << user << "nameEdit" << false << QStringLiteral("Zoë Ωmega")
                                            << QStringLiteral("Zoë mega") << QStringLiteral("\"Ω\" (U+03A9)");
        // A paste is taken or refused as a whole. "@x.pl" would be fine when typed, yet nothing of
        // the text is kept, and the notice names its first refused character.
        QTest::newRow("user's e-mail, pasted") << user << "emailEdit" << true << QStringLiteral("łódź@x.pl")
                                               << QString() << QStringLiteral("\"ł\" (U+0142)");
        QTest::newRow("site name") << site << "siteNameEdit" << false << QStringLiteral("Ωsite")
                                   << QStringLiteral("site") << QStringLiteral("\"Ω\" (U+03A9)");
        QTest::newRow("FTP password") << site << "ftpPasswordEdit" << false << QStringLiteral("ftp€")
                                      << QStringLiteral("ftp") << QStringLiteral("\"€\" (U+20AC)");
        // The port works by a different rule, so the notice states what is accepted and gives no
        // code point: "8a0" becomes "80".
        QTest::newRow("FTP port") << site << "portEdit" << false << QStringLiteral("8a0") << QStringLiteral("80")
                                  << QStringLiteral("digits only");
        QTest::newRow("imported users' password") << imported << "passwordEdit" << false << QStringLiteral("pass€")
                                                  << QStringLiteral("pass") << QStringLiteral("\"€\" (U+20AC)");
        QTest::newRow("file password, euro sign kept") << file << "passwordEdit" << false << QStringLiteral("€uro")
                                                       << QStringLiteral("€uro") << QString();
        // Accepting the euro sign does not mean the file password accepts everything; this row
        // pins the other side of that limit.
        QTest::newRow("file password, o with double acute") << file << "passwordEdit" << false
                                                            << QStringLiteral("sző") << QStringLiteral("sz")
                                                            << QStringLiteral("\"ő\" (U+0151)");
    }
    void refusedCharacter_isNamedUnderTheField() {
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        QFETCH(bool, paste);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, notice);
        // QVERIFY and QCOMPARE return from the function on failure, so the owning pointer is what
        // gets the dialog deleted on those paths.
        std::unique_ptr<QDialog> dlg = makeDialog(dialog);
        dlg->show();
        // The visibility and position checks below need a window that is really up and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // Where a dialog has this box, it is ticked first, since the FTP fields must be enabled
        // before they can be typed into. The click goes near the left edge because a check box
        // does not react on the empty space beyond its label.
        if (auto *ftp = dlg->findChild<QCheckBox *>(QStringLiteral("ftpCheck")); ftp && !ftp->isChecked())
            QTest::mouseClick(ftp, Qt::LeftButton, {}, QPoint(8, ftp->height() / 2));
        auto *edit = dlg->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        QVERIFY(edit->isEnabled());
        edit->clear(); // the user dialog starts with a generated password
        if (paste) {
            QApplication::clipboard()->setText(typed);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeInto(edit, typed);
        }
        QCOMPARE(edit->text(), kept);
        const QLabel *shown = FieldNotice::of(edit);
        // The label may not exist yet or may exist hidden; both count as no notice.
        if (notice.isEmpty()) {
            QVERIFY(!shown || !shown->isVisible());
            return;
        }
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QVERIFY2(shown->text().contains(notice), qPrintable(shown->text()));
        // An edit whose top is at y 100 and whose height is 24 expects the notice at 125.
        // geometry() is relative to the label's parent, so the comparison relies on that parent
        // sharing the dialog's origin.
        QCOMPARE(shown->geometry().top(), edit->mapTo(dlg.get(), QPoint(0, edit->height() + 1)).y()); // just under it
    }
};

QTEST_MAIN(TestFieldRefusals)
#include "tst_fieldrefusals.moc"
