#include "ui/widgets/usertreeview.h"

#include "model/sort.h"
#include "ui/widgets/usertreedelegate.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/style/theme.h"
#include "ui/common/desktopshell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QMimeData>
#include <QDragMoveEvent>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionHeader>

namespace qg {

UserTreeView::UserTreeView(QWidget *parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("userList"));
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
    menu.setObjectName(QStringLiteral("userListMenu"));
    for (qsizetype g = 0; g < m_menuGroups.size(); ++g) {
        if (g > 0)
            menu.addSeparator();
        menu.addActions(m_menuGroups[g]);
    }
    menu.exec(event->globalPos());
}

// ---- dragging users from one site to another: the drop rules, the drop mark and the collapsed
// site that opens when the mouse rests on it. The move itself is the window's.
namespace {

// Private to this list: nothing outside it can be dropped here, and our rows go nowhere else.
const QString kUsersMime = QStringLiteral("application/x-quillgate-users");
// How long a collapsed site must stay under the mouse before it opens.
constexpr int kAutoExpandMs = 600;

} // namespace

void UserTreeView::initDragDrop() {
    setDragEnabled(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false); // the mark is drawn here, by our own rules
    m_expandTimer = new QTimer(this);
    m_expandTimer->setSingleShot(true);
    m_expandTimer->setInterval(kAutoExpandMs);
    connect(m_expandTimer, &QTimer::timeout, this, [this] {
        Node *site = treeModel()->nodeOf(m_expandCandidate);
        if (site && site->isSite())
            treeModel()->document()->setExpanded(site, true);
        m_expandCandidate = QPersistentModelIndex();
    });
}

bool UserTreeView::dropAllowed(const QModelIndex &target) const {
    const Node *n = treeModel()->nodeOf(target);
    return m_dragSourceSite && n && !n->isSite() && n->parent() != m_dragSourceSite;
}

bool UserTreeView::dropBefore(const QModelIndex &target, const QPoint &pos) const {
    const QRect r = visualRect(target);
    return pos.y() < r.top() + qMax(2, r.height() / 4);
}

void UserTreeView::startDrag(Qt::DropActions) {
    Node *pressed = treeModel()->nodeOf(m_pressed);
    if (!pressed || pressed->isSite())
        return;
    m_dragSourceSite = pressed->parent();
    auto *mime = new QMimeData;
    mime->setData(kUsersMime, QByteArray());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    m_dragSourceSite = nullptr;
    m_expandTimer->stop();
    m_expandCandidate = QPersistentModelIndex();
    clearDropMark();
}

void UserTreeView::dragEnterEvent(QDragEnterEvent *event) {
    if (event->source() == this && m_dragSourceSite && event->mimeData()->hasFormat(kUsersMime))
        event->accept();
    else
        event->ignore();
}

void UserTreeView::dragMoveEvent(QDragMoveEvent *event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex target = indexAt(pos).siblingAtColumn(0);
    const Node *n = treeModel()->nodeOf(target);

    if (n && n->isSite() && !isExpanded(target)) {
        if (m_expandCandidate != target) {
            m_expandCandidate = target;
            m_expandTimer->start();
        }
    } else {
        m_expandCandidate = QPersistentModelIndex();
        m_expandTimer->stop();
    }

    if (event->source() == this && dropAllowed(target)) {
        m_dropTarget = target;
        m_dropBefore = dropBefore(target, pos);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        m_dropTarget = QPersistentModelIndex();
        event->ignore();
    }
    const int margin = autoScrollMargin();
    if (pos.y() < margin || pos.y() > viewport()->height() - margin)
        startAutoScroll();
    viewport()->update();
}

void UserTreeView::dragLeaveEvent(QDragLeaveEvent *event) {
    m_expandTimer->stop();
    m_expandCandidate = QPersistentModelIndex();
    clearDropMark();
    stopAutoScroll();
    event->accept();
}

void UserTreeView::dropEvent(QDropEvent *event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex target = indexAt(pos).siblingAtColumn(0);
    m_expandTimer->stop();
    clearDropMark();
    stopAutoScroll();
    if (event->source() != this || !dropAllowed(target)) {
        event->ignore();
        return;
    }
    const bool before = dropBefore(target, pos);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit usersDropped(treeModel()->nodeOf(target), before);
}

void UserTreeView::clearDropMark() {
    if (!m_dropTarget.isValid())
        return;
    m_dropTarget = QPersistentModelIndex();
    viewport()->update();
}

void UserTreeView::paintEvent(QPaintEvent *event) {
    QTreeView::paintEvent(event);
    if (!m_dropTarget.isValid())
        return;
    const QRect r = visualRect(m_dropTarget);
    if (!r.isValid())
        return;
    // A line across the list on the edge where the users would go.
    const int y = m_dropBefore ? r.top() : r.bottom();
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    p.drawLine(0, y, viewport()->width(), y);
}

} // namespace qg
