#include "ui/widgets/commandgroup.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace qg {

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

CommandGroup::CommandGroup(const QString &label, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("RibbonGroup"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(4, 2, 4, 1);
    col->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setSpacing(2);
    col->addLayout(m_row, 1);
    auto *caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("RibbonGroupLabel"));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    col->addWidget(caption);
}

// A large button's label wraps at the space nearest its middle, as ribbon labels do.
static QString largeLabel(const QString &caption) {
    const QString label = ribbonLabel(caption);
    qsizetype best = -1;
    for (qsizetype i = 0; i < label.size(); ++i)
        if (label[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - label.size() / 2) < qAbs(best - label.size() / 2)))
            best = i;
    if (best < 0)
        return label + QLatin1Char('\n');
    return label.left(best) + QLatin1Char('\n') + label.mid(best + 1);
}

static QToolButton *makeButton(QWidget *parent, QAction *action, bool large) {
    auto *b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    auto label = [large, action] { return large ? largeLabel(action->text()) : ribbonLabel(action->text()); };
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

QToolButton *CommandGroup::addLarge(QAction *action) {
    m_smallColumn = nullptr;
    QToolButton *b = makeButton(this, action, true);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_row->addWidget(b);
    return b;
}

QToolButton *CommandGroup::addSmall(QAction *action) {
    if (!m_smallColumn || m_smallColumn->count() >= 3) {
        m_smallColumn = new QVBoxLayout;
        m_smallColumn->setSpacing(0);
        m_row->addLayout(m_smallColumn);
    }
    QToolButton *b = makeButton(this, action, false);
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
    b->setProperty("keytip", keyTip);
    m_row->addWidget(b);
    return b;
}

} // namespace qg
