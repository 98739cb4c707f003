#pragma once
// The five strength bars under a password box: ShapePass1 (leftmost) to ShapePass5.
#include <QColor>
#include <QWidget>

namespace qg {

// One bar: a small filled rectangle whose outline and fill share one colour.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget *parent = nullptr);
    QColor Color() const { return fColor; }
    void SetColor(const QColor &color);
    QSize sizeHint() const override { return {34, 6}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor fColor;
};

class TStrengthBars : public QWidget {
    Q_OBJECT
public:
    explicit TStrengthBars(QWidget *parent = nullptr);
    // All bars grey, then the first N in the colour of the score's band.
    void Paint(int score);
    // Shows or hides the five bars themselves (the row keeps its place in the layout).
    void SetBarsVisible(bool visible);
    bool BarsVisible() const;
    TShape *Bar(int index) const { return fBars[index]; } // 0..4
    int LitBars() const;                                  // bars not in the idle grey

private:
    TShape *fBars[5] = {};
};

} // namespace qg
