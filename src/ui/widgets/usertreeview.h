#pragma once
// The tree list of sites and users ("Lista"): a QTreeView over UserTreeModel that passes its
// mouse and key events to the main window's handlers.
#include <QHeaderView>
#include <QTreeView>

class QTimer;

namespace qg {

class MainWindow;
class Node;
class UserTreeDelegate;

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

class UserTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit UserTreeView(MainWindow *owner);
    UserTreeDelegate *delegate() const { return m_delegate; }
    UserTreeHeader *treeHeader() const { return m_header; }
    Qt::MouseButton lastButton() const { return m_lastButton; }
    // Every row is 25 pixels high at 96 dpi, scaled to the screen's pixels per inch.
    void updateRowHeight();

    // Dragging users between sites. The source site is kept from the start of a drag to its end.
    Node *m_dragSourceSite = nullptr;
    // Whether the dragged users may land next to the row at target.
    bool dropAllowed(const QModelIndex &target) const;
    // Whether a drop at pos (viewport coordinates) on target's row goes before it (its upper edge).
    bool dropBefore(const QModelIndex &target, const QPoint &pos) const;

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
    void listaNodeClick(const QModelIndex &index);
    MainWindow *m_owner;
    UserTreeDelegate *m_delegate;
    UserTreeHeader *m_header;
    Qt::MouseButton m_lastButton = Qt::NoButton;
    QModelIndex m_pressed;
    // Drag and drop: where the mark shows, and the collapsed site waiting to open.
    void initDragDrop();
    void clearDropMark();
    QPersistentModelIndex m_dropTarget;
    bool m_dropBefore = false;
    QPersistentModelIndex m_expandCandidate;
    QTimer *m_expandTimer = nullptr;
};

} // namespace qg
