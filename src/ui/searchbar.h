#pragma once
// The search bar above the user list: one search box whose clear button shows only while it
// holds text. The window decides what the keys do; the box only reports them.
#include <QFrame>
#include <QLineEdit>
#include <functional>

class QAction;

namespace qg {

struct TUsers;

// Upper-cases the ASCII letters a..z only, as the search and the sort compare.
QString AsciiUpper(const QString &text);
// True when needle (already upper-cased) occurs in the upper-cased haystack; no copies made.
bool ContainsAsciiUpper(QStringView haystack, QStringView upperNeedle);
// Whether a user matches the search text (already upper-cased): an empty text matches all;
// the password takes part only while passwords are shown.
bool UserMatchesSearch(const TUsers &user, QStringView upperNeedle, bool passwordsShown);

class TSearchEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSearchEdit(QWidget *parent = nullptr);
    QAction *ClearButton() const { return fClear; }

    // Return true to take the key from the box.
    std::function<bool(QKeyEvent *)> KeyDown;
    std::function<bool(QKeyEvent *)> KeyPress;

signals:
    void clearClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAction *fClear;
};

class TSearchBar : public QFrame {
    Q_OBJECT
public:
    explicit TSearchBar(QWidget *parent = nullptr);
    TSearchEdit *Edit() const { return fEdit; }

private:
    TSearchEdit *fEdit;
};

} // namespace qg
