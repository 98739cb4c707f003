#pragma once
// The list of the open document: the tree view and its model, the search bar above it and the
// site tabs (placed by the window in its bottom bar). It keeps the list's selection, focus and
// expansion in step with the document's view state, and decides which rows show (search, view
// filter, site tab) and in which order. Commands read the document; the user works in the list.
#include "ui/mainwindow/mainoptions.h"

#include <QList>
#include <QWidget>
#include <vector>

class QKeyEvent;

namespace qg {

class ColumnLayout;
class Document;
class Node;
class SearchBar;
class SearchEdit;
class SiteTabBar;
class UserTreeModel;
class UserTreeView;
struct CommandActions;

enum class ViewFilter { AllUsers, EnabledUsers, DisabledUsers };

class ProjectView : public QWidget {
    Q_OBJECT
public:
    // The actions give the list its context menu and say whether passwords are hidden; the
    // options are the window's (the theme and the click on an e-mail address are read live).
    ProjectView(Document *document, const CommandActions &actions, const MainOptions &options, QWidget *parent);
    ~ProjectView() override;

    UserTreeView *treeView() const { return m_treeView; }
    UserTreeModel *treeModel() const { return m_treeModel; }
    SearchBar *searchBar() const { return m_searchBar; }
    SearchEdit *searchEdit() const { return m_searchEdit; }
    SiteTabBar *siteTabs() const { return m_siteTabs; }

    // ---- selection -----------------------------------------------------------------------------
    // The selected nodes in tree order.
    QList<Node *> selectedNodes() const;
    // Makes the nodes visible (a site tab that hides them gives way), selects and scrolls to them.
    void show(const std::vector<Node *> &nodes, Node *focus);
    // The list keeps one node selected while it shows any: when nothing is selected, selects
    // the shown node nearest to row among parent's children (a deleted node's place), or
    // without a parent the one nearest to the focused node.
    void keepSelection(Node *parent = nullptr, int row = 0);
    void scrollTo(Node *node);

    // ---- which rows show -----------------------------------------------------------------------
    // The search and the view filter over the users again.
    void refresh();
    // The view filter, the search and the tab over a document just read in.
    void showNewDocument();
    ViewFilter viewFilter() const { return m_viewFilter; }
    void setViewFilter(ViewFilter filter);
    void rememberStateBeforeSearch();
    void clearSearch();
    void showSearch(); // always shows the bar, with the focus in its box
    void setSearchShown(bool shown);
    // True while the view changes the document's view state only (an order, what shows):
    // such a change is not one to save.
    bool changingView() const { return m_viewOnlyUpdate; }

    // ---- sort and look -------------------------------------------------------------------------
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortDirection() const { return m_sortOrder; }
    void setSort(int column, Qt::SortOrder order);
    void headerClicked(int column);
    void applySort(); // the sort column and direction on the document, the header and the colours
    bool passwordsHidden() const;
    void passwordHidingToggled();
    void updateColumnColors();
    void applyTheme(bool dark);
    // The list's, the search bar's and the tabs' colours of one theme, at the screen's scale.
    void applyStyle(bool dark, qreal scale, int iconSize);
    ColumnLayout *columnLayout(); // made on first use
    // The selection keeps its focus colours while the program is in front.
    void setActiveLook(bool active, const QPalette &base);

    // ---- site tabs -----------------------------------------------------------------------------
    void addSiteTab(const QString &name, const QString &oldName);
    void updateSiteTabs(bool reset);
    // Rebuilds the tabs after sites came or went, keeping the shown tab by its caption.
    void rebuildSiteTabsKeepingCurrent();
    void filterBySiteTab(bool selectParent);
    void selectNextTab(bool backward);
    int currentSiteTab() const;
    void setCurrentSiteTab(int index);
    // Shows the last tab when a tab other than "All Sites" is shown (a site was just added).
    void followAddedSite();
    void setLocked(bool locked);

signals:
    // The selection or the focus changed, or the tabs were rebuilt: the commands' states follow.
    void stateChanged();
    // The focused node changed: the status line follows.
    void focusChanged();
    void editRequested();
    void usersDropped(Node *target, bool before);
    // A right click on the list's header, at that point in global coordinates (the header menu).
    void headerMenuRequested(const QPoint &globalPos);

private:
    void connectDocument();
    Node *nearestShown(Node *parent, int row) const;
    void syncSelectionToView();
    void syncSelectionFromView();
    void syncExpansionToView();
    void siteTabChanged();
    bool searchKeyDown(QKeyEvent *event);
    bool searchKeyPress(QKeyEvent *event);

    Document *m_document;
    const CommandActions &m_actions;
    const MainOptions &m_options;
    UserTreeView *m_treeView = nullptr;
    UserTreeModel *m_treeModel = nullptr;
    SearchBar *m_searchBar = nullptr;
    SearchEdit *m_searchEdit = nullptr;
    SiteTabBar *m_siteTabs = nullptr;
    ColumnLayout *m_columnLayout = nullptr;
    bool m_selectionSetAside = false; // dropped from the list for a sort, rebuilt after it
    bool m_syncing = false;        // selection or expansion being copied between list and document
    bool m_viewOnlyUpdate = false; // a refresh of what shows, not a change of content
    ViewFilter m_viewFilter = ViewFilter::AllUsers;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<Node *> m_sitesBeforeSearch;
};

} // namespace qg
