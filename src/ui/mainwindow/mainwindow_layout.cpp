// Column layout, window placement, the look of the window and the update check at start.
#include "model/sort.h"
#include "ui/widgets/columnlayout.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/style/theme.h"
#include "ui/mainwindow/updatecheck.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace qg {

ColumnLayout *MainWindow::columnLayout() {
    if (!m_columnLayout) {
        m_columnLayout = new ColumnLayout(m_treeView);
        m_columnLayout->confirmReset = [](QWidget *parent) {
            return taskMessage(ColumnLayout::resetQuestion())
                       .question()
                       .yesNo()
                       .text(ColumnLayout::resetQuestionText())
                       .execute(parent) == YesResult;
        };
        connect(m_columnLayout, &ColumnLayout::mainColumnChanged, this, [this](int column) {
            UserTreeAppearance look = m_treeModel->appearance();
            look.mainColumn = column;
            m_treeModel->setAppearance(look);
            m_treeView->setTreePosition(column);
        });
        connect(this, &MainWindow::headerMenuRequested, m_columnLayout, [this](const QPoint &p) {
            // The menu opens above the click, by the header's height, as the list's own menu does.
            m_columnLayout->showMenu(p - QPoint(0, m_treeView->header()->height()));
        });
    }
    return m_columnLayout;
}

void MainWindow::resetHeader() {
    columnLayout()->resetHeader();
}

void MainWindow::applyPlacement() {
    WindowPlacement p = m_settings.placement;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    if (p.width <= 0)
        p.width = width();
    if (p.height <= 0)
        p.height = height();
    // A size saved on a larger screen, or a position saved on a screen that is gone, must not
    // put the window out of reach: it is cut to the available area and moved into it.
    p.width = std::min(p.width, screen.width());
    p.height = std::min(p.height, screen.height());
    if (p.left == kPlacementUnset)
        p.left = screen.left() + (screen.width() - p.width) / 2;
    if (p.top == kPlacementUnset)
        p.top = screen.top() + (screen.height() - p.height) / 2;
    p.left = std::clamp(p.left, screen.left(), screen.left() + screen.width() - p.width);
    p.top = std::clamp(p.top, screen.top(), screen.top() + screen.height() - p.height);
    setGeometry(p.left, p.top, p.width, p.height);
    // A stored minimised state opens normal: the user would not see the window come up.
    if (p.windowState == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::applyViewSettings() {
    // Missing column keys mean "as the list is now": the design widths and positions.
    columnLayout()->apply(m_settings.columns);
    if (!isVisible())
        applyPlacement();
    m_options.clickOnEmail = m_settings.options.clickOnEmail;
    restartIdleLock();
    setVisualStyle();
    watchStyleChanges();
    // The list opens sorted as it was left (-1: unsorted).
    m_sortColumn = qBound(-1, m_settings.sortColumn, int(ColumnCount) - 1);
    m_sortOrder = m_settings.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    applySort();
}

void MainWindow::storeViewSettings() {
    m_settings.columns = columnLayout()->store();
    WindowPlacement p;
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect r = normal ? geometry() : normalGeometry();
    p.left = r.left();
    p.top = r.top();
    p.width = r.width();
    p.height = r.height();
    p.windowState = windowState() & Qt::WindowMinimized ? 1 : windowState() & Qt::WindowMaximized ? 2 : 0;
    m_settings.placement = p;
}

void MainWindow::setVisualStyle() {
    const QPalette standard = QApplication::style()->standardPalette();
    applyStyle(Theme::decide(m_settings.options.theme, standard) == ThemeKind::Dark);
}

void MainWindow::applyStyle(bool dark) {
    const QPalette standard = QApplication::style()->standardPalette();
    setUpdatesEnabled(false);
    applyTheme(dark); // palette, header drawing, column colours

    // Each part's palette starts from the application's fresh one, so nothing of the previous
    // theme stays behind in a role set here before.
    const QPalette pal = QApplication::palette();
    const QColor listColor = pal.color(QPalette::Base);
    const QColor fontColor = pal.color(QPalette::Text);
    const QColor grey = Theme::colors(ThemeKind::Dark).selection, panel(0x43, 0x43, 0x43);

    if (dark) { // an unfocused selection stays readable on the dark list
        QPalette lp = m_treeView->palette();
        lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x55, 0x55, 0x55));
        lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(Qt::white));
        m_treeView->setPalette(lp);
    }

    // The dark header is drawn by us on the list's colour, the area past the last column too.
    QPalette head = pal;
    head.setColor(QPalette::Button, dark ? listColor : standard.color(QPalette::Button));
    head.setColor(QPalette::Window, dark ? listColor : standard.color(QPalette::Window));
    head.setColor(QPalette::ButtonText, fontColor);
    m_treeView->header()->setPalette(head);

    QPalette search = pal;
    search.setColor(QPalette::Window, listColor);
    search.setColor(QPalette::Base, listColor);
    search.setColor(QPalette::Text, fontColor);
    m_searchBar->setPalette(search);
    m_searchBar->setAutoFillBackground(true);

    QPalette tabs = pal;
    tabs.setColor(QPalette::WindowText, fontColor);
    tabs.setColor(QPalette::ButtonText, fontColor);
    tabs.setColor(QPalette::Button, dark ? grey : standard.color(QPalette::Button));
    tabs.setColor(QPalette::Midlight, dark ? grey : QColor(0xC9, 0xE0, 0xF7)); // hover
    tabs.setColor(QPalette::Window, dark ? listColor : QColor(Qt::white)); // active tab
    m_siteTabs->setPalette(tabs);
    m_siteTabs->barColor = dark ? panel : standard.color(QPalette::Button);

    QPalette bottom = pal;
    bottom.setColor(QPalette::Window, dark ? panel : standard.color(QPalette::Button));
    bottom.setColor(QPalette::WindowText, fontColor);
    m_bottomBar->setPalette(bottom);
    m_bottomBar->setAutoFillBackground(true);
    m_statusLabel->setPalette(bottom);

    // Bar and header heights are 26 and 22 pixels at 96 dpi, scaled to the screen.
    const qreal scale = (screen() ? screen()->logicalDotsPerInch() : 96.0) / 96.0;
    m_bottomBar->setMinimumHeight(int(std::lround(26 * scale)));
    m_treeView->header()->setFixedHeight(int(std::lround(22 * scale)));
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    m_treeView->setIconSize(QSize(icon, icon));
    m_treeView->updateRowHeight();

    updateColumnColors();
    // Drawing comes back on whatever happened above, and the whole window repaints.
    setUpdatesEnabled(true);
    update();
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

// "Automatic" follows the desktop while the program runs, and a move to a screen of
// another scale re-applies the sizes.
void MainWindow::watchStyleChanges() {
    if (m_styleWatched)
        return;
    m_styleWatched = true;
    auto *watcher = new DesktopStyleWatcher(this);
    connect(watcher, &DesktopStyleWatcher::changed, this, [this] {
        if (m_settings.options.theme == 0)
            setVisualStyle();
    });
    if (QWindow *w = windowHandle()) {
        connect(w, &QWindow::screenChanged, this, [this] { setVisualStyle(); });
    }
    if (QScreen *s = screen())
        connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { setVisualStyle(); });
}

bool MainWindow::updateCheckRunning() const {
    auto *check = qobject_cast<UpdateCheck *>(m_updateCheck);
    return check && check->isRunning();
}

void MainWindow::startAutomaticUpdateCheck() {
    if (m_settings.options.checkNewVersionStartup)
        startUpdateCheck(/*silent=*/true);
}

// One check at a time; its command stays disabled until the check has gone.
void MainWindow::startUpdateCheck(bool silent) {
    if (updateCheckRunning())
        return;
    UpdateCheck *check = runUpdateCheck(this, m_settings.options, silent);
    if (!check)
        return;
    m_updateCheck = check;
    m_actions.actionCheckNewVersion->setEnabled(false);
    connect(check, &UpdateCheck::runningChanged, this,
            [this](bool running) { m_actions.actionCheckNewVersion->setEnabled(!running); });
    connect(check, &QObject::destroyed, this, [this] {
        m_updateCheck = nullptr;
        m_actions.actionCheckNewVersion->setEnabled(true);
    });
}

} // namespace qg
