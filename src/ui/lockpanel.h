#pragma once
// TLockPanel: the sunken panel that hides the list of a locked window. A press anywhere on it,
// its text included, asks for the file password.
#include <QFrame>

class QLabel;

namespace qg {

class TLockPanel : public QFrame {
    Q_OBJECT
public:
    explicit TLockPanel(QWidget *parent);
    QLabel *LabelWarning = nullptr;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace qg
