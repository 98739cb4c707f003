// Dragging users from one site to another in the list: the drop rules, the drop mark and the
// collapsed site that opens when the mouse rests on it. The move itself is the window's.
#include "ui/listmodel.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"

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

void TLista::initDragDrop() {
    setDragEnabled(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false); // the mark is drawn here, by our own rules
    fExpandTimer = new QTimer(this);
    fExpandTimer->setSingleShot(true);
    fExpandTimer->setInterval(kAutoExpandMs);
    connect(fExpandTimer, &QTimer::timeout, this, [this] {
        TNode *site = fOwner->ListModel->NodeOf(fExpandCandidate);
        if (site && site->IsSite())
            fOwner->Document()->SetExpanded(site, true);
        fExpandCandidate = QPersistentModelIndex();
    });
}

bool TLista::DropAllowed(const QModelIndex &target) const {
    const TNode *n = fOwner->ListModel->NodeOf(target);
    return DragSourceSite && n && !n->IsSite() && n->Parent() != DragSourceSite;
}

bool TLista::DropBefore(const QModelIndex &target, const QPoint &pos) const {
    const QRect r = visualRect(target);
    return pos.y() < r.top() + qMax(2, r.height() / 4);
}

void TLista::startDrag(Qt::DropActions) {
    TNode *pressed = fOwner->ListModel->NodeOf(fPressed);
    if (!pressed || pressed->IsSite())
        return;
    DragSourceSite = pressed->Parent();
    auto *mime = new QMimeData;
    mime->setData(kUsersMime, QByteArray());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    DragSourceSite = nullptr;
    fExpandTimer->stop();
    fExpandCandidate = QPersistentModelIndex();
    clearDropMark();
}

void TLista::dragEnterEvent(QDragEnterEvent *event) {
    if (event->source() == this && DragSourceSite && event->mimeData()->hasFormat(kUsersMime))
        event->accept();
    else
        event->ignore();
}

void TLista::dragMoveEvent(QDragMoveEvent *event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex target = indexAt(pos).siblingAtColumn(0);
    const TNode *n = fOwner->ListModel->NodeOf(target);

    if (n && n->IsSite() && !isExpanded(target)) {
        if (fExpandCandidate != target) {
            fExpandCandidate = target;
            fExpandTimer->start();
        }
    } else {
        fExpandCandidate = QPersistentModelIndex();
        fExpandTimer->stop();
    }

    if (event->source() == this && DropAllowed(target)) {
        fDropTarget = target;
        fDropBefore = DropBefore(target, pos);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        fDropTarget = QPersistentModelIndex();
        event->ignore();
    }
    const int margin = autoScrollMargin();
    if (pos.y() < margin || pos.y() > viewport()->height() - margin)
        startAutoScroll();
    viewport()->update();
}

void TLista::dragLeaveEvent(QDragLeaveEvent *event) {
    fExpandTimer->stop();
    fExpandCandidate = QPersistentModelIndex();
    clearDropMark();
    stopAutoScroll();
    event->accept();
}

void TLista::dropEvent(QDropEvent *event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex target = indexAt(pos).siblingAtColumn(0);
    fExpandTimer->stop();
    clearDropMark();
    stopAutoScroll();
    if (event->source() != this || !DropAllowed(target)) {
        event->ignore();
        return;
    }
    const bool before = DropBefore(target, pos);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    fOwner->ListaDragDrop(fOwner->ListModel->NodeOf(target), before);
}

void TLista::clearDropMark() {
    if (!fDropTarget.isValid())
        return;
    fDropTarget = QPersistentModelIndex();
    viewport()->update();
}

void TLista::paintEvent(QPaintEvent *event) {
    QTreeView::paintEvent(event);
    if (!fDropTarget.isValid())
        return;
    const QRect r = visualRect(fDropTarget);
    if (!r.isValid())
        return;
    // A line across the list on the edge where the users would go.
    const int y = fDropBefore ? r.top() : r.bottom();
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    p.drawLine(0, y, viewport()->width(), y);
}

} // namespace qg
