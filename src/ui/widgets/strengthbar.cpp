/*
 * Paints a small bar of fixed size in one colour, idle at first; setColor repaints only on a real
 * change.
 */
#include "ui/widgets/strengthbar.h"

#include "crypto/strength.h"

#include <QPainter>

namespace qg {

namespace {
// Sets full alpha: 0x112233 becomes 0xFF112233.
QColor rgb(uint32_t rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}
} // namespace

StrengthBar::StrengthBar(QWidget *parent) : QWidget(parent), m_color(rgb(kMeterIdleColor)) {
    setFixedSize(34, 6);
}

void StrengthBar::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void StrengthBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(m_color);
    p.setBrush(m_color);
    // The outline adds a pixel right and below, hence the smaller rectangle.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace qg
