/*
 * Draws a strength meter as five small bars. Paint asks StrengthMeter for a count and a colour and
 * hands each bar its colour; a bar repaints only when that changes. Showing and hiding is separate
 * from colouring, so hidden bars keep their colours.
 */
#include "ui_common_meter.h"

#include "crypto/strength.h"

#include <QHBoxLayout>
#include <QPainter>

namespace qg {

namespace {
QColor Rgb(uint32_t rgb)
{
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}
} // namespace

TShape::TShape(QWidget *parent) : QWidget(parent), fColor(Rgb(kMeterIdleColor))
{
    setFixedSize(34, 6);
}

void TShape::SetColor(const QColor &color)
{
    if (fColor == color)
        return;
    fColor = color;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(fColor);
    p.setBrush(fColor);
    // The one-pixel pen adds a pixel at the right and bottom, so a 33 by 5 rectangle fills the 34
    // by 6 widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TStrengthBars::TStrengthBars(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(3);
    for (int i = 0; i < 5; ++i) {
        fBars[i] = new TShape(this);
        fBars[i]->setObjectName(QStringLiteral("ShapePass%1").arg(i + 1));
        row->addWidget(fBars[i]);
    }
    row->addStretch(1);
    // Hidden bars must not make the rows below jump.
    QSizePolicy sp = sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    for (TShape *bar : fBars)
        bar->setSizePolicy(sp);
}

void TStrengthBars::Paint(int score)
{
    const TStrengthMeter meter = StrengthMeter(score);
    for (int i = 0; i < 5; ++i)
        fBars[i]->SetColor(Rgb(i < meter.Bars ? meter.Color : kMeterIdleColor));
}

void TStrengthBars::SetBarsVisible(bool visible)
{
    for (TShape *bar : fBars)
        bar->setVisible(visible);
}

bool TStrengthBars::BarsVisible() const
{
    // isHidden tells the bar's own setting, where isVisible would also be false while the window
    // is not shown.
    return !fBars[0]->isHidden();
}

int TStrengthBars::LitBars() const
{
    int n = 0;
    for (TShape *bar : fBars)
        if (bar->Color() != Rgb(kMeterIdleColor))
            ++n;
    return n;
}

} // namespace qg
