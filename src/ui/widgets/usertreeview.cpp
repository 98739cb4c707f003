#include "ui/widgets/usertreeview.h"

#include "model/sort.h"
#include "ui/widgets/usertreedelegate.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/style/theme.h"
#include "ui/common/desktopshell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionHeader>

namespace qg {

UserTreeView::UserTreeView(QWidget *parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("Lista"));
    m_header = new UserTreeHeader(this);
    setHeader(m_header);
    // One height for every row: the view never asks a row for its size, so a list of
    // 100,000 users costs nothing until rows scroll into sight.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setIconSize(QSize(20, 20));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_delegate = new UserTreeDelegate(this);
    setItemDelegate(m_delegate);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSortIndicatorShown(true);
    header()->setSectionsClickable(true);
    header()->setFixedHeight(22);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Unfocused selection stays readable, in a neutral grey.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xCC, 0xCC, 0xCC));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    setPalette(p);
    updateRowHeight();
    initDragDrop();
}

void UserTreeView::updateRowHeight() {
    const qreal dpi = screen() ? screen()->logicalDotsPerInchY() : 96.0;
    m_delegate->rowHeight = qRound(25.0 * dpi / 96.0);
    scheduleDelayedItemsLayout();
}

void UserTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // A site row's colour runs under the expand button too, as one band across the list.
    const bool site = !index.parent().isValid();
    if (site) {
        const QVariant bg = index.siblingAtColumn(0).data(Qt::BackgroundRole);
        if (bg.isValid())
            painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()),
                              bg.value<QColor>());
    }
    QTreeView::drawRow(painter, option, index);
    if (!site)
        return;
    // The site's name runs on over the empty cells of its row instead of being cut at the
    // first column's edge.
    const int main = header()->logicalIndex(0);
    const QModelIndex cell = index.siblingAtColumn(main);
    QRect r = visualRect(cell);
    r.setTop(option.rect.top());
    r.setHeight(option.rect.height());
    r.setRight(viewport()->width() - 4);
    r.adjust(4, 0, 0, 0);
    QFont f = font();
    f.setBold(true);
    painter->save();
    painter->setFont(f);
    const bool selected = selectionModel()->isSelected(index);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter->setPen(selected ? palette().color(group, QPalette::HighlightedText)
                             : cell.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(cell.data().toString(), Qt::ElideRight, r.width()));
    painter->restore();
}

void UserTreeView::mousePressEvent(QMouseEvent *event) {
    m_lastButton = event->button();
    m_pressed = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    emit selectionTouched(); // a click into empty space or a Ctrl+click on the last selected row
}

UserTreeModel *UserTreeView::treeModel() const {
    return static_cast<UserTreeModel *>(model());
}

void UserTreeView::mouseMoveEvent(QMouseEvent *event) {
    bool hand = false;
    if ((m_clickOnEmail && m_clickOnEmail())) {
        const QModelIndex i = indexAt(event->position().toPoint());
        const Node *n = treeModel()->nodeOf(i);
        hand = n && !n->isSite() && i.column() == EmailColumn && !n->data.email.isEmpty();
    }
    if (hand)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QTreeView::mouseMoveEvent(event);
}

void UserTreeView::mouseReleaseEvent(QMouseEvent *event) {
    const QModelIndex i = indexAt(event->position().toPoint());
    QTreeView::mouseReleaseEvent(event);
    emit selectionTouched();
    if (i.isValid() && i == m_pressed)
        nodeClicked(i);
}

void UserTreeView::nodeClicked(const QModelIndex &index) {
    if (!(m_clickOnEmail && m_clickOnEmail()) || index.column() != EmailColumn || m_lastButton != Qt::LeftButton)
        return;
    const Node *n = treeModel()->nodeOf(index);
    if (!n || n->isSite())
        return;
    const QString &email = n->data.email;
    const QString target = email.contains(QLatin1Char('@')) ? QStringLiteral("MAILTO:") + email : email;
    if (!target.isEmpty())
        shellOpen(target);
}

void UserTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
    m_lastButton = event->button();
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit editRequested();
}

void UserTreeView::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        emit editRequested();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
    emit selectionTouched();
}

void UserTreeView::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex i = indexAt(event->pos());
        // A right click selects the row under it unless it is part of the selection already.
        if (i.isValid() && !selectionModel()->isSelected(i))
            setCurrentIndex(i);
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("CmdContextMenu"));
    for (qsizetype g = 0; g < m_menuGroups.size(); ++g) {
        if (g > 0)
            menu.addSeparator();
        menu.addActions(m_menuGroups[g]);
    }
    menu.exec(event->globalPos());
}

} // namespace qg
