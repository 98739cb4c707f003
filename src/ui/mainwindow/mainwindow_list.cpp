// The main window's list: its look, sorting by a header click, editing on Enter and the status line.
#include "ui/mainwindow/mainwindow.h"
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

// ---- list look and sorting -------------------------------------------------------------------

bool MainWindow::passwordsHidden() const {
    return m_actions.actionHidePasswords && m_actions.actionHidePasswords->isChecked();
}

void MainWindow::applyTheme(bool dark) {
    m_options.darkTheme = dark;
    // The whole application takes the theme: the dialogs opened from here match the window.
    Theme::apply(dark ? ThemeKind::Dark : ThemeKind::Light);
    const QPalette pal = QApplication::palette();
    QPalette lp = pal;
    lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xCC, 0xCC, 0xCC));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    m_treeView->setPalette(lp);
    m_siteTabs->barColor = pal.color(QPalette::Window);
    m_treeView->treeHeader()->dark = dark;
    m_treeView->treeHeader()->viewport()->update();
    updateColumnColors();
}

void MainWindow::updateColumnColors() {
    const QPalette pal = QApplication::palette();
    UserTreeAppearance look = m_treeModel->appearance();
    look.dark = m_options.darkTheme;
    look.clickOnEmail = m_options.clickOnEmail;
    look.passwordsHidden = passwordsHidden();
    look.sortColumn = m_sortColumn;
    look.windowColor = pal.color(QPalette::Base);
    look.windowText = pal.color(QPalette::Text);
    look.buttonFace = pal.color(QPalette::Button);
    const ThemeColors colors = Theme::colors(m_options.darkTheme ? ThemeKind::Dark : ThemeKind::Light);
    // Greyed users and links stay readable: darker than the system's button shadow on light.
    look.buttonShadow = colors.mutedText;
    look.linkColor = colors.link;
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
    if (!n || n->isSite() || !m_actions.actionEditUser->isEnabled())
        return;
    m_actions.actionEditUser->trigger();
}

void MainWindow::updateStatusBar() {
    if (m_project->path().isEmpty()) {
        m_statusLabel->setText(tr(" No file loaded"));
        return;
    }
    Node *n = m_document->getFirstSelected();
    if (!n)
        return;
    const int count = Document::getNumberOfChilds(n);
    m_statusLabel->setText(tr(" %1 %2 in current site")
                             .arg(count)
                             .arg(count == 1 ? tr("user") : tr("users")));
}

void MainWindow::showStatus(const QString &text) {
    m_statusLabel->setText(u' ' + text);
}

} // namespace qg
