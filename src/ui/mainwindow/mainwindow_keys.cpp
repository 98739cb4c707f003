// Keys beyond the command table (Delete in the list, Quit, Copy Password, Lock), the idle lock
// and the shortcut in every command's tooltip.
#include "ui/mainwindow/mainwindow.h"

#include "ui/widgets/commandbar.h"
#include "ui/widgets/usertreeview.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

namespace qg {

namespace {

// Any key or mouse input anywhere in the program counts as the user being there.
class InputWatcher : public QObject {
public:
    InputWatcher(QObject *parent, std::function<void()> onInput) : QObject(parent), m_onInput(std::move(onInput)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            m_onInput();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onInput;
};

// "Ctrl+D" as the desktop writes it; the tooltip names the first shortcut only.
QString shortcutText(const QAction *a) {
    return a->shortcut().toString(QKeySequence::NativeText);
}

} // namespace

void MainWindow::createKeys() {
    // Ctrl+C in the list copies the password, as in the password managers users know. The key
    // belongs to the list alone: in the search box and the dialogs it goes on copying text.
    m_actions.actionCopyPassword->setShortcut(QKeySequence::Copy);
    m_actions.actionCopyPassword->setShortcutContext(Qt::WidgetShortcut);
    removeAction(m_actions.actionCopyPassword);
    m_treeView->addAction(m_actions.actionCopyPassword);
    m_actions.actionClose->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Q"))});

    m_actions.actionLock = new QAction(tr("&Lock"), this);
    m_actions.actionLock->setObjectName(QStringLiteral("CmdLock"));
    m_actions.actionLock->setToolTip(tr("Lock the window of this password-protected file"));
    m_actions.actionLock->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    m_actions.actionLock->setShortcutContext(Qt::WindowShortcut);
    addAction(m_actions.actionLock);
    connect(m_actions.actionLock, &QAction::triggered, this, &MainWindow::lockNow);
    // Beside Set and Remove Password in the application menu.
    for (QAction *item : m_commandBar->appMenu()->actions())
        if (ribbonNumber(item) == 41 && item->menu())
            item->menu()->addAction(m_actions.actionLock);

    // Delete acts on the list only: in the search box it deletes text.
    auto *del = new QShortcut(QKeySequence(QKeySequence::Delete), m_treeView);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &MainWindow::deleteSelectionByKey);

    QList<QAction *> actions = m_actions.all();
    actions.append(m_actions.actionLock);
    for (QAction *a : std::as_const(actions)) {
        const QString keys = shortcutText(a);
        if (!keys.isEmpty() && !a->toolTip().contains(keys, Qt::CaseInsensitive))
            a->setToolTip(tr("%1 (%2)").arg(a->toolTip().trimmed(), keys));
    }

    m_idleLock = new QTimer(this);
    m_idleLock->setObjectName(QStringLiteral("IdleLock"));
    m_idleLock->setSingleShot(true);
    connect(m_idleLock, &QTimer::timeout, this, &MainWindow::lockNow);
    new InputWatcher(this, [this] { restartIdleLock(); });

    // A click that only changes the selection (the focused row stays) moves the count as well.
    connect(m_document, &Document::contentChanged, this, &MainWindow::refreshStatusSoon);
    connect(m_document, &Document::selectionChanged, this, &MainWindow::refreshStatusSoon);
}

void MainWindow::deleteSelectionByKey() {
    Node *first = m_document->getFirstSelected();
    if (!first)
        return;
    QAction *command = first->isSite() ? m_actions.actionDeleteSite : m_actions.actionDeleteUser;
    if (command->isEnabled())
        command->trigger();
}

void MainWindow::lockNow() {
    if (m_locked || m_project->password().isEmpty())
        return;
    lockWindow(true);
}

void MainWindow::restartIdleLock() {
    const int minutes = m_settings.options.idleLockMinutes;
    if (minutes > 0 && !m_locked)
        m_idleLock->start(minutes * 60 * 1000);
    else
        m_idleLock->stop();
}

void MainWindow::refreshStatusSoon() {
    if (m_statusRefreshQueued)
        return;
    m_statusRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_statusRefreshQueued = false;
        updateStatusBar();
    });
}

} // namespace qg
