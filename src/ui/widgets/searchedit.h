#pragma once
// The search box: its clear button shows only while it holds text; the window decides what the
// keys do, the box only reports them.
#include <QLineEdit>
#include <functional>

class QAction;

namespace qg {

class SearchEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchEdit(QWidget *parent = nullptr);
    QAction *clearButton() const { return m_clear; }

    // Return true to take the key from the box.
    std::function<bool(QKeyEvent *)> onKeyDown;
    std::function<bool(QKeyEvent *)> onKeyPress;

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

} // namespace qg
