/*
 * Holds the text comparison of the user search and the frame around the search box.
 * userMatchesSearch tries one needle on several fields of a record through containsAsciiUpper.
 * Only a to z are folded, so an accented letter matches in its own case alone.
 */
#include "ui/widgets/searchbar.h"

#include "model/users.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace qg {

QString asciiUpper(const QString &text) {
    QString s = text;
    for (QChar &c : s)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    return s;
}

static inline char16_t Up(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Only the haystack is folded, so a needle still holding a letter a to z finds nothing. "ANN" in
// "Joanna" matches at i = 2.
bool containsAsciiUpper(QStringView haystack, QStringView upperNeedle) {
    const qsizetype n = haystack.size(), m = upperNeedle.size();
    // Must come before p[0] is read, which an empty needle does not have.
    if (m == 0)
        return true;
    if (m > n)
        return false;
    const char16_t *h = reinterpret_cast<const char16_t *>(haystack.data());
    const char16_t *p = reinterpret_cast<const char16_t *>(upperNeedle.data());
    const char16_t first = p[0];
    // Stopping at n - m keeps h[i + j] within the haystack.
    for (qsizetype i = 0; i <= n - m; ++i) {
        if (Up(h[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < m && Up(h[i + j]) == p[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

bool userMatchesSearch(const Record &u, QStringView upperNeedle, bool passwordsShown) {
    if (upperNeedle.isEmpty())
        return true;
    // passwordsShown is tested first, so shownPassword is not even called while passwords are
    // hidden.
    return containsAsciiUpper(u.username, upperNeedle) || containsAsciiUpper(u.name, upperNeedle) ||
           containsAsciiUpper(u.email, upperNeedle) || containsAsciiUpper(u.comments, upperNeedle) ||
           (passwordsShown && containsAsciiUpper(shownPassword(u), upperNeedle));
}

SearchBar::SearchBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("searchBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    m_edit = new SearchEdit(this);
    // SearchEdit brings its own clear action; Qt's built-in button would be a second one.
    m_edit->setClearButtonEnabled(false);
    m_edit->setMinimumWidth(320);
    row->addWidget(m_edit, 1);
}

} // namespace qg
