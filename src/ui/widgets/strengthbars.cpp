#include "ui/widgets/strengthbars.h"

#include "crypto/strength.h"

#include <QHBoxLayout>
#include <QPainter>

namespace qg {

namespace {
QColor rgb(uint32_t rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}
} // namespace

StrengthBars::StrengthBars(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(3);
    for (int i = 0; i < 5; ++i) {
        m_bars[i] = new StrengthBar(this);
        m_bars[i]->setObjectName(QStringLiteral("strengthBar%1").arg(i + 1));
        row->addWidget(m_bars[i]);
    }
    row->addStretch(1);
    // Hidden bars must not make the rows below jump.
    QSizePolicy sp = sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    for (StrengthBar *bar : m_bars)
        bar->setSizePolicy(sp);
}

void StrengthBars::paint(int score) {
    const StrengthMeter meter = strengthMeter(score);
    for (int i = 0; i < 5; ++i)
        m_bars[i]->setColor(rgb(i < meter.bars ? meter.color : kMeterIdleColor));
}

void StrengthBars::setBarsVisible(bool visible) {
    for (StrengthBar *bar : m_bars)
        bar->setVisible(visible);
}

bool StrengthBars::barsVisible() const {
    return !m_bars[0]->isHidden();
}

int StrengthBars::litBars() const {
    int n = 0;
    for (StrengthBar *bar : m_bars)
        if (bar->color() != rgb(kMeterIdleColor))
            ++n;
    return n;
}

} // namespace qg
