#pragma once
// LockPanel: the sunken panel that hides the list of a locked window. A press anywhere on it,
// its text included, asks for the file password. While shown it keeps the keyboard focus:
// Tab does not lead away from it.
#include <QFrame>

class QLabel;

namespace qg {

class LockPanel : public QFrame {
    Q_OBJECT
public:
    explicit LockPanel(QWidget *parent);
    QLabel *m_warningLabel = nullptr;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace qg
