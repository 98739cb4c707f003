#pragma once
// Paints the list's cells: the model gives texts, colours and fonts; the delegate gives every
// row one fixed height (25 at 96 dpi) so the view never measures a row.
#include <QStyledItemDelegate>

namespace qg {

class UserTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit UserTreeDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    int rowHeight = 25;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace qg
