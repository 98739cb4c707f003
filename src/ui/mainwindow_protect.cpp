// The file password, the lock screen and hiding passwords.
#include "file/projectformat.h"
#include "ui/frmpassword.h"
#include "ui/lockpanel.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/mainwindow_list.h"
#include "ui/ui_common_clipboard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QLabel>
#include <QWindowStateChangeEvent>

namespace qg {

namespace {

void ShowError(QWidget *owner, const QString &main, const QString &second) {
    MsgBox(main).Text(second).Error().Execute(owner);
}

// Yes/No: the user must decide, Escape does not leave the question open.
bool AskSaveNow(QWidget *owner, const QString &main, const QString &second) {
    return MsgBox(main).Text(second).Info().YesNo().Execute(owner) == mrYes;
}

// The new password becomes the archive password, which only holds Windows-1252 characters.
QString CheckStorable(const QString &password) {
    // An empty result means the password is accepted; otherwise the text is the reason for
    // refusing it.
    if (IsStorableFilePassword(password))
        return {};
    return QStringLiteral("The file password can only hold letters, digits and signs of Western European "
                          "alphabets. Please choose another password.");
}

} // namespace

void TFrmMain::createProtection() {
    PanelLocked = new TLockPanel(centralWidget());
    PanelLocked->setGeometry(centralWidget()->rect());
    connect(PanelLocked, &TLockPanel::clicked, this, &TFrmMain::PanelLockedClick);
    // Every state other than active, such as inactive or hidden, is handled as leaving the
    // program.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationEventsActivate();
        else
            ApplicationEventsDeactivate();
    });
}

void TFrmMain::saveNow() {
    CmdSaveExecute();
}

void TFrmMain::CmdSetPasswordExecute() {
    {
        // One dialog serves up to three entries: the current password, the new one and its
        // confirmation. CurrentPassword changes only after all of them succeed, and the block
        // closes the dialog before the question about saving.
        TFrmPassword dlg(this);
        // A file without a password goes straight to the new one.
        if (!CurrentPassword.isEmpty()) {
            dlg.setWindowTitle(QStringLiteral("Current password"));
            dlg.LblExp->setText(QStringLiteral("Please enter the current password"));
            // Cancelling counts as a wrong entry and shows the same message.
            if (dlg.ShowModal() != mrOk || dlg.EditPass->text() != CurrentPassword) {
                ShowError(this, QStringLiteral("Invalid Password"), QStringLiteral("Current password was not changed"));
                UpdateOurActions();
                return;
            }
        }
        // The field still holds the current password from the first step, so it is emptied before
        // the new one is asked for.
        dlg.EditPass->clear();
        dlg.setWindowTitle(QStringLiteral("New password"));
        dlg.LblExp->setText(QStringLiteral("Please enter the NEW password"));
        // Set only now, so that the first entry runs as a plain password prompt without the check
        // on storable characters.
        dlg.bPasswordSetMode = true;
        dlg.UpdateMeter();
        dlg.AcceptCheck = CheckStorable;
        if (dlg.ShowModal() != mrOk) {
            UpdateOurActions();
            return;
        }
        // Kept aside because the same field is cleared and used again for the confirmation.
        const QString P = dlg.EditPass->text();
        if (dlg.ChkHidePassword->isChecked()) {
            // Typed unseen: a second entry guards against a typing slip that would lock the file.
            dlg.EditPass->clear();
            dlg.setWindowTitle(QStringLiteral("Confirm the new password"));
            dlg.LblExp->setText(QStringLiteral("Caution, if you lose or forget the password, it cannot be recovered."));
            // The second entry is only compared with the first, which has already passed the
            // check.
            dlg.AcceptCheck = nullptr;
            if (dlg.ShowModal() != mrOk) {
                UpdateOurActions();
                return;
            }
            if (dlg.EditPass->text() != P) {
                ShowError(this, QStringLiteral("Passwords don't match"),
                          QStringLiteral("Current password WAS NOT changed"));
                UpdateOurActions();
                return;
            }
        }
        CurrentPassword = P;
    }
    if (AskSaveNow(this, QStringLiteral("Password changed"),
                   QStringLiteral("Password is changed but the file is not saved, do you want to save it now?"))) {
        saveNow();
    } else {
        // Declining leaves the change in memory only, so the document is marked as unsaved.
        Dirty = true;
        UpdateCaption();
    }
    UpdateOurActions();
}

void TFrmMain::CmdRemovePasswordExecute() {
    {
        TFrmPassword dlg(this);
        dlg.setWindowTitle(QStringLiteral("Current password"));
        dlg.LblExp->setText(QStringLiteral("Please enter the current password"));
        // The current password has to be typed again before it can be removed; cancelling or a
        // mismatch leaves it as it was.
        if (dlg.ShowModal() != mrOk || dlg.EditPass->text() != CurrentPassword) {
            ShowError(this, QStringLiteral("Invalid Password"), QStringLiteral("Current password was not removed"));
            return;
        }
    }
    // From here on an empty CurrentPassword means no password, which also keeps
    // ApplicationEventsRestore from locking the window.
    CurrentPassword.clear();
    if (AskSaveNow(this, QStringLiteral("Password removed"),
                   QStringLiteral("Password was removed but the file is not saved, do you want to save it now?"))) {
        saveNow();
    } else {
        Dirty = true;
        UpdateCaption();
    }
    UpdateOurActions();
}

// Shows or hides the cover over the window and switches the commands to match. The commands are
// switched even if the panel has not been created yet.
void TFrmMain::LockWindow(bool V) {
    if (PanelLocked) {
        PanelLocked->setVisible(V);
        if (V) {
            // The window may have been resized since the panel was last shown, so it is fitted
            // again, then raised over its siblings. Taking the focus keeps keystrokes from the
            // list underneath.
            PanelLocked->setGeometry(centralWidget()->rect());
            PanelLocked->raise();
            PanelLocked->setFocus();
        }
    }
    LockCommands(V);
}

void TFrmMain::PanelLockedClick() {
    if (!fLocked)
        return;
    TFrmPassword dlg(this);
    dlg.setWindowTitle(QStringLiteral("File Locked"));
    dlg.LblExp->setText(QStringLiteral("Enter password to unlock file"));
    // Asks until the password matches or the user cancels; cancelling leaves the window locked.
    for (;;) {
        // The dialog is reused for each try, so the last wrong entry is removed first.
        dlg.EditPass->clear();
        if (dlg.ShowModal() != mrOk)
            return;
        if (dlg.EditPass->text() == CurrentPassword) {
            LockWindow(false);
            // The focus was on the panel, which is now hidden, so it is handed to the list.
            Lista->setFocus();
            return;
        }
        MsgBox(QStringLiteral("Invalid password"))
            .Text(QStringLiteral("Please try entering the password again. Passwords are case sensative."))
            .Warning()
            .Execute(this);
    }
}

namespace {

// Checks Hide Passwords and repaints when that changed what shows.
void HidePasswordsNow(TFrmMain &w) {
    if (w.Cmd.CmdHidePasswords->isChecked())
        return;
    // setChecked() does not emit triggered(), so the command's handler is called by hand on the
    // next line.
    w.Cmd.CmdHidePasswords->setChecked(true);
    w.CmdHidePasswordsExecute();
}

} // namespace

void TFrmMain::ApplicationEventsActivate() {
    // While the program is in front the selection shows in the focus colours, even when the
    // search box or the ribbon has the focus.
    QPalette pal = Lista->palette();
    // Copies the Active pair over the Inactive one, in the list's palette alone; the window's
    // palette keeps its own Inactive colours.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    Lista->setPalette(pal);
    if (Settings.Options.HidePassOnFocus)
        HidePasswordsNow(*this);
}

void TFrmMain::ApplicationEventsDeactivate() {
    QPalette pal = Lista->palette();
    // The list's own Inactive colours were overwritten on activation, so they are read from the
    // window's palette.
    const QPalette base = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, base.color(QPalette::Inactive, role));
    Lista->setPalette(pal);
}

void TFrmMain::ApplicationEventsMinimize() {
    // Acts while the window is going down, so the passwords are already hidden when it comes back.
    if (Settings.Options.HidePassOnRestore)
        HidePasswordsNow(*this);
}

void TFrmMain::ApplicationEventsRestore() {
    // Without a password there would be nothing to unlock with, so such a file is not locked.
    if (Settings.Options.LockOnMinimize && !CurrentPassword.isEmpty())
        LockWindow(true);
}

void TFrmMain::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto *e = static_cast<QWindowStateChangeEvent *>(event);
        // The old and new states are compared because this event also comes for maximizing and
        // full screen. Going from minimized to maximized counts as a restore; from normal to
        // maximized neither handler runs.
        const bool wasMinimized = e->oldState() & Qt::WindowMinimized;
        const bool isMinimized = windowState() & Qt::WindowMinimized;
        if (isMinimized && !wasMinimized)
            ApplicationEventsMinimize();
        else if (wasMinimized && !isMinimized)
            ApplicationEventsRestore();
    }
    QMainWindow::changeEvent(event);
}

void TFrmMain::CopyPasswordToClipboard(const QString &password) {
    // The delay is read from the options at each copy, so a changed setting applies from the next
    // one.
    CopyToClipboard(password, Settings.Options.ClipboardClearDelay, true);
}

} // namespace qg
