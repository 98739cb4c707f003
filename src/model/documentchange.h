#pragma once
// One edit of the document as the undo history keeps it: which nodes left or joined which
// parent and where, which records were edited in place, which sites were opened or closed,
// and the selection before and after. Only what the edit touched is kept: a run of a site's
// users between the unchanged first and last ones, the edited records, and the nodes that
// are out of the tree in one of the two states (the very nodes, so pointers stay valid).
#include "model/document.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qg {

class DocumentChange {
public:
    // Remembers the document as it is now: the order of the sites and of each site's users,
    // which sites are open, the selection and the focus. Until finish(), the nodes the
    // document deletes are kept here.
    explicit DocumentChange(Document &doc);
    ~DocumentChange();
    DocumentChange(const DocumentChange &) = delete;
    DocumentChange &operator=(const DocumentChange &) = delete;

    // Called before node's record is edited in place.
    void recordEdit(Node *node);
    // Works out what the edit changed and lets go of the rest of the snapshot.
    void finish();

    // Back to the state before the edit, or forward to the state after it: the tree, the
    // records and the sites the edit opened or closed. The selection is the caller's to set
    // (selection(), focus()), once it has made the rows it wants to show visible.
    void undo();
    void redo();

    const std::vector<Node *> &selection(bool after) const { return after ? m_selectedAfter : m_selectedBefore; }
    Node *focus(bool after) const { return after ? m_focusAfter : m_focusBefore; }
    // Nothing in the tree or the records changed.
    bool isEmpty() const { return m_runs.empty() && m_edits.empty(); }
    // About how many bytes the change keeps alive at most (in either state).
    std::size_t cost() const { return m_cost; }

private:
    // parent's children [row, row + before.size()) became [row, row + after.size()).
    struct Run {
        Node *parent;
        int row;
        std::vector<Node *> before;
        std::vector<Node *> after;
    };
    struct Edit {
        Node *node;
        Record before;
        Record after;
    };
    struct Expansion {
        Node *site;
        bool before;
    };

    void apply(bool forward);
    std::size_t measure() const;

    Document &m_doc;
    std::vector<Run> m_runs;
    std::vector<Edit> m_edits;
    std::vector<Expansion> m_expansions;
    std::vector<Node *> m_selectedBefore, m_selectedAfter;
    Node *m_focusBefore = nullptr;
    Node *m_focusAfter = nullptr;
    // The nodes out of the tree in the current state, by address.
    std::unordered_map<Node *, std::unique_ptr<Node>> m_outside;
    std::size_t m_cost = 0;

    // Only while recording.
    bool m_recording = true;
    std::vector<std::unique_ptr<Node>> m_removed;
    std::vector<std::pair<Node *, std::vector<Node *>>> m_childrenBefore;
    std::vector<std::pair<Node *, bool>> m_expandedBefore;
};

} // namespace qg
