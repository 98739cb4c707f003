// The help window: F1 opens the program's own help on a desktop without a browser; its
// contents, links between pages and search; German pages with English ones where none is
// translated; web and mail addresses the desktop cannot open are reported in a message.
#include "app/settings.h"
#include "ui/dialogs/helpwindow.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/helpcommands.h"
#include "ui/mainwindow/mainwindow.h"
#include "windowdriver.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using namespace qg;
using namespace qgtest;

namespace {

const QString kHelpFolder = QStringLiteral(QG_TEST_DATA "/../../help");

struct HelpParts {
    QTextBrowser *browser = nullptr;
    QListWidget *list = nullptr;
    QLineEdit *search = nullptr;
    explicit HelpParts(QWidget *window) {
        browser = window->findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
        list = window->findChild<QListWidget *>(QStringLiteral("helpPages"));
        search = window->findChild<QLineEdit *>(QStringLiteral("helpSearch"));
    }
};

QStringList listed(const QListWidget *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void clickItem(QListWidget *list, const QString &text) {
    const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable(text));
    list->scrollToItem(items.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
}

// A click in the middle of the link to href, scrolled into sight first.
void clickLink(QTextBrowser *browser, const QString &href) {
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && f.charFormat().anchorHref() == href) {
                QTextCursor c(browser->document());
                c.setPosition(f.position() + f.length() / 2);
                browser->setTextCursor(c);
                browser->ensureCursorVisible();
                QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(c).center());
                return;
            }
        }
    }
    QFAIL(qPrintable(QStringLiteral("no link to ") + href));
}

QString pageOf(const QTextBrowser *browser) {
    return browser->source().toLocalFile().section(QLatin1Char('/'), -2);
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_bin; // the PATH: an xdg-open that finds no program, as on a desktop without one

    void writeXdgOpen() {
        QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "echo \"$1\" >> \"${0%/*}/opened\"\n"
                     "[ -e \"${0%/*}/works\" ] && exit 0\n"
                     "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                     "exit 3\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QStringList opened() const {
        QFile f(m_bin.filePath(QStringLiteral("opened")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
        qputenv("PATH", m_bin.path().toLocal8Bit());
        qunsetenv("BROWSER");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanup() {
        TaskMessage::setTestHandler({});
        QFile::remove(m_bin.filePath(QStringLiteral("xdg-open")));
        QFile::remove(m_bin.filePath(QStringLiteral("opened")));
        QFile::remove(m_bin.filePath(QStringLiteral("works")));
    }

    // With no xdg-open at all, F1 opens the window on the start page; the contents list every
    // page, a click on one shows it, and a link on it leads to another page and back.
    void f1_opensHelpWindowWithContentsAndLinks() {
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.show());
        TaskMessageScript answers;
        QTest::keyClick(&w, Qt::Key_F1);
        HelpWindow *help = w.help()->helpWindow();
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QVERIFY(answers.asked.isEmpty());
        HelpParts p(help);
        QVERIFY(p.browser && p.list && p.search);
        QCOMPARE(pageOf(p.browser), QStringLiteral("help/index.html"));
        QCOMPARE(listed(p.list), (QStringList{QStringLiteral("Quillgate Help"), QStringLiteral("Getting started"),
                                             QStringLiteral("Opening and saving"), QStringLiteral("Commands"),
                                             QStringLiteral("The .htpasswd file and web servers"),
                                             QStringLiteral("Keeping your secrets safe"),
                                             QStringLiteral("The command line")}));

        clickItem(p.list, QStringLiteral("Getting started"));
        QCOMPARE(pageOf(p.browser), QStringLiteral("help/start.html"));
        clickLink(p.browser, QStringLiteral("security.html"));
        QCOMPARE(pageOf(p.browser), QStringLiteral("help/security.html"));
        QCOMPARE(p.list->currentItem()->text(), QStringLiteral("Keeping your secrets safe"));
        QTest::mouseClick(help->findChild<QToolButton *>(QStringLiteral("helpBack")), Qt::LeftButton);
        QCOMPARE(pageOf(p.browser), QStringLiteral("help/start.html"));

        // A second F1 brings the same window back rather than opening another.
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(w.help()->helpWindow(), help);
        QCOMPARE(w.findChildren<HelpWindow *>().size(), 1);
        QVERIFY(opened().isEmpty());
    }

    // The search lists the pages holding every word typed; a click opens the page with the
    // word marked.
    void search_listsMatchingPages() {
        HelpWindow help(kHelpFolder, QLocale(QLocale::English));
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        HelpParts p(&help);
        QTest::keyClicks(p.search, QStringLiteral("KUBECTL"));
        QCOMPARE(listed(p.list), QStringList{QStringLiteral("The .htpasswd file and web servers")});
        clickItem(p.list, QStringLiteral("The .htpasswd file and web servers"));
        QCOMPARE(pageOf(p.browser), QStringLiteral("help/htpasswd.html"));
        QCOMPARE(p.browser->textCursor().selectedText(), QStringLiteral("kubectl"));

        p.search->clear();
        // Every word must be on the page: "Ctrl" is on several pages, none of them with kubectl.
        QTest::keyClicks(p.search, QStringLiteral("ctrl"));
        QVERIFY(p.list->count() > 1);
        QTest::keyClicks(p.search, QStringLiteral(" kubectl"));
        QCOMPARE(listed(p.list), QStringList{QStringLiteral("No page contains \"ctrl kubectl\".")});
        p.search->clear();
        QTest::keyClicks(p.search, QStringLiteral("zqxv"));
        QCOMPARE(listed(p.list), QStringList{QStringLiteral("No page contains \"zqxv\".")});
        p.search->clear();
        QCOMPARE(p.list->count(), help.pages().size());
    }

    // German pages where they exist, English ones for the rest; a link from an English page
    // back to the start page returns to the German one.
    void german_fallsBackToEnglishPerPage() {
        HelpWindow help(kHelpFolder, QLocale(QLocale::German, QLocale::Germany));
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        HelpParts p(&help);
        QCOMPARE(pageOf(p.browser), QStringLiteral("de/index.html"));
        QCOMPARE(p.list->item(1)->text(), QStringLiteral("Erste Schritte"));
        QCOMPARE(p.list->item(3)->text(), QStringLiteral("Commands"));
        clickLink(p.browser, QStringLiteral("commands.html"));
        QCOMPARE(pageOf(p.browser), QStringLiteral("help/commands.html"));
        clickLink(p.browser, QStringLiteral("index.html"));
        QCOMPARE(pageOf(p.browser), QStringLiteral("de/index.html"));
        clickLink(p.browser, QStringLiteral("start.html"));
        QCOMPARE(pageOf(p.browser), QStringLiteral("de/start.html"));
    }

    // A web page or mail address the desktop cannot open is reported with xdg-open's reason;
    // one it opens is not.
    void failedOpen_saysSo() {
        writeXdgOpen();
        MainWindow w;
        WindowDriver d(w);
        QVERIFY(d.show());
        TaskMessageScript answers;
        QFile(m_bin.filePath(QStringLiteral("works"))).open(QIODevice::WriteOnly);
        w.help()->showHelp();
        QVERIFY(QTest::qWaitForWindowExposed(w.help()->helpWindow()));
        HelpParts p(w.help()->helpWindow());
        clickLink(p.browser, QStringLiteral("https://www.veldmark.com/quillgate/"));
        QTRY_COMPARE(opened(), QStringList{QStringLiteral("https://www.veldmark.com/quillgate/")});

        QFile::remove(m_bin.filePath(QStringLiteral("works")));
        clickLink(p.browser, QStringLiteral("https://www.veldmark.com/quillgate/"));
        QTRY_COMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked.at(0).mainText, QStringLiteral("The web page could not be opened"));
        QVERIFY(answers.asked.at(0).secondText.contains(QStringLiteral("https://www.veldmark.com/quillgate/")));
        QVERIFY(answers.asked.at(0).detailsText.contains(QStringLiteral("no method available")));
        QCOMPARE(answers.asked.at(0).owner.data(), w.help()->helpWindow());

        d.action("CmdQuillgateOnTheWeb")->trigger();
        QTRY_COMPARE(answers.asked.size(), 2);
        QCOMPARE(answers.asked.at(1).mainText, QStringLiteral("The web page could not be opened"));
        QCOMPARE(answers.asked.at(1).owner.data(), &w);

        openExternalAddress(&w, QStringLiteral("mailto:anne@example.org"));
        QTRY_COMPARE(answers.asked.size(), 3);
        QCOMPARE(answers.asked.at(2).mainText, QStringLiteral("No e-mail program could be opened"));
        QVERIFY(answers.asked.at(2).secondText.contains(QStringLiteral("anne@example.org")));
        QCOMPARE(opened().size(), 4);
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
