#pragma once
// A ribbon-style command bar built of plain Qt widgets: the application menu button with the
// recent files beside its menu, a quick access toolbar the user can change, and tabs of
// labelled groups of command buttons. It only shows QActions; all behaviour stays with them.
// Pressing Alt shows key tips; typing a tip's letter runs that control.
#include "ui/widgets/commandgroup.h"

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

class AppMenuPopup;

class CommandBar : public QFrame {
    Q_OBJECT
public:
    explicit CommandBar(QWidget *parent = nullptr);
    ~CommandBar() override;

    // The application menu: items are actions or submenus; the recent files show beside it.
    QMenu *appMenu() const { return m_appMenu; }
    void setRecentFiles(const QStringList &files);
    QStringList recentFiles() const { return m_recent; }

    CommandGroup *addGroup(const QString &tab, const QString &label);
    void setHelpAction(QAction *action);

    // The quick access toolbar: the commands it may hold, the default set, and where the user's
    // choice is kept. Names are the actions' objectName().
    void setQuickAccessCandidates(const QList<QAction *> &candidates, const QStringList &defaults);
    void loadQuickAccess(const QString &settingsFile);
    bool saveQuickAccess(const QString &settingsFile) const;
    QStringList quickAccessNames() const { return m_qatNames; }
    void setQuickAccessNames(const QStringList &names);

    // Key tips: shown while Alt is pressed or after Alt was tapped alone.
    bool keyTipsShown() const { return m_keyTipsShown; }
    void showKeyTips(bool show);

signals:
    void recentFileChosen(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitGroups();
    void rebuildQuickAccess();
    void showAppMenu();
    void registerKeyTip(QToolButton *button, const QString &tip);
    bool runKeyTip(const QString &letter);
    void placeKeyTips();

    QToolButton *m_appButton;
    QMenu *m_appMenu;
    QHBoxLayout *m_qatLayout;
    QToolButton *m_qatCustomize;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QHash<QString, QHBoxLayout *> m_tabRows;
    QToolButton *m_helpButton = nullptr;
    QList<QAction *> m_qatCandidates;
    QStringList m_qatNames;
    QList<QToolButton *> m_qatButtons;
    QStringList m_recent;

    struct KeyTip {
        QPointer<QToolButton> button;
        QString tip;
        QLabel *label;
        QString shown; // the tip as displayed: a digit added where several controls share a letter
    };
    QString m_typed;
    QList<KeyTip> m_keyTips;
    bool m_keyTipsShown = false;
    bool m_altAlone = false;
    bool m_fitting = false;

    friend class AppMenuPopup;
};


} // namespace qg
