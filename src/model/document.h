#pragma once
// The document: an ordered two-level tree (invisible root, sites, users) of Record records,
// with the view state the commands read (selected, focused, expanded, visible).
// The document speaks through signals; the list's item model only translates them.
#include "model/users.h"

#include <QList>
#include <QObject>
#include <memory>
#include <vector>

namespace qg {

class Document;

class Node {
public:
    Record data;

    Node *parent() const { return m_parent; } // the root for a site, nullptr for the root
    int index() const { return m_index; }      // position among its siblings
    int childCount() const { return int(m_children.size()); }
    Node *child(int i) const { return m_children[size_t(i)].get(); }
    bool isRoot() const { return m_parent == nullptr; }
    bool isSite() const { return m_parent != nullptr && m_parent->m_parent == nullptr; }
    int level() const { return isSite() ? 0 : 1; } // 0 site, 1 user
    bool selected() const { return m_selected; }
    bool expanded() const { return m_expanded; }
    bool visible() const { return m_visible; }
    // Hidden by the search, a view filter or a site tab, itself or through its site; a hidden
    // node is never selected.
    bool hidden() const { return !m_visible || (m_parent && m_parent->m_parent && !m_parent->m_visible); }

private:
    friend class Document;
    Node *m_parent = nullptr;
    int m_index = 0;
    std::vector<std::unique_ptr<Node>> m_children;
    bool m_selected = false;
    bool m_expanded = false;
    bool m_visible = true;
};

enum class AttachMode { Before, After, AddChildLast };

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    Node *root() const { return m_root.get(); }
    int siteCount() const { return m_root->childCount(); }
    Node *site(int i) const { return m_root->child(i); }
    int userCount() const; // every user of every site

    // Appends a site after the last one. The FTP fields are taken only when useFtp is true;
    // port is read as a decimal integer (0 when it does not convert).
    Node *addSite(const QString &name, const QString &localDir = {}, bool useFtp = false,
                   const QString &address = {}, const QString &port = {}, const QString &user = {},
                   const QString &password = {}, const QString &remoteFolder = {});
    // Appends a user with an all-zero record as the last child of the site.
    Node *addUserNode(Node *site);
    // Appends a user node made outside the document (std::make_unique<Node>(), record filled
    // in, on any thread), so a large import can build its nodes off the interface thread.
    Node *addUserNode(Node *site, std::unique_ptr<Node> user);
    // Makes the document of a new file: one site "Default Site".
    void newDocument();

    static Node *getSiteNode(Node *node);
    static int getNumberOfChilds(Node *node);

    // Navigation in tree order (sites and users, hidden ones included).
    Node *getFirst() const { return siteCount() ? site(0) : nullptr; }
    Node *getNext(Node *node) const;
    static Node *getNextSibling(Node *node);
    static Node *getPreviousSibling(Node *node);
    static Node *getFirstChild(Node *node) { return node && node->childCount() ? node->child(0) : nullptr; }

    // Selection and focus.
    Node *getFirstSelected() const;
    Node *getNextSelected(Node *node) const;
    QList<Node *> getSelectedNodes() const;
    int selectedCount() const { return m_selectedCount; }
    // Selecting a hidden node does nothing; hiding a node deselects it (and a site's users).
    void setSelected(Node *node, bool selected);
    void clearSelection();
    // Selects every site and the users of expanded sites that are visible (what the list shows).
    void selectAllVisible();
    Node *focusedNode() const { return m_focused; }
    void setFocusedNode(Node *node);

    // Structure.
    void deleteNode(Node *node);
    void moveTo(Node *node, Node *target, AttachMode mode);
    void clear();
    // Replaces the whole tree (records and view state) by other's, in one reset; other is left
    // empty. Lets a document read aside become this one only once the read has succeeded.
    void takeTreeFrom(Document &other);

    // Expansion and visibility.
    void setExpanded(Node *node, bool expanded);
    void fullExpand();
    void fullCollapse();
    void setVisible(Node *node, bool visible);

    // Orders the users of every site (sites never move) by compareRecords; stable.
    void sort(int column, Qt::SortOrder order, bool passwordsHidden);
    void sortSite(Node *site, int column, Qt::SortOrder order, bool passwordsHidden);

    // A batch of changes: no per-node signals inside, one reset at the end.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateCount > 0; }

    // Tells the views that a node's record was edited in place.
    void nodeChanged(Node *node);

    // ---- for the edit history: the same nodes go out of the tree and come back -------------
    // While a keeper is set, deleteNode hands every removed node (with its users) to it instead
    // of destroying it, so that an edit can be taken back with the very nodes it removed.
    void keepRemovedNodes(std::vector<std::unique_ptr<Node>> *keeper) { m_keeper = keeper; }
    // Takes these nodes out of wherever they are, each parent compacted once (so taking many
    // users costs one pass over their site); nodes without a parent are skipped. Their
    // selection and focus go.
    std::vector<std::unique_ptr<Node>> takeNodes(const std::vector<Node *> &nodes);
    // Puts nodes in as parent's children from row on (row is clamped to the children there are).
    void insertNodes(Node *parent, int row, std::vector<std::unique_ptr<Node>> nodes);
    // Selects exactly these nodes (hidden ones are left out), with one selectionChanged.
    void setSelection(const std::vector<Node *> &nodes);

signals:
    void nodesAboutToBeInserted(qg::Node *parent, int first, int last);
    void nodesInserted(qg::Node *parent, int first, int last);
    void nodesAboutToBeRemoved(qg::Node *parent, int first, int last);
    void nodesRemoved(qg::Node *parent, int first, int last);
    void layoutAboutToBeChanged();
    void layoutChanged();
    void aboutToBeReset();
    void reset();
    void nodeDataChanged(qg::Node *node);
    void expandedChanged(qg::Node *node, bool expanded);
    void visibilityChanged(qg::Node *node);
    void selectionChanged();
    void focusChanged(qg::Node *node);
    // Any change of content (records, structure, order): what sets Dirty.
    void contentChanged();

private:
    void renumber(Node *parent, int from = 0);
    void clearStateBelow(Node *node);
    std::unique_ptr<Node> detach(Node *node);
    void attach(std::unique_ptr<Node> node, Node *parent, int row);
    void notifyContent();

    std::unique_ptr<Node> m_root;
    Node *m_focused = nullptr;
    int m_selectedCount = 0;
    int m_updateCount = 0;
    std::vector<std::unique_ptr<Node>> *m_keeper = nullptr;
};

} // namespace qg
