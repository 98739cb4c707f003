/*
 * Joins the user list, the search box and the site tabs to one document and keeps them in step.
 * Selection, focus, expansion and visibility are held by the document; what the user does in the
 * view is written to it, its own changes are mirrored into the view, and m_syncing stops either
 * side from answering its own echo. refresh() decides which users show from the search text and
 * the view filter, while filterBySiteTab() decides which sites show, and both end in
 * keepSelection() so that something on screen stays selected. Sorting goes through the document
 * too, and the view's selection is set aside and rebuilt around it.
 */
#include "ui/mainwindow/projectview.h"

#include "model/document.h"
#include "model/sort.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/commandactions.h"
#include "ui/style/theme.h"
#include "ui/widgets/columnlayout.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/widgets/usertreeheader.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/usertreeview.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>
#include <unordered_set>

namespace qg {

namespace {

// On the list and not inside a closed site.
bool onScreen(const Node *n) {
    // The site test comes first, so the root's own expansion is not asked; a user needs its site
    // open as well as not being hidden itself.
    return !n->hidden() && (n->isSite() || n->parent()->expanded());
}

// Still one of the document's sites or users (an undone step may name nodes that are gone).
bool inTree(const Document &doc, const Node *n) {
    // A site hangs directly under the root and a user one level lower, so these two tests cover
    // both. The node is dereferenced here, so it may be detached from the tree but must still
    // exist as an object.
    return n && n->parent() && (n->parent() == doc.root() || n->parent()->parent() == doc.root());
}

} // namespace

ProjectView::ProjectView(Document *document, const CommandActions &actions, const MainOptions &options,
                         QWidget *parent)
    : QWidget(parent), m_document(document), m_actions(actions), m_options(options) {
    setObjectName(QStringLiteral("projectView"));
    m_treeModel = new UserTreeModel(m_document, this);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_searchBar = new SearchBar(this);
    m_searchEdit = m_searchBar->edit();
    col->addWidget(m_searchBar);
    // textChanged also fires when code changes the text, so the clear() calls in clearSearch() and
    // setSearchShown() filter again through here. Clearing a box that is already empty emits
    // nothing and costs no refresh.
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_searchEdit, &SearchEdit::clearClicked, this, &ProjectView::clearSearch);
    m_searchEdit->onKeyDown = [this](QKeyEvent *e) { return searchKeyDown(e); };
    m_searchEdit->onKeyPress = [this](QKeyEvent *e) { return searchKeyPress(e); };

    m_treeView = new UserTreeView(this);
    m_treeView->setModel(m_treeModel);
    // The option is read at each call instead of being fixed here.
    m_treeView->setClickOnEmail([this] { return m_options.clickOnEmail; });
    const CommandActions &c = m_actions;
    m_treeView->setContextMenuActions({{c.actionAddUser, c.actionEditUser, c.actionCloneUser, c.actionDeleteUser},
                                       {c.actionCopyUserName, c.actionCopyPassword, c.actionCopyName, c.actionCopyEmail},
                                       {c.actionSelectAll},
                                       {c.actionCollapseAll, c.actionExpandAll}});
    connect(m_treeView, &UserTreeView::editRequested, this, &ProjectView::editRequested);
    connect(m_treeView, &UserTreeView::usersDropped, this, &ProjectView::usersDropped);
    connect(m_treeView, &UserTreeView::selectionTouched, this, [this] { keepSelection(); });
    for (int c = 0; c < ColumnCount; ++c)
        m_treeView->header()->resizeSection(c, UserTreeModel::columnDesignWidth(c));
    m_treeView->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    col->addWidget(m_treeView, 1);
    connect(m_treeView->header(), &QHeaderView::sectionClicked, this, &ProjectView::headerClicked);
    m_treeView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the header's coordinates and goes out in screen coordinates, which
    // is what columnLayout() hands on to its menu.
    connect(m_treeView->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { emit headerMenuRequested(m_treeView->header()->mapToGlobal(p)); });
    // logicalIndex(0) is the column now drawn first: drag logical column 2 to the front and it
    // returns 2. The model's appearance and the view's tree position must both name that column,
    // or the branch lines and the main column part ways.
    connect(m_treeView->header(), &QHeaderView::sectionMoved, this, [this] {
        UserTreeAppearance look = m_treeModel->appearance();
        look.mainColumn = m_treeView->header()->logicalIndex(0);
        m_treeModel->setAppearance(look);
        m_treeView->setTreePosition(look.mainColumn);
    });

    // The window places the tabs in its bottom bar.
    m_siteTabs = new SiteTabBar(this);
    connect(m_siteTabs, &QTabBar::currentChanged, this, [this] { siteTabChanged(); });
    // Comes after setModel(), because Qt gives the view its selection model there and the
    // connections bind to that very object. Setting another model later would bring a new
    // selection model without them.
    connectDocument();
}

ProjectView::~ProjectView() {
    // No late tab change may filter a list that is going away.
    m_siteTabs->rebuilding = true;
}

// ---- keeping list and document in step ---------------------------------------------------------

void ProjectView::connectDocument() {
    // With m_syncing set, the change came from the view or is being copied to it, so there is
    // nothing to mirror and whoever set the flag reports the state.
    connect(m_document, &Document::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        syncSelectionToView();
        emit stateChanged();
    });
    // The view's current index moves only when the change began in the document, but both signals
    // go out either way. NoUpdate moves the current row without touching the selection.
    connect(m_document, &Document::focusChanged, this, [this](Node *node) {
        if (!m_syncing) {
            m_syncing = true;
            m_treeView->selectionModel()->setCurrentIndex(m_treeModel->indexOf(node), QItemSelectionModel::NoUpdate);
            m_syncing = false;
        }
        emit stateChanged();
        emit focusChanged();
    });
    connect(m_document, &Document::expandedChanged, this, [this](Node *node, bool expanded) {
        if (m_syncing)
            return;
        m_syncing = true;
        // A node the list does not show has no index and is passed over; the document keeps its
        // state, and the rowsInserted handler below applies it when the row returns.
        const QModelIndex i = m_treeModel->indexOf(node);
        if (i.isValid())
            m_treeView->setExpanded(i, expanded);
        m_syncing = false;
    });

    // A sort keeps the same nodes selected, and the document knows which. Left in the selection
    // model, every selected cell would become a persistent index for the reordering (800,000 of
    // them after Select All on 100,000 users) and come back as one range per row. So the view's
    // selection is dropped before and rebuilt from the document after, as whole ranges; its
    // signals stay quiet because nothing was selected or deselected, and the layout repaints.
    connect(m_treeModel, &UserTreeModel::reorderStarting, this, [this] {
        m_selectionSetAside = m_treeView->selectionModel()->hasSelection();
        if (m_selectionSetAside) {
            // Without the blocker, clearing would reach syncSelectionFromView() with an empty
            // selection, and it would deselect in the document the very nodes that are to be
            // restored afterwards.
            const QSignalBlocker quiet(m_treeView->selectionModel());
            m_treeView->selectionModel()->clearSelection();
        }
    });
    connect(m_treeModel, &UserTreeModel::reorderFinished, this, [this] {
        if (!m_selectionSetAside)
            return;
        m_selectionSetAside = false;
        const QSignalBlocker quiet(m_treeView->selectionModel());
        syncSelectionToView();
        // A blocked selection model does not tell the view which rows to repaint, so the whole
        // viewport is asked to.
        m_treeView->viewport()->update();
    });

    // The model's resets and re-shown rows lose the view's expansion; the document keeps it.
    connect(m_treeModel, &QAbstractItemModel::modelReset, this, [this] {
        syncExpansionToView();
        syncSelectionToView();
    });
    connect(m_treeModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Only top-level rows are sites with an expansion to restore; users have none. New rows
        // start collapsed, so just the open ones need a call, with m_syncing set to keep the
        // view's expanded signal from writing back.
        if (parent.isValid())
            return;
        m_syncing = true;
        for (int r = first; r <= last; ++r) {
            const QModelIndex i = m_treeModel->index(r, 0);
            if (m_treeModel->nodeOf(i)->expanded())
                m_treeView->setExpanded(i, true);
        }
        m_syncing = false;
    });

    connect(m_treeView, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        // The flag is up while the document is told, so its expandedChanged signal does not expand
        // the same row a second time.
        if (!m_syncing) {
            m_syncing = true;
            m_document->setExpanded(m_treeModel->nodeOf(i), true);
            m_syncing = false;
        }
    });
    connect(m_treeView, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (!m_syncing) {
            m_syncing = true;
            m_document->setExpanded(m_treeModel->nodeOf(i), false);
            m_syncing = false;
        }
    });
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncSelectionFromView(); });
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        if (m_syncing)
            return;
        // The document answers with its own focusChanged while the flag is up, so its handler
        // leaves the view's current index alone.
        m_syncing = true;
        m_document->setFocusedNode(m_treeModel->nodeOf(i));
        m_syncing = false;
        emit stateChanged();
        emit focusChanged();
    });
}

void ProjectView::syncExpansionToView() {
    m_syncing = true;
    for (int r = 0; r < m_treeModel->rowCount(); ++r) {
        // Sets both directions, open and closed, for the sites that have a row. The flag keeps
        // each setExpanded() from being written back to the document.
        const QModelIndex i = m_treeModel->index(r, 0);
        m_treeView->setExpanded(i, m_treeModel->nodeOf(i)->expanded());
    }
    m_syncing = false;
}

QList<Node *> ProjectView::selectedNodes() const {
    // Tree order, stopping at the last selected node: a search refresh with one site selected
    // must not walk 100,000 users to find it.
    QList<Node *> list;
    // Both loops stop once this many are found, and with nothing selected no node is looked at.
    const int want = m_document->selectedCount();
    for (int s = 0; s < m_document->siteCount() && list.size() < want; ++s) {
        Node *site = m_document->site(s);
        if (site->selected())
            list.append(site);
        for (int u = 0; u < site->childCount() && list.size() < want; ++u)
            if (site->child(u)->selected())
                list.append(site->child(u));
    }
    return list;
}

void ProjectView::syncSelectionToView() {
    // m_syncing is a plain flag, not a counter, and this method lowers it at the end. It must not
    // be called in the middle of a stretch that still needs the flag raised.
    m_syncing = true;
    QItemSelection sel;
    // The list's rows in order, each run of neighbouring selected rows of one parent as one
    // range; the walk ends at the last selected node, so a sort after Select All on 100,000
    // users costs one pass over the rows and a handful of ranges.
    int left = m_document->selectedCount();
    auto addRuns = [&](const QModelIndex &parent) {
        const int rows = m_treeModel->rowCount(parent);
        int first = -1;
        // The second condition lets the walk go one row past the last selected node to close its
        // run. With rows 2 to 4 of 10 selected, row 4 brings left to 0, row 5 is still visited,
        // adds the range 2 to 4 and resets first to -1, and the loop ends.
        for (int r = 0; r < rows && (left > 0 || first >= 0); ++r) {
            const QModelIndex i = m_treeModel->index(r, 0, parent);
            if (m_treeModel->nodeOf(i)->selected()) {
                --left;
                if (first < 0)
                    first = r;
                continue;
            }
            if (first >= 0)
                sel.select(m_treeModel->index(first, 0, parent), m_treeModel->index(r - 1, ColumnCount - 1, parent));
            first = -1;
        }
        // A run that reaches the last row meets no unselected row to close it, so it is closed
        // here at rows - 1.
        if (first >= 0)
            sel.select(m_treeModel->index(first, 0, parent), m_treeModel->index(rows - 1, ColumnCount - 1, parent));
    };
    // The empty parent stands for the top level, so this pass takes the sites; the loop below then
    // takes the users under each site while any selected node is still to be found.
    addRuns({});
    for (int s = 0; s < m_treeModel->rowCount() && left > 0; ++s)
        addRuns(m_treeModel->index(s, 0));
    // ClearAndSelect replaces the old selection, so rows the document has deselected drop out, and
    // an empty selection clears the view.
    m_treeView->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    const QModelIndex focus = m_treeModel->indexOf(m_document->focusedNode());
    // NoUpdate keeps the selection just made. When the focused node has no row, the view's current
    // index stays where it was.
    if (focus.isValid() && focus != m_treeView->currentIndex())
        m_treeView->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

void ProjectView::syncSelectionFromView() {
    if (m_syncing)
        return;
    m_syncing = true;
    // The view speaks for the rows it has; a hidden node is never selected (the document
    // deselects what a search, a filter or a tab hides).
    const QItemSelection sel = m_treeView->selectionModel()->selection();
    QList<Node *> shownSelected;
    // Taking column 0 of each row in a range gives the node once for that range, however many
    // columns the range spans.
    for (const QItemSelectionRange &r : sel)
        for (int row = r.top(); row <= r.bottom(); ++row)
            shownSelected.append(m_treeModel->nodeOf(m_treeModel->index(row, 0, r.parent())));
    const std::unordered_set<Node *> keep(shownSelected.begin(), shownSelected.end());
    // selectedNodes() returns a finished list, so deselecting inside the loop does not disturb the
    // walk. With users 3 and 4 selected in the document and rows 4 and 5 in the view, 3 is
    // deselected here and 4 and 5 are set below. Nodes without a row are left alone, as the view
    // cannot speak for them.
    for (Node *n : selectedNodes())
        if (!keep.count(n) && m_treeModel->indexOf(n).isValid())
            m_document->setSelected(n, false);
    for (Node *n : std::as_const(shownSelected))
        m_document->setSelected(n, true);
    m_syncing = false;
    emit stateChanged();
}

Node *ProjectView::nearestShown(Node *parent, int row) const {
    // Looks from row onwards, then backwards, then at the parent itself, then at the first shown
    // site. After child 2 of 5 is removed, row 2 is the one that moved up into its place; after
    // the last is removed, row 4 finds nothing ahead and the search back starts at 3. Users of a
    // closed site are not on screen, so the site itself is the answer there.
    if (parent) {
        const int count = parent->childCount();
        for (int i = qMax(row, 0); i < count; ++i)
            if (onScreen(parent->child(i)))
                return parent->child(i);
        for (int i = qMin(row, count) - 1; i >= 0; --i)
            if (onScreen(parent->child(i)))
                return parent->child(i);
        if (!parent->isRoot() && onScreen(parent))
            return parent;
    }
    for (int s = 0; s < m_document->siteCount(); ++s)
        if (onScreen(m_document->site(s)))
            return m_document->site(s);
    // Reached only when no site is on screen, for example in an empty document; callers must
    // expect null.
    return nullptr;
}

void ProjectView::keepSelection(Node *parent, int row) {
    // Anything already selected is left as it is. Otherwise parent and row name the place to pick
    // from; without them the focused node is taken if it is on screen, or else its nearest shown
    // neighbour, and without a focus the top of the list.
    if (m_document->selectedCount())
        return;
    Node *pick = nullptr;
    if (parent) {
        pick = nearestShown(parent, row);
    } else if (Node *focused = m_document->focusedNode()) {
        pick = onScreen(focused) ? focused : nearestShown(focused->parent(), focused->index());
    } else {
        pick = nearestShown(m_document->root(), 0);
    }
    if (!pick)
        return;
    m_document->setSelected(pick, true);
    m_document->setFocusedNode(pick);
}

void ProjectView::scrollTo(Node *node) {
    // A node that has no row in the list gives an invalid index, and the view stays where it is.
    const QModelIndex shown = m_treeModel->indexOf(node);
    if (shown.isValid())
        m_treeView->scrollTo(shown);
}

void ProjectView::show(const std::vector<Node *> &nodes, Node *focus) {
    // A site tab that hides what is to be shown gives way to the tab that shows it all.
    std::vector<Node *> present;
    // Nodes that are no longer in the tree are dropped first, because the code below asks each one
    // for its site and its parent.
    for (Node *n : nodes)
        if (inTree(*m_document, n))
            present.push_back(n);
    const int tab = m_siteTabs->currentIndex();
    if (tab > 0) {
        const QString shown = m_siteTabs->caption(tab);
        QString only;
        bool hidden = false, oneSite = true;
        for (Node *n : present) {
            const QString name = Document::getSiteNode(n)->data.name;
            // hidden becomes true when any node belongs to another tab, oneSite stays true while
            // all of them share one site name. On tab "Mail", two users of "Bank" lead to the
            // "Bank" tab; one of "Bank" and one of "Shop" clear oneSite, the search for a tab does
            // not start, and target stays 0.
            hidden = hidden || name != shown;
            oneSite = oneSite && (only.isNull() || only == name);
            only = name;
        }
        if (hidden) {
            int target = 0;
            for (int i = 1; i < m_siteTabs->count() && oneSite; ++i)
                if (m_siteTabs->caption(i) == only) {
                    target = i;
                    break;
                }
            // The change event runs filterBySiteTab(true), which clears the selection and selects
            // a site. The switch therefore has to come before the real selection is set below.
            m_siteTabs->setCurrentIndex(target);
        }
    }
    for (Node *n : present)
        if (!n->isSite())
            m_document->setExpanded(n->parent(), true);
    m_document->setSelection(present);
    // The wanted focus may have left the tree or be hidden by the search or filter; then the first
    // selected node takes it. keepSelection() covers the case where nothing ended up selected.
    if (inTree(*m_document, focus) && !focus->hidden())
        m_document->setFocusedNode(focus);
    else if (Node *first = m_document->getFirstSelected())
        m_document->setFocusedNode(first);
    keepSelection();
    if (Node *first = m_document->getFirstSelected())
        scrollTo(first);
}

// ---- which rows show ---------------------------------------------------------------------------

void ProjectView::refresh() {
    // Only the visibility of users is changed here; that of sites belongs to filterBySiteTab().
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
            // A user must match the search and pass the filter. Under DisabledUsers an enabled
            // user fails the last term and is hidden, whatever the search says.
            const bool show = userMatchesSearch(d, needle, passwordsShown) &&
                              !(filter == ViewFilter::EnabledUsers && d.disabled) &&
                              !(filter == ViewFilter::DisabledUsers && !d.disabled);
            if (show != user->visible())
                flip.push_back(user);
            anyShown = anyShown || show;
        }
        // A site opens only for a search that finds something in it; with an empty box a filter
        // change leaves closed sites closed.
        if (anyShown && !needle.isEmpty() && !site->expanded())
            expand.push_back(site);
    }

    if (!flip.empty() || !expand.empty()) {
        m_viewOnlyUpdate = true;
        m_document->beginUpdate(); // one reset, so the list lays out and repaints once
        // Inverting is right because flip holds only users whose present visibility differs from
        // the wanted one, each of them once.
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

void ProjectView::showNewDocument() {
    // Sorted first, because the tabs are built in the order the document lists its sites. The
    // reset then goes to tab 0 and filters through siteTabChanged().
    m_document->sort(m_sortColumn, m_sortOrder, passwordsHidden());
    updateSiteTabs(true);
    updateColumnColors();
}

void ProjectView::setViewFilter(ViewFilter filter) {
    m_viewFilter = filter;
    refresh();
}

void ProjectView::rememberStateBeforeSearch() {
    // While a search is running, sites may be open only because of it, so asking for the search
    // box again must not overwrite the list taken before typing began.
    if (!m_searchEdit->text().isEmpty())
        return;
    m_sitesBeforeSearch.clear();
    for (int s = 0; s < m_document->siteCount(); ++s)
        if (!m_document->site(s)->expanded())
            m_sitesBeforeSearch.append(m_document->site(s));
}

void ProjectView::clearSearch() {
    // Clearing runs refresh() through textChanged before the next line, so the first selected node
    // is read from the list as it looks without the search.
    m_searchEdit->clear();
    Node *first = m_document->getFirstSelected();
    // The site holding the first selected user stays open even if it was closed before the search;
    // closing it would take that user off the screen.
    const Node *keep = first && !first->isSite() ? first->parent() : nullptr;
    // Only sites still in the document: one may have been deleted during the search.
    for (int s = 0; s < m_document->siteCount(); ++s) {
        Node *site = m_document->site(s);
        // Remembered pointers are only compared with sites the document has now and are not
        // followed, so a deleted site among them does no harm.
        if (site != keep && m_sitesBeforeSearch.contains(site))
            m_document->setExpanded(site, false);
    }
    m_treeView->setFocus();
}

void ProjectView::showSearch() {
    m_searchBar->setVisible(true);
    // Must happen before the first character is typed, since the search opens sites.
    rememberStateBeforeSearch();
    m_searchEdit->setFocus();
}

void ProjectView::setSearchShown(bool shown) {
    if (shown) {
        showSearch();
        return;
    }
    m_searchBar->setVisible(false);
    // Shows the users again through textChanged. Unlike clearSearch(), this closes no site, so
    // those the search opened stay open.
    m_searchEdit->clear();
    m_treeView->setFocus();
}

bool ProjectView::searchKeyDown(QKeyEvent *event) {
    // With Shift held the keys stay with the box, where Shift+Home and Shift+End select text.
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
        // sendEvent() delivers before it returns, so an event on the stack is enough; a posted one
        // would have to live on the heap.
        QApplication::sendEvent(m_treeView, &copy);
        return true;
    }
    default:
        return false;
    }
}

bool ProjectView::searchKeyPress(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        clearSearch();
        return true;
    }
    // Enter was already passed to the list by searchKeyDown(), so the key press is reported as
    // handled here and does nothing more.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// ---- sort and look -----------------------------------------------------------------------------

bool ProjectView::passwordsHidden() const {
    // As long as there is no such action, passwords count as shown.
    return m_actions.actionHidePasswords && m_actions.actionHidePasswords->isChecked();
}

void ProjectView::passwordHidingToggled() {
    updateColumnColors();
    refresh(); // the search looks at passwords only while they show
}

void ProjectView::setSort(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
}

void ProjectView::headerClicked(int column) {
    // Only a second click on the column sorted ascending gives descending order. With column 1
    // ascending, clicking 1 gives descending, clicking 1 again gives ascending, and clicking 3
    // gives ascending on 3.
    const Qt::SortOrder order =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    setSort(column, order);
}

void ProjectView::applySort() {
    // The order on screen is a way of looking at the users, not a change to save.
    m_viewOnlyUpdate = true;
    m_document->sort(m_sortColumn, m_sortOrder, passwordsHidden());
    m_viewOnlyUpdate = false;
    m_treeView->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    // Also tells the model which column is now the sorted one, not just the colours.
    updateColumnColors();
}

void ProjectView::updateColumnColors() {
    const QPalette pal = QApplication::palette();
    // Starts from the present appearance so that the main column, which is not set here, survives
    // every colour change.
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

void ProjectView::applyTheme(bool dark) {
    const QPalette pal = QApplication::palette();
    // Built from the application's palette, so it discards the inactive colours that applyStyle()
    // or setActiveLook() put on the list. Either of them has to run after this for its colours to
    // hold.
    QPalette lp = pal;
    lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xCC, 0xCC, 0xCC));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    m_treeView->setPalette(lp);
    m_siteTabs->barColor = pal.color(QPalette::Window);
    m_treeView->treeHeader()->dark = dark;
    m_treeView->treeHeader()->viewport()->update();
    updateColumnColors();
}

void ProjectView::applyStyle(bool dark, qreal scale, int iconSize) {
    const QPalette standard = QApplication::style()->standardPalette();
    const QPalette pal = QApplication::palette();
    const QColor listColor = pal.color(QPalette::Base);
    const QColor fontColor = pal.color(QPalette::Text);
    const QColor grey = Theme::colors(ThemeKind::Dark).selection, panel(0x43, 0x43, 0x43);

    if (dark) { // an unfocused selection stays readable on the dark list
        // Starts from the list's own palette, not the application's, so what applyTheme() set
        // stays except for these two colours.
        QPalette lp = m_treeView->palette();
        lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x55, 0x55, 0x55));
        lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(Qt::white));
        m_treeView->setPalette(lp);
    }

    // The dark header is drawn by us on the list's colour, the area past the last column too.
    QPalette head = pal;
    // Light mode takes the style's standard colours and dark mode the list's colour, so the header
    // does not follow the application's button colour in either.
    head.setColor(QPalette::Button, dark ? listColor : standard.color(QPalette::Button));
    head.setColor(QPalette::Window, dark ? listColor : standard.color(QPalette::Window));
    head.setColor(QPalette::ButtonText, fontColor);
    m_treeView->header()->setPalette(head);

    QPalette search = pal;
    search.setColor(QPalette::Window, listColor);
    search.setColor(QPalette::Base, listColor);
    search.setColor(QPalette::Text, fontColor);
    m_searchBar->setPalette(search);
    // The bar paints its Window colour only with this on; otherwise its parent would show through.
    m_searchBar->setAutoFillBackground(true);

    QPalette tabs = pal;
    tabs.setColor(QPalette::WindowText, fontColor);
    tabs.setColor(QPalette::ButtonText, fontColor);
    tabs.setColor(QPalette::Button, dark ? grey : standard.color(QPalette::Button));
    tabs.setColor(QPalette::Midlight, dark ? grey : QColor(0xC9, 0xE0, 0xF7)); // hover
    tabs.setColor(QPalette::Window, dark ? listColor : QColor(Qt::white)); // active tab
    m_siteTabs->setPalette(tabs);
    m_siteTabs->barColor = dark ? panel : standard.color(QPalette::Button);

    // The header is 22 pixels high at 96 dpi.
    m_treeView->header()->setFixedHeight(int(std::lround(22 * scale)));
    m_treeView->setIconSize(QSize(iconSize, iconSize));
    m_treeView->updateRowHeight();
}

void ProjectView::setActiveLook(bool active, const QPalette &base) {
    QPalette pal = m_treeView->palette();
    // When active, the inactive colours are overwritten with the active ones, so the selection
    // keeps its focused look while the focus is elsewhere. The way back needs base, because the
    // list's own inactive colours are gone by then.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role,
                     active ? pal.color(QPalette::Active, role) : base.color(QPalette::Inactive, role));
    m_treeView->setPalette(pal);
}

ColumnLayout *ProjectView::columnLayout() {
    // Made on the first call and kept. The connections sit inside this block so that later calls
    // do not add them again, and until the first call nothing here answers headerMenuRequested.
    if (!m_columnLayout) {
        m_columnLayout = new ColumnLayout(m_treeView);
        // Only an explicit yes confirms; every other way out of the question counts as no.
        m_columnLayout->confirmReset = [](QWidget *parent) {
            return taskMessage(ColumnLayout::resetQuestion())
                       .question()
                       .yesNo()
                       .text(ColumnLayout::resetQuestionText())
                       .execute(parent) == YesResult;
        };
        // Does the same two steps as the sectionMoved handler in the constructor, so model and
        // view agree on the main column whichever way it changes.
        connect(m_columnLayout, &ColumnLayout::mainColumnChanged, this, [this](int column) {
            UserTreeAppearance look = m_treeModel->appearance();
            look.mainColumn = column;
            m_treeModel->setAppearance(look);
            m_treeView->setTreePosition(column);
        });
        // The point is in screen coordinates: with a header 22 pixels high, a click at y 100 opens
        // the menu at y 78.
        connect(this, &ProjectView::headerMenuRequested, m_columnLayout, [this](const QPoint &p) {
            // The menu opens above the click, by the header's height, as the list's own menu does.
            m_columnLayout->showMenu(p - QPoint(0, m_treeView->header()->height()));
        });
    }
    return m_columnLayout;
}

// ---- site tabs ---------------------------------------------------------------------------------

void ProjectView::addSiteTab(const QString &name, const QString &oldName) {
    // An empty old name means a new tab at the end. Otherwise the first tab with the old caption
    // is renamed, and if there is none nothing happens.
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

void ProjectView::updateSiteTabs(bool reset) {
    int index = reset ? 0 : m_siteTabs->currentIndex();
    // Removing and adding tabs makes the bar change its current tab along the way; the flag keeps
    // siteTabChanged() from filtering the list at each of those steps.
    m_siteTabs->rebuilding = true;
    while (m_siteTabs->count())
        m_siteTabs->removeTab(m_siteTabs->count() - 1);
    m_siteTabs->addCaption(tr("All Sites"));
    for (int s = 0; s < m_document->siteCount(); ++s)
        addSiteTab(m_document->site(s)->data.name, QString());
    // The old position may be gone: with tab 3 current and two sites left there are three tabs, 0
    // to 2, and the choice falls back to 0. An empty bar gives -1 and ends there as well.
    if (index < 0 || index >= m_siteTabs->count())
        index = 0;
    if (reset) {
        m_siteTabs->rebuilding = false;
        if (m_siteTabs->currentIndex() == index)
            siteTabChanged(); // the bar chose this tab itself, so no change event comes
        else
            m_siteTabs->setCurrentIndex(index);
    } else {
        // Set while the flag is still up, so nothing is filtered. The caller has to do that, as
        // rebuildSiteTabsKeepingCurrent() does.
        m_siteTabs->setCurrentIndex(index);
        m_siteTabs->rebuilding = false;
    }
    emit stateChanged();
}

void ProjectView::rebuildSiteTabsKeepingCurrent() {
    const int tab = m_siteTabs->currentIndex();
    // The caption is kept, not the position, because sites may have been added, removed or
    // reordered. If "Bank" was tab 2 and a new site now stands before it, the search below finds
    // it at 3. An empty caption leaves keep at 0.
    const QString tabCaption = tab > 0 ? m_siteTabs->caption(tab) : QString();
    updateSiteTabs(false);
    int keep = 0;
    for (int i = 1; i < m_siteTabs->count() && !tabCaption.isEmpty(); ++i)
        if (m_siteTabs->caption(i) == tabCaption) {
            keep = i;
            break;
        }
    // updateSiteTabs(false) kept the old number without filtering. A different tab filters through
    // its change event and selects the site; the same tab gives no event and is filtered directly,
    // without choosing the site.
    if (m_siteTabs->currentIndex() != keep)
        m_siteTabs->setCurrentIndex(keep); // filters by the tab
    else
        filterBySiteTab(false);
}

void ProjectView::siteTabChanged() {
    // An index below 0 means the bar has no tabs, so there is nothing to filter by.
    if (m_siteTabs->rebuilding || m_siteTabs->currentIndex() < 0)
        return;
    filterBySiteTab(true);
    emit stateChanged();
}

void ProjectView::filterBySiteTab(bool selectParent) {
    // The selection goes in every case. When selectParent is false, keepSelection() at the end
    // picks again, starting from the focused node.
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
        // Sites are matched by name, so two with the same name show together under either tab.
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

void ProjectView::selectNextTab(bool backward) {
    const int count = m_siteTabs->count();
    // Without the tab row on screen a switch would hide sites with nothing to show why.
    if (!count || !m_siteTabs->parentWidget() || !m_siteTabs->parentWidget()->isVisibleTo(window()))
        return;
    // Wraps round at both ends: with 4 tabs, forward from 3 gives 0 and backward from 0 gives 3.
    // With a single tab next equals cur, no change event would come, and the filter is run
    // directly.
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

int ProjectView::currentSiteTab() const {
    return m_siteTabs->currentIndex();
}

void ProjectView::setCurrentSiteTab(int index) {
    // The change event does the filtering, so setting the tab that is already current does
    // nothing.
    m_siteTabs->setCurrentIndex(index);
}

void ProjectView::followAddedSite() {
    // Relies on addSiteTab() having put the new tab last, so it must be called after that. On tab
    // 0 every site shows already and no switch is needed.
    if (m_siteTabs->currentIndex() > 0)
        m_siteTabs->setCurrentIndex(m_siteTabs->count() - 1);
}

void ProjectView::setLocked(bool locked) {
    m_searchBar->setEnabled(!locked);
    m_treeView->setEnabled(!locked);
    m_siteTabs->setEnabled(!locked);
    // The search bar and the list are only disabled here, while the tabs are hidden as well;
    // unlocking brings them back.
    m_siteTabs->setVisible(!locked);
}

} // namespace qg
