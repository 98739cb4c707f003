// Column layout, window placement, the look of the window and the update check at start.
#include "ui/headermenu.h"
#include "ui/listmodel.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"
#include "ui/theme.h"
#include "ui/updatecheck.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>
#include <cmath>

namespace qg {

TColumnLayout *TFrmMain::ColumnLayout() {
    if (!fColumnLayout) {
        fColumnLayout = new TColumnLayout(Lista);
        connect(fColumnLayout, &TColumnLayout::mainColumnChanged, this, [this](int column) {
            TListAppearance look = ListModel->Appearance();
            look.MainColumn = column;
            ListModel->SetAppearance(look);
            Lista->setTreePosition(column);
        });
        connect(this, &TFrmMain::headerMenuRequested, fColumnLayout, [this](const QPoint &p) {
            // The menu opens above the click, by the header's height, as the list's own menu does.
            fColumnLayout->ShowMenu(p - QPoint(0, Lista->header()->height()));
        });
    }
    return fColumnLayout;
}

void TFrmMain::ResetHeader() {
    ColumnLayout()->ResetHeader();
}

void TFrmMain::applyPlacement() {
    TWindowPlacement p = Settings.Placement;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    if (p.Width <= 0)
        p.Width = width();
    if (p.Height <= 0)
        p.Height = height();
    if (p.Left == kPlacementUnset)
        p.Left = screen.left() + (screen.width() - p.Width) / 2;
    if (p.Top == kPlacementUnset)
        p.Top = screen.top() + (screen.height() - p.Height) / 2;
    setGeometry(p.Left, p.Top, p.Width, p.Height);
    // A stored minimised state opens normal: the user would not see the window come up.
    if (p.WindowState == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmMain::ApplyViewSettings() {
    // Missing column keys mean "as the list is now": the design widths and positions.
    ColumnLayout()->Apply(Settings.Columns);
    if (!isVisible())
        applyPlacement();
    AppOptions.ClickOnEmail = Settings.Options.ClickOnEmail;
    SetVisualStyle();
    watchStyleChanges();
}

void TFrmMain::StoreViewSettings() {
    Settings.Columns = ColumnLayout()->Store();
    TWindowPlacement p;
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect r = normal ? geometry() : normalGeometry();
    p.Left = r.left();
    p.Top = r.top();
    p.Width = r.width();
    p.Height = r.height();
    p.WindowState = windowState() & Qt::WindowMinimized ? 1 : windowState() & Qt::WindowMaximized ? 2 : 0;
    Settings.Placement = p;
}

void TFrmMain::SetVisualStyle() {
    const QPalette standard = QApplication::style()->standardPalette();
    applyStyle(TTheme::Decide(Settings.Options.Theme, standard) == TThemeKind::Dark);
}

void TFrmMain::applyStyle(bool dark) {
    const QPalette standard = QApplication::style()->standardPalette();
    setUpdatesEnabled(false);
    ApplyTheme(dark); // palette, header drawing, column colours

    const QPalette pal = palette();
    const QColor listColor = pal.color(QPalette::Base);
    const QColor fontColor = pal.color(QPalette::Text);
    const QColor grey(0x77, 0x77, 0x77), panel(0x43, 0x43, 0x43);

    if (dark) { // an unfocused selection stays readable on the dark list
        QPalette lp = Lista->palette();
        lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x55, 0x55, 0x55));
        lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(Qt::white));
        Lista->setPalette(lp);
    }

    // The dark header is drawn by us on the list's colour, the area past the last column too.
    QPalette head = Lista->header()->palette();
    head.setColor(QPalette::Button, dark ? listColor : standard.color(QPalette::Button));
    head.setColor(QPalette::Window, dark ? listColor : standard.color(QPalette::Window));
    head.setColor(QPalette::ButtonText, fontColor);
    Lista->header()->setPalette(head);

    QPalette search = PanelSearch->palette();
    search.setColor(QPalette::Window, listColor);
    search.setColor(QPalette::Base, listColor);
    search.setColor(QPalette::Text, fontColor);
    PanelSearch->setPalette(search);
    PanelSearch->setAutoFillBackground(true);

    QPalette tabs = Taskbar->palette();
    tabs.setColor(QPalette::WindowText, fontColor);
    tabs.setColor(QPalette::ButtonText, fontColor);
    tabs.setColor(QPalette::Button, dark ? grey : standard.color(QPalette::Button));
    tabs.setColor(QPalette::Midlight, dark ? grey : QColor(0xC9, 0xE0, 0xF7)); // hover
    tabs.setColor(QPalette::Window, dark ? listColor : QColor(Qt::white)); // active tab
    Taskbar->setPalette(tabs);
    Taskbar->BarColor = dark ? panel : standard.color(QPalette::Button);

    QPalette bottom = BottomBar->palette();
    bottom.setColor(QPalette::Window, dark ? panel : standard.color(QPalette::Button));
    bottom.setColor(QPalette::WindowText, fontColor);
    BottomBar->setPalette(bottom);
    BottomBar->setAutoFillBackground(true);
    PanelStatus->setPalette(bottom);

    // Bar and header heights are 26 and 22 pixels at 96 dpi, scaled to the screen.
    const qreal scale = (screen() ? screen()->logicalDotsPerInch() : 96.0) / 96.0;
    BottomBar->setMinimumHeight(int(std::lround(26 * scale)));
    Lista->header()->setFixedHeight(int(std::lround(22 * scale)));
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    Lista->setIconSize(QSize(icon, icon));
    Lista->UpdateRowHeight();

    UpdateColumnColors();
    // Drawing comes back on whatever happened above, and the whole window repaints.
    setUpdatesEnabled(true);
    update();
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

// "Automatic" follows the desktop while the program runs, and a move to a screen of
// another scale re-applies the sizes.
void TFrmMain::watchStyleChanges() {
    if (fStyleWatched)
        return;
    fStyleWatched = true;
    auto *watcher = new TDesktopStyleWatcher(this);
    connect(watcher, &TDesktopStyleWatcher::changed, this, [this] {
        if (Settings.Options.Theme == 0)
            SetVisualStyle();
    });
    if (QWindow *w = windowHandle()) {
        connect(w, &QWindow::screenChanged, this, [this] { SetVisualStyle(); });
    }
    if (QScreen *s = screen())
        connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { SetVisualStyle(); });
}

bool TFrmMain::UpdateCheckRunning() const {
    auto *check = qobject_cast<TUpdateCheck *>(fUpdateCheck);
    return check && check->IsRunning();
}

void TFrmMain::StartAutomaticUpdateCheck() {
    if (Settings.Options.CheckNewVersionStartup)
        startUpdateCheck(/*silent=*/true);
}

// One check at a time; its command stays disabled until the check has gone.
void TFrmMain::startUpdateCheck(bool silent) {
    if (UpdateCheckRunning())
        return;
    TUpdateCheck *check = RunUpdateCheck(this, Settings.Options, silent);
    if (!check)
        return;
    fUpdateCheck = check;
    Cmd.CmdCheckNewVersion->setEnabled(false);
    connect(check, &TUpdateCheck::runningChanged, this,
            [this](bool running) { Cmd.CmdCheckNewVersion->setEnabled(!running); });
    connect(check, &QObject::destroyed, this, [this] {
        fUpdateCheck = nullptr;
        Cmd.CmdCheckNewVersion->setEnabled(true);
    });
}

} // namespace qg
