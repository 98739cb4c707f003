/*
 * Lays out one labelled block of command buttons that can fold into a single button with a menu.
 * Large buttons stand alone in the row and small ones are stacked in columns; all are kept in one
 * list, from which the folded menu and its enabled state are worked out. The owner compares the
 * open and folded widths, which can be asked for in either state, and then calls setCollapsed.
 * Captions are stripped or wrapped for display, while the key tip letter is taken from the
 * unstripped text.
 */
#include "ui/widgets/commandgroup.h"

#include "ui/style/theme.h"

#include <QEvent>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace qg {

// Returns the letter after the first single "&" in upper case, or an empty string if there is
// none. A doubled "&&" is a literal ampersand and is jumped over: "R&&D &Tools" gives T. The loop
// stops one short of the end, so caption[i + 1] is in range.
QString keyTipOf(const QString &caption) {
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

QString ribbonLabel(const QString &caption) {
    QString s = caption;
    s.remove(QLatin1String("..."));
    s.remove(QLatin1Char('&'));
    return s;
}

// ---- groups ------------------------------------------------------------------------------

CommandGroup::CommandGroup(const QString &label, QWidget *parent) : QFrame(parent), m_label(label) {
    // CommandBar looks for this name when it hands out key tips; the two strings must stay equal.
    setObjectName(QStringLiteral("commandGroup"));
    // As wide as its buttons: spare room goes to the end of the tab, not into a group.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(4, 2, 4, 1);
    col->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setSpacing(2);
    col->addLayout(m_row, 1);
    auto *caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("commandGroupLabel"));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    col->addWidget(caption);
    m_caption = caption;
    applyCaptionColour();

    m_groupButton = new QToolButton(this);
    m_groupButton->setObjectName(QStringLiteral("commandGroupButton"));
    m_groupButton->setText(label + QLatin1Char('\n'));
    m_groupButton->setToolTip(label);
    m_groupButton->setIconSize(QSize(32, 32));
    m_groupButton->setAutoRaise(true);
    m_groupButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_groupButton->setPopupMode(QToolButton::InstantPopup);
    m_groupButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    // "Z" and the caption's first letter, as collapsed groups are reached with the keyboard.
    m_groupButton->setProperty("keytip", QStringLiteral("Z") + label.left(1).toUpper());
    auto *menu = new QMenu(m_groupButton);
    connect(menu, &QMenu::aboutToShow, this, &CommandGroup::fillGroupMenu);
    m_groupButton->setMenu(menu);
    // Hidden, but already an item of the row, so expandedWidth has to leave it out.
    m_groupButton->hide();
    m_row->addWidget(m_groupButton);
}

void CommandGroup::applyCaptionColour() {
    // Softer than the commands' labels, but still 4.5:1 against the bar.
    QPalette pal = m_caption->palette();
    // The label gets a colour of its own here and no longer follows its parent's, so changeEvent
    // has to call this after each palette change.
    pal.setColor(QPalette::WindowText, Theme::colors(Theme::kindOf(palette())).caption);
    m_caption->setPalette(pal);
}

void CommandGroup::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyCaptionColour();
}

void CommandGroup::fillGroupMenu() {
    QMenu *menu = m_groupButton->menu();
    // Filled anew at each opening, so it shows the buttons as they are now. The default actions
    // themselves go in and keep their state; the trim below takes off the line break that
    // addLargeMenu appends.
    menu->clear();
    for (QToolButton *b : std::as_const(m_buttons)) {
        if (b->defaultAction()) {
            menu->addAction(b->defaultAction());
        } else if (b->menu()) {
            QMenu *sub = menu->addMenu(b->icon(), b->text().trimmed());
            sub->addActions(b->menu()->actions());
        }
    }
}

void CommandGroup::updateGroupButton() {
    // A folded group offers nothing while none of its commands can run (the lock screen).
    bool any = false;
    for (QToolButton *b : std::as_const(m_buttons)) {
        if (QAction *a = b->defaultAction())
            any = any || a->isEnabled();
        else if (b->menu())
            for (QAction *a : b->menu()->actions())
                any = any || a->isEnabled();
    }
    m_groupButton->setEnabled(any);
}

void CommandGroup::setCollapsed(bool collapsed) {
    // The bar calls this for each group on each pass. Without the early return, needless showing
    // and hiding could ask for a new layout again and again.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    if (!m_buttons.isEmpty() && m_groupButton->icon().isNull())
        m_groupButton->setIcon(m_buttons.constFirst()->icon());
    for (QToolButton *b : std::as_const(m_buttons))
        b->setVisible(!collapsed);
    m_caption->setVisible(!collapsed);
    m_groupButton->setVisible(collapsed);
    updateGroupButton();
}

int CommandGroup::expandedWidth() const {
    // Summed from the buttons' own hints, so it is known while the group is collapsed too.
    int width = 0, items = 0;
    for (int i = 0; i < m_row->count(); ++i) {
        QLayoutItem *item = m_row->itemAt(i);
        int w = 0;
        if (QWidget *widget = item->widget()) {
            if (widget == m_groupButton)
                continue;
            w = qMax(widget->sizeHint().width(), widget->minimumWidth());
        } else if (QLayout *column = item->layout()) {
            for (int k = 0; k < column->count(); ++k)
                if (QWidget *widget = column->itemAt(k)->widget())
                    w = qMax(w, widget->sizeHint().width());
        }
        width += w;
        ++items;
    }
    // A large button of 48 and a column of small ones 70, 90 and 60 wide give 48 + 90 and a gap of
    // 2, so 140. The margins of 4 on either side make it 148, unless the caption is wider than
    // 140.
    width += m_row->spacing() * qMax(0, items - 1);
    const QMargins m = layout()->contentsMargins();
    return qMax(width, m_caption->sizeHint().width()) + m.left() + m.right();
}

int CommandGroup::collapsedWidth() const {
    const QMargins m = layout()->contentsMargins();
    return m_groupButton->sizeHint().width() + m.left() + m.right();
}

// A large button's label wraps at the space nearest its middle, as ribbon labels do.
static QString largeLabel(const QString &caption) {
    const QString label = ribbonLabel(caption);
    // "Auto Type Now" has 13 characters, so the middle is 6; the spaces at 4 and 9 are 2 and 3
    // away, and the break goes to 4. On a tie the first space wins.
    qsizetype best = -1;
    for (qsizetype i = 0; i < label.size(); ++i)
        if (label[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - label.size() / 2) < qAbs(best - label.size() / 2)))
            best = i;
    // An empty second line keeps one-word labels as tall as wrapped ones.
    if (best < 0)
        return label + QLatin1Char('\n');
    return label.left(best) + QLatin1Char('\n') + label.mid(best + 1);
}

static QToolButton *makeButton(QWidget *parent, QAction *action, bool large, const QString &fixedLabel) {
    auto *b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    // Captured by value, since the connection below keeps the lambda after this function returns.
    // With a fixed label, later changes of the action's text do not show.
    auto label = [large, action, fixedLabel] {
        const QString caption = fixedLabel.isEmpty() ? action->text() : fixedLabel;
        return large ? largeLabel(caption) : ribbonLabel(caption);
    };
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

QToolButton *CommandGroup::addLarge(QAction *action, const QString &fixedLabel) {
    // Ends the current column, so the next small button starts a new one to the right of this
    // button.
    m_smallColumn = nullptr;
    QToolButton *b = makeButton(this, action, true, fixedLabel);
    connect(action, &QAction::changed, this, &CommandGroup::updateGroupButton);
    m_buttons.append(b);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_row->addWidget(b);
    return b;
}

QToolButton *CommandGroup::addSmall(QAction *action, const QString &fixedLabel) {
    // A column takes three buttons; five calls in a row give columns of 3 and 2.
    if (!m_smallColumn || m_smallColumn->count() >= 3) {
        m_smallColumn = new QVBoxLayout;
        m_smallColumn->setSpacing(0);
        m_row->addLayout(m_smallColumn);
    }
    QToolButton *b = makeButton(this, action, false, fixedLabel);
    connect(action, &QAction::changed, this, &CommandGroup::updateGroupButton);
    m_buttons.append(b);
    m_smallColumn->addWidget(b);
    return b;
}

QToolButton *CommandGroup::addLargeMenu(const QString &label, const QIcon &icon, const QList<QAction *> &items,
                                        const QString &keyTip) {
    m_smallColumn = nullptr;
    auto *b = new QToolButton(this);
    b->setText(label + QLatin1Char('\n'));
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setMinimumWidth(48);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    auto *menu = new QMenu(b);
    menu->addActions(items);
    b->setMenu(menu);
    // There is no default action to take a letter from, so an empty keyTip leaves this button
    // without a tip.
    b->setProperty("keytip", keyTip);
    m_buttons.append(b);
    m_row->addWidget(b);
    for (QAction *a : items)
        connect(a, &QAction::changed, this, &CommandGroup::updateGroupButton);
    return b;
}

} // namespace qg
