#include "ui/widgets/columnlayout.h"

#include "ui/dialogs/taskmessage.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QTreeView>

namespace qg {

namespace {

const char *const kColumnItems[kListColumnCount] = {
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Username"), QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Password"),
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Disabled"), QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Expires"),
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Created"),  QT_TRANSLATE_NOOP("qg::ColumnLayout", "&Name"),
    QT_TRANSLATE_NOOP("qg::ColumnLayout", "E&mail/Site"), QT_TRANSLATE_NOOP("qg::ColumnLayout", "No&tes")};

} // namespace

ColumnLayout::ColumnLayout(QTreeView *view) : QObject(view), m_view(view) {
    header()->setSectionsMovable(true);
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
        if (!s.visible && (s.width > 0 || !h->isSectionHidden(c)))
            m_hiddenWidth[size_t(c)] = s.width > 0 ? s.width : h->sectionSize(c);
        h->setSectionHidden(c, !s.visible);
        if (s.pos < 0 || s.pos >= kListColumnCount || byPos[size_t(s.pos)] != -1)
            positionsOk = false;
        else
            byPos[size_t(s.pos)] = c;
    }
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
    for (int c = 0; c < kListColumnCount; ++c)
        columns[size_t(c)] = {kResetColumnWidths[size_t(c)], c, true};
    apply(columns);
}

void ColumnLayout::setColumnVisible(int column, bool visible) {
    QHeaderView *h = header();
    if (!visible && !h->isSectionHidden(column))
        m_hiddenWidth[size_t(column)] = h->sectionSize(column);
    h->setSectionHidden(column, !visible);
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
        if (e->oldSize().width() > 0 && delta < 0 && !h->isSectionHidden(m_spare))
            h->resizeSection(m_spare, std::max(h->sectionSize(m_spare) + delta, h->minimumSectionSize()));
        fillSpareWidth();
    }
    return QObject::eventFilter(watched, event);
}

QMenu *ColumnLayout::createMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("HeaderPopup"));
    for (int c = 0; c < kListColumnCount; ++c) {
        QAction *a = menu->addAction(tr(kColumnItems[c]));
        a->setCheckable(true);
        a->setChecked(!header()->isSectionHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnVisible(c, on); });
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(tr("&Reset"));
    connect(reset, &QAction::triggered, this, [this, parent] {
        const int answer = taskMessage(tr("Are you sure you want to reset the header columns?"))
                               .question()
                               .yesNo()
                               .text(tr("This action cannot be undone"))
                               .execute(parent);
        if (answer == YesResult)
            resetHeader();
    });
    return menu;
}

void ColumnLayout::showMenu(const QPoint &globalPos) {
    QMenu *menu = createMenu(m_view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace qg
