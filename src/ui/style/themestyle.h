#pragma once
// The application's style: Fusion, which takes every colour from the palette, with the outlines
// of edit boxes, spin boxes, check boxes, radio buttons and push buttons drawn over in the
// theme's outline colour. Fusion derives those outlines from the window colour, which leaves
// them nearly invisible on a dark window and faint on a light one.
#include <QProxyStyle>

namespace qg {

class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

} // namespace qg
