/*
 * Builds a ribbon bar from plain widgets: an application menu popup, quick access buttons, and
 * tabs whose pages hold rows of CommandGroup widgets. Resizing, a new font or style and layout
 * requests of a group all end in one function that decides which groups fold. An event filter on
 * the application turns Alt into key tips and matches typed letters against them until one runs
 * its button. Quick access candidates have to be set before names are loaded, since names are
 * checked against them; each rebuild of that toolbar renews its buttons, their key tips and the
 * customize menu together.
 */
#include "ui/widgets/commandbar.h"

#include "ui/style/theme.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qg {

// ---- application menu popup --------------------------------------------------------------

// The menu's commands on the left, the recent files on the right, as one popup.
class AppMenuPopup : public QFrame {
public:
    // A snapshot: texts, icons and enabled states are copied once, so a change made while the
    // popup is open does not show. showAppMenu builds a new popup for each opening, and
    // WA_DeleteOnClose frees it afterwards.
    AppMenuPopup(CommandBar *bar) : QFrame(bar, Qt::Popup) {
        setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(8);
        auto *left = new QVBoxLayout;
        left->setSpacing(1);
        for (QAction *a : bar->appMenu()->actions()) {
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
            b->setText(ribbonLabel(a->text()));
            b->setIcon(a->icon());
            b->setEnabled(a->isEnabled());
            b->setToolTip(a->toolTip());
            if (QMenu *sub = a->menu()) {
                b->setText(b->text() + QStringLiteral("  \u25B8"));
                connect(b, &QToolButton::clicked, this,
                        [b, sub] { sub->popup(b->mapToGlobal(QPoint(b->width(), 0))); });
                connect(sub, &QMenu::triggered, this, [this] { close(); });
            } else {
                // Close before triggering, so that a dialog opened by the command does not meet a
                // popup that still grabs the input. Closing only schedules the deletion, so the
                // lambda and its captures stay valid for the trigger.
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
        auto *title = new QLabel(CommandBar::tr("Recent Files"), this);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        right->addWidget(title);
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        right->addWidget(line);
        int n = 0;
        for (const QString &file : bar->recentFiles()) {
            // A tool button centres a caption without an icon; with one, both sit at the left,
            // where a list of files is read.
            auto *b = new QToolButton(this);
            b->setAutoRaise(true);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setIcon(Theme::drawnIcon(QStringLiteral("document-new")));
            b->setIconSize(QSize(16, 16));
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The first nine files get the mnemonics 1 to 9 and the tenth gets 0; with an eleventh
            // the modulo starts again at 1.
            b->setText(QStringLiteral("&%1 %2").arg(++n % 10).arg(QFileInfo(file).fileName()));
            b->setToolTip(file);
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
        setAttribute(Qt::WA_DeleteOnClose);
    }
};

// ---- the bar -----------------------------------------------------------------------------

CommandBar::CommandBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("commandBar"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Top line: application menu, quick access toolbar, the tabs, help at the right end.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 4, 0);
    top->setSpacing(2);
    m_appMenu = new QMenu(this);
    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("appMenuButton"));
    m_appButton->setText(tr("File"));
    m_appButton->setToolTip(tr("Application menu"));
    m_appButton->setIcon(Theme::icon(QStringLiteral("application-menu")));
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_appButton->setIconSize(QSize(16, 16));
    connect(m_appButton, &QToolButton::clicked, this, &CommandBar::showAppMenu);
    top->addWidget(m_appButton);
    registerKeyTip(m_appButton, QStringLiteral("F"));

    m_qatLayout = new QHBoxLayout;
    m_qatLayout->setSpacing(0);
    top->addLayout(m_qatLayout);
    m_qatCustomize = new QToolButton(this);
    m_qatCustomize->setObjectName(QStringLiteral("quickAccessCustomizeButton"));
    m_qatCustomize->setAutoRaise(true);
    m_qatCustomize->setArrowType(Qt::DownArrow);
    m_qatCustomize->setToolTip(tr("Customize Quick Access Toolbar"));
    m_qatCustomize->setPopupMode(QToolButton::InstantPopup);
    m_qatCustomize->setMenu(new QMenu(m_qatCustomize));
    top->addWidget(m_qatCustomize);
    top->addSpacing(12);

    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    top->addWidget(m_tabs, 0, Qt::AlignBottom);
    top->addStretch();
    m_helpButton = new QToolButton(this);
    m_helpButton->setAutoRaise(true);
    m_helpButton->setVisible(false);
    top->addWidget(m_helpButton);
    col->addLayout(top);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("commandPages"));
    col->addWidget(m_pages);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // No style sheet here: its colours would be fixed when it polishes the bar, and a theme
    // switch would leave them behind. The palette alone colours the bar.
    QPalette appPalette = m_appButton->palette();
    appPalette.setColor(QPalette::Button, QColor(0x1E, 0x4F, 0x86));
    appPalette.setColor(QPalette::ButtonText, Qt::white);
    m_appButton->setPalette(appPalette);
    QFont bold = m_appButton->font();
    bold.setBold(true);
    m_appButton->setFont(bold);
    // Installed on the application, not the bar, because keys go to the widget with the focus and
    // layout requests to the groups themselves.
    qApp->installEventFilter(this);
}

CommandBar::~CommandBar() {
    qApp->removeEventFilter(this);
}

void CommandBar::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    // Thin lines above and below the groups.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    const QRect r = m_pages->geometry();
    p.drawLine(r.left(), r.top() - 1, r.right(), r.top() - 1);
    p.drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
}

void CommandBar::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    fitGroups();
}

void CommandBar::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    fitGroups();
}

void CommandBar::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // These change the size hints the folding is computed from, while the width may stay the same
    // and bring no resize event.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitGroups();
}

// Goes through all tabs, shown or not, so switching tabs needs no new pass. The widths come from
// size hints and do not depend on what is folded now, so repeating the pass at the same width
// gives the same result.
void CommandBar::fitGroups() {
    // Groups collapse from the right until the rest fit; a wider bar opens them again.
    const QScopedValueRollback fitting(m_fitting, true);
    // The rows from addGroup have a margin of 2 on either side, hence the 4 here and in narrowest.
    const int available = width() - 4;
    int narrowest = 0;
    for (QHBoxLayout *row : std::as_const(m_tabRows)) {
        QList<CommandGroup *> groups;
        int fixed = 0, items = 0;
        for (int i = 0; i < row->count(); ++i) {
            QWidget *w = row->itemAt(i)->widget();
            if (!w)
                continue;
            ++items;
            if (auto *g = qobject_cast<CommandGroup *>(w))
                groups.append(g);
            else
                fixed += w->sizeHint().width();
        }
        fixed += row->spacing() * qMax(0, items - 1);
        auto needed = [&](qsizetype open) {
            int sum = fixed;
            for (qsizetype i = 0; i < groups.size(); ++i)
                sum += i < open ? groups[i]->expandedWidth() : groups[i]->collapsedWidth();
            return sum;
        };
        // Example with 400 available, 10 fixed, and three groups that are 200, 150 and 100 wide
        // open and 50 each folded: all open need 460, two open 410, one open 310. So open becomes
        // 1 and the two on the right fold.
        qsizetype open = groups.size();
        while (open > 0 && needed(open) > available)
            --open;
        for (qsizetype i = 0; i < groups.size(); ++i)
            groups[i]->setCollapsed(i >= open);
        narrowest = qMax(narrowest, needed(0) + 4);
    }
    // Below the width of all groups collapsed, buttons would overlap: the window stops there.
    if (minimumWidth() != narrowest)
        setMinimumWidth(narrowest);
}

void CommandBar::setRecentFiles(const QStringList &files) {
    m_recent = files;
}

void CommandBar::showAppMenu() {
    showKeyTips(false);
    auto *popup = new AppMenuPopup(this);
    popup->adjustSize();
    popup->move(m_appButton->mapToGlobal(QPoint(0, m_appButton->height())));
    popup->show();
}

// Tabs are told apart by their caption: a new one creates page and tab, a known one gets the group
// added to its row. Tab and page are tied by index alone, and the page goes in first because the
// first addTab already emits currentChanged for it.
CommandGroup *CommandBar::addGroup(const QString &tab, const QString &label) {
    QHBoxLayout *row = m_tabRows.value(tab);
    if (!row) {
        auto *page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("commandPage"));
        row = new QHBoxLayout(page);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        row->addStretch();
        m_pages->addWidget(page);
        m_tabs->addTab(tab);
        m_tabRows.insert(tab, row);
    }
    QWidget *page = row->parentWidget();
    // The stretch stays the last item, so a count above 1 means that a group is already there, and
    // inserting at count - 1 puts things before the stretch. Two groups give: group, line, group,
    // stretch.
    if (row->count() > 1) { // a thin line between neighbouring groups
        auto *line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(row->count() - 1, line);
    }
    auto *group = new CommandGroup(label, page);
    row->insertWidget(row->count() - 1, group);
    return group;
}

void CommandBar::setHelpAction(QAction *action) {
    m_helpButton->setDefaultAction(action);
    m_helpButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_helpButton->setVisible(true);
}

// ---- quick access toolbar ----------------------------------------------------------------

void CommandBar::setQuickAccessCandidates(const QList<QAction *> &candidates, const QStringList &defaults) {
    // The defaults are not checked here; a name without a matching candidate just yields no
    // button. Call this before loadQuickAccess, which would drop every stored name while there are
    // no candidates.
    m_qatCandidates = candidates;
    m_qatNames = defaults;
    rebuildQuickAccess();
}

void CommandBar::setQuickAccessNames(const QStringList &names) {
    // The order given in names is kept and a repeated name is taken once. If nothing matches, the
    // toolbar ends up empty and does not return to the defaults.
    m_qatNames.clear();
    for (const QString &n : names) // unknown names from an older file are dropped
        for (QAction *a : std::as_const(m_qatCandidates))
            if (a->objectName() == n && !m_qatNames.contains(n))
                m_qatNames.append(n);
    rebuildQuickAccess();
}

void CommandBar::loadQuickAccess(const QString &settingsFile) {
    if (!QFileInfo::exists(settingsFile))
        return;
    QSettings s(settingsFile, QSettings::IniFormat);
    if (s.contains(QStringLiteral("QuickAccess/Commands")))
        setQuickAccessNames(s.value(QStringLiteral("QuickAccess/Commands")).toStringList());
}

bool CommandBar::saveQuickAccess(const QString &settingsFile) const {
    QSettings s(settingsFile, QSettings::IniFormat);
    s.setValue(QStringLiteral("QuickAccess/Commands"), m_qatNames);
    // Write now, so that the status covers it; otherwise the write would wait for the destructor,
    // when the return value is already fixed.
    s.sync();
    return s.status() == QSettings::NoError;
}

void CommandBar::rebuildQuickAccess() {
    // The order matters: deleting the buttons clears their QPointers in m_keyTips, which is how
    // the erase below finds the tips to drop. The predicate also deletes the label, relying on
    // remove_if calling it exactly once for each element.
    qDeleteAll(m_qatButtons);
    m_qatButtons.clear();
    m_keyTips.erase(std::remove_if(m_keyTips.begin(), m_keyTips.end(),
                                  [](const KeyTip &k) {
                                      if (!k.button)
                                          delete k.label;
                                      return !k.button;
                                  }),
                   m_keyTips.end());
    int n = 0;
    for (const QString &name : std::as_const(m_qatNames)) {
        for (QAction *a : std::as_const(m_qatCandidates)) {
            if (a->objectName() != name)
                continue;
            auto *b = new QToolButton(this);
            b->setDefaultAction(a);
            b->setAutoRaise(true);
            b->setIconSize(QSize(16, 16));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            b->setObjectName(QStringLiteral("quickAccess") + name);
            m_qatLayout->addWidget(b);
            m_qatButtons.append(b);
            if (++n <= 9)
                registerKeyTip(b, QString::number(n));
        }
    }
    QMenu *menu = m_qatCustomize->menu();
    menu->clear();
    menu->addSection(tr("Customize Quick Access Toolbar"));
    for (QAction *a : std::as_const(m_qatCandidates)) {
        QAction *item = menu->addAction(ribbonLabel(a->text()));
        item->setCheckable(true);
        // Set before the connect below, or filling the menu would count as a change by the user.
        item->setChecked(m_qatNames.contains(a->objectName()));
        const QString name = a->objectName();
        connect(item, &QAction::toggled, this, [this, name](bool on) {
            QStringList names = m_qatNames;
            if (on) {
                // Keep the candidates' order so the toolbar reads the same as the menu.
                QStringList ordered;
                // With candidates New, Open and Save and only Save on the toolbar, ticking New
                // gives New, Save. Unticking leaves the order of the rest alone.
                for (QAction *c : std::as_const(m_qatCandidates))
                    if (names.contains(c->objectName()) || c->objectName() == name)
                        ordered.append(c->objectName());
                names = ordered;
            } else {
                names.removeAll(name);
            }
            // Rebuilding deletes this menu's items, so do it after the signal returns.
            QMetaObject::invokeMethod(
                this, [this, names] { setQuickAccessNames(names); }, Qt::QueuedConnection);
        });
    }
}

// ---- key tips ----------------------------------------------------------------------------

void CommandBar::registerKeyTip(QToolButton *button, const QString &tip) {
    if (tip.isEmpty())
        return;
    // A child of the bar, not of the button, so that it can hang over the button's edge without
    // being clipped. It stays hidden until placeKeyTips gives it a text and a place.
    auto *label = new QLabel(tip, this);
    label->setObjectName(QStringLiteral("keyTip"));
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(0x3B, 0x3B, 0x3B));
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    label->setContentsMargins(3, 0, 3, 0);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->hide();
    m_keyTips.append({button, tip, label, QString()});
}

void CommandBar::placeKeyTips() {
    // Buttons of the groups get their tips from their actions' captions the first time.
    for (QToolButton *b : findChildren<QToolButton *>()) {
        bool known = false;
        for (const KeyTip &k : std::as_const(m_keyTips))
            known = known || k.button == b;
        if (known || m_qatButtons.contains(b) || b == m_qatCustomize)
            continue;
        // A "keytip" property, as folded groups and menu buttons have, goes before the "&" letter
        // of the caption. The parent test below leaves out buttons that are not directly in a
        // group, such as the help button.
        QString tip = b->property("keytip").toString();
        if (tip.isEmpty() && b->defaultAction())
            tip = keyTipOf(b->defaultAction()->text());
        if (b->parentWidget() && b->parentWidget()->objectName() == QLatin1String("commandGroup"))
            registerKeyTip(b, tip);
    }
    // Letters shared by several visible controls become "S1", "S2", ... in their order.
    QHash<QString, int> uses, seen;
    // Only visible buttons count, so those on other tabs or in folded groups use up no letters.
    // With F, S and S visible, S has a count of 2 and the labels read F, S1 and S2.
    for (const KeyTip &k : std::as_const(m_keyTips))
        if (k.button && k.button->isVisible())
            ++uses[k.tip];
    m_typed.clear();
    for (KeyTip &k : m_keyTips) {
        if (!k.button || !k.button->isVisible()) {
            k.label->hide();
            k.shown.clear();
            continue;
        }
        k.shown = uses.value(k.tip) > 1 ? k.tip + QString::number(++seen[k.tip]) : k.tip;
        k.label->setText(k.shown);
        k.label->adjustSize();
        // The label is centred on the button and reaches 2 pixels below it. A button 40 wide at x
        // 100 and a label 12 wide give a centre of 120 and a label at 114.
        const QPoint c = k.button->mapTo(this, QPoint(k.button->width() / 2, k.button->height()));
        k.label->move(c.x() - k.label->width() / 2, c.y() - k.label->height() + 2);
        k.label->setEnabled(k.button->isEnabled());
        k.label->show();
        k.label->raise();
    }
}

void CommandBar::showKeyTips(bool show) {
    m_keyTipsShown = show;
    if (show)
        placeKeyTips();
    else
        for (const KeyTip &k : std::as_const(m_keyTips))
            k.label->hide();
}

// Returns true when the key was used up, so that the caller keeps it from the focus widget. For a
// tip "ZE", Z matches no whole tip but begins one and is kept in m_typed; E then completes it. A
// letter that leads nowhere clears m_typed and leaves the tips showing.
bool CommandBar::runKeyTip(const QString &letter) {
    const QString typed = m_typed + letter;
    bool prefix = false;
    for (const KeyTip &k : std::as_const(m_keyTips)) {
        if (!k.button || !k.button->isVisible() || k.shown.isEmpty())
            continue;
        if (k.shown == typed) {
            // The tips go before the command runs, as it may open a menu or dialog. A disabled
            // button still uses up the key, so the letter does not land in a text field.
            showKeyTips(false);
            if (!k.button->isEnabled())
                return true;
            if (k.button->menu() && k.button->popupMode() == QToolButton::InstantPopup)
                k.button->showMenu();
            else
                k.button->click();
            return true;
        }
        prefix = prefix || k.shown.startsWith(typed);
    }
    m_typed = prefix ? typed : QString();
    return prefix;
}

bool CommandBar::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type t = event->type();
    // A group whose buttons changed their hints asks for a new layout: fold or open groups
    // before the row squeezes them and their captions get cut.
    if (t == QEvent::LayoutRequest) {
        // The filter runs before the group handles the request itself. m_fitting keeps a request
        // delivered during a pass from starting another one inside it.
        auto *group = qobject_cast<CommandGroup *>(watched);
        if (group && group->window() == window() && !m_fitting)
            fitGroups();
        return QFrame::eventFilter(watched, event);
    }
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::MouseButtonPress)
        return QFrame::eventFilter(watched, event);
    // Other windows and open popups keep their keys. The cast also drops events sent to objects
    // that are not widgets.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != window() || QApplication::activePopupWidget())
        return QFrame::eventFilter(watched, event);
    // A key travels up the parents until taken; act on it once, where it first arrives.
    QWidget *first = QApplication::focusWidget() ? QApplication::focusWidget() : window();
    if (t != QEvent::MouseButtonPress && w != first)
        return QFrame::eventFilter(watched, event);
    if (t == QEvent::MouseButtonPress) {
        // The press is passed on, so the click that ends the tips still does its normal work.
        showKeyTips(false);
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (t == QEvent::KeyPress) {
        // m_altAlone tells a tap of Alt from a hold or a key combination. Another key clears it,
        // and so does the auto-repeat of a held Alt, which fails this test and falls through. On
        // release the tips stay only if it is still set.
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) {
            m_altAlone = true;
            showKeyTips(true);
            return false;
        }
        m_altAlone = false;
        if (!m_keyTipsShown)
            return false;
        if (key->key() == Qt::Key_Escape) {
            showKeyTips(false);
            return true;
        }
        // The key's name is used because the event's text can differ while Alt is held. Names
        // longer than one character, such as "Tab", are not tip letters.
        const QString text = QKeySequence(key->key()).toString();
        if (text.size() == 1 && runKeyTip(text.toUpper()))
            return true;
        return false;
    }
    if (key->key() == Qt::Key_Alt && !m_altAlone)
        showKeyTips(false); // Alt was a modifier of another key: no sticky tips
    return false;
}

} // namespace qg
