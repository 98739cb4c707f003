#pragma once
#include <QHeaderView>

namespace qg {

// The list's header; in the dark theme it draws its cells itself, as the style's light
// header would glare in a dark window.
class UserTreeHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit UserTreeHeader(QWidget *parent);
    bool dark = false;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

} // namespace qg
