#include "ui/widgets/usertreedelegate.h"

#include <QApplication>
#include <QPainter>

namespace qg {

QSize UserTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Rows are all one height; the width is what the cell needs uncut, so fitting a column to
    // its contents works. A site's name spans the row and asks for no width of its own.
    if (!index.parent().isValid())
        return QSize(40, rowHeight);
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight);
}

void UserTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Backgrounds (site rows, password bands, sort column) are painted whole, under the
    // selection, so a coloured cell keeps its colour at the row's full height.
    const QVariant bg = index.data(Qt::BackgroundRole);
    if (bg.isValid())
        painter->fillRect(option.rect, bg.value<QColor>());
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.backgroundBrush = Qt::NoBrush;
    // A site's name is written by the view across the whole row, after the cells.
    if (!index.parent().isValid())
        opt.text.clear();
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

} // namespace qg
