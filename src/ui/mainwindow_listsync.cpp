// Keeps the list's selection, focus and expansion and the document's view state in step:
// commands read the document, the user works in the list.
#include "ui/mainwindow.h"

#include "model/sort.h"
#include "ui/listmodel.h"
#include "ui/mainwindow_list.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <unordered_set>

namespace qg {

// Wires both directions between document and view. Either side's change signals the other, so
// fSyncing is set while one is being copied and the handlers then skip the copy back. The list
// needs its model before this runs, because the selection model is used here.
void TFrmMain::connectDocument() {
    connect(fDoc, &TDocument::contentChanged, this, &TFrmMain::onContentChanged);
    connect(fDoc, &TDocument::selectionChanged, this, [this] {
        if (fSyncing)
            return;
        syncSelectionToView();
        UpdateOurActions();
    });
    // The flag guards only the move of the view's current row; the actions and the status bar are
    // refreshed either way. NoUpdate moves the focus without touching the selection.
    connect(fDoc, &TDocument::focusChanged, this, [this](TNode *node) {
        if (!fSyncing) {
            fSyncing = true;
            Lista->selectionModel()->setCurrentIndex(ListModel->IndexOf(node), QItemSelectionModel::NoUpdate);
            fSyncing = false;
        }
        UpdateOurActions();
        UpdateStatusBar();
    });
    connect(fDoc, &TDocument::expandedChanged, this, [this](TNode *node, bool expanded) {
        if (fSyncing)
            return;
        fSyncing = true;
        // A node the list does not show has no valid index; its state stays in the document until
        // its row appears.
        const QModelIndex i = ListModel->IndexOf(node);
        if (i.isValid())
            Lista->setExpanded(i, expanded);
        fSyncing = false;
    });

    // The model's resets and re-shown rows lose the view's expansion; the document keeps it.
    connect(ListModel, &QAbstractItemModel::modelReset, this, [this] {
        syncExpansionToView();
        syncSelectionToView();
    });
    // Only top-level rows are sites that can be expanded, so inserted users are skipped. New rows
    // start collapsed, which leaves just the expanded ones to set.
    connect(ListModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (parent.isValid())
            return;
        fSyncing = true;
        for (int r = first; r <= last; ++r) {
            const QModelIndex i = ListModel->index(r, 0);
            if (ListModel->NodeOf(i)->Expanded())
                Lista->setExpanded(i, true);
        }
        fSyncing = false;
    });

    connect(Lista, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (!fSyncing) {
            fSyncing = true;
            fDoc->SetExpanded(ListModel->NodeOf(i), true);
            fSyncing = false;
        }
    });
    connect(Lista, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (!fSyncing) {
            fSyncing = true;
            fDoc->SetExpanded(ListModel->NodeOf(i), false);
            fSyncing = false;
        }
    });
    // Tied to the selection model in place now; giving the view another model would replace it and
    // leave these two connections behind.
    connect(Lista->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncSelectionFromView(); });
    connect(Lista->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        if (fSyncing)
            return;
        fSyncing = true;
        fDoc->SetFocusedNode(ListModel->NodeOf(i));
        fSyncing = false;
        UpdateOurActions(); // ListaFocusChanged
        UpdateStatusBar();
    });
}

// fSyncing is a plain flag, not a counter: calling this or syncSelectionToView inside a guarded
// stretch would end the guard early.
void TFrmMain::syncExpansionToView() {
    fSyncing = true;
    for (int r = 0; r < ListModel->rowCount(); ++r) {
        const QModelIndex i = ListModel->index(r, 0);
        Lista->setExpanded(i, ListModel->NodeOf(i)->Expanded());
    }
    fSyncing = false;
}

QList<TNode *> TFrmMain::selectedNodes() const {
    // Tree order, stopping at the last selected node: a search refresh with one site selected
    // must not walk 100,000 users to find it.
    QList<TNode *> list;
    // The count ends both loops. With one site selected, the list is full once that site is added,
    // and its users are not visited.
    const int want = fDoc->SelectedCount();
    for (int s = 0; s < fDoc->SiteCount() && list.size() < want; ++s) {
        TNode *site = fDoc->Site(s);
        if (site->Selected())
            list.append(site);
        for (int u = 0; u < site->ChildCount() && list.size() < want; ++u)
            if (site->Child(u)->Selected())
                list.append(site->Child(u));
    }
    return list;
}

void TFrmMain::syncSelectionToView() {
    fSyncing = true;
    QItemSelection sel;
    QModelIndex top, bottom;
    // Closes the open range and stretches it to the last column, so whole rows are selected.
    // Selected rows 2, 3, 4 and 7 of one site become two ranges, 2 to 4 and 7.
    auto flush = [&] {
        if (top.isValid())
            sel.select(top, bottom.siblingAtColumn(colCount - 1));
        top = bottom = QModelIndex();
    };
    if (fDoc->SelectedCount()) {
        for (TNode *n : selectedNodes()) {
            const QModelIndex i = ListModel->IndexOf(n);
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
        flush();
    }
    // One call replaces the whole selection; an empty one clears it. The focus follows with
    // NoUpdate, which keeps a selection of several rows intact.
    Lista->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    const QModelIndex focus = ListModel->IndexOf(fDoc->FocusedNode());
    if (focus.isValid() && focus != Lista->currentIndex())
        Lista->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    fSyncing = false;
}

void TFrmMain::syncSelectionFromView() {
    if (fSyncing)
        return;
    fSyncing = true;
    // Hidden nodes keep their selection; the view speaks only for what it shows.
    const QItemSelection sel = Lista->selectionModel()->selection();
    QList<TNode *> shownSelected;
    for (const QItemSelectionRange &r : sel)
        for (int row = r.top(); row <= r.bottom(); ++row)
            shownSelected.append(ListModel->NodeOf(ListModel->index(row, 0, r.parent())));
    const std::unordered_set<TNode *> keep(shownSelected.begin(), shownSelected.end());
    // Say A, B and hidden C are selected in the document while the view shows B and D selected: A
    // is cleared, C stays because it has no index, and B and D are set. selectedNodes() returns
    // its own list, so clearing nodes in the loop is no problem.
    for (TNode *n : selectedNodes())
        if (!keep.count(n) && ListModel->IndexOf(n).isValid())
            fDoc->SetSelected(n, false);
    for (TNode *n : std::as_const(shownSelected))
        fDoc->SetSelected(n, true);
    // The document's signals were ignored during the loops, so the actions are refreshed once,
    // here.
    fSyncing = false;
    UpdateOurActions(); // ListaChange
}

} // namespace qg
