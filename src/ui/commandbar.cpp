/*
 * Builds a ribbon of QAction buttons and runs it from the keyboard. Groups are added under tab
 * captions, and each tab index matches a page index in the stacked widget. The quick access
 * buttons are rebuilt from fQatNames, matched by objectName() against the candidates, so the
 * candidates must be set before a saved choice is loaded. An event filter on the whole application
 * watches Alt: it places key tip labels over the visible buttons, then passes typed letters to a
 * matcher that runs a button or waits for a second character. The File popup is built anew for
 * each opening from the menu and the recent files.
 */
#include "ui/commandbar.h"

#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qg {

// Scans for the first single "&" and skips each "&&" pair, which stands for a literal ampersand:
// "Cut && &Paste" gives "P". The loop stops one short of the end, so a lone "&" as the last
// character gives an empty tip.
QString KeyTipOf(const QString &caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return caption.mid(i + 1, 1).toUpper();
        }
    }
    return {};
}

// "Save &As..." becomes "Save As". Only three separate dots are removed; a single ellipsis
// character stays.
QString RibbonLabel(const QString &caption) {
    QString s = caption;
    s.remove(QLatin1String("..."));
    s.remove(QLatin1Char('&'));
    return s;
}

// ---- application menu popup --------------------------------------------------------------

// The menu's commands on the left, the recent files on the right, as one popup.
class TAppMenuPopup : public QFrame {
public:
    // Copies text, icon and enabled state from the actions once, at construction. Later changes to
    // an action don't reach an open popup, which is why showAppMenu makes a new one each time.
    TAppMenuPopup(TCommandBar *bar) : QFrame(bar, Qt::Popup) {
        setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(8);
        auto *left = new QVBoxLayout;
        left->setSpacing(1);
        for (QAction *a : bar->AppMenu()->actions()) {
            if (a->isSeparator()) {
                auto *line = new QFrame(this);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                left->addWidget(line);
                continue;
            }
            auto *b = new QToolButton(this);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setAutoRaise(true);
            b->setIconSize(QSize(32, 32));
            b->setMinimumWidth(200);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setText(RibbonLabel(a->text()));
            b->setIcon(a->icon());
            b->setEnabled(a->isEnabled());
            b->setToolTip(a->toolTip());
            // An entry with a submenu opens it at the button's right edge and leaves this popup
            // up, so the user can still pick another entry. The popup closes only once something
            // in the submenu is triggered.
            if (QMenu *sub = a->menu()) {
                b->setText(b->text() + QStringLiteral("  \u25B8"));
                connect(b, &QToolButton::clicked, this,
                        [b, sub] { sub->popup(b->mapToGlobal(QPoint(b->width(), 0))); });
                connect(sub, &QMenu::triggered, this, [this] { close(); });
            } else {
                // Closes first, so a dialog opened by the action doesn't appear while the popup
                // still holds the mouse and keyboard. The captured values stay usable after
                // close() because WA_DeleteOnClose defers the deletion to the event loop.
                connect(b, &QToolButton::clicked, this, [this, a] {
                    close();
                    a->trigger();
                });
            }
            left->addWidget(b);
        }
        left->addStretch();
        row->addLayout(left);

        auto *sep = new QFrame(this);
        sep->setFrameShape(QFrame::VLine);
        sep->setFrameShadow(QFrame::Sunken);
        row->addWidget(sep);

        auto *right = new QVBoxLayout;
        right->setSpacing(1);
        auto *title = new QLabel(QStringLiteral("Recent Files"), this);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        right->addWidget(title);
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        right->addWidget(line);
        int n = 0;
        for (const QString &file : bar->RecentFiles()) {
            auto *b = new QToolButton(this);
            b->setAutoRaise(true);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The mnemonic digit is the position modulo 10: the first file gets "1", the ninth
            // "9", the tenth "0", and an eleventh would get "1" again.
            b->setText(QStringLiteral("&%1 %2").arg(++n % 10).arg(QFileInfo(file).fileName()));
            b->setToolTip(file);
            // Captures file by value, since the list it comes from is a temporary copy that ends
            // with the loop.
            connect(b, &QToolButton::clicked, this, [this, bar, file] {
                close();
                emit bar->recentFileChosen(file);
            });
            right->addWidget(b);
        }
        right->addStretch();
        auto *rightBox = new QWidget(this);
        rightBox->setLayout(right);
        rightBox->setMinimumWidth(280);
        row->addWidget(rightBox, 1);
        // Nobody keeps a pointer to the popup, so closing it is what frees it.
        setAttribute(Qt::WA_DeleteOnClose);
    }
};

// ---- groups ------------------------------------------------------------------------------

TRibbonGroup::TRibbonGroup(const QString &label, QWidget *parent) : QFrame(parent) {
    // placeKeyTips looks for this exact object name on a button's parent to decide whether the
    // button gets a tip. Renaming it would leave the group's buttons without key tips.
    setObjectName(QStringLiteral("RibbonGroup"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(4, 2, 4, 1);
    col->setSpacing(0);
    fRow = new QHBoxLayout;
    fRow->setSpacing(2);
    // The stretch gives spare height to the buttons and keeps the caption at the bottom edge.
    col->addLayout(fRow, 1);
    auto *caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("RibbonGroupLabel"));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    col->addWidget(caption);
}

// A large button's label wraps at the space nearest its middle, as ribbon labels do.
static QString LargeLabel(const QString &caption) {
    // Example: "Add New User" has 12 characters, so the middle is 6. The spaces at 3 and 7 are 3
    // and 1 away, and the label becomes "Add New" over "User". On a tie the earlier space stays,
    // because the comparison is strict.
    const QString label = RibbonLabel(caption);
    qsizetype best = -1;
    for (qsizetype i = 0; i < label.size(); ++i)
        if (label[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - label.size() / 2) < qAbs(best - label.size() / 2)))
            best = i;
    // A label without a space still gets an empty second line, so its button has the same text
    // height as the wrapped ones and the icons line up.
    if (best < 0)
        return label + QLatin1Char('\n');
    return label.left(best) + QLatin1Char('\n') + label.mid(best + 1);
}

// Shared by AddLarge and AddSmall. The caption is computed by a lambda so that the same rule
// applies now and after each change of the action. The button is the context object of that
// connection, which therefore ends when the button is deleted.
static QToolButton *MakeButton(QWidget *parent, QAction *action, bool large) {
    auto *b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    auto label = [large, action] { return large ? LargeLabel(action->text()) : RibbonLabel(action->text()); };
    b->setText(label());
    b->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    b->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    if (large)
        b->setMinimumWidth(48);
    else
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // setDefaultAction copies the caption with its "&" and "..." back on every change.
    QObject::connect(action, &QAction::changed, b, [b, label] { b->setText(label()); });
    return b;
}

QToolButton *TRibbonGroup::AddLarge(QAction *action) {
    // Ends the current column of small buttons. Without this a later AddSmall would fill a column
    // to the left of this large button, out of call order. The column itself stays in fRow.
    fSmallColumn = nullptr;
    QToolButton *b = MakeButton(this, action, true);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    fRow->addWidget(b);
    return b;
}

QToolButton *TRibbonGroup::AddSmall(QAction *action) {
    // Small buttons stack three to a column: five calls in a row give a column of three and one of
    // two. A large button in between also starts a new column.
    if (!fSmallColumn || fSmallColumn->count() >= 3) {
        fSmallColumn = new QVBoxLayout;
        fSmallColumn->setSpacing(0);
        fRow->addLayout(fSmallColumn);
    }
    QToolButton *b = MakeButton(this, action, false);
    fSmallColumn->addWidget(b);
    return b;
}

QToolButton *TRibbonGroup::AddLargeMenu(const QString &label, const QIcon &icon, const QList<QAction *> &items,
                                        const QString &keyTip) {
    fSmallColumn = nullptr;
    auto *b = new QToolButton(this);
    // The label is used as given, without RibbonLabel, so it should hold no "&". The line break
    // matches the two-line height of the other large buttons.
    b->setText(label + QLatin1Char('\n'));
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setMinimumWidth(48);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    auto *menu = new QMenu(b);
    // The menu only lists the actions and doesn't own them; they must be kept alive elsewhere.
    menu->addActions(items);
    b->setMenu(menu);
    // With no default action there is no caption to take a letter from, so placeKeyTips reads this
    // property instead. An empty keyTip leaves the button without a tip.
    b->setProperty("keytip", keyTip);
    fRow->addWidget(b);
    return b;
}

// ---- the bar -----------------------------------------------------------------------------

TCommandBar::TCommandBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("CommandBar"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Top line: application menu, quick access toolbar, the tabs, help at the right end.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 4, 0);
    top->setSpacing(2);
    fAppMenu = new QMenu(this);
    fAppButton = new QToolButton(this);
    fAppButton->setObjectName(QStringLiteral("AppMenuButton"));
    fAppButton->setText(QStringLiteral("File"));
    fAppButton->setToolTip(QStringLiteral("Application menu"));
    fAppButton->setIcon(TTheme::Icon(QStringLiteral("application-menu")));
    fAppButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fAppButton->setIconSize(QSize(16, 16));
    connect(fAppButton, &QToolButton::clicked, this, &TCommandBar::showAppMenu);
    top->addWidget(fAppButton);
    // Registered by hand because placeKeyTips gives tips only to buttons inside a RibbonGroup.
    registerKeyTip(fAppButton, QStringLiteral("F"));

    fQatLayout = new QHBoxLayout;
    fQatLayout->setSpacing(0);
    top->addLayout(fQatLayout);
    fQatCustomize = new QToolButton(this);
    fQatCustomize->setObjectName(QStringLiteral("QuickAccessCustomize"));
    fQatCustomize->setAutoRaise(true);
    fQatCustomize->setArrowType(Qt::DownArrow);
    fQatCustomize->setToolTip(QStringLiteral("Customize Quick Access Toolbar"));
    fQatCustomize->setPopupMode(QToolButton::InstantPopup);
    // setMenu doesn't take ownership, so the button is also made the menu's parent. The menu
    // object stays the same for the bar's life; rebuildQuickAccess clears and refills it.
    fQatCustomize->setMenu(new QMenu(fQatCustomize));
    top->addWidget(fQatCustomize);
    top->addSpacing(12);

    fTabs = new QTabBar(this);
    fTabs->setDrawBase(false);
    fTabs->setExpanding(false);
    top->addWidget(fTabs, 0, Qt::AlignBottom);
    top->addStretch();
    fHelpButton = new QToolButton(this);
    fHelpButton->setAutoRaise(true);
    fHelpButton->setVisible(false);
    top->addWidget(fHelpButton);
    col->addLayout(top);

    fPages = new QStackedWidget(this);
    fPages->setObjectName(QStringLiteral("RibbonPages"));
    col->addWidget(fPages);
    // Tab index and page index must stay equal for this connection to show the right page.
    // AddGroup keeps them so by adding one of each together.
    connect(fTabs, &QTabBar::currentChanged, fPages, &QStackedWidget::setCurrentIndex);

    // The selectors match object names set in this class and in TRibbonGroup, so a renamed widget
    // silently loses its style.
    setStyleSheet(QStringLiteral(
        "QToolButton#AppMenuButton { background: #2F6FB3; color: white; border: 1px solid #245A93;"
        "  border-radius: 3px; padding: 2px 10px; font-weight: bold; }"
        "QToolButton#AppMenuButton:hover { background: #3C7FC6; }"
        "QStackedWidget#RibbonPages { border-top: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }"
        "QLabel#RibbonGroupLabel { color: palette(dark); }"));
    // Installed on the application because key events go to the focused widget, which is usually
    // not part of the bar.
    qApp->installEventFilter(this);
}

TCommandBar::~TCommandBar() {
    // Stops application events from reaching the filter while the bar's members and child widgets
    // are being destroyed.
    qApp->removeEventFilter(this);
}

void TCommandBar::SetRecentFiles(const QStringList &files) {
    // Nothing is redrawn here; the list is read when the File popup is next built.
    fRecent = files;
}

void TCommandBar::showAppMenu() {
    // Clears the tips so they don't stay on the bar behind the popup.
    ShowKeyTips(false);
    auto *popup = new TAppMenuPopup(this);
    popup->adjustSize();
    popup->move(fAppButton->mapToGlobal(QPoint(0, fAppButton->height())));
    popup->show();
}

TRibbonGroup *TCommandBar::AddGroup(const QString &tab, const QString &label) {
    // Tabs are identified by caption: the first group under a new caption creates the tab and its
    // page, later ones join it.
    QHBoxLayout *row = fTabRows.value(tab);
    if (!row) {
        auto *page = new QWidget(fPages);
        page->setObjectName(QStringLiteral("RibbonPage"));
        row = new QHBoxLayout(page);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        // This stretch stays the last item of the row and pushes the groups to the left, so
        // everything else is inserted at count() - 1.
        row->addStretch();
        // The page goes in before the tab. The first addTab makes its tab current and emits
        // currentChanged, and the page of that index has to exist by then.
        fPages->addWidget(page);
        fTabs->addTab(tab);
        fTabRows.insert(tab, row);
    }
    QWidget *page = row->parentWidget();
    // A row with only the stretch has count 1, so the first group gets no line. For the second,
    // count is 2: the line goes in at 1, the group at 2, giving group, line, group, stretch.
    if (row->count() > 1) { // a thin line between neighbouring groups
        auto *line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(row->count() - 1, line);
    }
    auto *group = new TRibbonGroup(label, page);
    row->insertWidget(row->count() - 1, group);
    return group;
}

void TCommandBar::SetHelpAction(QAction *action) {
    fHelpButton->setDefaultAction(action);
    fHelpButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Hidden since construction, so a bar without a help action shows no empty button.
    fHelpButton->setVisible(true);
}

// ---- quick access toolbar ----------------------------------------------------------------

void TCommandBar::SetQuickAccessCandidates(const QList<QAction *> &candidates, const QStringList &defaults) {
    fQatCandidates = candidates;
    // The defaults are stored unfiltered; a name that matches no candidate simply produces no
    // button.
    fQatNames = defaults;
    rebuildQuickAccess();
}

// Keeps the order of names and drops duplicates. The candidates must already be set, since with
// none every name is unknown and the toolbar ends up empty. Don't pass fQatNames itself: it is
// cleared before names is read.
void TCommandBar::SetQuickAccessNames(const QStringList &names) {
    fQatNames.clear();
    for (const QString &n : names) // unknown names from an older file are dropped
        for (QAction *a : std::as_const(fQatCandidates))
            if (a->objectName() == n && !fQatNames.contains(n))
                fQatNames.append(n);
    rebuildQuickAccess();
}

void TCommandBar::LoadQuickAccess(const QString &settingsFile) {
    // Without a file or a stored key, the defaults from SetQuickAccessCandidates stay in place.
    if (!QFileInfo::exists(settingsFile))
        return;
    QSettings s(settingsFile, QSettings::IniFormat);
    // Tests for the key and not for an empty value, so a toolbar the user has emptied is told
    // apart from one never saved.
    if (s.contains(QStringLiteral("QuickAccess/Commands")))
        SetQuickAccessNames(s.value(QStringLiteral("QuickAccess/Commands")).toStringList());
}

bool TCommandBar::SaveQuickAccess(const QString &settingsFile) const {
    QSettings s(settingsFile, QSettings::IniFormat);
    s.setValue(QStringLiteral("QuickAccess/Commands"), fQatNames);
    // Writes now, so that status() reports the outcome of the write. Otherwise it would happen in
    // the destructor, after the result was returned.
    s.sync();
    return s.status() == QSettings::NoError;
}

void TCommandBar::rebuildQuickAccess() {
    // The buttons must go before the tips are filtered: deleting them turns the QPointers in
    // fKeyTips null, and that marks the entries to remove.
    qDeleteAll(fQatButtons);
    fQatButtons.clear();
    fKeyTips.erase(std::remove_if(fKeyTips.begin(), fKeyTips.end(),
                                  [](const KeyTip &k) {
                                      // The label is a child of the bar, not of the deleted
                                      // button, so it has to be deleted here or it would linger
                                      // until the bar goes.
                                      if (!k.Button)
                                          delete k.Label;
                                      return !k.Button;
                                  }),
                   fKeyTips.end());
    int n = 0;
    // Names form the outer loop, so the buttons follow the user's order and not that of the
    // candidates.
    for (const QString &name : std::as_const(fQatNames)) {
        for (QAction *a : std::as_const(fQatCandidates)) {
            if (a->objectName() != name)
                continue;
            auto *b = new QToolButton(this);
            b->setDefaultAction(a);
            b->setAutoRaise(true);
            b->setIconSize(QSize(16, 16));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            b->setObjectName(QStringLiteral("Qat_") + name);
            fQatLayout->addWidget(b);
            fQatButtons.append(b);
            // Tips are the digits 1 to 9 by position; a tenth button and those after it get none.
            if (++n <= 9)
                registerKeyTip(b, QString::number(n));
        }
    }
    QMenu *menu = fQatCustomize->menu();
    menu->clear();
    menu->addSection(QStringLiteral("Customize Quick Access Toolbar"));
    for (QAction *a : std::as_const(fQatCandidates)) {
        QAction *item = menu->addAction(RibbonLabel(a->text()));
        item->setCheckable(true);
        // Set before toggled is connected; otherwise ticking the initial state would count as a
        // user's change and queue another rebuild.
        item->setChecked(fQatNames.contains(a->objectName()));
        const QString name = a->objectName();
        connect(item, &QAction::toggled, this, [this, name](bool on) {
            QStringList names = fQatNames;
            if (on) {
                // Keep the candidates' order so the toolbar reads the same as the menu.
                QStringList ordered;
                // Ticking a command re-sorts the whole toolbar: with candidates Open, Save, Undo
                // and a toolbar of Undo, Open, ticking Save gives Open, Save, Undo. Unticking
                // keeps the remaining order.
                for (QAction *c : std::as_const(fQatCandidates))
                    if (names.contains(c->objectName()) || c->objectName() == name)
                        ordered.append(c->objectName());
                names = ordered;
            } else {
                names.removeAll(name);
            }
            // Rebuilding deletes this menu's items, so do it after the signal returns.
            QMetaObject::invokeMethod(
                this, [this, names] { SetQuickAccessNames(names); }, Qt::QueuedConnection);
        });
    }
}

// ---- key tips ----------------------------------------------------------------------------

void TCommandBar::registerKeyTip(QToolButton *button, const QString &tip) {
    if (tip.isEmpty())
        return;
    // The label's parent is the bar, so it can lie over any page or group. It stays hidden, with
    // Shown empty, until placeKeyTips positions it.
    auto *label = new QLabel(tip, this);
    label->setObjectName(QStringLiteral("KeyTip"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel#KeyTip { background: #3B3B3B; color: white; border-radius: 3px;"
                                        " padding: 0px 3px; font-weight: bold; }"));
    label->hide();
    fKeyTips.append({button, tip, label, QString()});
}

void TCommandBar::placeKeyTips() {
    // Buttons of the groups get their tips from their actions' captions the first time.
    for (QToolButton *b : findChildren<QToolButton *>()) {
        bool known = false;
        for (const KeyTip &k : std::as_const(fKeyTips))
            known = known || k.Button == b;
        // Quick access buttons are skipped even without a tip, as their numbering belongs to
        // rebuildQuickAccess.
        if (known || fQatButtons.contains(b) || b == fQatCustomize)
            continue;
        // The property wins over the caption. The letter is read from the action's text because
        // the button's own text has already lost its "&".
        QString tip = b->property("keytip").toString();
        if (tip.isEmpty() && b->defaultAction())
            tip = KeyTipOf(b->defaultAction()->text());
        if (b->parentWidget() && b->parentWidget()->objectName() == QLatin1String("RibbonGroup"))
            registerKeyTip(b, tip);
    }
    // Letters shared by several visible controls become "S1", "S2", ... in their order.
    QHash<QString, int> uses, seen;
    // Only visible buttons count, so the same letter on two tabs needs no digits. Two visible
    // buttons with "S" show "S1" and "S2"; a single one shows plain "S".
    for (const KeyTip &k : std::as_const(fKeyTips))
        if (k.Button && k.Button->isVisible())
            ++uses[k.Tip];
    // New tips mean a new start, so a half-typed tip from before is dropped.
    fTyped.clear();
    for (KeyTip &k : fKeyTips) {
        if (!k.Button || !k.Button->isVisible()) {
            k.Label->hide();
            // An empty Shown keeps runKeyTip from matching a button that is on another tab or
            // gone.
            k.Shown.clear();
            continue;
        }
        k.Shown = uses.value(k.Tip) > 1 ? k.Tip + QString::number(++seen[k.Tip]) : k.Tip;
        k.Label->setText(k.Shown);
        k.Label->adjustSize();
        // Bottom centre of the button in the bar's coordinates. For a button 48 wide at x = 100
        // this is 124, so a label 16 wide starts at 116. Its lower edge lies 2 pixels below the
        // button's.
        const QPoint c = k.Button->mapTo(this, QPoint(k.Button->width() / 2, k.Button->height()));
        k.Label->move(c.x() - k.Label->width() / 2, c.y() - k.Label->height() + 2);
        k.Label->setEnabled(k.Button->isEnabled());
        k.Label->show();
        k.Label->raise();
    }
}

void TCommandBar::ShowKeyTips(bool show) {
    // eventFilter reads this flag to decide whether letters are tips or ordinary typing.
    fKeyTipsShown = show;
    if (show)
        placeKeyTips();
    else
        for (const KeyTip &k : std::as_const(fKeyTips))
            k.Label->hide();
}

// Returns whether the key was used. With "S1" and "S2" on show, "S" matches neither but begins
// both, so it is kept in fTyped; "1" then completes "S1". A letter that fits nothing resets fTyped
// and returns false, leaving the tips up.
bool TCommandBar::runKeyTip(const QString &letter) {
    const QString typed = fTyped + letter;
    bool prefix = false;
    for (const KeyTip &k : std::as_const(fKeyTips)) {
        if (!k.Button || !k.Button->isVisible() || k.Shown.isEmpty())
            continue;
        if (k.Shown == typed) {
            // Hidden before the button runs, since a click may open a dialog that doesn't return
            // until it is closed.
            ShowKeyTips(false);
            // A disabled button's tip still takes the key, so the letter doesn't end up in the
            // focused widget.
            if (!k.Button->isEnabled())
                return true;
            if (k.Button->menu() && k.Button->popupMode() == QToolButton::InstantPopup)
                k.Button->showMenu();
            else
                k.Button->click();
            return true;
        }
        prefix = prefix || k.Shown.startsWith(typed);
    }
    fTyped = prefix ? typed : QString();
    return prefix;
}

// Sees the events of the whole application and lets nearly all pass. Returning true swallows a
// key, which happens only for Escape and for letters that runKeyTip used while tips are shown.
bool TCommandBar::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::MouseButtonPress)
        return QFrame::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // Other windows and dialogs are left alone, and an open menu or popup handles its own keys.
    if (!w || w->window() != window() || QApplication::activePopupWidget())
        return QFrame::eventFilter(watched, event);
    // A key travels up the parents until taken; act on it once, where it first arrives.
    QWidget *first = QApplication::focusWidget() ? QApplication::focusWidget() : window();
    if (t != QEvent::MouseButtonPress && w != first)
        return QFrame::eventFilter(watched, event);
    if (t == QEvent::MouseButtonPress) {
        ShowKeyTips(false);
        // The click itself goes on to its target.
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (t == QEvent::KeyPress) {
        // A fresh Alt press places the tips anew. An auto-repeated one falls through and clears
        // fAltAlone, so a hold long enough to repeat hides the tips on release, while a short tap
        // leaves them up.
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) {
            fAltAlone = true;
            ShowKeyTips(true);
            return false;
        }
        fAltAlone = false;
        if (!fKeyTipsShown)
            return false;
        if (key->key() == Qt::Key_Escape) {
            ShowKeyTips(false);
            return true;
        }
        // Uses the key code and not the event's text, which can differ while Alt is held. Key_S
        // gives "S"; names longer than one character, such as "F5", are no tips and pass on.
        const QString text = QKeySequence(key->key()).toString();
        if (text.size() == 1 && runKeyTip(text.toUpper()))
            return true;
        return false;
    }
    // A two-character tip thus needs Alt held until its last key, or tapped alone beforehand.
    if (key->key() == Qt::Key_Alt && !fAltAlone)
        ShowKeyTips(false); // Alt was a modifier of another key: no sticky tips
    return false;
}

} // namespace qg
