// Dragging users from one site to another in the list: the drop rules, the drop mark and the
// collapsed site that opens when the mouse rests on it. The move itself is the window's.
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/usertreeview.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

namespace qg {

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
