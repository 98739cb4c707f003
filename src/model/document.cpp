/*
 * Keeps the tree of sites and users with its selection, focus, expansion and visibility, and tells
 * listeners of changes by signals. Single nodes enter and leave through attach and detach, many at
 * once through takeNodes and insertNodes; all four renumber the siblings so that a node's stored
 * index equals its position. m_selectedCount mirrors the selected flags and must change with them,
 * since the selection queries return early when it is zero. While m_updateCount is above zero the
 * signals for single changes are held back, and the outermost endUpdate sends one reset instead.
 */
#include "model/document.h"
#include "model/sort.h"

#include <algorithm>
#include <unordered_set>

namespace qg {

Document::Document(QObject *parent) : QObject(parent), m_root(std::make_unique<Node>()) {}

Document::~Document() = default;

int Document::userCount() const
{
    int n = 0;
    for (int i = 0; i < siteCount(); ++i)
        n += site(i)->childCount();
    return n;
}

void Document::notifyContent()
{
    if (!m_updateCount)
        emit contentChanged();
}

// Children before from keep their index, so a change at row 3 of 10 rewrites only rows 3 to 9.
// detach and the sibling functions look nodes up by m_index and rely on this having run.
void Document::renumber(Node *parent, int from)
{
    for (int i = from; i < parent->childCount(); ++i)
        parent->m_children[size_t(i)]->m_index = i;
}

// row must lie between 0 and the child count. The two signals enclose the change: listeners see
// the old tree at the first and the renumbered one at the second.
void Document::attach(std::unique_ptr<Node> node, Node *parent, int row)
{
    if (!m_updateCount)
        emit nodesAboutToBeInserted(parent, row, row);
    node->m_parent = parent;
    parent->m_children.insert(parent->m_children.begin() + row, std::move(node));
    renumber(parent, row);
    if (!m_updateCount)
        emit nodesInserted(parent, row, row);
}

// Hands ownership to the caller. Selected flags and focus are left as they are, which lets moveTo
// carry them along; deleteNode clears them beforehand.
std::unique_ptr<Node> Document::detach(Node *node)
{
    Node *parent = node->m_parent;
    const int row = node->m_index;
    if (!m_updateCount)
        emit nodesAboutToBeRemoved(parent, row, row);
    std::unique_ptr<Node> owned = std::move(parent->m_children[size_t(row)]);
    parent->m_children.erase(parent->m_children.begin() + row);
    renumber(parent, row);
    owned->m_parent = nullptr;
    if (!m_updateCount)
        emit nodesRemoved(parent, row, row);
    return owned;
}

Node *Document::addSite(const QString &name, const QString &localDir, bool useFtp, const QString &address,
                          const QString &port, const QString &user, const QString &password,
                          const QString &remoteFolder)
{
    auto node = std::make_unique<Node>();
    Record &d = node->data;
    d.isFolder = true;
    d.name = name;
    d.localDir = localDir;
    d.ftpSettings = useFtp;
    if (useFtp) {
        d.siteAddr = address;
        bool ok = false;
        // Blanks around the number are dropped: " 21 " gives 21, while "21a" or an empty text
        // gives 0.
        const int number = port.trimmed().toInt(&ok, 10);
        d.sitePort = ok ? number : 0;
        d.siteUser = user;
        d.sitePassword = password;
        d.siteRemoteDir = remoteFolder;
    }
    // Taken before the move empties the unique_ptr; the Node itself keeps its address, so the
    // pointer stays good to return.
    Node *site = node.get();
    attach(std::move(node), m_root.get(), siteCount());
    notifyContent();
    return site;
}

Node *Document::addUserNode(Node *site)
{
    return addUserNode(site, std::make_unique<Node>());
}

Node *Document::addUserNode(Node *site, std::unique_ptr<Node> user)
{
    // A user may be passed as well as a site; the new node then joins that user's site.
    site = getSiteNode(site);
    Node *node = user.get();
    attach(std::move(user), site, site->childCount());
    notifyContent();
    return node;
}

void Document::newDocument()
{
    clear();
    addSite(QStringLiteral("Default Site"));
}

Node *Document::getSiteNode(Node *node)
{
    // A root is recognised by its missing parent, so a detached node gives nullptr here too.
    if (!node || node->isRoot())
        return nullptr;
    return node->isSite() ? node : node->m_parent;
}

int Document::getNumberOfChilds(Node *node)
{
    Node *site = getSiteNode(node);
    return site ? site->childCount() : 0;
}

Node *Document::getNextSibling(Node *node)
{
    if (!node || !node->m_parent)
        return nullptr;
    const int next = node->m_index + 1;
    return next < node->m_parent->childCount() ? node->m_parent->child(next) : nullptr;
}

Node *Document::getPreviousSibling(Node *node)
{
    if (!node || !node->m_parent || node->m_index == 0)
        return nullptr;
    return node->m_parent->child(node->m_index - 1);
}

// Walks parents before children. After the last user of site 0, which has no next sibling, the
// loop climbs to site 0 and returns site 1; on reaching the root it ends with nullptr.
Node *Document::getNext(Node *node) const
{
    if (!node)
        return nullptr;
    if (node->childCount())
        return node->child(0);
    while (node && !node->isRoot()) {
        if (Node *sib = getNextSibling(node))
            return sib;
        node = node->m_parent;
    }
    return nullptr;
}

Node *Document::getFirstSelected() const
{
    if (!m_selectedCount)
        return nullptr;
    for (Node *n = getFirst(); n; n = getNext(n))
        if (n->m_selected)
            return n;
    return nullptr;
}

// The given node itself is not tested, so feeding each result back in visits the selection in tree
// order.
Node *Document::getNextSelected(Node *node) const
{
    for (Node *n = getNext(node); n; n = getNext(n))
        if (n->m_selected)
            return n;
    return nullptr;
}

QList<Node *> Document::getSelectedNodes() const
{
    QList<Node *> result;
    if (!m_selectedCount)
        return result;
    result.reserve(m_selectedCount);
    for (Node *n = getFirst(); n; n = getNext(n))
        if (n->m_selected)
            result.append(n);
    return result;
}

void Document::setSelected(Node *node, bool selected)
{
    if (!node || node->isRoot() || node->m_selected == selected)
        return;
    if (selected && node->hidden())
        return;
    node->m_selected = selected;
    m_selectedCount += selected ? 1 : -1;
    if (!m_updateCount)
        emit selectionChanged();
}

void Document::clearSelection()
{
    if (!m_selectedCount)
        return;
    for (Node *n = getFirst(); n; n = getNext(n))
        n->m_selected = false;
    m_selectedCount = 0;
    if (!m_updateCount)
        emit selectionChanged();
}

// Writes every flag afresh instead of calling setSelected, so earlier selections under collapsed
// or hidden sites are dropped, the count is rebuilt from zero and one signal covers it all.
void Document::selectAllVisible()
{
    int count = 0;
    for (int i = 0; i < siteCount(); ++i) {
        Node *site = this->site(i);
        site->m_selected = site->m_visible;
        count += site->m_selected;
        for (auto &u : site->m_children) {
            u->m_selected = site->m_visible && site->m_expanded && u->m_visible;
            count += u->m_selected;
        }
    }
    m_selectedCount = count;
    if (!m_updateCount)
        emit selectionChanged();
}

void Document::setFocusedNode(Node *node)
{
    if (m_focused == node)
        return;
    m_focused = node;
    if (!m_updateCount)
        emit focusChanged(node);
}

// Must run over a node and its users before they are deleted or taken out. Otherwise
// m_selectedCount would include nodes the tree no longer has, and m_focused could point to a
// destroyed one. It sends no signals.
void Document::clearStateBelow(Node *node)
{
    if (node->m_selected) {
        node->m_selected = false;
        --m_selectedCount;
    }
    if (m_focused == node)
        m_focused = nullptr;
    for (auto &c : node->m_children)
        clearStateBelow(c.get());
}

void Document::deleteNode(Node *node)
{
    if (!node || node->isRoot())
        return;
    // Read before clearStateBelow lowers the count, or deleting the only selected node would go
    // unannounced.
    const bool hadSelection = node->m_selected || m_selectedCount;
    clearStateBelow(node);
    std::unique_ptr<Node> owned = detach(node);
    if (m_keeper)
        m_keeper->push_back(std::move(owned)); // else released here with its children
    notifyContent();
    if (hadSelection && !m_updateCount)
        emit selectionChanged();
}

// Moves the same Node object, so pointers to it, its users, its selection and its focus survive.
// Before and After need a target with a parent; the root as target works with AddChildLast only.
void Document::moveTo(Node *node, Node *target, AttachMode mode)
{
    if (!node || !target || node == target || node->isRoot())
        return;
    Node *newParent = mode == AttachMode::AddChildLast ? target : target->m_parent;
    if (!newParent)
        return;
    for (Node *p = newParent; p; p = p->m_parent)
        if (p == node)
            return; // never into itself
    // Detaching comes first because it renumbers the old siblings. Moving row 0 after row 2 in the
    // same site shifts the target to row 1, so the node goes in at row 2, the new end.
    std::unique_ptr<Node> owned = detach(node);
    int row = newParent->childCount();
    if (mode == AttachMode::Before)
        row = target->m_index;
    else if (mode == AttachMode::After)
        row = target->m_index + 1;
    attach(std::move(owned), newParent, row);
    notifyContent();
}

// Only the children of the root are destroyed; the root node stays. The nodes are not handed to
// the keeper.
void Document::clear()
{
    if (!m_updateCount)
        emit aboutToBeReset();
    m_root->m_children.clear();
    m_focused = nullptr;
    const bool hadSelection = m_selectedCount;
    m_selectedCount = 0;
    if (!m_updateCount) {
        emit reset();
        emit contentChanged();
        if (hadSelection)
            emit selectionChanged();
    }
}

// The sites' parent pointers stay right because the root Node changes owner, not address. Both
// documents are put in a batch first, so aboutToBeReset goes out while each still has its old
// tree.
void Document::takeTreeFrom(Document &other)
{
    if (&other == this)
        return;
    beginUpdate();
    other.beginUpdate();
    std::unique_ptr<Node> old = std::move(m_root);
    m_root = std::move(other.m_root);
    m_focused = other.m_focused;
    m_selectedCount = other.m_selectedCount;
    // A fresh root keeps siteCount() and root() usable on the emptied document.
    other.m_root = std::make_unique<Node>();
    other.m_focused = nullptr;
    other.m_selectedCount = 0;
    old.reset();
    other.endUpdate();
    endUpdate();
}

void Document::setExpanded(Node *node, bool expanded)
{
    if (!node || !node->isSite() || node->m_expanded == expanded)
        return;
    node->m_expanded = expanded;
    if (!m_updateCount)
        emit expandedChanged(node, expanded);
}

void Document::fullExpand()
{
    for (int i = 0; i < siteCount(); ++i)
        setExpanded(site(i), true);
}

void Document::fullCollapse()
{
    for (int i = 0; i < siteCount(); ++i)
        setExpanded(site(i), false);
}

// Hiding a site leaves its users' own m_visible flags alone, so showing it again brings back just
// those users that were visible before.
void Document::setVisible(Node *node, bool visible)
{
    if (!node || node->isRoot() || node->m_visible == visible)
        return;
    if (!visible) {
        // What the user cannot see is never part of what a command acts on.
        setSelected(node, false);
        for (auto &child : node->m_children)
            setSelected(child.get(), false);
    }
    node->m_visible = visible;
    if (!m_updateCount)
        emit visibilityChanged(node);
}

namespace {

// A site is often in order already, or is an ordered run with ordered users appended (an
// import into it): both are settled in linear time, with the stable sort's very result.
template <typename Nodes, typename Less> void stableSortRuns(Nodes &kids, Less less)
{
    // mid is the first element that breaks the order. For 1 3 5 2 4 it is the 2; the rest, 2 4, is
    // ordered, so a merge suffices. On ties the merge puts elements of the first run first, as a
    // stable sort would.
    const auto mid = std::is_sorted_until(kids.begin(), kids.end(), less);
    if (mid == kids.end())
        return;
    if (std::is_sorted(mid, kids.end(), less))
        std::inplace_merge(kids.begin(), mid, kids.end(), less);
    else
        std::stable_sort(kids.begin(), kids.end(), less);
}

} // namespace

// Sends no signals itself; sort() puts the layout signals around it. Nodes change places but not
// addresses, so outside pointers remain usable.
void Document::sortSite(Node *site, int column, Qt::SortOrder order, bool passwordsHidden)
{
    auto &kids = site->m_children;
    const bool descending = order == Qt::DescendingOrder;
    // sortedByText is not told whether passwords are hidden, so that case goes to compareRecords,
    // which is.
    if (!(column == PasswordColumn && passwordsHidden)) {
        std::vector<const Record *> records;
        records.reserve(kids.size());
        for (const auto &kid : kids)
            records.push_back(&kid->data);
        const std::vector<int> sorted = sortedByText(records, column, descending);
        // Each entry is the old position of the user to place next: 2, 0, 1 puts the third user
        // first. An empty result leaves kids untouched for the comparison sort below.
        if (!sorted.empty()) {
            std::vector<std::unique_ptr<Node>> placed;
            placed.reserve(kids.size());
            for (const int from : sorted)
                placed.push_back(std::move(kids[size_t(from)]));
            kids = std::move(placed);
            renumber(site);
            return;
        }
    }
    if (!descending)
        stableSortRuns(kids, [&](const auto &a, const auto &b) {
            return compareRecords(a->data, b->data, column, passwordsHidden) < 0;
        });
    else
        stableSortRuns(kids, [&](const auto &a, const auto &b) {
            // Turning the test round, rather than reversing an ascending result, keeps equal users
            // in their present order.
            return compareRecords(a->data, b->data, column, passwordsHidden) > 0;
        });
    renumber(site);
}

void Document::sort(int column, Qt::SortOrder order, bool passwordsHidden)
{
    if (!m_updateCount)
        emit layoutAboutToBeChanged();
    for (int i = 0; i < siteCount(); ++i)
        sortSite(site(i), column, order, passwordsHidden);
    if (!m_updateCount) {
        emit layoutChanged();
        emit contentChanged();
    }
}

// Calls nest; only the outermost pair sends signals. aboutToBeReset goes out before the caller has
// changed anything.
void Document::beginUpdate()
{
    if (m_updateCount++ == 0)
        emit aboutToBeReset();
}

void Document::endUpdate()
{
    if (m_updateCount == 0)
        return;
    // The count is already zero when the signals go out, so a change made by a listener is
    // announced normally. An endUpdate without a beginUpdate is ignored above.
    if (--m_updateCount == 0) {
        emit reset();
        emit contentChanged();
        emit selectionChanged();
    }
}

void Document::nodeChanged(Node *node)
{
    if (m_updateCount)
        return;
    emit nodeDataChanged(node);
    emit contentChanged();
}

// The result follows the parents in order of first mention, and within a parent the child order,
// not the order of the request. Callers that need a certain order must look the nodes up by
// address.
std::vector<std::unique_ptr<Node>> Document::takeNodes(const std::vector<Node *> &nodes)
{
    std::vector<std::unique_ptr<Node>> taken;
    std::unordered_set<Node *> wanted;
    std::vector<Node *> parents;
    for (Node *n : nodes) {
        // Nulls, parentless nodes and repeats are passed over; insert reports a repeat through its
        // second member.
        if (!n || !n->m_parent || !wanted.insert(n).second)
            continue;
        if (std::find(parents.begin(), parents.end(), n->m_parent) == parents.end())
            parents.push_back(n->m_parent);
    }
    if (wanted.empty())
        return taken;
    // Inside a caller's batch the reset is left to that batch.
    const bool batch = !m_updateCount;
    if (batch)
        beginUpdate();
    taken.reserve(wanted.size());
    for (Node *parent : parents) {
        auto &kids = parent->m_children;
        auto keep = kids.begin();
        // Kept children slide down over the gaps, so each is moved at most once. With B and D
        // taken from A B C D E, C goes to row 1 and E to row 2, and the tail is erased.
        for (auto it = kids.begin(); it != kids.end(); ++it) {
            if (wanted.count(it->get())) {
                clearStateBelow(it->get());
                (*it)->m_parent = nullptr;
                taken.push_back(std::move(*it));
            } else {
                if (keep != it)
                    *keep = std::move(*it);
                ++keep;
            }
        }
        kids.erase(keep, kids.end());
        renumber(parent);
    }
    if (batch)
        endUpdate();
    return taken;
}

void Document::insertNodes(Node *parent, int row, std::vector<std::unique_ptr<Node>> nodes)
{
    if (!parent || nodes.empty())
        return;
    row = std::clamp(row, 0, parent->childCount());
    const bool batch = !m_updateCount;
    if (batch)
        beginUpdate();
    // The nodes must have been detached before; their parent is simply overwritten here.
    for (auto &n : nodes)
        n->m_parent = parent;
    parent->m_children.insert(parent->m_children.begin() + row, std::make_move_iterator(nodes.begin()),
                              std::make_move_iterator(nodes.end()));
    renumber(parent, row);
    if (batch)
        endUpdate();
}

void Document::setSelection(const std::vector<Node *> &nodes)
{
    for (Node *n = getFirst(); n; n = getNext(n))
        n->m_selected = false;
    int count = 0;
    for (Node *n : nodes) {
        // Accepts sites and users of this tree only. A user whose site has been taken out still
        // has a parent, but that site's parent is null, so the user is refused.
        const bool inTree = n && n->m_parent &&
                            (n->m_parent == m_root.get() || n->m_parent->m_parent == m_root.get());
        // The selected test also drops duplicates, which would otherwise be counted twice.
        if (!inTree || n->m_selected || n->hidden())
            continue;
        n->m_selected = true;
        ++count;
    }
    m_selectedCount = count;
    if (!m_updateCount)
        emit selectionChanged();
}

} // namespace qg
