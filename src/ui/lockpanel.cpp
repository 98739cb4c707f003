/*
 * Covers its parent widget and turns a left click, Enter or Space into the clicked signal. It only
 * reports the wish to unlock; whoever is connected does the rest and shows or hides the panel. An
 * event filter on the parent keeps the panel's size equal to the parent's.
 */
#include "ui/lockpanel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qg {

TLockPanel::TLockPanel(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelLocked"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    // Without a focus policy a plain frame gets no key presses, and keyPressEvent would not run.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);

    LabelWarning = new QLabel(QStringLiteral("This file is password protected. Press anywhere to unlock."), this);
    LabelWarning->setObjectName(QStringLiteral("LabelWarning"));
    LabelWarning->setAlignment(Qt::AlignCenter);
    LabelWarning->setWordWrap(true);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(25);
    LabelWarning->setFont(font);
    // The label passes its presses on, so the whole panel is one button.
    LabelWarning->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelWarning);

    // Follows the size of what it covers.
    if (parent)
        parent->installEventFilter(this);
    // Starts out hidden, so it must be shown explicitly when needed.
    hide();
}

void TLockPanel::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TLockPanel::keyPressEvent(QKeyEvent *event) {
    // Keyboard users unlock with Enter or Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool TLockPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed; passing on the base result lets the parent handle it as usual.
    return QFrame::eventFilter(watched, event);
}

} // namespace qg
