/*
 * Manages the columns of a tree view: their order, widths and visibility, the menu that shows or
 * hides them, and one spare column that soaks up unused width. Columns are identified by logical
 * index, which never changes, while the visual index is the place on screen. Apply and Store
 * convert between the header's state and an array of settings indexed by logical column. Resizing,
 * hiding and restoring end in fillSpareWidth, which widens the column named by fSpare.
 */
#include "ui/headermenu.h"

#include "ui/msgbox.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QTreeView>

namespace qg {

namespace {

// Indexed by logical column, so the order has to match the columns of the list and not their
// places on screen.
const char *const kColumnItems[kListColumnCount] = {"&Username", "&Password", "&Disabled", "&Expires",
                                                    "&Created",  "&Name",     "&Email/Site", "&Notes"};

} // namespace

TColumnLayout::TColumnLayout(QTreeView *view) : QObject(view), fView(view) {
    header()->setSectionsMovable(true);
    // The spare column is ours to size, so the header must not stretch its last section.
    header()->setStretchLastSection(false);
    // The viewport's width is what the columns have to fill, so its resize events are the ones to
    // watch.
    fView->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionMoved, this, &TColumnLayout::sectionMoved);
}

QHeaderView *TColumnLayout::header() const {
    return fView->header();
}

// The column in the leftmost place, counted whether it is visible or not.
int TColumnLayout::MainColumn() const {
    return header()->logicalIndex(0);
}

void TColumnLayout::sectionMoved() {
    fSpare = header()->logicalIndex(header()->count() - 1);
    emit mainColumnChanged(MainColumn());
}

void TColumnLayout::Apply(const std::array<TColumnSetting, kListColumnCount> &columns) {
    QHeaderView *h = header();
    // The inverse of the Pos fields: byPos[p] is the column that belongs at place p, and -1 marks
    // a place not yet taken.
    std::array<int, kListColumnCount> byPos;
    byPos.fill(-1);
    bool positionsOk = true;
    for (int c = 0; c < kListColumnCount; ++c) {
        const TColumnSetting &s = columns[size_t(c)];
        if (s.Width > 0)
            h->resizeSection(c, s.Width);
        // The header reports 0 for a hidden section, so the width is noted before hiding, for
        // Store to return later.
        if (!s.Visible && (s.Width > 0 || !h->isSectionHidden(c)))
            fHiddenWidth[size_t(c)] = s.Width > 0 ? s.Width : h->sectionSize(c);
        h->setSectionHidden(c, !s.Visible);
        // One place out of range or used twice drops the whole order, while widths and visibility
        // still apply. If none fails, the places are all filled, as there are as many columns as
        // places.
        if (s.Pos < 0 || s.Pos >= kListColumnCount || byPos[size_t(s.Pos)] != -1)
            positionsOk = false;
        else
            byPos[size_t(s.Pos)] = c;
    }
    // Filling from the left leaves finished places alone, because each column still to come stands
    // further right. In a three-column case with Pos 2, 0, 1, the order 0 1 2 becomes 1 0 2 and
    // then 1 2 0.
    if (positionsOk)
        for (int pos = 0; pos < kListColumnCount; ++pos)
            h->moveSection(h->visualIndex(byPos[size_t(pos)]), pos);
    fSpare = kListColumnCount - 1;
    fillSpareWidth();
    // Sent even when no section moved, since moving a section to its own place emits nothing.
    emit mainColumnChanged(MainColumn());
}

std::array<TColumnSetting, kListColumnCount> TColumnLayout::Store() const {
    std::array<TColumnSetting, kListColumnCount> columns{};
    for (int c = 0; c < kListColumnCount; ++c)
        columns[size_t(c)] = {header()->isSectionHidden(c) ? fHiddenWidth[size_t(c)] : header()->sectionSize(c),
                              header()->visualIndex(c), !header()->isSectionHidden(c)};
    return columns;
}

void TColumnLayout::ResetHeader() {
    std::array<TColumnSetting, kListColumnCount> columns{};
    for (int c = 0; c < kListColumnCount; ++c)
        columns[size_t(c)] = {kResetColumnWidths[size_t(c)], c, true};
    Apply(columns);
}

// The width is noted only while the column is still visible; hiding it a second time would
// otherwise replace the note with 0.
void TColumnLayout::SetColumnVisible(int column, bool visible) {
    QHeaderView *h = header();
    if (!visible && !h->isSectionHidden(column))
        fHiddenWidth[size_t(column)] = h->sectionSize(column);
    h->setSectionHidden(column, !visible);
    // Searches from the right for the last visible column and makes it the spare one. With none
    // visible fSpare stays as it is and fillSpareWidth does nothing.
    for (int pos = h->count() - 1; pos >= 0; --pos) {
        const int c = h->logicalIndex(pos);
        if (!h->isSectionHidden(c)) {
            fSpare = c;
            break;
        }
    }
    fillSpareWidth();
}

// The spare column takes what is left of the list's width, so hiding a column or widening
// the window never leaves a blank strip at the right.
void TColumnLayout::fillSpareWidth() {
    QHeaderView *h = header();
    if (h->isSectionHidden(fSpare))
        return;
    // With a viewport of 800 and columns of 740 together, the spare column gains 60. A negative
    // result means the columns are wider than the view, and they are left so.
    const int free = fView->viewport()->width() - h->length();
    if (free > 0)
        h->resizeSection(fSpare, h->sectionSize(fSpare) + free);
}

bool TColumnLayout::eventFilter(QObject *watched, QEvent *event) {
    // The type is tested first: the viewport still gets events while the view is destroyed,
    // when the view can no longer be asked for anything.
    if (event->type() == QEvent::Resize && watched == fView->viewport()) {
        auto *e = static_cast<QResizeEvent *>(event);
        // Growth is left to fillSpareWidth; shrinking is taken from the spare column first. From
        // 800 to 750 a spare width of 160 becomes 110, but never less than the header's minimum.
        // The first resize has no valid old width and is skipped.
        const int delta = e->size().width() - e->oldSize().width();
        QHeaderView *h = header();
        if (e->oldSize().width() > 0 && delta < 0 && !h->isSectionHidden(fSpare))
            h->resizeSection(fSpare, std::max(h->sectionSize(fSpare) + delta, h->minimumSectionSize()));
        fillSpareWidth();
    }
    return QObject::eventFilter(watched, event);
}

QMenu *TColumnLayout::CreateMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("HeaderPopup"));
    for (int c = 0; c < kListColumnCount; ++c) {
        QAction *a = menu->addAction(QString::fromLatin1(kColumnItems[c]));
        a->setCheckable(true);
        a->setChecked(!header()->isSectionHidden(c));
        // Connected after setChecked, so setting the initial tick does not already switch the
        // column.
        connect(a, &QAction::toggled, this, [this, c](bool on) { SetColumnVisible(c, on); });
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(QStringLiteral("&Reset"));
    connect(reset, &QAction::triggered, this, [this, parent] {
        const int answer = MsgBox(QStringLiteral("Are you sure you want to reset the header columns?"))
                               .Question()
                               .YesNo()
                               .Text(QStringLiteral("This action cannot be undone"))
                               .Execute(parent);
        if (answer == mrYes)
            ResetHeader();
    });
    return menu;
}

void TColumnLayout::ShowMenu(const QPoint &globalPos) {
    QMenu *menu = CreateMenu(fView);
    // popup() returns at once, so the menu has to outlive this call and delete itself on closing.
    // A new one is built each time, which keeps the ticks in step with the header.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace qg
