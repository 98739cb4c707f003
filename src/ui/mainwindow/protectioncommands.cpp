/*
 * Sets, changes and removes the file password, and locks and unlocks the window of a protected
 * file. Both password commands alter the project only after their questions are answered, then
 * offer to save; a refusal marks the document as changed instead. An application-wide event filter
 * restarts a single-shot timer at user input, and when that timer runs out lockNow takes over.
 * Unlocking compares the typed password with the project's own, so an empty project password means
 * there is nothing to lock. Activation, minimizing and restoring apply the matching preferences.
 */
#include "ui/mainwindow/protectioncommands.h"

#include "app/settings.h"
#include "file/project.h"
#include "file/projectformat.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/commandactions.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/projectview.h"
#include "ui/widgets/usertreeview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace qg {

namespace {

void showError(QWidget *owner, const QString &main, const QString &second) {
    taskMessage(main).text(second).error().execute(owner);
}

// Yes/No: the user must decide, Escape does not leave the question open.
bool askSaveNow(QWidget *owner, const QString &main, const QString &second) {
    return taskMessage(main).text(second).info().yesNo().execute(owner) == YesResult;
}

// The new password becomes the archive password, which only holds Windows-1252 characters.
QString checkStorable(const QString &password) {
    // An empty result means the password can be stored; otherwise the result is the message that
    // explains the refusal.
    if (isStorableFilePassword(password))
        return {};
    return ProtectionCommands::tr("The file password can only hold letters, digits and signs of Western European "
                                  "alphabets. Please choose another password.");
}

// Any key or mouse input anywhere in the program counts as the user being there.
class InputWatcher : public QObject {
public:
    InputWatcher(QObject *parent, std::function<void()> onInput) : QObject(parent), m_onInput(std::move(onInput)) {
        // A filter on the application object sees the events of all objects in the GUI thread
        // before their receivers do, dialogs included. Qt drops the filter by itself when the
        // watcher is destroyed.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // One key press can pass here several times, for the window, the widget and its parents.
        // That does no harm as long as the callback only restarts a timer.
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
        // The base class returns false, so the event travels on to its receiver: watching must not
        // swallow input.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onInput;
};

} // namespace

ProtectionCommands::ProtectionCommands(const Workspace &workspace, FileCommands *files, QObject *parent)
    : WindowCommands(workspace, parent), m_files(files) {
    m_idleLock = new QTimer(this);
    m_idleLock->setObjectName(QStringLiteral("idleLockTimer"));
    // Fires once after the last input and then rests until restartIdleLock starts it again.
    m_idleLock->setSingleShot(true);
    connect(m_idleLock, &QTimer::timeout, this, &ProtectionCommands::lockNow);
    // The parent owns the watcher, so no pointer is kept. The timer has to exist by now because
    // the callback uses it; it first runs when restartIdleLock is called.
    new InputWatcher(this, [this] { restartIdleLock(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
        else
            applicationDeactivated();
    });
}

void ProtectionCommands::setFilePassword() {
    Project *project = m_project;
    QWidget *parent = owner();
    {
        // One dialog asks up to three questions in turn: current password, new password,
        // confirmation. The inner block destroys it before the question about saving opens.
        PasswordDialog dlg(parent);
        if (!project->password().isEmpty()) {
            dlg.setWindowTitle(tr("Current password"));
            dlg.setPrompt(tr("Please enter the current password"));
            const std::optional<PasswordDialog::Answer> current = dlg.ask();
            if (!current || current->password != project->password()) {
                showError(parent, tr("Invalid Password"), tr("Current password was not changed"));
                updateActions();
                return;
            }
        }
        dlg.setWindowTitle(tr("New password"));
        dlg.setPrompt(tr("Please enter the NEW password"));
        dlg.setSettingPassword(true);
        dlg.refuseUnstorable(false);
        dlg.acceptCheck = checkStorable;
        // A file that had no password gets the strong kind unless the user asks otherwise.
        dlg.showProtectionChoice(project->password().isEmpty() ? FileProtection::Aes256 : project->protection());
        const std::optional<PasswordDialog::Answer> chosen = dlg.ask();
        if (!chosen) {
            updateActions();
            return;
        }
        // The kind of protection is settled with the first entry. The confirmation is compared by
        // password alone, and its own protection value is not read.
        dlg.hideProtectionChoice();
        if (dlg.passwordHidden()) {
            // Typed unseen: a second entry guards against a typing slip that would lock the file.
            dlg.setWindowTitle(tr("Confirm the new password"));
            dlg.setPrompt(tr("Caution, if you lose or forget the password, it cannot be recovered."));
            // The repeated entry has to equal one that already passed this check, so checking it
            // again would add nothing.
            dlg.acceptCheck = nullptr;
            const std::optional<PasswordDialog::Answer> again = dlg.ask();
            if (!again) {
                updateActions();
                return;
            }
            if (again->password != chosen->password) {
                showError(parent, tr("Passwords don't match"), tr("Current password WAS NOT changed"));
                updateActions();
                return;
            }
        }
        project->setPassword(chosen->password, chosen->protection);
    }
    if (askSaveNow(parent, tr("Password changed"),
                   tr("Password is changed but the file is not saved, do you want to save it now?"))) {
        m_files->save();
    } else {
        setDirty(true); // no undo takes a file password back
    }
    updateActions();
}

void ProtectionCommands::removeFilePassword() {
    Project *project = m_project;
    QWidget *parent = owner();
    {
        PasswordDialog dlg(parent);
        dlg.setWindowTitle(tr("Current password"));
        dlg.setPrompt(tr("Please enter the current password"));
        const std::optional<PasswordDialog::Answer> current = dlg.ask();
        if (!current || current->password != project->password()) {
            showError(parent, tr("Invalid Password"), tr("Current password was not removed"));
            return;
        }
    }
    // The password and the protection kind go together. From here on the empty password also keeps
    // lockNow and windowRestored from locking the file.
    project->setPassword(QString(), FileProtection::None);
    if (askSaveNow(parent, tr("Password removed"),
                   tr("Password was removed but the file is not saved, do you want to save it now?"))) {
        m_files->save();
    } else {
        setDirty(true); // no undo takes a file password back
    }
    updateActions();
}

// Also the target of the idle timer, which may run out with an unprotected file open; then nothing
// happens, as unlocking would have no password to ask for.
void ProtectionCommands::lockNow() {
    if (locked() || m_project->password().isEmpty())
        return;
    m_frame->lockWindow(true);
}

void ProtectionCommands::unlockRequested() {
    if (!locked())
        return;
    PasswordDialog dlg(owner());
    dlg.setWindowTitle(tr("File Locked"));
    dlg.setPrompt(tr("Enter password to unlock file"));
    // Left only by the right password or by cancelling, which keeps the window locked. The same
    // dialog is used for each new try.
    for (;;) {
        const std::optional<PasswordDialog::Answer> answer = dlg.ask();
        if (!answer)
            return;
        if (answer->password == m_project->password()) {
            m_frame->lockWindow(false);
            m_view->treeView()->setFocus();
            return;
        }
        taskMessage(tr("Invalid password"))
            .text(tr("Please try entering the password again. Passwords are case sensitive."))
            .warning()
            .execute(owner());
    }
}

void ProtectionCommands::restartIdleLock() {
    const int minutes = m_settings.options.idleLockMinutes;
    // Starting a running timer begins the count again: 5 minutes give 5 * 60 * 1000 = 300000 ms
    // from the latest input. Zero or less turns the idle lock off. While locked the timer rests,
    // and the first input after unlocking starts it.
    if (minutes > 0 && !locked())
        m_idleLock->start(minutes * 60 * 1000);
    else
        m_idleLock->stop();
}

// Checks Hide Passwords and repaints when that changed what shows.
void ProtectionCommands::hidePasswordsNow() {
    if (m_actions.actionHidePasswords->isChecked())
        return;
    // The check mark comes first because the view takes from this action whether passwords are
    // hidden.
    m_actions.actionHidePasswords->setChecked(true);
    m_view->passwordHidingToggled();
}

void ProtectionCommands::applicationActivated() {
    // While the program is in front the selection shows in the focus colours, even when the
    // search box or the ribbon has the focus.
    m_view->setActiveLook(true, owner()->palette());
    if (m_settings.options.hidePassOnFocus)
        hidePasswordsNow();
}

void ProtectionCommands::applicationDeactivated() {
    m_view->setActiveLook(false, owner()->palette());
}

// Acts on the way down, although the option speaks of restoring, so the passwords are already
// hidden when the window returns.
void ProtectionCommands::windowMinimized() {
    if (m_settings.options.hidePassOnRestore)
        hidePasswordsNow();
}

// Here it is the other way round: the option speaks of minimizing, but the lock closes when the
// window comes back.
void ProtectionCommands::windowRestored() {
    if (m_settings.options.lockOnMinimize && !m_project->password().isEmpty())
        m_frame->lockWindow(true);
}

} // namespace qg
