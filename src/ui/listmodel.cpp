/*
 * Keeps flat lists of the nodes that are rows right now, one for the sites and one per site for
 * its users, beside the document's own tree. The view's questions about rows, parents and cells
 * are answered from these lists. Signals from the document edit them between Qt's matching begin
 * and end calls, so row numbers held by the view and the lists stay in step. The lists follow tree
 * order, which lets a binary search on the document index find a row. Hidden sites keep a list as
 * well, but changes to it are not announced.
 */
#include "ui/listmodel.h"

#include "crypto/strength.h"
#include "interchange/localeformat.h"
#include "model/sort.h"
#include "model/users.h"

#include <QFont>
#include <algorithm>

namespace qg {

namespace {

// Read by column number, as the widths below are, so the entries must stand in the order of the
// column constants.
const char *const kTitles[colCount] = {"Username", "Password", "Disabled",  "Expires",
                                       "Created",  "Name",     "Email/URL", "Notes"};
const int kWidths[colCount] = {130, 100, 55, 80, 80, 130, 149, 523};

// The locale is read on the first call and kept, so a later change of the system's formats does
// not reach a running program.
QString ShortDate(TDateTime value) {
    // The locale's short date, its year widened to four digits, as the exports write it.
    static const TLocaleFormat format = TLocaleFormat::System();
    return format.FormatDate(value);
}

} // namespace

TListModel::TListModel(TDocument *doc, QObject *parent) : QAbstractItemModel(parent), fDoc(doc) {
    // The lists must be filled before a view asks for rows; from here on the signals keep them
    // current.
    rebuild();
    connect(doc, &TDocument::nodesInserted, this, &TListModel::onInserted);
    connect(doc, &TDocument::nodesAboutToBeRemoved, this, &TListModel::onAboutToBeRemoved);
    connect(doc, &TDocument::layoutAboutToBeChanged, this, &TListModel::onLayoutAboutToBeChanged);
    connect(doc, &TDocument::layoutChanged, this, &TListModel::onLayoutChanged);
    connect(doc, &TDocument::aboutToBeReset, this, [this] { beginResetModel(); });
    connect(doc, &TDocument::reset, this, [this] {
        // Runs between begin and end of the reset, when the document already has its new content
        // and the view has dropped its old indexes.
        rebuild();
        endResetModel();
    });
    connect(doc, &TDocument::nodeDataChanged, this, [this](TNode *node) {
        const QModelIndex first = IndexOf(node, 0);
        // A node that is filtered out, or whose site is, has no index and so nothing to repaint.
        if (first.isValid())
            emit dataChanged(first, first.siblingAtColumn(colCount - 1));
    });
    connect(doc, &TDocument::visibilityChanged, this, &TListModel::onVisibilityChanged);
}

QString TListModel::ColumnTitle(int column) {
    return column >= 0 && column < colCount ? QString::fromLatin1(kTitles[column]) : QString();
}

int TListModel::ColumnDesignWidth(int column) {
    return column >= 0 && column < colCount ? kWidths[column] : 0;
}

QString TListModel::CellText(const TUsers &d, int column, bool passwordsHidden) {
    switch (column) {
    case colUsername:
        return d.Username;
    case colPassword:
        // Ten bullets whatever the real length, so the masked cell does not give the length away.
        return passwordsHidden ? QString(10, QChar(0x2022)) : d.Password;
    case colDisabled:
        return d.Disabled ? QStringLiteral("Yes") : QStringLiteral("No");
    case colExpires:
        return d.NeverExpires ? QStringLiteral("Never") : ShortDate(d.ExpiresOn);
    case colCreated:
        return ShortDate(d.CreatedOn);
    case colName:
        return d.Name;
    case colEmail:
        return d.Email;
    case colNotes: {
        // Only the first line fits the cell: "Editor\r\nSince the relaunch" becomes "Editor...".
        // Just the CR LF pair counts as a line end; text without one is shown whole.
        const qsizetype crlf = d.Comments.indexOf(QLatin1String("\r\n"));
        return crlf < 0 ? d.Comments : d.Comments.left(crlf) + QStringLiteral("...");
    }
    default:
        return {};
    }
}

void TListModel::SetAppearance(const TListAppearance &look) {
    fLook = look;
    if (!fSites.empty())
        emit dataChanged(index(0, 0), index(int(fSites.size()) - 1, colCount - 1));
    // A dataChanged range covers rows under one parent only, so the site rows above and each
    // site's users need separate signals.
    for (TNode *site : fSites) {
        const auto &users = fUsers[site];
        if (!users.empty()) {
            const QModelIndex p = IndexOf(site);
            emit dataChanged(index(0, 0, p), index(int(users.size()) - 1, colCount - 1, p));
        }
    }
    emit headerDataChanged(Qt::Horizontal, 0, colCount - 1);
}

QColor TListModel::SortColumnColor() const {
    if (fLook.Dark)
        return QColor(0x2B, 0x2B, 0x2B);
    const QColor w = fLook.WindowColor;
    // Eight steps darker than the window on each channel, stopping at 0: white (255, 255, 255)
    // gives (247, 247, 247).
    return QColor(std::max(0, w.red() - 8), std::max(0, w.green() - 8), std::max(0, w.blue() - 8));
}

// ---- structure -------------------------------------------------------------------------

std::vector<TNode *> *TListModel::visibleChildren(const TNode *parent) {
    if (!parent || parent->IsRoot())
        return &fSites;
    // The view asks for the rows of one site after another: remember the last one.
    if (parent == fLastSite)
        return fLastList;
    auto it = fUsers.find(parent);
    if (it == fUsers.end())
        return nullptr;
    // Pointers to the values of an unordered_map survive inserts and rehashing, but not erasing
    // that entry. Whoever erases from fUsers or clears it must therefore reset fLastSite, or the
    // next call could return a dangling list.
    fLastSite = parent;
    fLastList = &it->second;
    return fLastList;
}

const std::vector<TNode *> *TListModel::visibleChildren(const TNode *parent) const {
    return const_cast<TListModel *>(this)->visibleChildren(parent);
}

void TListModel::rebuildSite(TNode *site) {
    auto &users = fUsers[site];
    users.clear();
    users.reserve(size_t(site->ChildCount()));
    for (int j = 0; j < site->ChildCount(); ++j)
        if (site->Child(j)->Visible())
            users.push_back(site->Child(j));
}

void TListModel::rebuild() {
    fLastSite = nullptr;
    fSites.clear();
    fUsers.clear();
    for (int i = 0; i < fDoc->SiteCount(); ++i) {
        TNode *site = fDoc->Site(i);
        if (site->Visible())
            fSites.push_back(site);
        // Hidden sites get a list too, so that users inserted under them later find one and
        // onInserted need not reset the whole model.
        rebuildSite(site);
    }
}

// Position among the visible siblings, or -1. With children 0 to 4 of which 1 and 3 are hidden,
// the list holds 0, 2, 4: child 4 is row 2, while the search for child 3 stops at child 4, a
// different node, and gives -1. The parent may itself be hidden; callers who care check that
// separately.
int TListModel::visibleRow(const TNode *node) const {
    const auto *list = visibleChildren(node->Parent());
    if (!list)
        return -1;
    // Visible children are kept in tree order, so the document index orders them.
    auto it = std::lower_bound(list->begin(), list->end(), node->Index(),
                               [](const TNode *n, int idx) { return n->Index() < idx; });
    return it != list->end() && *it == node ? int(it - list->begin()) : -1;
}

// The row a node with this document index would take: with 0, 2, 4 visible, index 3 goes to row 2,
// before child 4. The parent must already have a list, as the result is not checked for null here.
int TListModel::visibleInsertRow(const TNode *parent, int docIndex) const {
    const auto *list = visibleChildren(parent);
    auto it = std::lower_bound(list->begin(), list->end(), docIndex,
                               [](const TNode *n, int idx) { return n->Index() < idx; });
    return int(it - list->begin());
}

bool TListModel::exposed(const TNode *node) const {
    // Judged by our own lists, not the document's flags: during a change the document is
    // already flagged while the rows still stand.
    if (!node || node->IsRoot())
        return true;
    if (node->IsSite())
        return visibleRow(node) >= 0;
    // A hidden site still has its user list, so a user found there is a row only if the site is
    // one too.
    return visibleRow(node->Parent()) >= 0 && visibleRow(node) >= 0;
}

TNode *TListModel::NodeOf(const QModelIndex &index) const {
    // Clears the user mark that makeIndex puts in the low bit; without that the pointer would be
    // off by one for users.
    return index.isValid() ? reinterpret_cast<TNode *>(index.internalId() & ~quintptr(1)) : nullptr;
}

QModelIndex TListModel::makeIndex(int row, int column, const TNode *node, bool user) const {
    // The low bit of the node's address (nodes are word-aligned) marks a user row, so the view
    // can ask a row's flags during layout without touching the node itself.
    return createIndex(row, column, reinterpret_cast<quintptr>(node) | quintptr(user ? 1 : 0));
}

QModelIndex TListModel::IndexOf(const TNode *node, int column) const {
    if (!node || node->IsRoot())
        return {};
    // The user list of a hidden site would still yield a row number, but one under a parent the
    // view does not know.
    if (!node->IsSite() && visibleRow(node->Parent()) < 0)
        return {};
    const int row = visibleRow(node);
    return row < 0 ? QModelIndex() : makeIndex(row, column, node, !node->IsSite());
}

QModelIndex TListModel::index(int row, int column, const QModelIndex &parent) const {
    // An invalid parent has internal id 0 and passes this test as the root; a set low bit means a
    // user, which has no children.
    if (column < 0 || column >= colCount || row < 0 || (parent.internalId() & 1))
        return {};
    const TNode *p = parent.isValid() ? NodeOf(parent) : fDoc->Root();
    const auto *list = visibleChildren(p);
    if (!list || row >= int(list->size()))
        return {};
    return makeIndex(row, column, (*list)[size_t(row)], !p->IsRoot());
}

QModelIndex TListModel::parent(const QModelIndex &child) const {
    const TNode *n = NodeOf(child);
    if (!n || n->IsSite())
        return {};
    // Column 0, by Qt's convention that children hang from the first column; rowCount answers 0
    // for the other columns to match.
    return IndexOf(n->Parent());
}

int TListModel::rowCount(const QModelIndex &parent) const {
    if (parent.column() > 0)
        return 0;
    const TNode *p = parent.isValid() ? NodeOf(parent) : fDoc->Root();
    if (!p->IsRoot() && !p->IsSite())
        return 0;
    const auto *list = visibleChildren(p);
    return list ? int(list->size()) : 0;
}

int TListModel::columnCount(const QModelIndex &) const {
    return colCount;
}

bool TListModel::hasChildren(const QModelIndex &parent) const {
    // Counts visible users only, so a site whose users are all filtered out gets no expander.
    return rowCount(parent) > 0;
}

Qt::ItemFlags TListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() & 1)
        f |= Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled; // only users are dragged
    return f;
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnTitle(section);
    return {};
}

QVariant TListModel::data(const QModelIndex &index, int role) const {
    const TNode *node = NodeOf(index);
    if (!node)
        return {};
    const TUsers &d = node->Data;
    const int col = index.column();
    const bool site = node->IsSite();

    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A site shows its name once, in whichever column stands leftmost, and leaves its other
        // cells empty.
        if (site)
            return col == fLook.MainColumn ? d.Name : QString();
        if (role == Qt::ToolTipRole)
            return col == colNotes && !fLook.PasswordsHidden ? QVariant(d.Comments) : QVariant();
        return CellText(d, col, fLook.PasswordsHidden);
    case Qt::DecorationRole:
        if (site || col != fLook.MainColumn)
            return {};
        return d.Disabled ? fLook.UserDisabledIcon : fLook.UserIcon;
    case Qt::FontRole: {
        if (site) {
            QFont f;
            f.setBold(true);
            return f;
        }
        // Masked bullets are not struck out, even for a disabled or expired user.
        if (col == colPassword && fLook.PasswordsHidden)
            return {};
        if (d.Disabled || IsExpired(d)) {
            QFont f;
            f.setStrikeOut(true);
            return f;
        }
        return {};
    }
    case Qt::ForegroundRole:
        // Tested before the e-mail colour, so a disabled or expired user's address is greyed and
        // does not look like a link.
        if (!site && (d.Disabled || IsExpired(d)))
            return fLook.ButtonShadow;
        if (!site && col == colEmail && fLook.ClickOnEmail)
            return QColor(0x00, 0x66, 0xCC);
        return fLook.Dark ? QColor(Qt::white) : fLook.WindowText;
    case Qt::BackgroundRole:
        if (site)
            return fLook.Dark ? QColor(0x43, 0x43, 0x43) : fLook.ButtonFace;
        // Strength colour goes before the sort shade: a visible password column keeps its bands
        // even when the list is sorted by it.
        if (col == colPassword && !fLook.PasswordsHidden)
            return QColor::fromRgb(PasswordBandColor(UserPasswordScore(d.Username, d.Password), fLook.Dark));
        if (col == fLook.SortColumn)
            return SortColumnColor();
        return {};
    default:
        return {};
    }
}

// ---- document signals --------------------------------------------------------------------

void TListModel::onInserted(TNode *parent, int first, int last) {
    if (!parent->IsRoot() && !parent->IsSite())
        return;
    std::vector<TNode *> add;
    for (int i = first; i <= last; ++i) {
        TNode *n = parent->Child(i);
        // A site may arrive with users already in it, and hidden ones need their list as well.
        if (n->IsSite())
            rebuildSite(n);
        if (n->Visible())
            add.push_back(n);
    }
    auto *list = visibleChildren(parent);
    if (!list) { // a site we have not met yet: start over rather than guess
        beginResetModel();
        rebuild();
        endResetModel();
        return;
    }
    // The new nodes are not in the list yet, so the search lands on the first visible sibling
    // behind them. Hidden newcomers are left out of add, and the rest go in as one block: two
    // visible nodes at row 3 are announced as rows 3 to 4.
    const int row = visibleInsertRow(parent, first);
    // The siblings after the insertion point were renumbered already, so their order holds.
    if (add.empty())
        return;
    if (exposed(parent)) {
        beginInsertRows(IndexOf(parent), row, row + int(add.size()) - 1);
        list->insert(list->begin() + row, add.begin(), add.end());
        endInsertRows();
    } else {
        list->insert(list->begin() + row, add.begin(), add.end());
    }
}

// Runs while the nodes are still in the tree, since their parent and index are needed to find the
// rows. Each visible node is taken out with its own begin and end pair; under a hidden site the
// list is trimmed silently.
void TListModel::onAboutToBeRemoved(TNode *parent, int first, int last) {
    auto *list = visibleChildren(parent);
    if (!list)
        return;
    for (int i = last; i >= first; --i) {
        TNode *n = parent->Child(i);
        const int row = visibleRow(n);
        if (row >= 0) {
            const bool shown = exposed(parent);
            if (shown)
                beginRemoveRows(IndexOf(parent), row, row);
            list->erase(list->begin() + row);
            if (n->IsSite()) {
                fLastSite = nullptr;
                fUsers.erase(n);
            }
            if (shown)
                endRemoveRows();
        } else if (n->IsSite()) {
            // A hidden site is no row but still owns a user list, which must go before the node
            // does.
            fLastSite = nullptr;
            fUsers.erase(n);
        }
    }
}

void TListModel::onLayoutAboutToBeChanged() {
    // Emitted first, because views may create persistent indexes in answer to it and those have to
    // be in the list taken next.
    emit layoutAboutToBeChanged();
    fLayoutOld = persistentIndexList();
    fLayoutNodes.clear();
    fLayoutColumns.clear();
    for (const QModelIndex &i : std::as_const(fLayoutOld)) {
        // Row numbers lose their meaning in a sort, so the node and column are remembered instead.
        // The nodes must live until onLayoutChanged, which looks them up again.
        fLayoutNodes.append(NodeOf(i));
        fLayoutColumns.append(i.column());
    }
}

void TListModel::onLayoutChanged() {
    rebuild();
    QModelIndexList from, to;
    from.reserve(fLayoutOld.size());
    to.reserve(fLayoutOld.size());
    for (qsizetype i = 0; i < fLayoutOld.size(); ++i) {
        from.append(fLayoutOld[i]);
        // Both lists run in parallel. A user who moved from row 0 to row 3 gets an index with row
        // 3; a node no longer shown gets an invalid one, which ends its persistent index.
        to.append(IndexOf(fLayoutNodes[i], fLayoutColumns[i]));
    }
    changePersistentIndexList(from, to);
    fLayoutOld.clear();
    fLayoutNodes.clear();
    fLayoutColumns.clear();
    emit layoutChanged();
}

void TListModel::onVisibilityChanged(TNode *node) {
    TNode *parent = node->Parent();
    auto *list = visibleChildren(parent);
    if (!list)
        return;
    const bool parentShown = exposed(parent);
    if (node->Visible()) {
        // Already a row, for instance when the signal repeats; a second insert would duplicate it.
        if (visibleRow(node) >= 0)
            return;
        // Refilled before the row is announced, so the view finds the right users as soon as it
        // asks about the new site.
        if (node->IsSite())
            rebuildSite(node);
        const int row = visibleInsertRow(parent, node->Index());
        if (parentShown)
            beginInsertRows(IndexOf(parent), row, row);
        list->insert(list->begin() + row, node);
        if (parentShown)
            endInsertRows();
    } else {
        // The node is already flagged hidden, so find it by position rather than IndexOf.
        auto it = std::lower_bound(list->begin(), list->end(), node->Index(),
                                   [](const TNode *n, int idx) { return n->Index() < idx; });
        if (it == list->end() || *it != node)
            return;
        const int row = int(it - list->begin());
        if (parentShown)
            beginRemoveRows(IndexOf(parent), row, row);
        // The site's user list stays in fUsers when a site is hidden; only its row goes.
        list->erase(it);
        if (parentShown)
            endRemoveRows();
    }
}

} // namespace qg
