#pragma once
// A ribbon-style command bar built of plain Qt widgets: the application menu button with the
// recent files beside its menu, a quick access toolbar the user can change, and tabs of
// labelled groups of command buttons. It only shows QActions; all behaviour stays with them.
// Pressing Alt shows key tips; typing a tip's letter runs that control.
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QStringList>

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace qg {

class TAppMenuPopup;

// One labelled group on a ribbon tab.
class TRibbonGroup : public QFrame {
    Q_OBJECT
public:
    TRibbonGroup(const QString &label, QWidget *parent);
    QToolButton *AddLarge(QAction *action);
    QToolButton *AddSmall(QAction *action);
    // A drop-down button without an action of its own (the Copy button).
    QToolButton *AddLargeMenu(const QString &label, const QIcon &icon, const QList<QAction *> &items,
                              const QString &keyTip);

private:
    QHBoxLayout *fRow;
    QVBoxLayout *fSmallColumn = nullptr;
};

class TCommandBar : public QFrame {
    Q_OBJECT
public:
    explicit TCommandBar(QWidget *parent = nullptr);
    ~TCommandBar() override;

    // The application menu: items are actions or submenus; the recent files show beside it.
    QMenu *AppMenu() const { return fAppMenu; }
    void SetRecentFiles(const QStringList &files);
    QStringList RecentFiles() const { return fRecent; }

    TRibbonGroup *AddGroup(const QString &tab, const QString &label);
    void SetHelpAction(QAction *action);

    // The quick access toolbar: the commands it may hold, the default set, and where the user's
    // choice is kept. Names are the actions' objectName().
    void SetQuickAccessCandidates(const QList<QAction *> &candidates, const QStringList &defaults);
    void LoadQuickAccess(const QString &settingsFile);
    bool SaveQuickAccess(const QString &settingsFile) const;
    QStringList QuickAccessNames() const { return fQatNames; }
    void SetQuickAccessNames(const QStringList &names);

    // Key tips: shown while Alt is pressed or after Alt was tapped alone.
    bool KeyTipsShown() const { return fKeyTipsShown; }
    void ShowKeyTips(bool show);

signals:
    void recentFileChosen(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildQuickAccess();
    void showAppMenu();
    void registerKeyTip(QToolButton *button, const QString &tip);
    bool runKeyTip(const QString &letter);
    void placeKeyTips();

    QToolButton *fAppButton;
    QMenu *fAppMenu;
    QHBoxLayout *fQatLayout;
    QToolButton *fQatCustomize;
    QTabBar *fTabs;
    QStackedWidget *fPages;
    QHash<QString, QHBoxLayout *> fTabRows;
    QToolButton *fHelpButton = nullptr;
    QList<QAction *> fQatCandidates;
    QStringList fQatNames;
    QList<QToolButton *> fQatButtons;
    QStringList fRecent;

    struct KeyTip {
        QPointer<QToolButton> Button;
        QString Tip;
        QLabel *Label;
        QString Shown; // the tip as displayed: a digit added where several controls share a letter
    };
    QString fTyped;
    QList<KeyTip> fKeyTips;
    bool fKeyTipsShown = false;
    bool fAltAlone = false;

    friend class TAppMenuPopup;
};

// The letter after "&" in a caption (the control's key tip), upper-cased; empty when none.
QString KeyTipOf(const QString &caption);
// A caption as the ribbon shows it: without "&" and without "...".
QString RibbonLabel(const QString &caption);

} // namespace qg
