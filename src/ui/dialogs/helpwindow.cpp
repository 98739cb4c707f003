/*
 * Shows a folder of HTML pages with a searchable list beside them. The constructor collects the
 * page names from the start page's links, then loads a title and a plain text for each into lists
 * that share one index; search and the list work from these copies, while the browser reads the
 * page files itself. Page changes run through the browser's source: showPage sets it, its
 * sourceChanged signal updates m_currentPage, and syncList moves the list's selection to match.
 * Back and Forward take the same route, so the list follows them too.
 */
#include "ui/dialogs/helpwindow.h"

#include "ui/common/desktopshell.h"
#include "ui/dialogs/taskmessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qg {

namespace {

// A file that cannot be opened reads as empty text, so a missing start page simply yields no
// links.
QString readText(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Surrounding blanks are trimmed; a page without a title, or with a blank one, is listed under the
// fallback, which the constructor sets to its file name.
QString titleOf(const QString &html, const QString &fallback) {
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = title.match(html);
    const QString t = m.hasMatch() ? m.captured(1).trimmed() : QString();
    return t.isEmpty() ? fallback : t;
}

// Qt's rich text parser drops the markup, so a search for a word like "table" does not hit tag
// names.
QString plainText(const QString &html) {
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

// The callback holds a guarded pointer, which turns null if owner is deleted before the callback
// runs, where a plain pointer would dangle.
void openExternalAddress(QWidget *owner, const QString &address) {
    QPointer<QWidget> box(owner);
    openAddress(address, owner, [box, address](const QString &reason) {
        const bool mail = address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
        // "mailto:" is seven characters long, so mid(7) leaves just the part a user can paste into
        // a mail program.
        const QString shown = mail ? address.mid(7) : address;
        taskMessage(mail ? HelpWindow::tr("No e-mail program could be opened")
                         : HelpWindow::tr("The web page could not be opened"))
            .text(HelpWindow::tr("Quillgate could not open %1 on this computer. Copy the address into "
                                 "your browser or e-mail program instead.")
                      .arg(shown))
            .details(reason)
            .warning()
            .ok()
            .execute(box);
    });
}

HelpWindow::HelpWindow(const QString &folder, const QLocale &locale, QWidget *parent)
    : QWidget(parent, Qt::Window), m_folder(QDir::cleanPath(QDir(folder).absolutePath())) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(tr("Quillgate Help"));
    // The window deletes itself when closed, so it must be created with new, and a plain pointer
    // to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    // Candidates run from the most to the least preferred, and the first with a folder wins. Names
    // are matched with an underscore: de-AT looks for the folder de_AT, and the bare code de is
    // added at the end as a last resort.
    QStringList languages;
    for (const QString &name : locale.uiLanguages())
        languages << QString(name).replace(QLatin1Char('-'), QLatin1Char('_'));
    languages << QLocale::languageToCode(locale.language());
    for (const QString &language : languages) {
        if (!language.isEmpty() && language != QStringLiteral("C") && QFileInfo(m_folder + QLatin1Char('/') + language).isDir()) {
            m_languageFolder = m_folder + QLatin1Char('/') + language;
            break;
        }
    }

    // The contents follow the start page's links; a page it does not link is not listed.
    m_pages << QStringLiteral("index.html");
    // Matches only plain file names in the same folder: "commands.html" and "commands.html#top"
    // both give commands.html, while anything with a slash or colon before the name is passed
    // over. The untranslated start page is read, so the order is the same in every language.
    static const QRegularExpression link(QStringLiteral("href=\"([A-Za-z0-9_-]+\\.html)[#\"]"));
    auto links = link.globalMatch(readText(m_folder + QStringLiteral("/index.html")));
    while (links.hasNext()) {
        const QString page = links.next().captured(1);
        // Repeated links and links to missing files are skipped, so a page name occurs once and
        // its index identifies it.
        if (!m_pages.contains(page) && QFileInfo(m_folder + QLatin1Char('/') + page).isFile())
            m_pages << page;
    }
    for (const QString &page : std::as_const(m_pages)) {
        // Each round adds exactly one title and one text, which keeps both lists in step with
        // m_pages. Going through pageFile makes the search cover the translated text where there
        // is one.
        const QString html = readText(pageFile(page));
        m_titles << titleOf(html, page);
        m_texts << plainText(html);
    }

    m_back = new QToolButton;
    m_back->setObjectName(QStringLiteral("helpBack"));
    m_back->setText(tr("Back"));
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_forward = new QToolButton;
    m_forward->setObjectName(QStringLiteral("helpForward"));
    m_forward->setText(tr("Forward"));
    m_forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_forward->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_home = new QToolButton;
    m_home->setObjectName(QStringLiteral("helpContents"));
    m_home->setText(tr("Contents"));
    m_home->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(tr("Search the help"));
    m_search->setClearButtonEnabled(true);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("helpPages"));
    m_browser = new QTextBrowser;
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // The browser then only reports clicks through anchorClicked and leaves the navigation to
    // followLink.
    m_browser->setOpenLinks(false);

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *searchLabel = new QLabel(tr("&Search:"));
    searchLabel->setBuddy(m_search);
    leftLayout->addWidget(searchLabel);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_list);

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(m_home);
    buttons->addStretch();
    rightLayout->addLayout(buttons);
    rightLayout->addWidget(m_browser);

    auto *splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // The history starts empty, and the two signals connected below enable the buttons once there
    // is somewhere to go.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_home, &QToolButton::clicked, this, [this] { showPage(QStringLiteral("index.html")); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    // source() still names the previous page while sourceChanged is emitted.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        // Only the bare file name is kept, so de/commands.html and the English commands.html both
        // count as commands.html, the form used in m_pages.
        m_currentPage = QFileInfo(url.toLocalFile()).fileName();
        syncList();
    });
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::updateList);
    // Where the desktop activates items on a single click, both signals fire for one click;
    // openListedPage does not load a page again that is already shown.
    connect(m_list, &QListWidget::itemActivated, this, &HelpWindow::openListedPage);
    connect(m_list, &QListWidget::itemClicked, this, &HelpWindow::openListedPage);

    // The list is filled first, so that the selection can follow when showPage makes the browser
    // report its first source.
    updateList();
    showPage(QStringLiteral("index.html"));
    splitter->setSizes({220, 600});

    // Sized to fit the screen it opens on, however small or scaled.
    const QSize wanted(900, 640);
    // The limit is nine tenths of the free area in each direction: with 1280 x 600 available it is
    // 1152 x 540, so the window opens at 900 x 540.
    const QRect room = (parent ? parent->screen() : screen())->availableGeometry();
    resize(wanted.boundedTo(room.size() * 9 / 10));
}

// The fallback path is returned without a check that the file exists; followLink tests it before
// opening a page.
QString HelpWindow::pageFile(const QString &page) const {
    if (!m_languageFolder.isEmpty()) {
        const QString translated = m_languageFolder + QLatin1Char('/') + page;
        if (QFileInfo(translated).isFile())
            return translated;
    }
    return m_folder + QLatin1Char('/') + page;
}

QString HelpWindow::currentPage() const {
    return m_currentPage;
}

// Each word may match inside a longer one and anywhere in the page, so "pass file" finds a page
// with "password" in its title and "files" in its text. Blank text finds nothing here; updateList
// shows all pages for it instead.
QStringList HelpWindow::findPages(const QString &text) const {
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList found;
    if (words.isEmpty())
        return found;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        // The line break keeps a word from matching across the end of the title and the start of
        // the text.
        const QString haystack = m_titles.at(i) + QLatin1Char('\n') + m_texts.at(i);
        if (std::all_of(words.begin(), words.end(),
                        [&](const QString &w) { return haystack.contains(w, Qt::CaseInsensitive); }))
            found << m_pages.at(i);
    }
    return found;
}

void HelpWindow::showPage(const QString &page, const QString &anchor) {
    // The anchor is set as the URL's fragment, since a # within the path would count as part of
    // the file name. m_currentPage is not touched here; it follows from sourceChanged.
    QUrl url = QUrl::fromLocalFile(pageFile(page));
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    m_browser->setSource(url);
}

// Links between pages stay here (and find the translated page); anything else is an address
// for the desktop.
void HelpWindow::followLink(const QUrl &link) {
    // A relative link on a translated page resolves into the language folder, where the target may
    // not exist. So just the file name is kept, and pageFile looks up the right folder again.
    const QUrl target = m_browser->source().resolved(link);
    if (target.isLocalFile()) {
        const QString page = QFileInfo(target.toLocalFile()).fileName();
        // A link within the shown page only scrolls, without loading the page again.
        if (page.isEmpty() || page == currentPage())
            m_browser->scrollToAnchor(target.fragment());
        else if (QFileInfo(pageFile(page)).isFile())
            showPage(page, target.fragment());
        // Local links end here even when no such page exists, so they are not handed to the
        // desktop.
        return;
    }
    openExternalAddress(this, link.toString());
}

void HelpWindow::updateList() {
    const QString text = m_search->text().trimmed();
    const QStringList shown = text.isEmpty() ? m_pages : findPages(text);
    m_list->clear();
    for (const QString &page : shown) {
        // Entries of shown come from m_pages, so indexOf finds each one. Passing m_list as the
        // parent also appends the item to the list.
        auto *item = new QListWidgetItem(m_titles.at(m_pages.indexOf(page)), m_list);
        // The row shows the title, but the file name stored here is what openListedPage and
        // syncList go by.
        item->setData(Qt::UserRole, page);
    }
    if (shown.isEmpty()) {
        auto *none = new QListWidgetItem(tr("No page contains \"%1\".").arg(text), m_list);
        // The notice cannot be selected, and as it carries no page name, openListedPage would
        // ignore it.
        none->setFlags(Qt::NoItemFlags);
    }
    syncList();
}

void HelpWindow::openListedPage(QListWidgetItem *item) {
    const QString page = item ? item->data(Qt::UserRole).toString() : QString();
    if (page.isEmpty())
        return;
    if (page != currentPage())
        showPage(page);
    // A search result opens at the first place the first word appears, marked.
    const QString words = m_search->text().trimmed();
    if (!words.isEmpty()) {
        // find searches forward from the cursor, so starting at the top makes a second click land
        // on the first match again. For "open file" only "open" is looked up; if it occurs in the
        // title alone, the page just stays at its start.
        m_browser->moveCursor(QTextCursor::Start);
        m_browser->find(words.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
    }
}

// The selection is cleared first, so a page that the search has filtered out leaves no row marked.
// Signals are blocked so that this does not look like a choice by the user.
void HelpWindow::syncList() {
    const QString page = currentPage();
    const QSignalBlocker block(m_list);
    m_list->setCurrentItem(nullptr);
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toString() == page)
            m_list->setCurrentRow(i);
}

} // namespace qg
