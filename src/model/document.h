#pragma once
// The document: an ordered two-level tree (invisible root, sites, users) of TUsers records,
// with the view state the commands read (selected, focused, expanded, visible).
// The document speaks through signals; the list's item model only translates them.
#include "model/users.h"

#include <QList>
#include <QObject>
#include <memory>
#include <vector>

namespace qg {

class TDocument;

class TNode {
public:
    TUsers Data;

    TNode *Parent() const { return fParent; } // the root for a site, nullptr for the root
    int Index() const { return fIndex; }      // position among its siblings
    int ChildCount() const { return int(fChildren.size()); }
    TNode *Child(int i) const { return fChildren[size_t(i)].get(); }
    bool IsRoot() const { return fParent == nullptr; }
    bool IsSite() const { return fParent != nullptr && fParent->fParent == nullptr; }
    int Level() const { return IsSite() ? 0 : 1; } // 0 site, 1 user
    bool Selected() const { return fSelected; }
    bool Expanded() const { return fExpanded; }
    bool Visible() const { return fVisible; }

private:
    friend class TDocument;
    TNode *fParent = nullptr;
    int fIndex = 0;
    std::vector<std::unique_ptr<TNode>> fChildren;
    bool fSelected = false;
    bool fExpanded = false;
    bool fVisible = true;
};

enum class TAttachMode { Before, After, AddChildLast };

class TDocument : public QObject {
    Q_OBJECT
public:
    explicit TDocument(QObject *parent = nullptr);
    ~TDocument() override;

    TNode *Root() const { return fRoot.get(); }
    int SiteCount() const { return fRoot->ChildCount(); }
    TNode *Site(int i) const { return fRoot->Child(i); }
    int UserCount() const; // every user of every site

    // Appends a site after the last one. The FTP fields are taken only when bFTP is true;
    // aPort is read as a decimal integer (0 when it does not convert).
    TNode *AddSite(const QString &aName, const QString &aLocalDir = {}, bool bFTP = false,
                   const QString &aAddress = {}, const QString &aPort = {}, const QString &aUser = {},
                   const QString &aPass = {}, const QString &aRemoteFolder = {});
    // Appends a user with an all-zero record as the last child of the site.
    TNode *AddUserNode(TNode *site);
    // Appends a user node made outside the document (std::make_unique<TNode>(), record filled
    // in, on any thread), so a large import can build its nodes off the interface thread.
    TNode *AddUserNode(TNode *site, std::unique_ptr<TNode> user);
    // Makes the document of a new file: one site "Default Site".
    void NewDocument();

    static TNode *GetSiteNode(TNode *node);
    static int GetNumberOfChilds(TNode *node);

    // Navigation in tree order (sites and users, hidden ones included).
    TNode *GetFirst() const { return SiteCount() ? Site(0) : nullptr; }
    TNode *GetNext(TNode *node) const;
    static TNode *GetNextSibling(TNode *node);
    static TNode *GetPreviousSibling(TNode *node);
    static TNode *GetFirstChild(TNode *node) { return node && node->ChildCount() ? node->Child(0) : nullptr; }

    // Selection and focus.
    TNode *GetFirstSelected() const;
    TNode *GetNextSelected(TNode *node) const;
    QList<TNode *> GetSelectedNodes() const;
    int SelectedCount() const { return fSelectedCount; }
    void SetSelected(TNode *node, bool selected);
    void ClearSelection();
    // Selects every site and the users of expanded sites that are visible (what the list shows).
    void SelectAllVisible();
    TNode *FocusedNode() const { return fFocused; }
    void SetFocusedNode(TNode *node);

    // Structure.
    void DeleteNode(TNode *node);
    void MoveTo(TNode *node, TNode *target, TAttachMode mode);
    void Clear();
    // Replaces the whole tree (records and view state) by other's, in one reset; other is left
    // empty. Lets a document read aside become this one only once the read has succeeded.
    void TakeTreeFrom(TDocument &other);

    // Expansion and visibility.
    void SetExpanded(TNode *node, bool expanded);
    void FullExpand();
    void FullCollapse();
    void SetVisible(TNode *node, bool visible);

    // Orders the users of every site (sites never move) by ListaCompareNodes; stable.
    void Sort(int column, Qt::SortOrder order, bool passwordsHidden);
    void SortSite(TNode *site, int column, Qt::SortOrder order, bool passwordsHidden);

    // A batch of changes: no per-node signals inside, one reset at the end.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return fUpdateCount > 0; }

    // Tells the views that a node's record was edited in place.
    void NodeChanged(TNode *node);

signals:
    void nodesAboutToBeInserted(qg::TNode *parent, int first, int last);
    void nodesInserted(qg::TNode *parent, int first, int last);
    void nodesAboutToBeRemoved(qg::TNode *parent, int first, int last);
    void nodesRemoved(qg::TNode *parent, int first, int last);
    void layoutAboutToBeChanged();
    void layoutChanged();
    void aboutToBeReset();
    void reset();
    void nodeDataChanged(qg::TNode *node);
    void expandedChanged(qg::TNode *node, bool expanded);
    void visibilityChanged(qg::TNode *node);
    void selectionChanged();
    void focusChanged(qg::TNode *node);
    // Any change of content (records, structure, order): what sets Dirty.
    void contentChanged();

private:
    void renumber(TNode *parent, int from = 0);
    void clearStateBelow(TNode *node);
    std::unique_ptr<TNode> detach(TNode *node);
    void attach(std::unique_ptr<TNode> node, TNode *parent, int row);
    void notifyContent();

    std::unique_ptr<TNode> fRoot;
    TNode *fFocused = nullptr;
    int fSelectedCount = 0;
    int fUpdateCount = 0;
};

} // namespace qg
