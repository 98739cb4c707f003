#include "ui/widgets/lockpanel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qg {

LockPanel::LockPanel(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("lockPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);

    m_warningLabel = new QLabel(tr("This file is password protected. Press anywhere to unlock."), this);
    m_warningLabel->setObjectName(QStringLiteral("lockWarningLabel"));
    m_warningLabel->setAlignment(Qt::AlignCenter);
    m_warningLabel->setWordWrap(true);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(25);
    m_warningLabel->setFont(font);
    // The label passes its presses on, so the whole panel is one button.
    m_warningLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_warningLabel);

    // Follows the size of what it covers.
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void LockPanel::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    QFrame::mousePressEvent(event);
}

void LockPanel::keyPressEvent(QKeyEvent *event) {
    // Keyboard users unlock with Enter or Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool LockPanel::focusNextPrevChild(bool next) {
    if (isVisible())
        return true; // the focus stays: Enter or Space is the way on
    return QFrame::focusNextPrevChild(next);
}

bool LockPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QFrame::eventFilter(watched, event);
}

} // namespace qg
