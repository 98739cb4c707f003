#include "model/document.h"
#include "model/sort.h"

#include <algorithm>

namespace qg {

TDocument::TDocument(QObject *parent) : QObject(parent), fRoot(std::make_unique<TNode>()) {}

TDocument::~TDocument() = default;

int TDocument::UserCount() const
{
    int n = 0;
    for (int i = 0; i < SiteCount(); ++i)
        n += Site(i)->ChildCount();
    return n;
}

void TDocument::notifyContent()
{
    if (!fUpdateCount)
        emit contentChanged();
}

void TDocument::renumber(TNode *parent, int from)
{
    for (int i = from; i < parent->ChildCount(); ++i)
        parent->fChildren[size_t(i)]->fIndex = i;
}

void TDocument::attach(std::unique_ptr<TNode> node, TNode *parent, int row)
{
    if (!fUpdateCount)
        emit nodesAboutToBeInserted(parent, row, row);
    node->fParent = parent;
    parent->fChildren.insert(parent->fChildren.begin() + row, std::move(node));
    renumber(parent, row);
    if (!fUpdateCount)
        emit nodesInserted(parent, row, row);
}

std::unique_ptr<TNode> TDocument::detach(TNode *node)
{
    TNode *parent = node->fParent;
    const int row = node->fIndex;
    if (!fUpdateCount)
        emit nodesAboutToBeRemoved(parent, row, row);
    std::unique_ptr<TNode> owned = std::move(parent->fChildren[size_t(row)]);
    parent->fChildren.erase(parent->fChildren.begin() + row);
    renumber(parent, row);
    owned->fParent = nullptr;
    if (!fUpdateCount)
        emit nodesRemoved(parent, row, row);
    return owned;
}

TNode *TDocument::AddSite(const QString &aName, const QString &aLocalDir, bool bFTP, const QString &aAddress,
                          const QString &aPort, const QString &aUser, const QString &aPass,
                          const QString &aRemoteFolder)
{
    auto node = std::make_unique<TNode>();
    TUsers &d = node->Data;
    d.isFolder = true;
    d.Name = aName;
    d.LocalDir = aLocalDir;
    d.FTPSettings = bFTP;
    if (bFTP) {
        d.SiteAddr = aAddress;
        bool ok = false;
        const int port = aPort.trimmed().toInt(&ok, 10);
        d.SitePort = ok ? port : 0;
        d.SiteUser = aUser;
        d.SitePassword = aPass;
        d.SiteRemoteDir = aRemoteFolder;
    }
    TNode *site = node.get();
    attach(std::move(node), fRoot.get(), SiteCount());
    notifyContent();
    return site;
}

TNode *TDocument::AddUserNode(TNode *site)
{
    return AddUserNode(site, std::make_unique<TNode>());
}

TNode *TDocument::AddUserNode(TNode *site, std::unique_ptr<TNode> user)
{
    site = GetSiteNode(site);
    TNode *node = user.get();
    attach(std::move(user), site, site->ChildCount());
    notifyContent();
    return node;
}

void TDocument::NewDocument()
{
    Clear();
    AddSite(QStringLiteral("Default Site"));
}

TNode *TDocument::GetSiteNode(TNode *node)
{
    if (!node || node->IsRoot())
        return nullptr;
    return node->IsSite() ? node : node->fParent;
}

int TDocument::GetNumberOfChilds(TNode *node)
{
    TNode *site = GetSiteNode(node);
    return site ? site->ChildCount() : 0;
}

TNode *TDocument::GetNextSibling(TNode *node)
{
    if (!node || !node->fParent)
        return nullptr;
    const int next = node->fIndex + 1;
    return next < node->fParent->ChildCount() ? node->fParent->Child(next) : nullptr;
}

TNode *TDocument::GetPreviousSibling(TNode *node)
{
    if (!node || !node->fParent || node->fIndex == 0)
        return nullptr;
    return node->fParent->Child(node->fIndex - 1);
}

TNode *TDocument::GetNext(TNode *node) const
{
    if (!node)
        return nullptr;
    if (node->ChildCount())
        return node->Child(0);
    while (node && !node->IsRoot()) {
        if (TNode *sib = GetNextSibling(node))
            return sib;
        node = node->fParent;
    }
    return nullptr;
}

TNode *TDocument::GetFirstSelected() const
{
    if (!fSelectedCount)
        return nullptr;
    for (TNode *n = GetFirst(); n; n = GetNext(n))
        if (n->fSelected)
            return n;
    return nullptr;
}

TNode *TDocument::GetNextSelected(TNode *node) const
{
    for (TNode *n = GetNext(node); n; n = GetNext(n))
        if (n->fSelected)
            return n;
    return nullptr;
}

QList<TNode *> TDocument::GetSelectedNodes() const
{
    QList<TNode *> result;
    if (!fSelectedCount)
        return result;
    result.reserve(fSelectedCount);
    for (TNode *n = GetFirst(); n; n = GetNext(n))
        if (n->fSelected)
            result.append(n);
    return result;
}

void TDocument::SetSelected(TNode *node, bool selected)
{
    if (!node || node->IsRoot() || node->fSelected == selected)
        return;
    node->fSelected = selected;
    fSelectedCount += selected ? 1 : -1;
    if (!fUpdateCount)
        emit selectionChanged();
}

void TDocument::ClearSelection()
{
    if (!fSelectedCount)
        return;
    for (TNode *n = GetFirst(); n; n = GetNext(n))
        n->fSelected = false;
    fSelectedCount = 0;
    if (!fUpdateCount)
        emit selectionChanged();
}

void TDocument::SelectAllVisible()
{
    int count = 0;
    for (int i = 0; i < SiteCount(); ++i) {
        TNode *site = Site(i);
        site->fSelected = site->fVisible;
        count += site->fSelected;
        for (auto &u : site->fChildren) {
            u->fSelected = site->fVisible && site->fExpanded && u->fVisible;
            count += u->fSelected;
        }
    }
    fSelectedCount = count;
    if (!fUpdateCount)
        emit selectionChanged();
}

void TDocument::SetFocusedNode(TNode *node)
{
    if (fFocused == node)
        return;
    fFocused = node;
    if (!fUpdateCount)
        emit focusChanged(node);
}

void TDocument::clearStateBelow(TNode *node)
{
    if (node->fSelected) {
        node->fSelected = false;
        --fSelectedCount;
    }
    if (fFocused == node)
        fFocused = nullptr;
    for (auto &c : node->fChildren)
        clearStateBelow(c.get());
}

void TDocument::DeleteNode(TNode *node)
{
    if (!node || node->IsRoot())
        return;
    const bool hadSelection = node->fSelected || fSelectedCount;
    clearStateBelow(node);
    detach(node); // released here with its children
    notifyContent();
    if (hadSelection && !fUpdateCount)
        emit selectionChanged();
}

void TDocument::MoveTo(TNode *node, TNode *target, TAttachMode mode)
{
    if (!node || !target || node == target || node->IsRoot())
        return;
    TNode *newParent = mode == TAttachMode::AddChildLast ? target : target->fParent;
    if (!newParent)
        return;
    for (TNode *p = newParent; p; p = p->fParent)
        if (p == node)
            return; // never into itself
    std::unique_ptr<TNode> owned = detach(node);
    int row = newParent->ChildCount();
    if (mode == TAttachMode::Before)
        row = target->fIndex;
    else if (mode == TAttachMode::After)
        row = target->fIndex + 1;
    attach(std::move(owned), newParent, row);
    notifyContent();
}

void TDocument::Clear()
{
    if (!fUpdateCount)
        emit aboutToBeReset();
    fRoot->fChildren.clear();
    fFocused = nullptr;
    const bool hadSelection = fSelectedCount;
    fSelectedCount = 0;
    if (!fUpdateCount) {
        emit reset();
        emit contentChanged();
        if (hadSelection)
            emit selectionChanged();
    }
}

void TDocument::TakeTreeFrom(TDocument &other)
{
    if (&other == this)
        return;
    BeginUpdate();
    other.BeginUpdate();
    std::unique_ptr<TNode> old = std::move(fRoot);
    fRoot = std::move(other.fRoot);
    fFocused = other.fFocused;
    fSelectedCount = other.fSelectedCount;
    other.fRoot = std::make_unique<TNode>();
    other.fFocused = nullptr;
    other.fSelectedCount = 0;
    old.reset();
    other.EndUpdate();
    EndUpdate();
}

void TDocument::SetExpanded(TNode *node, bool expanded)
{
    if (!node || !node->IsSite() || node->fExpanded == expanded)
        return;
    node->fExpanded = expanded;
    if (!fUpdateCount)
        emit expandedChanged(node, expanded);
}

void TDocument::FullExpand()
{
    for (int i = 0; i < SiteCount(); ++i)
        SetExpanded(Site(i), true);
}

void TDocument::FullCollapse()
{
    for (int i = 0; i < SiteCount(); ++i)
        SetExpanded(Site(i), false);
}

void TDocument::SetVisible(TNode *node, bool visible)
{
    if (!node || node->IsRoot() || node->fVisible == visible)
        return;
    node->fVisible = visible;
    if (!fUpdateCount)
        emit visibilityChanged(node);
}

namespace {

// A site is often in order already, or is an ordered run with ordered users appended (an
// import into it): both are settled in linear time, with the stable sort's very result.
template <typename Nodes, typename Less> void stableSortRuns(Nodes &kids, Less less)
{
    const auto mid = std::is_sorted_until(kids.begin(), kids.end(), less);
    if (mid == kids.end())
        return;
    if (std::is_sorted(mid, kids.end(), less))
        std::inplace_merge(kids.begin(), mid, kids.end(), less);
    else
        std::stable_sort(kids.begin(), kids.end(), less);
}

} // namespace

void TDocument::SortSite(TNode *site, int column, Qt::SortOrder order, bool passwordsHidden)
{
    auto &kids = site->fChildren;
    if (order == Qt::AscendingOrder)
        stableSortRuns(kids, [&](const auto &a, const auto &b) {
            return ListaCompareNodes(a->Data, b->Data, column, passwordsHidden) < 0;
        });
    else
        stableSortRuns(kids, [&](const auto &a, const auto &b) {
            return ListaCompareNodes(a->Data, b->Data, column, passwordsHidden) > 0;
        });
    renumber(site);
}

void TDocument::Sort(int column, Qt::SortOrder order, bool passwordsHidden)
{
    if (!fUpdateCount)
        emit layoutAboutToBeChanged();
    for (int i = 0; i < SiteCount(); ++i)
        SortSite(Site(i), column, order, passwordsHidden);
    if (!fUpdateCount) {
        emit layoutChanged();
        emit contentChanged();
    }
}

void TDocument::BeginUpdate()
{
    if (fUpdateCount++ == 0)
        emit aboutToBeReset();
}

void TDocument::EndUpdate()
{
    if (fUpdateCount == 0)
        return;
    if (--fUpdateCount == 0) {
        emit reset();
        emit contentChanged();
        emit selectionChanged();
    }
}

void TDocument::NodeChanged(TNode *node)
{
    if (fUpdateCount)
        return;
    emit nodeDataChanged(node);
    emit contentChanged();
}

} // namespace qg
