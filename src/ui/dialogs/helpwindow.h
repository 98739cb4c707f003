#pragma once
// The help window: the help pages shipped with the program, shown inside it so help works on
// a desktop without a browser. Contents and search on the left, the page on the right; links
// between pages stay in the window, web and mail addresses go to the desktop.
//
// Pages live in one folder (index.html first; it links the other pages in contents order).
// A translated page lies in a subfolder named for its language (de/commands.html); a page not
// translated yet is shown in English.
#include <QLocale>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;
class QToolButton;

namespace qg {

// Opens a web or mail address with the desktop's handler; when that fails, a message over
// owner says so and names the address.
void openExternalAddress(QWidget *owner, const QString &address);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // folder holds the English pages; locale picks the translated ones.
    HelpWindow(const QString &folder, const QLocale &locale, QWidget *parent = nullptr);

    // The page files in contents order (index.html first), and the one shown.
    QStringList pages() const { return m_pages; }
    QString currentPage() const;
    // The file shown for a page name: the translated one where it exists.
    QString pageFile(const QString &page) const;
    // The pages whose text holds every word of text (any case), in contents order.
    QStringList findPages(const QString &text) const;

    void showPage(const QString &page, const QString &anchor = QString());

private:
    void followLink(const QUrl &link);
    void updateList();
    void openListedPage(QListWidgetItem *item);
    void syncList();

    QString m_folder;
    QString m_languageFolder; // empty: English only
    QStringList m_pages;
    QStringList m_titles;
    QStringList m_texts; // plain text of each page, for the search
    QString m_currentPage;

    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QTextBrowser *m_browser = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_home = nullptr;
};

} // namespace qg
