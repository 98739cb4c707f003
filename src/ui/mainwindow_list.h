#pragma once
// The tree list of sites and users ("Lista"): a QTreeView over TListModel that passes its
// mouse and key events to the main window's handlers.
#include <QHeaderView>
#include <QTreeView>

class QTimer;

namespace qg {

class TFrmMain;
class TNode;
class TListDelegate;

// The list's header; in the dark theme it draws its cells itself, as the style's light
// header would glare in a dark window.
class TListaHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TListaHeader(QWidget *parent);
    bool Dark = false;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class TLista : public QTreeView {
    Q_OBJECT
public:
    explicit TLista(TFrmMain *owner);
    TListDelegate *Delegate() const { return fDelegate; }
    TListaHeader *Header() const { return fHeader; }
    Qt::MouseButton LastButton() const { return fLastButton; }
    // Every row is 25 pixels high at 96 dpi, scaled to the screen's pixels per inch.
    void UpdateRowHeight();

    // Dragging users between sites. The source site is kept from the start of a drag to its end.
    TNode *DragSourceSite = nullptr;
    // Whether the dragged users may land next to the row at target.
    bool DropAllowed(const QModelIndex &target) const;
    // Whether a drop at pos (viewport coordinates) on target's row goes before it (its upper edge).
    bool DropBefore(const QModelIndex &target, const QPoint &pos) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void ListaNodeClick(const QModelIndex &index);
    TFrmMain *fOwner;
    TListDelegate *fDelegate;
    TListaHeader *fHeader;
    Qt::MouseButton fLastButton = Qt::NoButton;
    QModelIndex fPressed;
    // Drag and drop: where the mark shows, and the collapsed site waiting to open.
    void initDragDrop();
    void clearDropMark();
    QPersistentModelIndex fDropTarget;
    bool fDropBefore = false;
    QPersistentModelIndex fExpandCandidate;
    QTimer *fExpandTimer = nullptr;
};

} // namespace qg
