#pragma once
// The search bar above the user list: one search box whose clear button shows only while it
// holds text. The window decides what the keys do; the box only reports them.
#include "ui/widgets/searchedit.h"

#include <QFrame>

namespace qg {

struct Record;

// Upper-cases the ASCII letters a..z only, as the search and the sort compare.
QString asciiUpper(const QString &text);
// True when needle (already upper-cased) occurs in the upper-cased haystack; no copies made.
bool containsAsciiUpper(QStringView haystack, QStringView upperNeedle);
// Whether a user matches the search text (already upper-cased): an empty text matches all;
// the password takes part only while passwords are shown.
bool userMatchesSearch(const Record &user, QStringView upperNeedle, bool passwordsShown);

class SearchBar : public QFrame {
    Q_OBJECT
public:
    explicit SearchBar(QWidget *parent = nullptr);
    SearchEdit *edit() const { return m_edit; }

private:
    SearchEdit *m_edit;
};

} // namespace qg
