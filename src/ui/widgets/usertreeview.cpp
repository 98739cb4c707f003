#include "ui/widgets/usertreeview.h"

#include "model/sort.h"
#include "ui/widgets/usertreedelegate.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/mainwindow.h"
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

UserTreeHeader::UserTreeHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
    setMouseTracking(true); // hover highlight
}

void UserTreeHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (!dark) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    const bool hot = underMouse() && rect.contains(mouse);
    painter->fillRect(rect, hot ? QColor(0x77, 0x77, 0x77) : palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(Qt::white);
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    // The title's left edge 10 pixels in, its baseline area on the cell's bottom edge.
    const QRect text = rect.adjusted(10, 0, -14, 0);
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

UserTreeView::UserTreeView(MainWindow *owner) : QTreeView(owner), m_owner(owner) {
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
    m_delegate->m_rowHeight = qRound(25.0 * dpi / 96.0);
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
    m_owner->keepSelection(); // a click into empty space or a Ctrl+click on the last selected row
}

void UserTreeView::mouseMoveEvent(QMouseEvent *event) {
    bool hand = false;
    if (m_owner->m_options.clickOnEmail) {
        const QModelIndex i = indexAt(event->position().toPoint());
        const Node *n = m_owner->m_treeModel->nodeOf(i);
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
    m_owner->keepSelection();
    if (i.isValid() && i == m_pressed)
        listaNodeClick(i);
}

void UserTreeView::listaNodeClick(const QModelIndex &index) {
    if (!m_owner->m_options.clickOnEmail || index.column() != EmailColumn || m_lastButton != Qt::LeftButton)
        return;
    const Node *n = m_owner->m_treeModel->nodeOf(index);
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
        m_owner->editCurrentUser();
}

void UserTreeView::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        m_owner->editCurrentUser();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
    m_owner->keepSelection();
}

void UserTreeView::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex i = indexAt(event->pos());
        // A right click selects the row under it unless it is part of the selection already.
        if (i.isValid() && !selectionModel()->isSelected(i))
            setCurrentIndex(i);
    }
    const CommandActions &c = m_owner->m_actions;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("CmdContextMenu"));
    menu.addActions({c.cmdAddUser, c.cmdEditUser, c.cmdCloneUser, c.cmdDeleteUser});
    menu.addSeparator();
    menu.addActions({c.cmdCopyUserName, c.cmdCopyPassword, c.cmdCopyName, c.cmdCopyEmail});
    menu.addSeparator();
    menu.addAction(c.cmdSelectAll);
    menu.addSeparator();
    menu.addActions({c.cmdCollpaseAll, c.cmdExpandAll});
    menu.exec(event->globalPos());
}

// ---- list look and sorting -------------------------------------------------------------------

bool MainWindow::passwordsHidden() const {
    return m_actions.cmdHidePasswords && m_actions.cmdHidePasswords->isChecked();
}

void MainWindow::applyTheme(bool dark) {
    m_options.darkTheme = dark;
    const QPalette standard = QApplication::style()->standardPalette();
    const QPalette pal = Theme::palette(dark ? ThemeKind::Dark : ThemeKind::Light, standard);
    // The whole application takes the theme: the dialogs opened from here match the window.
    QApplication::setPalette(pal);
    setPalette(pal);
    QPalette lp = pal;
    lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xCC, 0xCC, 0xCC));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    m_treeView->setPalette(lp);
    m_siteTabs->m_barColor = pal.color(QPalette::Window);
    m_treeView->treeHeader()->dark = dark;
    m_treeView->treeHeader()->viewport()->update();
    updateColumnColors();
}

void MainWindow::updateColumnColors() {
    const QPalette pal = palette();
    UserTreeAppearance look = m_treeModel->appearance();
    look.dark = m_options.darkTheme;
    look.clickOnEmail = m_options.clickOnEmail;
    look.passwordsHidden = passwordsHidden();
    look.sortColumn = m_sortColumn;
    look.windowColor = pal.color(QPalette::Base);
    look.windowText = pal.color(QPalette::Text);
    look.buttonFace = pal.color(QPalette::Button);
    look.buttonShadow = m_options.darkTheme ? QColor(0x80, 0x80, 0x80) : QColor(0xA0, 0xA0, 0xA0);
    look.userIcon = Theme::icon(QStringLiteral("user"));
    look.userDisabledIcon = Theme::icon(QStringLiteral("user-id-disabled"));
    m_treeModel->setAppearance(look);
}

void MainWindow::headerClicked(int column) {
    const Qt::SortOrder order =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
}

void MainWindow::applySort() {
    // The order on screen is a way of looking at the users, not a change to save.
    m_viewOnlyUpdate = true;
    m_document->sort(m_sortColumn, m_sortOrder, passwordsHidden());
    m_viewOnlyUpdate = false;
    m_treeView->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    updateColumnColors();
}

void MainWindow::editCurrentUser() {
    Node *n = m_document->getFirstSelected();
    if (!n || n->isSite() || !m_actions.cmdEditUser->isEnabled())
        return;
    m_actions.cmdEditUser->trigger();
}

void MainWindow::updateStatusBar() {
    if (m_fileName.isEmpty()) {
        m_statusLabel->setText(QStringLiteral(" No file loaded"));
        return;
    }
    Node *n = m_document->getFirstSelected();
    if (!n)
        return;
    const int count = Document::getNumberOfChilds(n);
    m_statusLabel->setText(QStringLiteral(" %1 %2 in current site")
                             .arg(count)
                             .arg(count == 1 ? QStringLiteral("user") : QStringLiteral("users")));
}

} // namespace qg
