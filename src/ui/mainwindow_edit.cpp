// Editing commands on users and sites: add, edit, clone and delete users; add, edit, delete
// and reorder sites; the copy commands and the drop of dragged users.
#include "ui/mainwindow_edit.h"

#include "ui/connectiontest.h"
#include "ui/frmaddsite.h"
#include "ui/frmadduser.h"
#include "ui/listmodel.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"
#include "ui/msgbox.h"
#include "ui/sitetabs.h"
#include "ui/ui_common_clipboard.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QCheckBox>

namespace qg {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Many deletions or moves at once go through one reset instead of a signal per node.
constexpr int kBatchThreshold = 200;

} // namespace

// Builds one line per value from the users in the list. With shift, the username and password
// commands add the other of the two on the next line, so two users u1/p1 and u2/p2 copied by
// username give u1, p1, u2, p2. Name and email ignore shift.
QString CopyCommandText(const QList<TNode *> &nodes, TCopyField field, bool shift) {
    QString text;
    for (const TNode *n : nodes) {
        // Sites may be part of the selection but have no user fields to copy.
        if (!n || n->IsSite())
            continue;
        const TUsers &d = n->Data;
        switch (field) {
        case TCopyField::Username:
            if (!d.Username.isEmpty())
                text += d.Username + kCrLf;
            if (shift)
                text += d.Password + kCrLf;
            break;
        case TCopyField::Password:
            if (!d.Password.isEmpty())
                text += d.Password + kCrLf;
            if (shift)
                text += d.Username + kCrLf;
            break;
        case TCopyField::Name:
            if (!d.Name.isEmpty())
                text += d.Name + kCrLf;
            break;
        case TCopyField::Email:
            if (!d.Email.isEmpty())
                text += d.Email + kCrLf;
            break;
        }
    }
    // Removes the last line break, which is two characters long. An empty text stays empty, and
    // the caller relies on that to see that there is nothing to copy.
    text.chop(2);
    return text;
}

// ---- users -----------------------------------------------------------------------------------

void TFrmMain::CmdAddUserExecute(QAction *sender) {
    // The first selected node serves two purposes: it is the user to edit or clone, and it
    // determines the site a new user goes to. If it is a user, the new one is created beside it,
    // under the same site.
    TNode *first = fDoc->GetFirstSelected();
    if (!first) {
        (void)MsgBox(QStringLiteral("Please select an item"))
            .Text(QStringLiteral("The new user will be created under the selected site"))
            .WindowCaption(QStringLiteral("Quillgate"))
            .Warning()
            .OK()
            .Execute(this);
        return;
    }
    const bool edit = sender == Cmd.CmdEditUser;
    const bool clone = sender == Cmd.CmdCloneUser;
    TNode *site = TDocument::GetSiteNode(first);

    TFrmAddUser dialog(UserDialogOptions(Settings.Options), this);
    dialog.sCurrentSite = QLatin1Char('"') + site->Data.Name + QLatin1Char('"');
    if (!edit && !clone) {
        dialog.Inserting = true;
        // A new user's password starts out visible; for edit and clone the box follows the list's
        // own setting instead.
        dialog.ChkHidePassword->setChecked(false);
    } else {
        dialog.Inserting = false;
        // Edit and clone need a user; with a site selected first, the command ends without a
        // message.
        if (first->IsSite())
            return;
        dialog.LoadFromUser(first->Data);
        // A clone is loaded like an edit and then turned into an insertion. The suffix sets the
        // two names apart: "web" is offered as "web (Copy)".
        if (clone) {
            dialog.Inserting = true;
            dialog.txtUsername->setText(first->Data.Username + QStringLiteral(" (Copy)"));
        }
        dialog.ChkHidePassword->setChecked(PasswordsHidden());
    }
    // Called directly so that the dialog acts on the state just set before it opens.
    dialog.ChkHidePasswordClick();
    if (dialog.exec() != QDialog::Accepted)
        return;

    // The record is complete before the node takes it, so no view ever sees a half-filled user.
    TUsers record = edit ? first->Data : TUsers();
    // An edit starts from the node's present data, so fields the dialog does not write are kept;
    // add and clone start from an empty record.
    dialog.StoreToUser(record);
    record.isFolder = false;
    TNode *user = edit ? first : fDoc->AddUserNode(site);
    user->Data = record;
    fDoc->NodeChanged(user);
    // Opens the site's branch, so that a collapsed site does not hide the user.
    fDoc->SetExpanded(site, true);

    if (edit) {
        RefreshView();
    } else {
        // A negative fSortColumn means no sorting is active. Sorting comes before the index is
        // looked up, because it can move the new node to another row.
        if (fSortColumn >= 0)
            fDoc->Sort(fSortColumn, fSortOrder, PasswordsHidden());
        fDoc->ClearSelection();
        fDoc->SetSelected(user, true);
        fDoc->SetFocusedNode(user);
        const QModelIndex shown = ListModel->IndexOf(user);
        // The index is invalid when the list does not show the new user; then there is nothing to
        // scroll to.
        if (shown.isValid())
            Lista->scrollTo(shown);
    }
    Dirty = true;
    UpdateCaption();
}

void TFrmMain::CmdDeleteUserExecute() {
    const QList<TNode *> nodes = selectedNodes();
    if (nodes.isEmpty())
        return;
    TMsgBox box = nodes.size() == 1
                      ? MsgBox(QStringLiteral("Are you sure you want to delete the user \"%1\"?")
                                   .arg(nodes.first()->Data.Username))
                      : MsgBox(QStringLiteral("Are you sure you want to delete the selected users?"))
                            .Text(QStringLiteral("Selected sites will not be deleted"));
    if (box.WindowCaption(QStringLiteral("Quillgate")).Warning().YesNo().Execute(this) != mrYes)
        return;

    // Collected before the first deletion. Users are leaves of the two-level tree, so deleting one
    // does not free another node in this list.
    QList<TNode *> users;
    for (TNode *n : nodes)
        if (!n->IsSite())
            users.append(n);
    if (users.isEmpty())
        return;
    // Strictly more than the threshold: 200 users are still deleted one signal at a time, 201 in
    // one batch. BeginUpdate and EndUpdate must stay paired under the same condition.
    const bool batch = users.size() > kBatchThreshold;
    if (batch)
        fDoc->BeginUpdate();
    for (TNode *n : std::as_const(users))
        fDoc->DeleteNode(n);
    if (batch)
        fDoc->EndUpdate();
    Dirty = true;
    UpdateCaption();
    UpdateStatusBar();
}

void TFrmMain::CmdCopyUserNameExecute(QAction *sender) {
    TCopyField field = TCopyField::Username;
    if (sender == Cmd.CmdCopyPassword)
        field = TCopyField::Password;
    else if (sender == Cmd.CmdCopyName)
        field = TCopyField::Name;
    else if (sender == Cmd.CmdCopyEmail)
        field = TCopyField::Email;
    // Asks for the keys held down right now, not for the state at the last event Qt delivered.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const QString text = CopyCommandText(selectedNodes(), field, shift);
    // With nothing to copy, the clipboard keeps its present content.
    if (text.isEmpty())
        return;
    // Whatever carries a password leaves the clipboard again after the configured delay.
    const bool secret = field == TCopyField::Password || (field == TCopyField::Username && shift);
    // Name, email and a plain username pass a delay of 0 and are not marked secret. A username
    // copied with Shift counts as secret, because the text then contains passwords too.
    CopyToClipboard(text, secret ? Settings.Options.ClipboardClearDelay : 0, secret);
}

// ---- sites -----------------------------------------------------------------------------------

void TFrmMain::CmdAddSiteExecute(QAction *sender) {
    const bool edit = sender == Cmd.CmdEditSite;
    TFrmAddSite dialog(this);
    TFtpOptions ftp;
    ftp.Passive = Settings.Options.PassiveMode;
    // Installed before the dialog opens, with the passive mode taken from the preferences.
    InstallConnectionTest(dialog, ftp);

    TNode *site = nullptr;
    QString oldName;
    if (edit) {
        TNode *first = fDoc->GetFirstSelected();
        if (!first) {
            (void)MsgBox(QStringLiteral("Please select an item"))
                .WindowCaption(QStringLiteral("Error"))
                .Warning()
                .OK()
                .Execute(this);
            return;
        }
        // A selected user stands for its site, so a site can be edited from any of its users.
        site = TDocument::GetSiteNode(first);
        // Remembered before the record is replaced: the tab is found by its old caption when it is
        // renamed below.
        oldName = site->Data.Name;
        dialog.setWindowTitle(QStringLiteral("Edit Site"));
        dialog.LoadFromSite(site->Data);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;

    if (edit) {
        // Stored whole or not at all: the dialog has already refused what does not fit.
        TUsers record = site->Data;
        // Starts from a copy of the site's data, so whatever the dialog does not write is kept.
        dialog.StoreToSite(record);
        site->Data = record;
        fDoc->NodeChanged(site);
        if (oldName.isEmpty())
            UpdateTabs(false); // a nameless site's tab cannot be found by its caption
        else
            AddSiteTab(record.Name, oldName);
    } else {
        TNode *added = fDoc->AddSite(dialog.txtSiteName->text(), dialog.TxtLocalDir->text(),
                                     dialog.ChkFTP->isChecked(), dialog.txtSiteAddress->text(),
                                     dialog.TxtPort->text(), dialog.TxtFtpUsername->text(),
                                     dialog.TxtPassword->text(), dialog.TxtRemoteDir->text());
        // While one site's tab shows, a new site must not appear in its list.
        if (Taskbar->currentIndex() > 0)
            fDoc->SetVisible(added, false);
        AddSiteTab(added->Data.Name, QString());
    }
    Dirty = true;
    UpdateCaption();
}

void TFrmMain::CmdDeleteSiteExecute() {
    // Unlike editing, deleting needs the site itself to be selected; a selected user does not
    // stand for its site here.
    TNode *site = fDoc->GetFirstSelected();
    if (!site || !site->IsSite())
        return;
    const int answer =
        MsgBox(QStringLiteral("Are you sure you want to delete the \"%1\" site?").arg(site->Data.Name))
            .Text(QStringLiteral("All users will be deleted"))
            .WindowCaption(QStringLiteral("Quillgate"))
            .Warning()
            .YesNo()
            .Execute(this);
    if (answer != mrYes)
        return;
    fDoc->DeleteNode(site);
    Dirty = true;
    UpdateCaption();
    // The deleted site's tab has to go as well, so the tabs are brought in line with the document
    // after the node is gone.
    UpdateTabs(false);
}

void TFrmMain::CmdMoveSiteUpExecute() {
    TNode *site = TDocument::GetSiteNode(fDoc->GetFirstSelected());
    // The first site has no previous sibling, so the command ends without marking the file
    // changed.
    TNode *previous = site ? TDocument::GetPreviousSibling(site) : nullptr;
    if (!previous)
        return;
    fDoc->MoveTo(site, previous, TAttachMode::Before);
    UpdateTabs(false);
    Dirty = true;
    UpdateCaption();
}

void TFrmMain::CmdMoveSiteDownExecute() {
    TNode *site = TDocument::GetSiteNode(fDoc->GetFirstSelected());
    TNode *next = site ? TDocument::GetNextSibling(site) : nullptr;
    if (!next)
        return;
    // With sites A, B, C and B selected, next is C and the result is A, C, B. The tabs follow
    // afterwards, since they depend on the order of the sites.
    fDoc->MoveTo(site, next, TAttachMode::After);
    UpdateTabs(false);
    Dirty = true;
    UpdateCaption();
}

// ---- drop of dragged users -------------------------------------------------------------------

void TFrmMain::ListaDragDrop(TNode *target, bool before) {
    // Only a user can be a drop target; a drop on a site or on empty space changes nothing.
    if (!target || target->IsSite())
        return;
    // Taken in tree order before anything moves; sites stay where they are, so the tree keeps
    // its two levels, and the target cannot be placed next to itself.
    QList<TNode *> moving;
    for (TNode *n : selectedNodes())
        if (!n->IsSite() && n != target)
            moving.append(n);
    // Happens when only sites were dragged, or a user was dropped on itself; the file is then not
    // marked changed.
    if (moving.isEmpty())
        return;
    const TAttachMode mode = before ? TAttachMode::Before : TAttachMode::After;
    // The same limit as for deletions: 201 moved users share one update.
    const bool batch = moving.size() > kBatchThreshold;
    if (batch)
        fDoc->BeginUpdate();
    for (TNode *n : std::as_const(moving))
        fDoc->MoveTo(n, target, mode);
    if (batch)
        fDoc->EndUpdate();
    Dirty = true;
    UpdateCaption();
    UpdateStatusBar();
}

} // namespace qg
