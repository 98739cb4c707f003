/*
 * Holds the search box and the test that decides which users its text finds. The search text must
 * pass through AsciiUpper first: UserMatchesSearch and ContainsAsciiUpper fold the text they look
 * in, not the needle, so a lower-case ASCII letter in the needle matches nothing. Key presses go
 * to the KeyDown and KeyPress hooks before QLineEdit sees them, and a click on the cross is passed
 * on as clearClicked.
 */
#include "ui/searchbar.h"

#include "model/users.h"
#include "ui/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace qg {

QString AsciiUpper(const QString &text) {
    QString s = text;
    for (QChar &c : s)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    return s;
}

static inline char16_t Up(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool ContainsAsciiUpper(QStringView haystack, QStringView upperNeedle) {
    const qsizetype n = haystack.size(), m = upperNeedle.size();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    const char16_t *h = reinterpret_cast<const char16_t *>(haystack.data());
    const char16_t *p = reinterpret_cast<const char16_t *>(upperNeedle.data());
    const char16_t first = p[0];
    // The last start is n - m: with n = 5 and m = 3, i stops at 2, so h[i + j] ends at index 4.
    // The size check above keeps the bound from going negative.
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

bool UserMatchesSearch(const TUsers &u, QStringView upperNeedle, bool passwordsShown) {
    if (upperNeedle.isEmpty())
        return true;
    return ContainsAsciiUpper(u.Username, upperNeedle) || ContainsAsciiUpper(u.Name, upperNeedle) ||
           ContainsAsciiUpper(u.Email, upperNeedle) || ContainsAsciiUpper(u.Comments, upperNeedle) ||
           (passwordsShown && ContainsAsciiUpper(u.Password, upperNeedle));
}

namespace {

QIcon ClearIcon() {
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

TSearchEdit::TSearchEdit(QWidget *parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("EditSearchUsers"));
    setPlaceholderText(QStringLiteral(" Search users (CTRL+F)"));
    addAction(TTheme::Icon(QStringLiteral("system-search")), QLineEdit::LeadingPosition);
    fClear = addAction(ClearIcon(), QLineEdit::TrailingPosition);
    fClear->setToolTip(QStringLiteral("Clear Text"));
    fClear->setVisible(false);
    connect(fClear, &QAction::triggered, this, &TSearchEdit::clearClicked);
}

// KeyDown gets the first say; KeyPress runs after it and only for keys that carry text, so arrow
// keys reach KeyDown alone. An unset hook is skipped, as calling an empty std::function throws.
void TSearchEdit::keyPressEvent(QKeyEvent *event) {
    if (KeyDown && KeyDown(event))
        return;
    // Characters (Escape, Enter) the box would otherwise beep at or insert.
    if (KeyPress && !event->text().isEmpty() && KeyPress(event))
        return;
    QLineEdit::keyPressEvent(event);
}

TSearchBar::TSearchBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelSearch"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    fEdit = new TSearchEdit(this);
    // TSearchEdit adds its own clear action, so Qt's built-in one stays off.
    fEdit->setClearButtonEnabled(false);
    fEdit->setMinimumWidth(320);
    row->addWidget(fEdit, 1);
}

} // namespace qg
