#pragma once
// The search bar above the user list: one search box whose clear button shows only while it
// holds text. The window decides what the keys do; the box only reports them.
#include <QFrame>
#include <QLineEdit>
#include <functional>

class QAction;

namespace qg {

struct Record;

// Upper-cases the ASCII letters a..z only, as the search and the sort compare.
QString asciiUpper(const QString &text);
// True when needle (already upper-cased) occurs in the upper-cased haystack; no copies made.
bool containsAsciiUpper(QStringView haystack, QStringView upperNeedle);
// Whether a user matches the search text (already upper-cased): an empty text matches all;
// the password takes part only while passwords are shown.
bool userMatchesSearch(const Record &user, QStringView upperNeedle, bool passwordsShown);

class SearchEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchEdit(QWidget *parent = nullptr);
    QAction *clearButton() const { return m_clear; }

    // Return true to take the key from the box.
    std::function<bool(QKeyEvent *)> m_keyDown;
    std::function<bool(QKeyEvent *)> m_keyPress;

signals:
    void clearClicked();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Whether the key is the shortcut of one of the window's commands.
    bool isWindowShortcut(const QKeyEvent *key) const;
    QAction *m_clear;
};

class SearchBar : public QFrame {
    Q_OBJECT
public:
    explicit SearchBar(QWidget *parent = nullptr);
    SearchEdit *edit() const { return m_edit; }

private:
    SearchEdit *m_edit;
};

} // namespace qg
