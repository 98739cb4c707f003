// Undo and redo: every edit of the document is recorded as one step of the open file's history;
// the changed mark follows the history's clean state.
#include "model/documentchange.h"
#include "ui/mainwindow/edithistory.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/usertreeview.h"

#include <QAction>
#include <QKeySequence>

namespace qg {

namespace {

bool inTree(const Document &doc, const Node *n) {
    return n && n->parent() && (n->parent() == doc.root() || n->parent()->parent() == doc.root());
}

} // namespace

void MainWindow::createHistory() {
    m_history = new EditHistory([this](DocumentChange &change, bool forward) { applyHistoryStep(change, forward); }, this);
    connect(m_history, &EditHistory::changed, this, &MainWindow::historyChanged);
}

void MainWindow::setDirty(bool dirty) {
    if (dirty)
        m_history->resetClean();
    else
        m_history->setClean();
    m_project->setModified(dirty);
    updateCaption();
}

void MainWindow::beginEdit() {
    m_recording = std::make_unique<DocumentChange>(*m_document);
}

void MainWindow::recordEdit(Node *node) {
    if (m_recording)
        m_recording->recordEdit(node);
}

void MainWindow::commitEdit(const QString &text) {
    if (!m_recording)
        return;
    std::shared_ptr<DocumentChange> change(m_recording.release());
    change->finish();
    m_history->push(std::move(change), text);
}

void MainWindow::cancelEdit() {
    m_recording.reset();
}

void MainWindow::undo() {
    if (m_locked || m_recording || !m_history->canUndo())
        return;
    m_history->undo();
}

void MainWindow::redo() {
    if (m_locked || m_recording || !m_history->canRedo())
        return;
    m_history->redo();
}

void MainWindow::historyChanged() {
    m_project->setHistoryClean(m_history->isClean());
    // "Undo Add User": the verb and the step's name come as one text, so a language can order them.
    const QString undo = m_history->undoText(), redo = m_history->redoText();
    m_actions.actionUndo->setText(undo.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(undo));
    m_actions.actionRedo->setText(redo.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(redo));
    m_actions.actionUndo->setToolTip((undo.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undo)) + QStringLiteral(" (Ctrl+Z)"));
    m_actions.actionRedo->setToolTip((redo.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redo)) + QStringLiteral(" (Ctrl+Y)"));
    updateCaption(); // also the commands' states, the two above among them
}

void MainWindow::applyHistoryStep(DocumentChange &change, bool forward) {
    const int tab = m_siteTabs->currentIndex();
    const QString tabCaption = tab > 0 ? m_siteTabs->caption(tab) : QString();

    m_applyingHistory = true;
    m_document->beginUpdate(); // one reset of the list, however much comes back
    if (forward)
        change.redo();
    else
        change.undo();
    m_document->endUpdate();
    m_applyingHistory = false;

    // Sites may have come or gone: the tabs are built again and the one shown stays by its name.
    updateSiteTabs(false);
    int keep = 0;
    for (int i = 1; i < m_siteTabs->count() && !tabCaption.isEmpty(); ++i)
        if (m_siteTabs->caption(i) == tabCaption) {
            keep = i;
            break;
        }
    if (m_siteTabs->currentIndex() != keep)
        m_siteTabs->setCurrentIndex(keep); // filters by the tab
    else
        filterBySiteTab(false);
    refreshView(); // the search and the view filter over the users that came back
    showRestored(change.selection(forward), change.focus(forward));
    updateStatusBar();
    updateActions();
}

void MainWindow::showRestored(const std::vector<Node *> &nodes, Node *focus) {
    // A site tab that hides what the step brought back gives way to the tab that shows it all.
    std::vector<Node *> present;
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
            m_siteTabs->setCurrentIndex(target);
        }
    }
    for (Node *n : present)
        if (!n->isSite())
            m_document->setExpanded(n->parent(), true);
    m_document->setSelection(present);
    if (inTree(*m_document, focus) && !focus->hidden())
        m_document->setFocusedNode(focus);
    else if (Node *first = m_document->getFirstSelected())
        m_document->setFocusedNode(first);
    keepSelection();
    if (Node *first = m_document->getFirstSelected()) {
        const QModelIndex shown = m_treeModel->indexOf(first);
        if (shown.isValid())
            m_treeView->scrollTo(shown);
    }
}

} // namespace qg
