#pragma once
// The main window as the list benchmarks measure it: shown at a fixed size with the search box
// open, and one keystroke's worth of work settled before the clock stops.
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreeview.h"

#include <QApplication>

namespace qgbench {

// Shows a window whose document is already filled, with its site tabs and the search box.
inline void showForSearch(qg::MainWindow &w) {
    w.updateSiteTabs(true);
    w.resize(1100, 700);
    w.show();
    QApplication::processEvents();
    w.showSearch();
}

// What the user waits for after a keystroke: the refresh, the view's layout and one paint.
inline void settle(qg::MainWindow &w) {
    // A synchronous paint of the list lays it out first; the event loop then handles the rest.
    qg::testAccess(w).treeView()->viewport()->repaint();
    QApplication::processEvents();
}

} // namespace qgbench
