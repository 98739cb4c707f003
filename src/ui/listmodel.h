#pragma once
// The item model of the user list: exposes the visible sites and users of a TDocument to a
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
struct TListAppearance {
    bool PasswordsHidden = false;
    bool ClickOnEmail = false;
    bool Dark = false;
    int SortColumn = 0; // -1: none
    int MainColumn = 0; // logical column at the leftmost position: shows the site names
    QColor WindowColor = QColor(0xFF, 0xFF, 0xFF);
    QColor WindowText = QColor(0, 0, 0);
    QColor ButtonFace = QColor(0xF0, 0xF0, 0xF0);
    QColor ButtonShadow = QColor(0xA0, 0xA0, 0xA0);
    QIcon UserIcon;
    QIcon UserDisabledIcon;
};

class TListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TListModel(TDocument *doc, QObject *parent = nullptr);

    TDocument *Document() const { return fDoc; }
    TNode *NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const TNode *node, int column = 0) const; // invalid when not shown

    const TListAppearance &Appearance() const { return fLook; }
    void SetAppearance(const TListAppearance &look);

    // Cell text and colours, also used where no view is involved (print, tests).
    static QString CellText(const TUsers &d, int column, bool passwordsHidden);
    static QString ColumnTitle(int column);
    static int ColumnDesignWidth(int column);
    QColor SortColumnColor() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QModelIndex makeIndex(int row, int column, const TNode *node, bool user) const;
    int visibleRow(const TNode *node) const;
    std::vector<TNode *> *visibleChildren(const TNode *parent);
    const std::vector<TNode *> *visibleChildren(const TNode *parent) const;
    void rebuild();
    void rebuildSite(TNode *site);
    bool exposed(const TNode *node) const; // the node and its parent are rows (or the root)
    int visibleInsertRow(const TNode *parent, int docIndex) const;

    void onInserted(TNode *parent, int first, int last);
    void onAboutToBeRemoved(TNode *parent, int first, int last);
    void onLayoutAboutToBeChanged();
    void onLayoutChanged();
    void onVisibilityChanged(TNode *node);

    TDocument *fDoc;
    TListAppearance fLook;
    std::vector<TNode *> fSites;                                    // visible sites, tree order
    std::unordered_map<const TNode *, std::vector<TNode *>> fUsers; // visible users per site
    const TNode *fLastSite = nullptr;
    std::vector<TNode *> *fLastList = nullptr;
    QModelIndexList fLayoutOld;
    QList<TNode *> fLayoutNodes;
    QList<int> fLayoutColumns;
};

} // namespace qg
