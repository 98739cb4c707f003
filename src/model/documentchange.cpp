/*
 * Records one edit of a Document and plays it backward or forward. The constructor notes the child
 * lists, expansion, selection and focus and has deleted nodes kept; after the edit, finish reduces
 * these to the differences. undo and redo then go through apply, which moves the very same nodes
 * between the tree and m_outside, so node addresses stay valid across both. apply does nothing
 * until finish has run.
 */
#include "model/documentchange.h"

#include <algorithm>
#include <unordered_set>

namespace qg {

namespace {

std::vector<Node *> childrenOf(const Node *parent)
{
    std::vector<Node *> list;
    list.reserve(size_t(parent->childCount()));
    for (int i = 0; i < parent->childCount(); ++i)
        list.push_back(parent->child(i));
    return list;
}

// Ten characters count as 32 + 20 = 52 bytes, as a QChar takes two; an empty string counts
// nothing.
std::size_t textBytes(const QString &s)
{
    return s.isEmpty() ? 0 : 32 + size_t(s.size()) * 2;
}

std::size_t recordBytes(const Record &r)
{
    std::size_t bytes = sizeof(Record);
    for (const QString *s : {&r.username, &r.password, &r.name, &r.email, &r.comments, &r.localDir, &r.siteAddr,
                             &r.siteUser, &r.sitePassword, &r.siteRemoteDir, &r.keptHash})
        bytes += textBytes(*s);
    return bytes + size_t(r.damagedPasswordField.size() + r.damagedSitePasswordField.size());
}

std::size_t nodeBytes(const Node *n)
{
    // Node contains its Record, and recordBytes counts that again, so it is subtracted once. Users
    // are added by recursion.
    std::size_t bytes = sizeof(Node) - sizeof(Record) + recordBytes(n->data);
    for (int i = 0; i < n->childCount(); ++i)
        bytes += sizeof(void *) + nodeBytes(n->child(i));
    return bytes;
}

} // namespace

DocumentChange::DocumentChange(Document &doc) : m_doc(doc)
{
    Node *root = doc.root();
    m_childrenBefore.emplace_back(root, childrenOf(root));
    for (int s = 0; s < doc.siteCount(); ++s) {
        Node *site = doc.site(s);
        m_childrenBefore.emplace_back(site, childrenOf(site));
        m_expandedBefore.emplace_back(site, site->expanded());
    }
    const QList<Node *> selected = doc.getSelectedNodes();
    m_selectedBefore.assign(selected.begin(), selected.end());
    m_focusBefore = doc.focusedNode();
    doc.keepRemovedNodes(&m_removed);
}

// Without finish the document would still hold a pointer to m_removed, which is about to be
// destroyed.
DocumentChange::~DocumentChange()
{
    if (m_recording)
        m_doc.keepRemovedNodes(nullptr);
}

// Call it before changing the record, because the present data is copied as the state to return
// to. Later calls for the same node are ignored, so the first copy stands.
void DocumentChange::recordEdit(Node *node)
{
    if (!m_recording || !node)
        return;
    for (const Edit &e : m_edits)
        if (e.node == node)
            return;
    m_edits.push_back({node, node->data, {}});
}

void DocumentChange::finish()
{
    if (!m_recording)
        return;
    m_recording = false;
    m_doc.keepRemovedNodes(nullptr);

    // Only the stretch between the unchanged first and last children is kept.
    const auto addRun = [this](Node *parent, const std::vector<Node *> &before, const std::vector<Node *> &after) {
        // Going from A B C D to A C D, head is 1 and tail is 2, leaving the run at row 1 with B
        // before and nothing after.
        const size_t shorter = std::min(before.size(), after.size());
        size_t head = 0;
        while (head < shorter && before[head] == after[head])
            ++head;
        if (head == before.size() && head == after.size())
            return;
        size_t tail = 0;
        // The bound shorter - head keeps the tail from overlapping the head or running off the
        // front of the shorter list.
        while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        m_runs.push_back({parent, int(head), std::vector<Node *>(before.begin() + long(head), before.end() - long(tail)),
                          std::vector<Node *>(after.begin() + long(head), after.end() - long(tail))});
    };
    std::unordered_set<Node *> known;
    // A site removed through deleteNode can still be read here, as m_removed owns it until further
    // down.
    for (const auto &[parent, before] : m_childrenBefore) {
        known.insert(parent);
        addRun(parent, before, childrenOf(parent));
    }
    // New sites too: one of them may have taken users that were elsewhere before.
    for (int s = 0; s < m_doc.siteCount(); ++s)
        if (!known.count(m_doc.site(s)))
            addRun(m_doc.site(s), {}, childrenOf(m_doc.site(s)));

    for (const auto &[site, was] : m_expandedBefore)
        if (site->expanded() != was)
            m_expansions.push_back({site, was});
    for (Edit &e : m_edits)
        e.after = e.node->data;
    // Edits that ended where they began are dropped.
    m_edits.erase(std::remove_if(m_edits.begin(), m_edits.end(), [](const Edit &e) { return e.before == e.after; }),
                  m_edits.end());
    const QList<Node *> selected = m_doc.getSelectedNodes();
    m_selectedAfter.assign(selected.begin(), selected.end());
    m_focusAfter = m_doc.focusedNode();

    // Of the deleted nodes only those the state before had are needed again; a node made and
    // deleted within the edit is let go.
    std::unordered_set<Node *> needed;
    for (const Run &r : m_runs)
        needed.insert(r.before.begin(), r.before.end());
    for (auto &node : m_removed)
        if (needed.count(node.get()))
            m_outside.emplace(node.get(), std::move(node));
    m_removed.clear();
    m_childrenBefore.clear();
    m_expandedBefore.clear();
    // Measured last, since it reads the finished runs and edits.
    m_cost = measure();
}

// A user moved between sites is in both sets and costs only its pointers; a deleted or added one
// is charged in full.
std::size_t DocumentChange::measure() const
{
    std::size_t bytes = sizeof(*this);
    std::unordered_set<const Node *> before, after;
    for (const Run &r : m_runs) {
        bytes += sizeof(Run) + (r.before.size() + r.after.size()) * sizeof(void *);
        before.insert(r.before.begin(), r.before.end());
        after.insert(r.after.begin(), r.after.end());
    }
    // The nodes that are out of the tree in one of the two states, with their users.
    for (const Node *n : before)
        if (!after.count(n))
            bytes += nodeBytes(n);
    for (const Node *n : after)
        if (!before.count(n))
            bytes += nodeBytes(n);
    for (const Edit &e : m_edits)
        bytes += sizeof(void *) + recordBytes(e.before) + recordBytes(e.after);
    bytes += m_expansions.size() * sizeof(Expansion);
    bytes += (m_selectedBefore.size() + m_selectedAfter.size()) * sizeof(void *);
    return bytes;
}

void DocumentChange::undo()
{
    apply(false);
}

void DocumentChange::redo()
{
    apply(true);
}

// Every leaving node is taken out before any goes in: a user moved between sites is in two runs
// and must leave one site before entering the other. takeNodes and insertNodes each send a reset
// of their own unless an update is already open.
void DocumentChange::apply(bool forward)
{
    if (m_recording)
        return;
    // Nodes are found by address, not by position: a re-sort of the list in between moves
    // them, but every node of the leaving runs is still where this state has put it.
    std::vector<Node *> leaving;
    for (const Run &r : m_runs) {
        const std::vector<Node *> &gone = forward ? r.before : r.after;
        leaving.insert(leaving.end(), gone.begin(), gone.end());
    }
    // takeNodes returns its own order, so the nodes are filed by address and picked below in the
    // order of the run.
    for (std::unique_ptr<Node> &n : m_doc.takeNodes(leaving))
        m_outside.emplace(n.get(), std::move(n));
    for (const Run &r : m_runs) {
        std::vector<std::unique_ptr<Node>> coming;
        for (Node *n : forward ? r.after : r.before) {
            auto it = m_outside.find(n);
            if (it == m_outside.end())
                continue;
            coming.push_back(std::move(it->second));
            m_outside.erase(it);
        }
        m_doc.insertNodes(r.parent, r.row, std::move(coming));
    }
    for (const Edit &e : m_edits) {
        e.node->data = forward ? e.after : e.before;
        m_doc.nodeChanged(e.node);
    }
    // Only sites whose state changed were stored, so the state after is the opposite of before.
    for (const Expansion &x : m_expansions)
        m_doc.setExpanded(x.site, forward ? !x.before : x.before);
}

} // namespace qg
