// Keeps the list's selection, focus and expansion and the document's view state in step:
// commands read the document, the user works in the list.
#include "ui/mainwindow/mainwindow.h"

#include "model/sort.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/usertreeview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <unordered_set>

namespace qg {

// Wires both directions at once. Each handler that writes to the other side sets m_syncing first,
// and handlers that would write back return while it is set, so a change makes one trip and does
// not echo. The view needs its model before this runs: the last two connections attach to the
// selection model it has at that moment, and setting another model would replace that object.
void MainWindow::connectDocument() {
    connect(m_document, &Document::contentChanged, this, &MainWindow::onContentChanged);
    connect(m_document, &Document::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        syncSelectionToView();
        updateActions();
    });
    connect(m_document, &Document::focusChanged, this, [this](Node *node) {
        if (!m_syncing) {
            m_syncing = true;
            // NoUpdate moves only the current row; the default click-like behaviour would replace
            // a multiple selection.
            m_treeView->selectionModel()->setCurrentIndex(m_treeModel->indexOf(node), QItemSelectionModel::NoUpdate);
            m_syncing = false;
        }
        updateActions();
        updateStatusBar();
    });
    connect(m_document, &Document::expandedChanged, this, [this](Node *node, bool expanded) {
        if (m_syncing)
            return;
        m_syncing = true;
        const QModelIndex i = m_treeModel->indexOf(node);
        if (i.isValid())
            m_treeView->setExpanded(i, expanded);
        m_syncing = false;
    });

    // The model's resets and re-shown rows lose the view's expansion; the document keeps it.
    connect(m_treeModel, &QAbstractItemModel::modelReset, this, [this] {
        // A reset clears the selection model as well as the expansion, so both are written again
        // from the document.
        syncExpansionToView();
        syncSelectionToView();
    });
    connect(m_treeModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Rows below a site are users, which have no children to expand; only new top-level rows
        // matter.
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
        m_syncing = true;
        // m_syncing keeps the focusChanged handler from setting the current row again while the
        // view is still reporting it.
        m_document->setFocusedNode(m_treeModel->nodeOf(i));
        m_syncing = false;
        updateActions();
        updateStatusBar();
    });
}

// Only top-level rows are visited, as sites alone can be open. Without m_syncing the view's
// expanded and collapsed signals would write each state back to the document.
void MainWindow::syncExpansionToView() {
    m_syncing = true;
    for (int r = 0; r < m_treeModel->rowCount(); ++r) {
        const QModelIndex i = m_treeModel->index(r, 0);
        m_treeView->setExpanded(i, m_treeModel->nodeOf(i)->expanded());
    }
    m_syncing = false;
}

QList<Node *> MainWindow::selectedNodes() const {
    // Tree order, stopping at the last selected node: a search refresh with one site selected
    // must not walk 100,000 users to find it.
    QList<Node *> list;
    const int want = m_document->selectedCount();
    // With one node wanted and the first site selected, the list is full before the inner loop
    // tests its condition, so no user is read. With nothing selected neither loop starts.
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

// Builds the whole selection first and hands it over in one call. Selected rows 2, 3, 4 and 7 of
// one site become two ranges, 2 to 4 and 7 to 7, which keeps a large selection cheap.
void MainWindow::syncSelectionToView() {
    m_syncing = true;
    QItemSelection sel;
    QModelIndex top, bottom;
    auto flush = [&] {
        if (top.isValid())
            sel.select(top, bottom.siblingAtColumn(ColumnCount - 1));
        top = bottom = QModelIndex();
    };
    if (m_document->selectedCount()) {
        for (Node *n : selectedNodes()) {
            const QModelIndex i = m_treeModel->indexOf(n);
            // A node that a filter hides has no row to select.
            if (!i.isValid())
                continue;
            // Neighbouring rows of one parent join into one range.
            if (top.isValid() && i.parent() == bottom.parent() && i.row() == bottom.row() + 1) {
                bottom = i;
                continue;
            }
            flush();
            top = bottom = i;
        }
        // The last range has no later node to close it.
        flush();
    }
    // An empty selection passes through here too and clears the view.
    m_treeView->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    const QModelIndex focus = m_treeModel->indexOf(m_document->focusedNode());
    if (focus.isValid() && focus != m_treeView->currentIndex())
        m_treeView->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

// Works as a difference: with A and B selected in the document and B and C in the view, A is
// deselected, then B and C are set. The document's selectionChanged handler stays quiet meanwhile,
// so the commands are updated once, at the end.
void MainWindow::syncSelectionFromView() {
    if (m_syncing)
        return;
    m_syncing = true;
    // The view speaks for the rows it has; a hidden node is never selected (the document
    // deselects what a search, a filter or a tab hides).
    const QItemSelection sel = m_treeView->selectionModel()->selection();
    QList<Node *> shownSelected;
    for (const QItemSelectionRange &r : sel)
        for (int row = r.top(); row <= r.bottom(); ++row)
            shownSelected.append(m_treeModel->nodeOf(m_treeModel->index(row, 0, r.parent())));
    const std::unordered_set<Node *> keep(shownSelected.begin(), shownSelected.end());
    // selectedNodes() returns its own list, so deselecting inside the loop does not disturb the
    // walk. A node without a row is left as it is, because the view cannot report on it.
    for (Node *n : selectedNodes())
        if (!keep.count(n) && m_treeModel->indexOf(n).isValid())
            m_document->setSelected(n, false);
    for (Node *n : std::as_const(shownSelected))
        m_document->setSelected(n, true);
    m_syncing = false;
    updateActions();
}

namespace {

// On the list and not inside a closed site.
bool onScreen(const Node *n) {
    // A node that is not a site must have a parent, so the root must not be passed in.
    return !n->hidden() && (n->isSite() || n->parent()->expanded());
}

} // namespace

// The row may be one that was just removed: the next sibling has moved into its place and is tried
// first. With 5 children and row 2 the order is 2, 3, 4, 1, 0; with row 5 it is 4 down to 0. Then
// come the parent and the first shown site; null means nothing is on screen.
Node *MainWindow::nearestShown(Node *parent, int row) const {
    if (parent) {
        const int count = parent->childCount();
        for (int i = qMax(row, 0); i < count; ++i)
            if (onScreen(parent->child(i)))
                return parent->child(i);
        for (int i = qMin(row, count) - 1; i >= 0; --i)
            if (onScreen(parent->child(i)))
                return parent->child(i);
        // Reached for a closed site, whose users are all off screen. The root is ruled out before
        // onScreen() reads its parent.
        if (!parent->isRoot() && onScreen(parent))
            return parent;
    }
    for (int s = 0; s < m_document->siteCount(); ++s)
        if (onScreen(m_document->site(s)))
            return m_document->site(s);
    return nullptr;
}

// Does nothing while anything is selected. Otherwise a given parent and row decide, then the
// focused node or its nearest neighbour, then the first shown site. If none is found, the
// selection stays empty.
void MainWindow::keepSelection(Node *parent, int row) {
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

} // namespace qg
