// The window's words. CTest runs this file twice, in a C locale and in a German one: the language
// follows the locale the program starts in, every text of the command bar and the dialogs is
// translated, and in both languages each dialog and menu gives every Alt+letter to one control.
#include "app/settings.h"
#include "app/update.h"
#include "ui/common/translations.h"
#include "ui/dialogs/connectionlogdialog.h"
#include "ui/dialogs/deploymentreportdialog.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/updatecheck.h"
#include "ui/widgets/columnlayout.h"
#include "ui/widgets/commandbar.h"
#include "windowdriver.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTranslator>
#include <QtTest>
#include <memory>

using namespace qg;
using namespace qgtest;

namespace {

// The letter after a single "&", lower-cased; none for "&&" or no "&".
QChar mnemonic(const QString &text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// A widget on a page of a tab or stack that is not showing cannot take its Alt+letter.
bool onHiddenPage(const QWidget *w, const QWidget *top) {
    for (; w && w != top; w = w->parentWidget())
        if (auto *stack = qobject_cast<const QStackedWidget *>(w->parentWidget()); stack && stack->currentWidget() != w)
            return true;
    return false;
}

// The texts of a window's labels, buttons, check boxes, group boxes and tabs, in creation order.
QStringList controlTexts(QWidget *top, bool skipHiddenPages = false) {
    QStringList texts;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (skipHiddenPages && onHiddenPage(w, top))
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            texts << g->title();
        else if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i);
    }
    return texts;
}

QStringList menuTexts(const QMenu *menu) {
    QStringList texts;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            texts << a->text();
    return texts;
}

// "letter: text, text" for every letter that more than one text claims.
QStringList clashes(const QStringList &texts) {
    QMap<QChar, QStringList> byLetter;
    for (const QString &t : texts)
        if (const QChar c = mnemonic(t); !c.isNull())
            byLetter[c] << t;
    QStringList out;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it->size() > 1)
            out << QString(it.key()) + QStringLiteral(": ") + it->join(QStringLiteral(", "));
    return out;
}

// Mnemonics count per page: a tabbed dialog is checked once for each tab it shows.
QStringList dialogClashes(QDialog &dialog) {
    QStringList out;
    QList<QTabWidget *> tabs = dialog.findChildren<QTabWidget *>();
    const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
    for (int p = 0; p < pages; ++p) {
        if (!tabs.isEmpty())
            tabs.first()->setCurrentIndex(p);
        out << clashes(controlTexts(&dialog, true));
    }
    return out;
}

// Runs show (which opens a modal message) and hands the message to inspect before closing it.
void inspectMessage(const std::function<void()> &show, const std::function<void(TaskDialog &)> &inspect) {
    bool seen = false;
    QPointer<QTimer> watch = whenShown<TaskDialog>([&](TaskDialog &d) {
        seen = true;
        inspect(d);
        d.reject();
    });
    show();
    if (watch)
        delete watch;
    QVERIFY2(seen, "the message did not show");
}

// The dialogs the walks look at, each made as the window makes it.
std::vector<std::unique_ptr<QDialog>> makeDialogs(QWidget *owner) {
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<UserDialog>(UserDialogOptions(), owner));
    dialogs.push_back(std::make_unique<SiteDialog>(owner));
    dialogs.push_back(std::make_unique<PasswordDialog>(owner));
    dialogs.push_back(std::make_unique<PreferencesDialog>(QuillgateOptions(), owner));
    dialogs.push_back(std::make_unique<DeploymentReportDialog>(owner));
    return dialogs;
}

// Texts that read the same in German, so the walk does not take them for untranslated ones.
const QSet<QString> kSameInGerman = {
    QStringLiteral("&OK"),   QStringLiteral("OK"),          QStringLiteral("Port:"),
    QStringLiteral("Name"),  QStringLiteral("&Name:"),      QStringLiteral("Host/Server:"),
    QStringLiteral("HTPasswd"), QStringLiteral("Import / Export"), QStringLiteral("Text"),
    QStringLiteral("Quillgate"),
};

} // namespace

class TestWords : public QObject {
    Q_OBJECT

    bool m_german = false;

    void removeTranslations() {
        for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }

    // The texts a user meets on the command bar, in the commands and in the dialogs.
    QStringList walk() {
        MainWindow w;
        QStringList texts;
        for (QAction *a : w.findChildren<QAction *>())
            if (a->objectName().startsWith(QLatin1String("Cmd")))
                texts << a->text() << a->toolTip();
        if (auto *bar = w.findChild<CommandBar *>())
            texts << controlTexts(bar);
        for (auto &d : makeDialogs(&w))
            texts << d->windowTitle() << controlTexts(d.get());
        // Data and punctuation have nothing to translate.
        texts.removeIf([](const QString &t) { return !t.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))); });
        return texts;
    }

private slots:
    void initTestCase() {
        const QString expected = qEnvironmentVariable("QG_TEST_LANGUAGE", QStringLiteral("en"));
        m_german = expected == QLatin1String("de");
        // The program's own start-up call: the locale of the environment alone decides.
        QCOMPARE(installTranslations(), m_german);
    }

    void languageFollowsLocale() {
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.show());
        auto *bar = w.findChild<CommandBar *>();
        QVERIFY(bar);
        const QStringList barTexts = controlTexts(bar);
        const QString addUser = m_german ? QStringLiteral("Benutzer\nhinzufügen") : QStringLiteral("Add\nUser");
        QVERIFY2(barTexts.contains(addUser), qPrintable(barTexts.join(QLatin1Char('|'))));
        QVERIFY(barTexts.contains(m_german ? QStringLiteral("Werkzeuge") : QStringLiteral("Tools")));
        QCOMPARE(w.windowTitle(), m_german ? QStringLiteral("Unbenannt - Quillgate") : QStringLiteral("Untitled - Quillgate"));

        UserDialog dialog{UserDialogOptions(), &w};
        QCOMPARE(dialog.windowTitle(), m_german ? QStringLiteral("Benutzer hinzufügen") : QStringLiteral("Add User"));
        QVERIFY(controlTexts(&dialog).contains(m_german ? QStringLiteral("&Benutzername:") : QStringLiteral("&Username:")));

        // A message's standard buttons come from our translation as well.
        inspectMessage([&] {
            w.setDirty(true);
            d.action("CmdNew")->trigger();
        },
                       [&](TaskDialog &m) {
                           QVERIFY(controlTexts(&m).contains(m_german ? QStringLiteral("&Nicht speichern")
                                                                      : QStringLiteral("&Don't Save")));
                       });
        w.setDirty(false);
    }

    // Every text has a German rendering: the walk in English and in German differs everywhere but
    // in the few words both languages share.
    void walkFindsNoUntranslatedText() {
        removeTranslations();
        const QStringList english = walk();
        QVERIFY(installTranslations(QLocale(QLocale::German, QLocale::Germany)));
        const QStringList german = walk();
        removeTranslations();
        QCOMPARE(installTranslations(), m_german);

        QCOMPARE(german.size(), english.size());
        QStringList untranslated;
        for (qsizetype i = 0; i < english.size(); ++i)
            if (english[i] == german[i] && !kSameInGerman.contains(english[i].trimmed()))
                untranslated << english[i];
        untranslated.removeDuplicates();
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QStringLiteral(" | "))));
    }

    void dialogsGiveEachMnemonicOnce() {
        QWidget owner;
        for (auto &d : makeDialogs(&owner)) {
            const QStringList found = dialogClashes(*d);
            QVERIFY2(found.isEmpty(), qPrintable(d->metaObject()->className() + QStringLiteral(" ") +
                                                 found.join(QStringLiteral("; "))));
        }
        // The site dialog's FTP part and the user dialog in edit mode show no other controls, and
        // the messages with buttons of their own are checked as the window and update check show them.
        MainWindow w;
        WindowDriver drv(w);
        QVERIFY(drv.show());
        auto check = [](TaskDialog &m) {
            const QStringList found = clashes(controlTexts(&m));
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
        };
        inspectMessage([&] {
            w.setDirty(true);
            drv.action("CmdNew")->trigger();
        }, check);
        w.setDirty(false);
        QuillgateOptions options;
        inspectMessage([&] { showUpToDateMessage(&w, QString(), options); }, check);
        VersionInfo info;
        info.currentVersion = QStringLiteral("9.0.0.0");
        inspectMessage([&] { showNewVersionMessage(&w, info, QStringLiteral("1.0.0.0"), QString()); }, check);
    }

    void menusGiveEachMnemonicOnce() {
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.show());
        auto *bar = w.findChild<CommandBar *>();
        QVERIFY(bar);
        QList<const QMenu *> menus{bar->appMenu()};
        for (const QAction *a : bar->appMenu()->actions())
            if (a->menu())
                menus << a->menu();
        std::unique_ptr<QMenu> columns(w.view()->columnLayout()->createMenu(&w));
        menus << columns.get();
        for (const QMenu *m : menus) {
            const QStringList found = clashes(menuTexts(m));
            QVERIFY2(found.isEmpty(), qPrintable(m->title() + QStringLiteral(": ") + found.join(QStringLiteral("; "))));
        }

        // The list's context menu, as a right click opens it.
        QStringList contextTexts;
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                contextTexts = menuTexts(menu);
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), d.tree->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(d.tree->viewport(), &event);
        QVERIFY(!contextTexts.isEmpty());
        const QStringList found = clashes(contextTexts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    // The command bar's Alt key tips: letters that several buttons share are numbered, so every
    // tip shown names one button.
    void commandBarKeyTipsAreUnique() {
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.show());
        auto *bar = w.findChild<CommandBar *>();
        QVERIFY(bar);
        bar->showKeyTips(true);
        QStringList tips;
        for (const QLabel *l : bar->findChildren<QLabel *>(QStringLiteral("keyTip")))
            if (l->isVisible())
                tips << l->text();
        bar->showKeyTips(false);
        QVERIFY(tips.size() > 10);
        QStringList unique = tips;
        unique.removeDuplicates();
        QCOMPARE(unique.size(), tips.size());
    }
};

QTEST_MAIN(TestWords)
#include "tst_words.moc"
