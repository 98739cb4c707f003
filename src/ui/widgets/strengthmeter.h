#pragma once
// The five strength bars under a password box: ShapePass1 (leftmost) to ShapePass5.
#include <QColor>
#include <QWidget>

namespace qg {

// One bar: a small filled rectangle whose outline and fill share one colour.
class Shape : public QWidget {
    Q_OBJECT
public:
    explicit Shape(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {34, 6}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

class StrengthBars : public QWidget {
    Q_OBJECT
public:
    explicit StrengthBars(QWidget *parent = nullptr);
    // All bars grey, then the first N in the colour of the score's band.
    void paint(int score);
    // Shows or hides the five bars themselves (the row keeps its place in the layout).
    void setBarsVisible(bool visible);
    bool barsVisible() const;
    Shape *bar(int index) const { return m_bars[index]; } // 0..4
    int litBars() const;                                  // bars not in the idle grey

private:
    Shape *m_bars[5] = {};
};

} // namespace qg
