/*
 * Paints the tree of sites and users, turns mouse and keyboard input on it into window commands,
 * and applies the theme, sort order and status text that go with it. A press stores the button and
 * the cell, and the release acts only if it ends on that same cell. Edits go through the window's
 * action and sorting goes through the document, so the view changes no data itself. Colours and
 * flags reach the rows in one appearance object given to the model, which has to be refreshed
 * whenever the theme, the sort column or an option behind it changes.
 */
#include "ui/mainwindow_list.h"

#include "model/sort.h"
#include "ui/listdelegate.h"
#include "ui/listmodel.h"
#include "ui/mainwindow.h"
#include "ui/sitetabs.h"
#include "ui/theme.h"
#include "ui/ui_common_shell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionHeader>

namespace qg {

TListaHeader::TListaHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
    setMouseTracking(true); // hover highlight
}

void TListaHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    // Only the dark theme is painted by hand; otherwise the style draws the whole cell, sort arrow
    // included.
    if (!Dark) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The section's rectangle is in viewport coordinates, so the global cursor position is mapped
    // there before the test. underMouse() drops the highlight once the mouse has left the header.
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    const bool hot = underMouse() && rect.contains(mouse);
    painter->fillRect(rect, hot ? QColor(0x77, 0x77, 0x77) : palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(Qt::white);
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    // The title's left edge 10 pixels in, its baseline area on the cell's bottom edge.
    const QRect text = rect.adjusted(10, 0, -14, 0);
    // The margins leave room for the arrow on the right: a cell 100 pixels wide gives the title
    // 76, and a longer one ends in an ellipsis.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = QRect(rect.right() - 14, rect.top(), 12, rect.height());
        opt.sortIndicator =
            sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &opt, painter, this);
    }
}

TLista::TLista(TFrmMain *owner) : QTreeView(owner), fOwner(owner) {
    setObjectName(QStringLiteral("Lista"));
    // The custom header goes in first, because the header() calls further down configure whichever
    // header is installed at that moment.
    fHeader = new TListaHeader(this);
    setHeader(fHeader);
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
    // Has to exist before UpdateRowHeight() below, which writes the height straight into it.
    fDelegate = new TListDelegate(this);
    setItemDelegate(fDelegate);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // The arrow is only a display here: the view's own sorting is not switched on, and
    // TFrmMain::ListaHeaderClick sorts the document and then sets the arrow.
    header()->setSortIndicatorShown(true);
    header()->setSectionsClickable(true);
    header()->setFixedHeight(22);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Unfocused selection stays readable, in a neutral grey.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xCC, 0xCC, 0xCC));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    setPalette(p);
    UpdateRowHeight();
    initDragDrop();
}

void TLista::UpdateRowHeight() {
    // 96 dpi stands in while the view has no screen. At 144 dpi the sum is 25 * 144 / 96 = 37.5,
    // which rounds to 38.
    const qreal dpi = screen() ? screen()->logicalDotsPerInchY() : 96.0;
    fDelegate->RowHeight = qRound(25.0 * dpi / 96.0);
    // RowHeight is a plain field, so the view learns of the change only through a new layout.
    scheduleDelayedItemsLayout();
}

void TLista::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // A site row's colour runs under the expand button too, as one band across the list.
    const bool site = !index.parent().isValid();
    if (site) {
        // The colour is read from column 0 whichever cell is being drawn, and it is laid down
        // before the base class paints, so the row's contents stay on top.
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
    // Sections can be dragged into another order, so the name is taken from the column that now
    // stands leftmost, not from logical column 0.
    const QModelIndex cell = index.siblingAtColumn(main);
    // Only the left edge of this rectangle is kept, since it carries the tree's indentation; top
    // and height come from the row, and the right edge from the viewport.
    QRect r = visualRect(cell);
    r.setTop(option.rect.top());
    r.setHeight(option.rect.height());
    r.setRight(viewport()->width() - 4);
    r.adjust(4, 0, 0, 0);
    QFont f = font();
    f.setBold(true);
    // The bold font and the pen must not leak into the rows painted next with the same painter.
    // The font is set before the text is measured, so the ellipsis is worked out for bold letters.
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

void TLista::mousePressEvent(QMouseEvent *event) {
    // Both values are stored before the base class handles the press. ListaNodeClick reads the
    // button, mouseReleaseEvent compares the cell, and startDrag finds the source site through it.
    fLastButton = event->button();
    fPressed = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void TLista::mouseMoveEvent(QMouseEvent *event) {
    // The hand shows only over a non-empty email cell of a user row while the option is on. Mouse
    // tracking, set in the constructor, makes this work with no button held.
    bool hand = false;
    if (fOwner->AppOptions.ClickOnEmail) {
        const QModelIndex i = indexAt(event->position().toPoint());
        const TNode *n = fOwner->ListModel->NodeOf(i);
        hand = n && !n->IsSite() && i.column() == colEmail && !n->Data.Email.isEmpty();
    }
    if (hand)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QTreeView::mouseMoveEvent(event);
}

void TLista::mouseReleaseEvent(QMouseEvent *event) {
    // The cell is looked up before the base class runs, as its handling may change the layout
    // under the mouse. Pressing on one cell and releasing on another is no click.
    const QModelIndex i = indexAt(event->position().toPoint());
    QTreeView::mouseReleaseEvent(event);
    if (i.isValid() && i == fPressed)
        ListaNodeClick(i);
}

void TLista::ListaNodeClick(const QModelIndex &index) {
    // The release handler calls this for every button, so the left-button test has to be made
    // here.
    if (!fOwner->AppOptions.ClickOnEmail || index.column() != colEmail || fLastButton != Qt::LeftButton)
        return;
    const TNode *n = fOwner->ListModel->NodeOf(index);
    if (!n || n->IsSite())
        return;
    const QString &email = n->Data.Email;
    const QString target = email.contains(QLatin1Char('@')) ? QStringLiteral("MAILTO:") + email : email;
    if (!target.isEmpty())
        ShellOpen(target);
}

void TLista::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second press of a double click arrives here and not in mousePressEvent, so the button is
    // recorded here too.
    fLastButton = event->button();
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        fOwner->ListaEditUser();
}

void TLista::keyPressEvent(QKeyEvent *event) {
    // Shift+Enter opens the editor as well; with Ctrl or Alt the key goes on to the tree.
    // Returning early keeps the tree from also treating Enter as an activation.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        fOwner->ListaEditUser();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TLista::contextMenuEvent(QContextMenuEvent *event) {
    // The menu key has no row under a pointer, so it leaves the selection as it is.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex i = indexAt(event->pos());
        // A right click selects the row under it unless it is part of the selection already.
        if (i.isValid() && !selectionModel()->isSelected(i))
            setCurrentIndex(i);
    }
    // The menu borrows the window's own actions, so their enabled state and handlers are the same
    // here as elsewhere. exec() blocks until the menu closes, which is why it can live on the
    // stack.
    const TCommands &c = fOwner->Cmd;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("CmdContextMenu"));
    menu.addActions({c.CmdAddUser, c.CmdEditUser, c.CmdCloneUser, c.CmdDeleteUser});
    menu.addSeparator();
    menu.addActions({c.CmdCopyUserName, c.CmdCopyPassword, c.CmdCopyName, c.CmdCopyEmail});
    menu.addSeparator();
    menu.addAction(c.CmdSelectAll);
    menu.addSeparator();
    menu.addActions({c.CmdCollpaseAll, c.CmdExpandAll});
    menu.exec(event->globalPos());
}

// ---- list look and sorting -------------------------------------------------------------------

bool TFrmMain::PasswordsHidden() const {
    // Counts as not hidden as long as the action has not been created.
    return Cmd.CmdHidePasswords && Cmd.CmdHidePasswords->isChecked();
}

void TFrmMain::ApplyTheme(bool dark) {
    AppOptions.DarkTheme = dark;
    // The base is the style's standard palette and not the current one, so switching back and
    // forth does not pile one theme on another.
    const QPalette standard = QApplication::style()->standardPalette();
    const QPalette pal = TTheme::Palette(dark ? TThemeKind::Dark : TThemeKind::Light, standard);
    // The whole application takes the theme: the dialogs opened from here match the window.
    QApplication::setPalette(pal);
    setPalette(pal);
    // The list gets its own copy, because the grey for an unfocused selection would be lost with
    // the plain theme palette.
    QPalette lp = pal;
    lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xCC, 0xCC, 0xCC));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    Lista->setPalette(lp);
    Taskbar->BarColor = pal.color(QPalette::Window);
    Lista->Header()->Dark = dark;
    Lista->Header()->viewport()->update();
    // Comes last: it reads the window's palette and AppOptions.DarkTheme, both set above.
    UpdateColumnColors();
}

void TFrmMain::UpdateColumnColors() {
    const QPalette pal = palette();
    // Starts from the model's present appearance, so fields not assigned below keep their values.
    TListAppearance look = ListModel->Appearance();
    look.Dark = AppOptions.DarkTheme;
    look.ClickOnEmail = AppOptions.ClickOnEmail;
    look.PasswordsHidden = PasswordsHidden();
    look.SortColumn = fSortColumn;
    look.WindowColor = pal.color(QPalette::Base);
    look.WindowText = pal.color(QPalette::Text);
    look.ButtonFace = pal.color(QPalette::Button);
    look.ButtonShadow = AppOptions.DarkTheme ? QColor(0x80, 0x80, 0x80) : QColor(0xA0, 0xA0, 0xA0);
    look.UserIcon = TTheme::Icon(QStringLiteral("user"));
    look.UserDisabledIcon = TTheme::Icon(QStringLiteral("user-id-disabled"));
    ListModel->SetAppearance(look);
}

// A click on the sorted column flips ascending to descending, and the next click flips it back; a
// click on another column starts ascending. The hidden-passwords state is passed to the sort along
// with the column and the order.
void TFrmMain::ListaHeaderClick(int column) {
    const Qt::SortOrder order =
        column == fSortColumn && fSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    fSortColumn = column;
    fSortOrder = order;
    fDoc->Sort(column, order, PasswordsHidden());
    Lista->header()->setSortIndicator(column, order);
    UpdateColumnColors();
}

void TFrmMain::ListaEditUser() {
    TNode *n = fDoc->GetFirstSelected();
    // Double click and Enter both end here, also on site rows, which are ignored. A disabled edit
    // command stays disabled for them too.
    if (!n || n->IsSite() || !Cmd.CmdEditUser->isEnabled())
        return;
    Cmd.CmdEditUser->trigger();
}

void TFrmMain::UpdateStatusBar() {
    if (CurrentFileName.isEmpty()) {
        PanelStatus->setText(QStringLiteral(" No file loaded"));
        return;
    }
    TNode *n = fDoc->GetFirstSelected();
    // With nothing selected the previous text stays. A count of 1 reads "1 user", while 0 and 2
    // read "0 users" and "2 users".
    if (!n)
        return;
    const int count = TDocument::GetNumberOfChilds(n);
    PanelStatus->setText(QStringLiteral(" %1 %2 in current site")
                             .arg(count)
                             .arg(count == 1 ? QStringLiteral("user") : QStringLiteral("users")));
}

} // namespace qg
