#pragma once
// The item model of the user list: exposes the visible sites and users of a Document to a
// QTreeView. The document speaks (insert, remove, sort, reset, visibility); this model only
// translates. Hidden nodes are not rows at all, so 100,000 filtered-out users cost the view
// nothing.
#include "model/document.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <unordered_map>
#include <vector>

namespace qg {

// How cells look; set by the window from its options and theme.
struct UserTreeAppearance {
    bool passwordsHidden = false;
    bool clickOnEmail = false;
    bool dark = false;
    int sortColumn = 0; // -1: none
    int mainColumn = 0; // logical column at the leftmost position: shows the site names
    QColor windowColor = QColor(0xFF, 0xFF, 0xFF);
    QColor windowText = QColor(0, 0, 0);
    QColor buttonFace = QColor(0xF0, 0xF0, 0xF0);
    QColor buttonShadow = QColor(0xA0, 0xA0, 0xA0);
    QColor linkColor = QColor(0x00, 0x66, 0xCC);
    QIcon userIcon;
    QIcon userDisabledIcon;
};

class UserTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit UserTreeModel(Document *doc, QObject *parent = nullptr);

    Document *document() const { return m_document; }
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node, int column = 0) const; // invalid when not shown

    const UserTreeAppearance &appearance() const { return m_look; }
    void setAppearance(const UserTreeAppearance &look);

    // Cell text and colours, also used where no view is involved (print, tests).
    static QString cellText(const Record &d, int column, bool passwordsHidden);
    static QString columnTitle(int column);
    static int columnDesignWidth(int column);
    QColor sortColumnColor() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // Around a reordering of rows (a sort), before layoutAboutToBeChanged and after layoutChanged:
    // a view can set its selection aside instead of letting every selected cell be tracked.
    void reorderStarting();
    void reorderFinished();

private:
    QModelIndex makeIndex(int row, int column, const Node *node, bool user) const;
    int visibleRow(const Node *node) const;
    std::vector<Node *> *visibleChildren(const Node *parent);
    const std::vector<Node *> *visibleChildren(const Node *parent) const;
    void rebuild();
    void rebuildSite(Node *site);
    bool exposed(const Node *node) const; // the node and its parent are rows (or the root)
    int visibleInsertRow(const Node *parent, int docIndex) const;

    void onInserted(Node *parent, int first, int last);
    void onAboutToBeRemoved(Node *parent, int first, int last);
    void onLayoutAboutToBeChanged();
    void onLayoutChanged();
    void onVisibilityChanged(Node *node);

    Document *m_document;
    UserTreeAppearance m_look;
    std::vector<Node *> m_sites;                                    // visible sites, tree order
    std::unordered_map<const Node *, std::vector<Node *>> m_users; // visible users per site
    const Node *m_lastSite = nullptr;
    std::vector<Node *> *m_lastList = nullptr;
    QModelIndexList m_layoutOld;
    QList<Node *> m_layoutNodes;
    QList<int> m_layoutColumns;
};

} // namespace qg
