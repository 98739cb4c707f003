#include "ui/style/themestyle.h"

#include "ui/style/theme.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace qg {

namespace {

// The pen for a control's outline: the focus colour while it has the keyboard focus; a disabled
// control keeps a fainter line, as its text is fainter too.
QPen outlinePen(const QStyleOption *option) {
    const ThemeColors c = Theme::colors(Theme::kindOf(option->palette));
    QColor colour = option->state & QStyle::State_HasFocus ? c.focusOutline : c.outline;
    if (!(option->state & QStyle::State_Enabled))
        colour.setAlphaF(0.5);
    return QPen(colour, 1);
}

// Fusion's rounded outline of a box, on the same pixels so it covers the faint one exactly.
void roundedOutline(QPainter *painter, const QRect &rect, const QPen &pen) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(0, 0, -1, -1), 2, 2);
    painter->restore();
}

} // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("themeStyle"));
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    switch (element) {
    case PE_FrameLineEdit:
        roundedOutline(painter, option->rect, outlinePen(option));
        break;
    case PE_PanelButtonCommand:
        // Fusion leaves the button's top pixel row to its shadow.
        roundedOutline(painter, option->rect.adjusted(0, 1, 0, 0), outlinePen(option));
        break;
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->translate(0.5, 0.5);
        painter->setPen(outlinePen(option));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        break;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
        painter->setPen(outlinePen(option));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(r);
        painter->restore();
        break;
    }
    default:
        break;
    }
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox) {
        auto const *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
        if (spin && spin->frame)
            roundedOutline(painter, option->rect, outlinePen(option));
    }
}

} // namespace qg
