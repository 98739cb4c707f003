#include "ui/widgets/usertreeheader.h"

#include <QCursor>
#include <QPainter>
#include <QStyleOptionHeader>

namespace qg {

UserTreeHeader::UserTreeHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
    setMouseTracking(true); // hover highlight
}

void UserTreeHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (!dark) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    const bool hot = underMouse() && rect.contains(mouse);
    painter->fillRect(rect, hot ? palette().color(QPalette::Active, QPalette::Highlight) : palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(Qt::white);
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    // The title's left edge 10 pixels in, its baseline area on the cell's bottom edge.
    const QRect text = rect.adjusted(10, 0, -14, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = QRect(rect.right() - 14, rect.top(), 12, rect.height());
        opt.sortIndicator =
            sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &opt, painter, this);
    }
}

} // namespace qg
