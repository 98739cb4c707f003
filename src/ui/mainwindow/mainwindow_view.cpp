// Which rows show: the search box, the three view filters, the site tabs, and the view commands.
#include "ui/mainwindow/mainwindow.h"

#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>
#include <vector>

namespace qg {

void MainWindow::refreshView() {
    const QString needle = asciiUpper(m_searchEdit->text());
    const bool passwordsShown = !passwordsHidden();
    const ViewFilter filter = m_viewFilter;

    // Work out what changes first: only those nodes are touched again, and a keystroke that
    // changes nothing costs no repaint at all.
    std::vector<Node *> flip;
    std::vector<Node *> expand;
    for (int s = 0; s < m_document->siteCount(); ++s) {
        Node *site = m_document->site(s);
        bool anyShown = false;
        for (int u = 0; u < site->childCount(); ++u) {
            Node *user = site->child(u);
            const Record &d = user->data;
            const bool show = userMatchesSearch(d, needle, passwordsShown) &&
                              !(filter == ViewFilter::EnabledUsers && d.disabled) &&
                              !(filter == ViewFilter::DisabledUsers && !d.disabled);
            if (show != user->visible())
                flip.push_back(user);
            anyShown = anyShown || show;
        }
        if (anyShown && !needle.isEmpty() && !site->expanded())
            expand.push_back(site);
    }

    if (!flip.empty() || !expand.empty()) {
        m_viewOnlyUpdate = true;
        m_document->beginUpdate(); // one reset, so the list lays out and repaints once
        for (Node *user : flip)
            m_document->setVisible(user, !user->visible());
        for (Node *site : expand)
            m_document->setExpanded(site, true);
        m_document->endUpdate();
        m_viewOnlyUpdate = false;
    }
    keepSelection(); // the search or the filter may have hidden every selected user
    m_searchEdit->clearButton()->setVisible(!m_searchEdit->text().isEmpty());
}

void MainWindow::rememberStateBeforeSearch() {
    if (!m_searchEdit->text().isEmpty())
        return;
    m_sitesBeforeSearch.clear();
    for (int s = 0; s < m_document->siteCount(); ++s)
        if (!m_document->site(s)->expanded())
            m_sitesBeforeSearch.append(m_document->site(s));
}

void MainWindow::clearSearch() {
    m_searchEdit->clear();
    Node *first = m_document->getFirstSelected();
    const Node *keep = first && !first->isSite() ? first->parent() : nullptr;
    // Only sites still in the document: one may have been deleted during the search.
    for (int s = 0; s < m_document->siteCount(); ++s) {
        Node *site = m_document->site(s);
        if (site != keep && m_sitesBeforeSearch.contains(site))
            m_document->setExpanded(site, false);
    }
    m_treeView->setFocus();
}

bool MainWindow::searchKeyDown(QKeyEvent *event) {
    if (event->modifiers() & Qt::ShiftModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The list moves (or edits) while the typing stays in the box.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(m_treeView, &copy);
        return true;
    }
    default:
        return false;
    }
}

bool MainWindow::searchKeyPress(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        clearSearch();
        return true;
    }
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void MainWindow::toggleSearchBar() {
    const bool on = m_actions.actionFind->isChecked(); // the action flipped itself
    m_searchBar->setVisible(on);
    if (on) {
        rememberStateBeforeSearch();
        m_searchEdit->setFocus();
    } else {
        m_searchEdit->clear();
        m_treeView->setFocus();
    }
}

void MainWindow::showSearch() {
    if (m_locked)
        return;
    m_actions.actionFind->setChecked(true);
    m_searchBar->setVisible(true);
    rememberStateBeforeSearch();
    m_searchEdit->setFocus();
}

void MainWindow::applyUserFilter(QAction *sender) {
    sender->setChecked(true);
    m_viewFilter = sender == m_actions.actionEnabledUsers    ? ViewFilter::EnabledUsers
                  : sender == m_actions.actionDisabledUsers ? ViewFilter::DisabledUsers
                                                   : ViewFilter::AllUsers;
    refreshView();
}

void MainWindow::passwordHidingToggled() {
    updateColumnColors();
    refreshView(); // the search looks at passwords only while they show
}

void MainWindow::toggleStatusBar() {
    const bool show = m_actions.actionViewStatusBar->isChecked();
    m_options.showStatusBar = show;
    m_bottomBar->setVisible(show);
    // A hidden tab row must not leave sites filtered out of sight.
    if (!show && m_siteTabs->currentIndex() > 0)
        m_siteTabs->setCurrentIndex(0);
}

void MainWindow::selectAllUsers() {
    m_document->selectAllVisible();
}

void MainWindow::collapseAllSites() {
    m_document->fullCollapse();
}

void MainWindow::expandAllSites() {
    m_document->fullExpand();
}

// ---- site tabs -----------------------------------------------------------------------------

void MainWindow::addSiteTab(const QString &name, const QString &oldName) {
    if (oldName.isEmpty()) {
        m_siteTabs->addCaption(name);
        return;
    }
    // Tab 0 is "All Sites" whatever a site may be called.
    for (int i = 1; i < m_siteTabs->count(); ++i) {
        if (m_siteTabs->caption(i) == oldName) {
            m_siteTabs->setCaption(i, name);
            return;
        }
    }
}

void MainWindow::updateSiteTabs(bool reset) {
    int index = reset ? 0 : m_siteTabs->currentIndex();
    m_siteTabs->rebuilding = true;
    while (m_siteTabs->count())
        m_siteTabs->removeTab(m_siteTabs->count() - 1);
    m_siteTabs->addCaption(tr("All Sites"));
    for (int s = 0; s < m_document->siteCount(); ++s)
        addSiteTab(m_document->site(s)->data.name, QString());
    if (index < 0 || index >= m_siteTabs->count())
        index = 0;
    if (reset) {
        m_siteTabs->rebuilding = false;
        if (m_siteTabs->currentIndex() == index)
            siteTabChanged(); // the bar chose this tab itself, so no change event comes
        else
            m_siteTabs->setCurrentIndex(index);
    } else {
        m_siteTabs->setCurrentIndex(index);
        m_siteTabs->rebuilding = false;
    }
    updateActions();
}

void MainWindow::siteTabChanged() {
    if (m_siteTabs->rebuilding || m_siteTabs->currentIndex() < 0)
        return;
    filterBySiteTab(true);
    updateActions();
}

void MainWindow::filterBySiteTab(bool selectParent) {
    m_document->clearSelection();
    const int tab = m_siteTabs->currentIndex();
    if (tab <= 0) {
        for (int s = 0; s < m_document->siteCount(); ++s)
            m_document->setVisible(m_document->site(s), true);
        if (selectParent && m_document->siteCount()) {
            m_document->setSelected(m_document->site(0), true);
            m_document->setFocusedNode(m_document->site(0));
        }
        keepSelection();
        return;
    }
    const QString caption = m_siteTabs->caption(tab);
    for (int s = 0; s < m_document->siteCount(); ++s) {
        Node *site = m_document->site(s);
        if (site->data.name != caption) {
            m_document->setVisible(site, false);
            for (int u = 0; u < site->childCount(); ++u)
                m_document->setSelected(site->child(u), false);
        } else {
            m_document->setVisible(site, true);
            if (selectParent) {
                m_document->setSelected(site, true);
                m_document->setFocusedNode(site);
            }
            m_document->setExpanded(site, true);
        }
    }
    keepSelection();
}

void MainWindow::selectNextTab(bool backward) {
    const int count = m_siteTabs->count();
    // Without the tab row on screen a switch would hide sites with nothing to show why.
    if (!count || !m_bottomBar->isVisibleTo(this))
        return;
    const int cur = m_siteTabs->currentIndex();
    int next;
    if (backward)
        next = cur <= 0 ? count - 1 : cur - 1;
    else
        next = cur >= count - 1 ? 0 : cur + 1;
    if (next == cur)
        filterBySiteTab(true);
    else
        m_siteTabs->setCurrentIndex(next); // the change event filters
}

} // namespace qg
