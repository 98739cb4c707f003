#pragma once
#include <QColor>
#include <QWidget>

namespace qg {

// One bar: a small filled rectangle whose outline and fill share one colour.
class StrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit StrengthBar(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {34, 6}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

} // namespace qg
