#include "ui/widgets/searchbar.h"

#include "model/users.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <algorithm>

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

bool containsAsciiUpper(QStringView haystack, QStringView upperNeedle) {
    const qsizetype n = haystack.size(), m = upperNeedle.size();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    const char16_t *h = reinterpret_cast<const char16_t *>(haystack.data());
    const char16_t *p = reinterpret_cast<const char16_t *>(upperNeedle.data());
    const char16_t first = p[0];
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
    return containsAsciiUpper(u.username, upperNeedle) || containsAsciiUpper(u.name, upperNeedle) ||
           containsAsciiUpper(u.email, upperNeedle) || containsAsciiUpper(u.comments, upperNeedle) ||
           (passwordsShown && containsAsciiUpper(u.password, upperNeedle));
}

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
    setObjectName(QStringLiteral("EditSearchUsers"));
    setPlaceholderText(QStringLiteral(" Search users (CTRL+F)"));
    addAction(Theme::icon(QStringLiteral("system-search")), QLineEdit::LeadingPosition);
    m_clear = addAction(clearIcon(), QLineEdit::TrailingPosition);
    m_clear->setToolTip(QStringLiteral("Clear Text"));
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
    if (m_keyDown && m_keyDown(event))
        return;
    // Characters (Escape, Enter) the box would otherwise beep at or insert.
    if (m_keyPress && !event->text().isEmpty() && m_keyPress(event))
        return;
    QLineEdit::keyPressEvent(event);
}

SearchBar::SearchBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelSearch"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    m_edit = new SearchEdit(this);
    m_edit->setClearButtonEnabled(false);
    m_edit->setMinimumWidth(320);
    row->addWidget(m_edit, 1);
}

} // namespace qg
