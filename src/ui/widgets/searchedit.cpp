#include "ui/widgets/searchedit.h"

#include "ui/style/theme.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <algorithm>

namespace qg {

namespace {

QIcon clearIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(5.5, 10.5), QPointF(10.5, 5.5));
    p.end();
    return QIcon(pm);
}

} // namespace

SearchEdit::SearchEdit(QWidget *parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("searchEdit"));
    setPlaceholderText(tr(" Search users (CTRL+F)"));
    addAction(Theme::icon(QStringLiteral("system-search")), QLineEdit::LeadingPosition);
    m_clear = addAction(clearIcon(), QLineEdit::TrailingPosition);
    m_clear->setToolTip(tr("Clear Text"));
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, &SearchEdit::clearClicked);
}

bool SearchEdit::isWindowShortcut(const QKeyEvent *key) const {
    const QKeySequence typed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    const QList<QAction *> actions = window()->actions();
    return std::any_of(actions.begin(), actions.end(),
                       [&typed](const QAction *a) { return a->shortcuts().contains(typed); });
}

bool SearchEdit::event(QEvent *event) {
    // The window's command keys (Ctrl+U, Ctrl+E, Ctrl+A, ...) keep their meaning while typing a
    // search; the box's own editing keys of the same combination give way to them.
    if (event->type() == QEvent::ShortcutOverride && isWindowShortcut(static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

void SearchEdit::keyPressEvent(QKeyEvent *event) {
    // A command key that reaches the box (its command is disabled) does nothing here either.
    if (isWindowShortcut(event)) {
        event->ignore();
        return;
    }
    if (onKeyDown && onKeyDown(event))
        return;
    // Characters (Escape, Enter) the box would otherwise beep at or insert.
    if (onKeyPress && !event->text().isEmpty() && onKeyPress(event))
        return;
    QLineEdit::keyPressEvent(event);
}

} // namespace qg
