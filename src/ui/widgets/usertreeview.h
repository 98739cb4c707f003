#pragma once
// The tree list of sites and users: a QTreeView over UserTreeModel. What the window
// does with a double click, Enter or a drop it learns from the view's signals.
#include "ui/widgets/usertreeheader.h"

#include <QTreeView>
#include <functional>

class QTimer;

namespace qg {

class Node;
class UserTreeModel;
class UserTreeDelegate;

class UserTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit UserTreeView(QWidget *parent = nullptr);
    // Whether a click on an e-mail address opens it (asked at each move and click).
    void setClickOnEmail(std::function<bool()> enabled) { m_clickOnEmail = std::move(enabled); }
    // The context menu: groups of actions with separators between them.
    void setContextMenuActions(const QList<QList<QAction *>> &groups) { m_menuGroups = groups; }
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

signals:
    // A double click or Enter on the list: edit the current user or site.
    void editRequested();
    // The dragged users were dropped next to target, before or after it.
    void usersDropped(qg::Node *target, bool before);
    // A click or a key may have left the list without a selection; the window restores one.
    void selectionTouched();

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
    void nodeClicked(const QModelIndex &index);
    UserTreeModel *treeModel() const;
    std::function<bool()> m_clickOnEmail;
    QList<QList<QAction *>> m_menuGroups;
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
