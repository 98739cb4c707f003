#include "ui/widgets/usertreemodel.h"

#include "crypto/strength.h"
#include "interchange/localeformat.h"
#include "model/sort.h"
#include "model/users.h"

#include <QFont>
#include <algorithm>

namespace qg {

namespace {

const char *const kTitles[ColumnCount] = {
    QT_TRANSLATE_NOOP("qg::UserTreeModel", "Username"), QT_TRANSLATE_NOOP("qg::UserTreeModel", "Password"),
    QT_TRANSLATE_NOOP("qg::UserTreeModel", "Disabled"), QT_TRANSLATE_NOOP("qg::UserTreeModel", "Expires"),
    QT_TRANSLATE_NOOP("qg::UserTreeModel", "Created"),  QT_TRANSLATE_NOOP("qg::UserTreeModel", "Name"),
    QT_TRANSLATE_NOOP("qg::UserTreeModel", "Email/URL"), QT_TRANSLATE_NOOP("qg::UserTreeModel", "Notes")};
const int kWidths[ColumnCount] = {130, 100, 55, 80, 80, 130, 149, 523};

QString shortDate(DateTime value) {
    // The locale's short date, its year widened to four digits, as the exports write it.
    static const LocaleFormat format = LocaleFormat::system();
    return format.formatDate(value);
}

} // namespace

UserTreeModel::UserTreeModel(Document *doc, QObject *parent) : QAbstractItemModel(parent), m_document(doc) {
    rebuild();
    connect(doc, &Document::nodesInserted, this, &UserTreeModel::onInserted);
    connect(doc, &Document::nodesAboutToBeRemoved, this, &UserTreeModel::onAboutToBeRemoved);
    connect(doc, &Document::layoutAboutToBeChanged, this, &UserTreeModel::onLayoutAboutToBeChanged);
    connect(doc, &Document::layoutChanged, this, &UserTreeModel::onLayoutChanged);
    connect(doc, &Document::aboutToBeReset, this, [this] { beginResetModel(); });
    connect(doc, &Document::reset, this, [this] {
        rebuild();
        endResetModel();
    });
    connect(doc, &Document::nodeDataChanged, this, [this](Node *node) {
        const QModelIndex first = indexOf(node, 0);
        if (first.isValid())
            emit dataChanged(first, first.siblingAtColumn(ColumnCount - 1));
    });
    connect(doc, &Document::visibilityChanged, this, &UserTreeModel::onVisibilityChanged);
}

QString UserTreeModel::columnTitle(int column) {
    return column >= 0 && column < ColumnCount ? tr(kTitles[column]) : QString();
}

int UserTreeModel::columnDesignWidth(int column) {
    return column >= 0 && column < ColumnCount ? kWidths[column] : 0;
}

QString UserTreeModel::cellText(const Record &d, int column, bool passwordsHidden) {
    switch (column) {
    case UsernameColumn:
        return d.username;
    case PasswordColumn:
        return passwordsHidden ? QString(10, QChar(0x2022)) : shownPassword(d);
    case DisabledColumn:
        return d.disabled ? tr("Yes") : tr("No");
    case ExpiresColumn:
        return d.neverExpires ? tr("Never") : shortDate(d.expiresOn);
    case CreatedColumn:
        return shortDate(d.createdOn);
    case NameColumn:
        return d.name;
    case EmailColumn:
        return d.email;
    case NotesColumn: {
        const qsizetype crlf = d.comments.indexOf(QLatin1String("\r\n"));
        return crlf < 0 ? d.comments : d.comments.left(crlf) + QStringLiteral("...");
    }
    default:
        return {};
    }
}

void UserTreeModel::setAppearance(const UserTreeAppearance &look) {
    m_look = look;
    if (!m_sites.empty())
        emit dataChanged(index(0, 0), index(int(m_sites.size()) - 1, ColumnCount - 1));
    for (Node *site : m_sites) {
        const auto &users = m_users[site];
        if (!users.empty()) {
            const QModelIndex p = indexOf(site);
            emit dataChanged(index(0, 0, p), index(int(users.size()) - 1, ColumnCount - 1, p));
        }
    }
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QColor UserTreeModel::sortColumnColor() const {
    if (m_look.dark)
        return QColor(0x2B, 0x2B, 0x2B);
    const QColor w = m_look.windowColor;
    return QColor(std::max(0, w.red() - 8), std::max(0, w.green() - 8), std::max(0, w.blue() - 8));
}

// ---- structure -------------------------------------------------------------------------

std::vector<Node *> *UserTreeModel::visibleChildren(const Node *parent) {
    if (!parent || parent->isRoot())
        return &m_sites;
    // The view asks for the rows of one site after another: remember the last one.
    if (parent == m_lastSite)
        return m_lastList;
    auto it = m_users.find(parent);
    if (it == m_users.end())
        return nullptr;
    m_lastSite = parent;
    m_lastList = &it->second;
    return m_lastList;
}

const std::vector<Node *> *UserTreeModel::visibleChildren(const Node *parent) const {
    return const_cast<UserTreeModel *>(this)->visibleChildren(parent);
}

void UserTreeModel::rebuildSite(Node *site) {
    auto &users = m_users[site];
    users.clear();
    users.reserve(size_t(site->childCount()));
    for (int j = 0; j < site->childCount(); ++j)
        if (site->child(j)->visible())
            users.push_back(site->child(j));
}

void UserTreeModel::rebuild() {
    m_lastSite = nullptr;
    m_sites.clear();
    m_users.clear();
    for (int i = 0; i < m_document->siteCount(); ++i) {
        Node *site = m_document->site(i);
        if (site->visible())
            m_sites.push_back(site);
        rebuildSite(site);
    }
}

int UserTreeModel::visibleRow(const Node *node) const {
    const auto *list = visibleChildren(node->parent());
    if (!list)
        return -1;
    // Visible children are kept in tree order, so the document index orders them.
    auto it = std::lower_bound(list->begin(), list->end(), node->index(),
                               [](const Node *n, int idx) { return n->index() < idx; });
    return it != list->end() && *it == node ? int(it - list->begin()) : -1;
}

int UserTreeModel::visibleInsertRow(const Node *parent, int docIndex) const {
    const auto *list = visibleChildren(parent);
    auto it = std::lower_bound(list->begin(), list->end(), docIndex,
                               [](const Node *n, int idx) { return n->index() < idx; });
    return int(it - list->begin());
}

bool UserTreeModel::exposed(const Node *node) const {
    // Judged by our own lists, not the document's flags: during a change the document is
    // already flagged while the rows still stand.
    if (!node || node->isRoot())
        return true;
    if (node->isSite())
        return visibleRow(node) >= 0;
    return visibleRow(node->parent()) >= 0 && visibleRow(node) >= 0;
}

Node *UserTreeModel::nodeOf(const QModelIndex &index) const {
    return index.isValid() ? reinterpret_cast<Node *>(index.internalId() & ~quintptr(1)) : nullptr;
}

QModelIndex UserTreeModel::makeIndex(int row, int column, const Node *node, bool user) const {
    // The low bit of the node's address (nodes are word-aligned) marks a user row, so the view
    // can ask a row's flags during layout without touching the node itself.
    return createIndex(row, column, reinterpret_cast<quintptr>(node) | quintptr(user ? 1 : 0));
}

QModelIndex UserTreeModel::indexOf(const Node *node, int column) const {
    if (!node || node->isRoot())
        return {};
    if (!node->isSite() && visibleRow(node->parent()) < 0)
        return {};
    const int row = visibleRow(node);
    return row < 0 ? QModelIndex() : makeIndex(row, column, node, !node->isSite());
}

QModelIndex UserTreeModel::index(int row, int column, const QModelIndex &parent) const {
    if (column < 0 || column >= ColumnCount || row < 0 || (parent.internalId() & 1))
        return {};
    const Node *p = parent.isValid() ? nodeOf(parent) : m_document->root();
    const auto *list = visibleChildren(p);
    if (!list || row >= int(list->size()))
        return {};
    return makeIndex(row, column, (*list)[size_t(row)], !p->isRoot());
}

QModelIndex UserTreeModel::parent(const QModelIndex &child) const {
    const Node *n = nodeOf(child);
    if (!n || n->isSite())
        return {};
    return indexOf(n->parent());
}

int UserTreeModel::rowCount(const QModelIndex &parent) const {
    if (parent.column() > 0)
        return 0;
    const Node *p = parent.isValid() ? nodeOf(parent) : m_document->root();
    if (!p->isRoot() && !p->isSite())
        return 0;
    const auto *list = visibleChildren(p);
    return list ? int(list->size()) : 0;
}

int UserTreeModel::columnCount(const QModelIndex &) const {
    return ColumnCount;
}

bool UserTreeModel::hasChildren(const QModelIndex &parent) const {
    return rowCount(parent) > 0;
}

Qt::ItemFlags UserTreeModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() & 1)
        f |= Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled; // only users are dragged
    return f;
}

QVariant UserTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    return {};
}

QVariant UserTreeModel::data(const QModelIndex &index, int role) const {
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    const Record &d = node->data;
    const int col = index.column();
    const bool site = node->isSite();

    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (site)
            return col == m_look.mainColumn ? d.name : QString();
        if (role == Qt::ToolTipRole) {
            if (col == PasswordColumn && hasKeptPassword(d))
                return tr("The user logs in with the password of the imported .htpasswd line, which is deployed as "
                          "it was. Set a new password to replace it.");
            return col == NotesColumn && !m_look.passwordsHidden ? QVariant(d.comments) : QVariant();
        }
        return cellText(d, col, m_look.passwordsHidden);
    case Qt::DecorationRole:
        if (site || col != m_look.mainColumn)
            return {};
        return d.disabled ? m_look.userDisabledIcon : m_look.userIcon;
    case Qt::FontRole: {
        if (site) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (col == PasswordColumn && m_look.passwordsHidden)
            return {};
        if (d.disabled || isExpired(d)) {
            QFont f;
            f.setStrikeOut(true);
            return f;
        }
        return {};
    }
    case Qt::ForegroundRole:
        // The strength colours are light in both themes: their text is black to stay readable.
        if (!site && col == PasswordColumn && !m_look.passwordsHidden && !hasKeptPassword(d))
            return QColor(Qt::black);
        if (!site && (d.disabled || isExpired(d)))
            return m_look.buttonShadow;
        if (!site && col == EmailColumn && m_look.clickOnEmail)
            return m_look.linkColor;
        return m_look.dark ? QColor(Qt::white) : m_look.windowText;
    case Qt::BackgroundRole:
        if (site)
            return m_look.dark ? QColor(0x43, 0x43, 0x43) : m_look.buttonFace;
        // A kept password is unknown, so it has no strength to show.
        if (col == PasswordColumn && !m_look.passwordsHidden && !hasKeptPassword(d))
            return QColor::fromRgb(passwordBandColor(userPasswordScore(d.username, d.password), m_look.dark));
        if (col == m_look.sortColumn)
            return sortColumnColor();
        return {};
    default:
        return {};
    }
}

// ---- document signals --------------------------------------------------------------------

void UserTreeModel::onInserted(Node *parent, int first, int last) {
    if (!parent->isRoot() && !parent->isSite())
        return;
    std::vector<Node *> add;
    for (int i = first; i <= last; ++i) {
        Node *n = parent->child(i);
        if (n->isSite())
            rebuildSite(n);
        if (n->visible())
            add.push_back(n);
    }
    auto *list = visibleChildren(parent);
    if (!list) { // a site we have not met yet: start over rather than guess
        beginResetModel();
        rebuild();
        endResetModel();
        return;
    }
    const int row = visibleInsertRow(parent, first);
    // The siblings after the insertion point were renumbered already, so their order holds.
    if (add.empty())
        return;
    if (exposed(parent)) {
        beginInsertRows(indexOf(parent), row, row + int(add.size()) - 1);
        list->insert(list->begin() + row, add.begin(), add.end());
        endInsertRows();
    } else {
        list->insert(list->begin() + row, add.begin(), add.end());
    }
}

void UserTreeModel::onAboutToBeRemoved(Node *parent, int first, int last) {
    auto *list = visibleChildren(parent);
    if (!list)
        return;
    for (int i = last; i >= first; --i) {
        Node *n = parent->child(i);
        const int row = visibleRow(n);
        if (row >= 0) {
            const bool shown = exposed(parent);
            if (shown)
                beginRemoveRows(indexOf(parent), row, row);
            list->erase(list->begin() + row);
            if (n->isSite()) {
                m_lastSite = nullptr;
                m_users.erase(n);
            }
            if (shown)
                endRemoveRows();
        } else if (n->isSite()) {
            m_lastSite = nullptr;
            m_users.erase(n);
        }
    }
}

void UserTreeModel::onLayoutAboutToBeChanged() {
    emit reorderStarting();
    emit layoutAboutToBeChanged();
    m_layoutOld = persistentIndexList();
    m_layoutNodes.clear();
    m_layoutColumns.clear();
    for (const QModelIndex &i : std::as_const(m_layoutOld)) {
        m_layoutNodes.append(nodeOf(i));
        m_layoutColumns.append(i.column());
    }
}

void UserTreeModel::onLayoutChanged() {
    rebuild();
    QModelIndexList from, to;
    from.reserve(m_layoutOld.size());
    to.reserve(m_layoutOld.size());
    for (qsizetype i = 0; i < m_layoutOld.size(); ++i) {
        from.append(m_layoutOld[i]);
        to.append(indexOf(m_layoutNodes[i], m_layoutColumns[i]));
    }
    changePersistentIndexList(from, to);
    m_layoutOld.clear();
    m_layoutNodes.clear();
    m_layoutColumns.clear();
    emit layoutChanged();
    emit reorderFinished();
}

void UserTreeModel::onVisibilityChanged(Node *node) {
    Node *parent = node->parent();
    auto *list = visibleChildren(parent);
    if (!list)
        return;
    const bool parentShown = exposed(parent);
    if (node->visible()) {
        if (visibleRow(node) >= 0)
            return;
        if (node->isSite())
            rebuildSite(node);
        const int row = visibleInsertRow(parent, node->index());
        if (parentShown)
            beginInsertRows(indexOf(parent), row, row);
        list->insert(list->begin() + row, node);
        if (parentShown)
            endInsertRows();
    } else {
        // The node is already flagged hidden, so find it by position rather than indexOf.
        auto it = std::lower_bound(list->begin(), list->end(), node->index(),
                                   [](const Node *n, int idx) { return n->index() < idx; });
        if (it == list->end() || *it != node)
            return;
        const int row = int(it - list->begin());
        if (parentShown)
            beginRemoveRows(indexOf(parent), row, row);
        list->erase(it);
        if (parentShown)
            endRemoveRows();
    }
}

} // namespace qg
