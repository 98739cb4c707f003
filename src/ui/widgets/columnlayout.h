#pragma once
// The list's column layout: which column is the tree column, which one takes up the spare
// width when the list grows or a column goes away, the header's popup menu ("&Username" ..
// "&Notes", "&Reset") and the conversion to and from the settings' column records.
#include "app/settings.h"

#include <QObject>
#include <array>
#include <functional>

class QHeaderView;
class QMenu;
class QTreeView;

namespace qg {

// Widths a "&Reset" gives; a first start shows the list's design widths instead.
constexpr std::array<int, kListColumnCount> kResetColumnWidths{180, 100, 60, 90, 95, 180, 160, 523};

class ColumnLayout : public QObject {
    Q_OBJECT
public:
    explicit ColumnLayout(QTreeView *view);

    // Logical index of the column shown at the leftmost place (tree lines, icons, site names).
    int mainColumn() const;
    int spareColumn() const { return m_spare; }

    // Widths and positions from the settings; a width of 0 or a set of positions that is not
    // one of each column keeps what the header has. The spare column becomes the last one.
    void apply(const std::array<ColumnSetting, kListColumnCount> &columns);
    std::array<ColumnSetting, kListColumnCount> store() const;

    void resetHeader();
    // The narrowest width at which ordinary content of the column (nine-letter user names,
    // dates, everyday e-mail addresses, the header's title) shows uncut in the list's font.
    int typicalWidth(int column) const { return typicalWidth(column, column == mainColumn()); }
    // The same with the tree lines and icon counted in or not, as where the column is shown.
    int typicalWidth(int column, bool treeColumn) const;
    // Widens the columns narrower than typicalWidth; the design and reset widths are at 96 dpi
    // in a small font and would cut text in a larger one.
    void widenToTypical();
    // Shows or hides a column from the popup; the last visible column then takes spare width.
    void setColumnVisible(int column, bool visible);

    // The popup with its check marks set from the columns' visibility; "&Reset" asks
    // confirmReset first, when set (the owner shows the question; widgets ask nothing themselves).
    QMenu *createMenu(QWidget *parent);
    std::function<bool(QWidget *parent)> confirmReset;
    // The texts of that question.
    static QString resetQuestion();
    static QString resetQuestionText();
    void showMenu(const QPoint &globalPos);

signals:
    // The column at position 0 changed: the model draws the tree there.
    void mainColumnChanged(int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sectionMoved();
    void fillSpareWidth();
    QHeaderView *header() const;

    QTreeView *m_view;
    int m_spare = kListColumnCount - 1;
    // A hidden section reports no width; the width it comes back with is kept here.
    std::array<int, kListColumnCount> m_hiddenWidth{};
};

} // namespace qg
