#pragma once
// The tree list of sites and users ("Lista"): a QTreeView over TListModel that passes its
// mouse and key events to the main window's handlers.
#include <QTreeView>

namespace qg {

class TFrmMain;
class TListDelegate;

class TLista : public QTreeView {
    Q_OBJECT
public:
    explicit TLista(TFrmMain *owner);
    TListDelegate *Delegate() const { return fDelegate; }
    Qt::MouseButton LastButton() const { return fLastButton; }
    // Every row is 25 pixels high at 96 dpi, scaled to the screen's pixels per inch.
    void UpdateRowHeight();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void ListaNodeClick(const QModelIndex &index);
    TFrmMain *fOwner;
    TListDelegate *fDelegate;
    Qt::MouseButton fLastButton = Qt::NoButton;
    QModelIndex fPressed;
};

} // namespace qg
