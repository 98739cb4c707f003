/*
 * Looks after the list's header: the width, order and visibility of its columns, and the menu that
 * changes them. One column, m_spare, takes up width the others leave over; fillSpareWidth sees to
 * that after settings are applied, a column is shown or hidden, or the list is resized. Hidden
 * sections report a size of 0, so their last width is kept in m_hiddenWidth for store. The code
 * addresses kListColumnCount sections, so the view needs its model before columns are applied or
 * stored.
 */
#include "ui/widgets/columnlayout.h"

#include "model/sort.h"
#include "ui/widgets/usertreemodel.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace qg {

namespace {

// Indexed by logical column, so the order has to follow the column constants. The context has to
// be the one tr looks in, or createMenu shows untranslated text.
const char *const kColumnItems[kListColumnCount] = {
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Username"), QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Password"),
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Disabled"), QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Expires"),
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Created"),  QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Name"),
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "E&mail/Site"), QT_TRANSLATE_NOOP("qg::ColumnLayout", "No&tes")};

} // namespace

ColumnLayout::ColumnLayout(QTreeView *view) : QObject(view), m_view(view) {
    header()->setSectionsMovable(true);
    // A double click on the divider right of a column fits the column to what it shows.
    connect(header(), &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { m_view->resizeColumnToContents(column); });
    // The spare column is ours to size, so the header must not stretch its last section.
    header()->setStretchLastSection(false);
    m_view->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionMoved, this, &ColumnLayout::sectionMoved);
}

QHeaderView *ColumnLayout::header() const {
    return m_view->header();
}

int ColumnLayout::mainColumn() const {
    return header()->logicalIndex(0);
}

void ColumnLayout::sectionMoved() {
    // The column now furthest right becomes the spare one.
    m_spare = header()->logicalIndex(header()->count() - 1);
    emit mainColumnChanged(mainColumn());
}

void ColumnLayout::apply(const std::array<ColumnSetting, kListColumnCount> &columns) {
    QHeaderView *h = header();
    std::array<int, kListColumnCount> byPos;
    byPos.fill(-1);
    bool positionsOk = true;
    for (int c = 0; c < kListColumnCount; ++c) {
        const ColumnSetting &s = columns[size_t(c)];
        if (s.width > 0)
            h->resizeSection(c, s.width);
        // A hidden section's size reads 0, so it is taken only while the column still shows; with
        // no width from either source, the one remembered earlier stays.
        if (!s.visible && (s.width > 0 || !h->isSectionHidden(c)))
            m_hiddenWidth[size_t(c)] = s.width > 0 ? s.width : h->sectionSize(c);
        h->setSectionHidden(c, !s.visible);
        // byPos turns a position per column into a column per position. A position out of range or
        // used twice rejects the whole order, while widths and visibility still apply.
        if (s.pos < 0 || s.pos >= kListColumnCount || byPos[size_t(s.pos)] != -1)
            positionsOk = false;
        else
            byPos[size_t(s.pos)] = c;
    }
    // Filling from the left never disturbs a place already filled, as each column comes from its
    // target or further right. To get 2, 0, 1 from 0, 1, 2, moving column 2 to the front is
    // enough. visualIndex is read anew each time because a move shifts the others.
    if (positionsOk)
        for (int pos = 0; pos < kListColumnCount; ++pos)
            h->moveSection(h->visualIndex(byPos[size_t(pos)]), pos);
    m_spare = kListColumnCount - 1;
    fillSpareWidth();
    emit mainColumnChanged(mainColumn());
}

std::array<ColumnSetting, kListColumnCount> ColumnLayout::store() const {
    std::array<ColumnSetting, kListColumnCount> columns{};
    for (int c = 0; c < kListColumnCount; ++c)
        columns[size_t(c)] = {header()->isSectionHidden(c) ? m_hiddenWidth[size_t(c)] : header()->sectionSize(c),
                              header()->visualIndex(c), !header()->isSectionHidden(c)};
    return columns;
}

void ColumnLayout::resetHeader() {
    std::array<ColumnSetting, kListColumnCount> columns{};
    // Column 0 will be leftmost after the reset, so it alone is measured with the tree's
    // indentation and icon.
    for (int c = 0; c < kListColumnCount; ++c)
        columns[size_t(c)] = {std::max(kResetColumnWidths[size_t(c)], typicalWidth(c, c == 0)), c, true};
    apply(columns);
}

// Gives the widest of the sample texts, the header's own hint and the title. A column without
// samples gets its width from the header alone.
int ColumnLayout::typicalWidth(int column, bool tree) const {
    Record sample;
    QStringList texts;
    switch (column) {
    case UsernameColumn:
        texts = {QStringLiteral("christina"), QStringLiteral("mwilliams"), QStringLiteral("WSchroder")};
        break;
    case PasswordColumn:
        texts = {QStringLiteral("Wq8#Mz4%Kp"), QString(10, QChar(0x2022))};
        break;
    case DisabledColumn:
        texts = {QStringLiteral("Yes"), QStringLiteral("No")};
        break;
    case ExpiresColumn:
    case CreatedColumn:
        // Two-digit days and months, as wide as a short date gets.
        for (const QDate d : {QDate(2026, 12, 28), QDate(2026, 9, 30)}) {
            sample.createdOn = dateToDateTime(d);
            texts << UserTreeModel::cellText(sample, CreatedColumn, false);
        }
        texts << QStringLiteral("Never");
        break;
    case NameColumn:
        texts = {QStringLiteral("Margaret Williams")};
        break;
    case EmailColumn:
        texts = {QStringLiteral("margaret.williams@example.com")};
        break;
    default:
        break;
    }
    // Measured as the list's cells measure themselves; the tree column also has a user row's
    // indentation and icon.
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    option.features = QStyleOptionViewItem::HasDisplay;
    if (tree) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = m_view->iconSize();
    }
    int width = 0;
    for (const QString &t : std::as_const(texts)) {
        option.text = t;
        width = std::max(width, m_view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_view).width());
    }
    // With an indentation of 20 this adds 40 when the roots have expand buttons, else 20.
    if (tree) // a user is one level in, and the sites have their expand buttons left of them
        width += m_view->indentation() * (m_view->rootIsDecorated() ? 2 : 1);
    // The title with the sort arrow; the dark header draws it 10 pixels in with 14 for the arrow.
    const int title = header()->fontMetrics().horizontalAdvance(
                          m_view->model() ? m_view->model()->headerData(column, Qt::Horizontal).toString() : QString());
    return std::max({width, header()->sectionSizeHint(column), title + 30});
}

void ColumnLayout::widenToTypical() {
    for (int c = 0; c < kListColumnCount; ++c)
        if (header()->sectionSize(c) < typicalWidth(c))
            header()->resizeSection(c, typicalWidth(c));
    fillSpareWidth();
}

void ColumnLayout::setColumnVisible(int column, bool visible) {
    QHeaderView *h = header();
    // Taken before hiding, since the size reads 0 afterwards; hiding twice must not overwrite it.
    if (!visible && !h->isSectionHidden(column))
        m_hiddenWidth[size_t(column)] = h->sectionSize(column);
    h->setSectionHidden(column, !visible);
    // The rightmost column still shown becomes the spare one. With all of them hidden m_spare
    // stays as it was, and fillSpareWidth does nothing.
    for (int pos = h->count() - 1; pos >= 0; --pos) {
        const int c = h->logicalIndex(pos);
        if (!h->isSectionHidden(c)) {
            m_spare = c;
            break;
        }
    }
    fillSpareWidth();
}

// The spare column takes what is left of the list's width, so hiding a column or widening
// the window never leaves a blank strip at the right.
void ColumnLayout::fillSpareWidth() {
    QHeaderView *h = header();
    if (h->isSectionHidden(m_spare))
        return;
    // A viewport of 800 with sections adding up to 650 leaves 150 for the spare column. A negative
    // result means the columns are wider than the list, and no width is changed.
    const int free = m_view->viewport()->width() - h->length();
    if (free > 0)
        h->resizeSection(m_spare, h->sectionSize(m_spare) + free);
}

bool ColumnLayout::eventFilter(QObject *watched, QEvent *event) {
    // The type is tested first: the viewport still gets events while the view is destroyed,
    // when the view can no longer be asked for anything.
    if (event->type() == QEvent::Resize && watched == m_view->viewport()) {
        auto *e = static_cast<QResizeEvent *>(event);
        const int delta = e->size().width() - e->oldSize().width();
        QHeaderView *h = header();
        // When the list shrinks, the spare column gives way first, so columns that fitted still
        // fit while it has room: from 800 to 700, a spare width of 200 becomes 100. It stops at
        // the header's minimum size.
        if (e->oldSize().width() > 0 && delta < 0 && !h->isSectionHidden(m_spare))
            h->resizeSection(m_spare, std::max(h->sectionSize(m_spare) + delta, h->minimumSectionSize()));
        fillSpareWidth();
    }
    return QObject::eventFilter(watched, event);
}

QMenu *ColumnLayout::createMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("columnMenu"));
    for (int c = 0; c < kListColumnCount; ++c) {
        QAction *a = menu->addAction(tr(kColumnItems[c]));
        a->setCheckable(true);
        a->setChecked(!header()->isSectionHidden(c));
        // Connected after setChecked, or filling in the menu would itself call setColumnVisible.
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnVisible(c, on); });
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(tr("&Reset"));
    connect(reset, &QAction::triggered, this, [this, parent] {
        // Without a confirmReset the reset happens at once.
        if (!confirmReset || confirmReset(parent))
            resetHeader();
    });
    return menu;
}

QString ColumnLayout::resetQuestion() {
    return tr("Are you sure you want to reset the header columns?");
}

QString ColumnLayout::resetQuestionText() {
    return tr("This action cannot be undone");
}

void ColumnLayout::showMenu(const QPoint &globalPos) {
    QMenu *menu = createMenu(m_view);
    // popup returns right away, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace qg
