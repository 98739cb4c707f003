#include "ui/widgets/strengthmeter.h"

#include "crypto/strength.h"

#include <QHBoxLayout>
#include <QPainter>

namespace qg {

namespace {
QColor rgb(uint32_t rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}
} // namespace

Shape::Shape(QWidget *parent) : QWidget(parent), m_color(rgb(kMeterIdleColor)) {
    setFixedSize(34, 6);
}

void Shape::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void Shape::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(m_color);
    p.setBrush(m_color);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

StrengthBars::StrengthBars(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(3);
    for (int i = 0; i < 5; ++i) {
        m_bars[i] = new Shape(this);
        m_bars[i]->setObjectName(QStringLiteral("ShapePass%1").arg(i + 1));
        row->addWidget(m_bars[i]);
    }
    row->addStretch(1);
    // Hidden bars must not make the rows below jump.
    QSizePolicy sp = sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    for (Shape *bar : m_bars)
        bar->setSizePolicy(sp);
}

void StrengthBars::paint(int score) {
    const StrengthMeter meter = strengthMeter(score);
    for (int i = 0; i < 5; ++i)
        m_bars[i]->setColor(rgb(i < meter.bars ? meter.color : kMeterIdleColor));
}

void StrengthBars::setBarsVisible(bool visible) {
    for (Shape *bar : m_bars)
        bar->setVisible(visible);
}

bool StrengthBars::barsVisible() const {
    return !m_bars[0]->isHidden();
}

int StrengthBars::litBars() const {
    int n = 0;
    for (Shape *bar : m_bars)
        if (bar->color() != rgb(kMeterIdleColor))
            ++n;
    return n;
}

} // namespace qg
