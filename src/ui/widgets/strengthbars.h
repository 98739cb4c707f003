#pragma once
// The five strength bars under a password box: ShapePass1 (leftmost) to ShapePass5.
#include "ui/widgets/strengthbar.h"

#include <QWidget>

namespace qg {

// The row of five bars.
class StrengthBars : public QWidget {
    Q_OBJECT
public:
    explicit StrengthBars(QWidget *parent = nullptr);
    // All bars grey, then the first N in the colour of the score's band.
    void paint(int score);
    // Shows or hides the five bars themselves (the row keeps its place in the layout).
    void setBarsVisible(bool visible);
    bool barsVisible() const;
    StrengthBar *bar(int index) const { return m_bars[index]; } // 0..4
    int litBars() const;                                  // bars not in the idle grey

private:
    StrengthBar *m_bars[5] = {};
};

} // namespace qg
