// The file password, the lock screen and hiding passwords.
#include "file/projectformat.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/widgets/lockpanel.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/usertreeview.h"
#include "ui/common/clipboard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QWindowStateChangeEvent>

namespace qg {

namespace {

void showError(QWidget *owner, const QString &main, const QString &second) {
    taskMessage(main).text(second).error().execute(owner);
}

// Yes/No: the user must decide, Escape does not leave the question open.
bool askSaveNow(QWidget *owner, const QString &main, const QString &second) {
    // Anything but Yes counts as No, so the callers then mark the document as changed instead of
    // saving it.
    return taskMessage(main).text(second).info().yesNo().execute(owner) == YesResult;
}

// The new password becomes the archive password, which only holds Windows-1252 characters.
QString checkStorable(const QString &password) {
    // An empty result means no objection; any other text is the reason the password is refused.
    if (isStorableFilePassword(password))
        return {};
    return MainWindow::tr("The file password can only hold letters, digits and signs of Western European "
                          "alphabets. Please choose another password.");
}

} // namespace

// Needs the central widget, the bottom bar and the project to exist already: the panel is laid
// over the first, the label is a child of the second, and the status update at the end reads the
// third.
void MainWindow::createProtection() {
    m_lockPanel = new LockPanel(centralWidget());
    m_lockPanel->setGeometry(centralWidget()->rect());
    connect(m_lockPanel, &LockPanel::clicked, this, &MainWindow::unlockRequested);
    m_protectionLabel = new QLabel(m_bottomBar);
    m_protectionLabel->setObjectName(QStringLiteral("PanelProtection"));
    if (auto *bar = qobject_cast<QStatusBar *>(m_bottomBar))
        bar->addPermanentWidget(m_protectionLabel);
    updateProtectionStatus();
    // Every state other than active, such as inactive or hidden, counts as leaving the program.
    // Passing this as context ends the connection when the window is destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
        else
            applicationDeactivated();
    });
}

// The label follows the project's password and protection kind. The null test allows a call before
// createProtection() has made the label.
void MainWindow::updateProtectionStatus() {
    if (!m_protectionLabel)
        return;
    // An empty password is what marks a file as unprotected here; the protection kind is not
    // looked at in that case.
    if (m_project->password().isEmpty()) {
        m_protectionLabel->clear();
        m_protectionLabel->setToolTip(QString());
        m_protectionLabel->hide();
        return;
    }
    const bool aes = m_project->protection() == FileProtection::Aes256;
    m_protectionLabel->setText(aes ? tr("Protected: AES-256") : tr("Protected: legacy ZIP encryption (weak)"));
    m_protectionLabel->setToolTip(aes ? tr("The file password protects this file with AES-256.")
                                      : tr("The traditional ZIP encryption keeps casual eyes out, but its keys "
                                           "can be recovered from a few known bytes. Set Password can change it."));
    m_protectionLabel->show();
}

void MainWindow::saveNow() {
    save();
}

// One dialog object serves up to three rounds: the current password if there is one, the new one,
// and a confirmation if it was typed hidden. The project is touched only after all of them pass,
// so leaving at any earlier point keeps the old password and protection.
void MainWindow::setFilePassword() {
    {
        PasswordDialog dlg(this);
        if (!m_project->password().isEmpty()) {
            dlg.setWindowTitle(tr("Current password"));
            dlg.m_expLabel->setText(tr("Please enter the current password"));
            // Cancelling and typing a wrong password end the same way, with the message and no
            // change.
            if (dlg.showModal() != OkResult || dlg.m_passEdit->text() != m_project->password()) {
                showError(this, tr("Invalid Password"), tr("Current password was not changed"));
                updateActions();
                return;
            }
        }
        // The field still holds the current password from the round before, so it is emptied
        // before the new one is asked for.
        dlg.m_passEdit->clear();
        dlg.setWindowTitle(tr("New password"));
        dlg.m_expLabel->setText(tr("Please enter the NEW password"));
        dlg.settingPassword = true;
        dlg.updateMeter();
        dlg.refuseUnstorable(false);
        dlg.acceptCheck = checkStorable;
        // A file that had no password gets the strong kind unless the user asks otherwise.
        dlg.showProtectionChoice(m_project->password().isEmpty() ? FileProtection::Aes256 : m_project->protection());
        if (dlg.showModal() != OkResult) {
            updateActions();
            return;
        }
        const QString entered = dlg.m_passEdit->text();
        // The choice is read before its controls are hidden for the confirmation round.
        const FileProtection chosen = dlg.chosenProtection();
        dlg.hideProtectionChoice();
        if (dlg.m_hidePasswordCheck->isChecked()) {
            // Typed unseen: a second entry guards against a typing slip that would lock the file.
            dlg.m_passEdit->clear();
            dlg.setWindowTitle(tr("Confirm the new password"));
            dlg.m_expLabel->setText(tr("Caution, if you lose or forget the password, it cannot be recovered."));
            // The first entry has already passed this check, and the second only has to equal it.
            dlg.acceptCheck = nullptr;
            if (dlg.showModal() != OkResult) {
                updateActions();
                return;
            }
            if (dlg.m_passEdit->text() != entered) {
                showError(this, tr("Passwords don't match"),
                          tr("Current password WAS NOT changed"));
                updateActions();
                return;
            }
        }
        m_project->setPassword(entered, chosen);
    }
    // The inner block has ended, so the password dialog is destroyed before this question appears.
    if (askSaveNow(this, tr("Password changed"),
                   tr("Password is changed but the file is not saved, do you want to save it now?"))) {
        saveNow();
    } else {
        setDirty(true); // no undo takes a file password back
    }
    updateActions();
}

void MainWindow::removeFilePassword() {
    {
        PasswordDialog dlg(this);
        dlg.setWindowTitle(tr("Current password"));
        dlg.m_expLabel->setText(tr("Please enter the current password"));
        if (dlg.showModal() != OkResult || dlg.m_passEdit->text() != m_project->password()) {
            showError(this, tr("Invalid Password"), tr("Current password was not removed"));
            return;
        }
    }
    // The empty password is also what updateProtectionStatus() and windowRestored() test, so the
    // label disappears at its next update and restoring the window no longer locks it.
    m_project->setPassword(QString(), FileProtection::None);
    if (askSaveNow(this, tr("Password removed"),
                   tr("Password was removed but the file is not saved, do you want to save it now?"))) {
        saveNow();
    } else {
        setDirty(true); // no undo takes a file password back
    }
    updateActions();
}

void MainWindow::lockWindow(bool lock) {
    // Nothing under the panel takes input while locked: the search box, the list and the site
    // tabs are disabled (so neither Tab nor a click reaches them) and the tabs, which name the
    // sites, are hidden. The keys bound outside the commands (Ctrl+F, Ctrl+Tab) rest as well.
    m_searchBar->setEnabled(!lock);
    m_treeView->setEnabled(!lock);
    m_siteTabs->setEnabled(!lock);
    m_siteTabs->setVisible(!lock);
    // The mark records which shortcuts this lock switched off. One that was already disabled gets
    // no mark and stays disabled after unlocking. Locking twice is harmless to the marks: the
    // second pass skips the disabled shortcuts and leaves their marks in place.
    const char *held = "heldByLock";
    // Only shortcuts whose parent is the window itself are found, not those owned by widgets
    // inside it.
    for (QShortcut *shortcut : findChildren<QShortcut *>(Qt::FindDirectChildrenOnly)) {
        if (lock && shortcut->isEnabled()) {
            shortcut->setEnabled(false);
            shortcut->setProperty(held, true);
        } else if (!lock && shortcut->property(held).toBool()) {
            shortcut->setEnabled(true);
            shortcut->setProperty(held, false);
        }
    }
    if (m_lockPanel) {
        m_lockPanel->setVisible(lock);
        if (lock) {
            // The central widget may have been resized since the panel was created, so its area is
            // taken afresh at each lock.
            m_lockPanel->setGeometry(centralWidget()->rect());
            m_lockPanel->raise();
            m_lockPanel->setFocus();
        }
    }
    lockCommands(lock);
}

void MainWindow::unlockRequested() {
    if (!m_locked)
        return;
    PasswordDialog dlg(this);
    dlg.setWindowTitle(tr("File Locked"));
    dlg.m_expLabel->setText(tr("Enter password to unlock file"));
    // The loop ends in two ways: cancelling leaves the window locked, and a match unlocks it. A
    // wrong entry shows the warning and asks again with an empty field.
    for (;;) {
        dlg.m_passEdit->clear();
        if (dlg.showModal() != OkResult)
            return;
        if (dlg.m_passEdit->text() == m_project->password()) {
            lockWindow(false);
            // This has to follow the unlocking, because the list is disabled while locked and a
            // disabled widget cannot take the focus.
            m_treeView->setFocus();
            return;
        }
        taskMessage(tr("Invalid password"))
            .text(tr("Please try entering the password again. Passwords are case sensitive."))
            .warning()
            .execute(this);
    }
}

// Checks Hide Passwords and repaints when that changed what shows.
void MainWindow::hidePasswordsNow() {
    if (m_actions.actionHidePasswords->isChecked())
        return;
    m_actions.actionHidePasswords->setChecked(true);
    // setChecked() does not emit triggered(), so the colours and the search are brought up to date
    // by a direct call.
    passwordHidingToggled();
}

void MainWindow::applicationActivated() {
    // While the program is in front the selection shows in the focus colours, even when the
    // search box or the ribbon has the focus.
    QPalette pal = m_treeView->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    m_treeView->setPalette(pal);
    if (m_settings.options.hidePassOnFocus)
        hidePasswordsNow();
}

// Takes the inactive selection colours back from the window's own palette, which
// applicationActivated() leaves alone; the list's palette has lost them by then.
void MainWindow::applicationDeactivated() {
    QPalette pal = m_treeView->palette();
    const QPalette base = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, base.color(QPalette::Inactive, role));
    m_treeView->setPalette(pal);
}

// Hiding happens on the way down, so the passwords are already hidden when the window is restored.
void MainWindow::windowMinimized() {
    if (m_settings.options.hidePassOnRestore)
        hidePasswordsNow();
}

// The lock is applied on the way back up. A file without a password is left open, since there
// would be nothing to ask for.
void MainWindow::windowRestored() {
    if (m_settings.options.lockOnMinimize && !m_project->password().isEmpty())
        lockWindow(true);
}

void MainWindow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto *e = static_cast<QWindowStateChangeEvent *>(event);
        // Both the old and the new state are compared, so a change that does not involve
        // minimising, such as normal to maximised, calls neither handler.
        const bool wasMinimized = e->oldState() & Qt::WindowMinimized;
        const bool isMinimized = windowState() & Qt::WindowMinimized;
        if (isMinimized && !wasMinimized) {
            // The flag counts if either state carries it: a maximised window that is minimised
            // gives true, a normal one false. activateFromSecondInstance() uses the result to
            // bring the window back as it was.
            m_maximizedBeforeMinimize = (e->oldState() | windowState()) & Qt::WindowMaximized;
            windowMinimized();
        }
        else if (wasMinimized && !isMinimized)
            windowRestored();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::copyPasswordToClipboard(const QString &password) {
    // The delay is read at each copy, so a changed preference applies from the next copy on.
    copyToClipboard(password, m_settings.options.clipboardClearDelay, true);
}

} // namespace qg
