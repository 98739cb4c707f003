#pragma once
// A labelled group of command buttons on a command bar tab, and how a command's caption becomes
// a button label and a key tip.
#include <QFrame>
#include <QList>
#include <QString>

class QAction;
class QEvent;
class QHBoxLayout;
class QIcon;
class QToolButton;
class QVBoxLayout;

namespace qg {

// The letter after "&" in a caption (the control's key tip), upper-cased; empty when none.
QString keyTipOf(const QString &caption);
// A caption as the ribbon shows it: without "&" and without "...".
QString ribbonLabel(const QString &caption);

// One labelled group on a ribbon tab. Where the tab is too narrow for it, the group collapses to
// one button with its caption, whose menu holds the group's commands.
class CommandGroup : public QFrame {
    Q_OBJECT
public:
    CommandGroup(const QString &label, QWidget *parent);
    // A fixed label keeps the button's width when the command's caption changes (Undo names the
    // step it undoes): the caption's detail then shows in the tooltip only.
    QToolButton *addLarge(QAction *action, const QString &fixedLabel = {});
    QToolButton *addSmall(QAction *action, const QString &fixedLabel = {});
    // A drop-down button without an action of its own (the Copy button).
    QToolButton *addLargeMenu(const QString &label, const QIcon &icon, const QList<QAction *> &items,
                              const QString &keyTip);

    QString label() const { return m_label; }
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    // The width the group needs open and collapsed, whichever it is now.
    int expandedWidth() const;
    int collapsedWidth() const;
    QToolButton *collapsedButton() const { return m_groupButton; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void fillGroupMenu();
    void applyCaptionColour();
    void updateGroupButton();

    QString m_label;
    QHBoxLayout *m_row;
    QVBoxLayout *m_smallColumn = nullptr;
    QWidget *m_caption = nullptr;
    QToolButton *m_groupButton = nullptr;
    QList<QToolButton *> m_buttons;
    bool m_collapsed = false;
};

} // namespace qg
