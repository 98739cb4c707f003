#pragma once
// A labelled group of command buttons on a command bar tab, and how a command's caption becomes
// a button label and a key tip.
#include <QFrame>
#include <QList>
#include <QString>

class QAction;
class QHBoxLayout;
class QIcon;
class QToolButton;
class QVBoxLayout;

namespace qg {

// The letter after "&" in a caption (the control's key tip), upper-cased; empty when none.
QString keyTipOf(const QString &caption);
// A caption as the ribbon shows it: without "&" and without "...".
QString ribbonLabel(const QString &caption);

// One labelled group on a ribbon tab.
class CommandGroup : public QFrame {
    Q_OBJECT
public:
    CommandGroup(const QString &label, QWidget *parent);
    QToolButton *addLarge(QAction *action);
    QToolButton *addSmall(QAction *action);
    // A drop-down button without an action of its own (the Copy button).
    QToolButton *addLargeMenu(const QString &label, const QIcon &icon, const QList<QAction *> &items,
                              const QString &keyTip);

private:
    QHBoxLayout *m_row;
    QVBoxLayout *m_smallColumn = nullptr;
};

} // namespace qg
