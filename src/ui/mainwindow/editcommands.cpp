// Editing commands on users and sites: add, edit, clone and delete users; add, edit, delete
// and reorder sites; the copy commands and the drop of dragged users.
#include "ui/mainwindow/editcommands.h"

#include "app/settings.h"
#include "file/project.h"
#include "model/documentchange.h"
#include "ui/dialogs/connectiontest.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/sshlogin.h"
#include "ui/dialogs/userdialog.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/commandactions.h"
#include "ui/mainwindow/edithistory.h"
#include "ui/mainwindow/projectview.h"
#include "ui/widgets/usertreeview.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/common/clipboard.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QCheckBox>
#include <QPointer>

namespace qg {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Many deletions or moves at once go through one reset instead of a signal per node.
constexpr int kBatchThreshold = 200;

// A clone starts from the user's own fields under a new name; nothing else of the record (such
// as a damaged password's stored bytes) comes along.
Record cloneOf(const Record &user, const QString &nameSuffix) {
    Record clone;
    clone.username = user.username + nameSuffix;
    clone.password = user.password;
    clone.keptHash = user.keptHash;
    clone.name = user.name;
    clone.email = user.email;
    clone.disabled = user.disabled;
    clone.neverExpires = user.neverExpires;
    clone.expiresOn = user.expiresOn;
    clone.createdOn = user.createdOn;
    clone.comments = user.comments;
    return clone;
}

} // namespace

QString copyCommandText(const QList<Node *> &nodes, CopyField field, bool shift) {
    QString text;
    for (const Node *n : nodes) {
        if (!n || n->isSite())
            continue;
        const Record &d = n->data;
        switch (field) {
        case CopyField::Username:
            if (!d.username.isEmpty())
                text += d.username + kCrLf;
            // A kept password is not known: its secret is never handed out.
            if (shift && !hasKeptPassword(d))
                text += d.password + kCrLf;
            break;
        case CopyField::Password:
            if (!d.password.isEmpty() && !hasKeptPassword(d))
                text += d.password + kCrLf;
            if (shift)
                text += d.username + kCrLf;
            break;
        case CopyField::Name:
            if (!d.name.isEmpty())
                text += d.name + kCrLf;
            break;
        case CopyField::Email:
            if (!d.email.isEmpty())
                text += d.email + kCrLf;
            break;
        }
    }
    text.chop(2);
    return text;
}

EditCommands::EditCommands(const Workspace &workspace, QObject *parent) : WindowCommands(workspace, parent) {
    connect(m_history, &EditHistory::changed, this, &EditCommands::historyChanged);
    connect(m_document, &Document::contentChanged, this, &EditCommands::contentChanged);
}

EditCommands::~EditCommands() = default;

// ---- users -----------------------------------------------------------------------------------

void EditCommands::addOrEditUser(QAction *sender) {
    Node *first = m_document->getFirstSelected();
    if (!first) {
        (void)taskMessage(tr("Please select an item"))
            .text(tr("The new user will be created under the selected site"))
            .windowCaption(QStringLiteral("Quillgate"))
            .warning()
            .ok()
            .execute(owner());
        return;
    }
    const bool edit = sender == m_actions.actionEditUser;
    const bool clone = sender == m_actions.actionCloneUser;
    Node *site = Document::getSiteNode(first);

    UserDialog dialog(userDialogOptions(m_settings.options), owner());
    const QString siteName = QLatin1Char('"') + site->data.name + QLatin1Char('"');
    if (!edit && !clone) {
        dialog.setSite(siteName, UserDialog::Mode::Add);
        dialog.setPasswordHidden(false);
    } else {
        if (first->isSite())
            return;
        dialog.setSite(siteName, edit ? UserDialog::Mode::Edit : UserDialog::Mode::Add);
        dialog.setUser(edit ? first->data : cloneOf(first->data, tr(" (Copy)")));
        dialog.setPasswordHidden(m_view->passwordsHidden());
    }
    if (dialog.exec() != QDialog::Accepted)
        return;

    // The record is complete before the node takes it, so no view ever sees a half-filled user.
    Record record = dialog.user();
    beginEdit();
    if (edit)
        recordEdit(first);
    Node *user = edit ? first : m_document->addUserNode(site);
    user->data = record;
    m_document->nodeChanged(user);
    m_document->setExpanded(site, true);

    if (edit) {
        m_view->refresh();
    } else {
        if (m_view->sortColumn() >= 0)
            m_document->sort(m_view->sortColumn(), m_view->sortDirection(), m_view->passwordsHidden());
        m_document->clearSelection();
        m_document->setSelected(user, true);
        m_document->setFocusedNode(user);
        m_view->scrollTo(user);
    }
    commitEdit(edit ? tr("Edit User") : clone ? tr("Clone User") : tr("Add User"));
    m_project->setHistoryClean(false);
    updateCaption();
}

void EditCommands::deleteSelectedUsers() {
    const QList<Node *> nodes = m_view->selectedNodes();
    if (nodes.isEmpty())
        return;
    TaskMessage box = nodes.size() == 1
                      ? taskMessage(tr("Are you sure you want to delete the user \"%1\"?")
                                   .arg(nodes.first()->data.username))
                      : taskMessage(tr("Are you sure you want to delete the selected users?"))
                            .text(tr("Selected sites will not be deleted"));
    if (box.windowCaption(QStringLiteral("Quillgate")).warning().yesNo().execute(owner()) != YesResult)
        return;

    QList<Node *> users;
    for (Node *n : nodes)
        if (!n->isSite())
            users.append(n);
    if (users.isEmpty())
        return;
    // The selection goes to what takes the first deleted user's place.
    Node *site = users.first()->parent();
    const int row = users.first()->index();
    const bool batch = users.size() > kBatchThreshold;
    beginEdit();
    if (batch)
        m_document->beginUpdate();
    for (Node *n : std::as_const(users))
        m_document->deleteNode(n);
    if (batch)
        m_document->endUpdate();
    m_view->keepSelection(site, row);
    commitEdit(users.size() == 1 ? tr("Delete User") : tr("Delete %1 Users").arg(users.size()));
    m_project->setHistoryClean(false);
    updateCaption();
    updateStatusBar();
}

void EditCommands::copyUserField(QAction *sender) {
    CopyField field = CopyField::Username;
    if (sender == m_actions.actionCopyPassword)
        field = CopyField::Password;
    else if (sender == m_actions.actionCopyName)
        field = CopyField::Name;
    else if (sender == m_actions.actionCopyEmail)
        field = CopyField::Email;
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const QList<Node *> nodes = m_view->selectedNodes();
    const QString text = copyCommandText(nodes, field, shift);
    if (field == CopyField::Password || shift) {
        const bool kept = std::any_of(nodes.begin(), nodes.end(),
                                      [](const Node *n) { return n && !n->isSite() && hasKeptPassword(n->data); });
        if (kept)
            (void)taskMessage(tr("A password kept from .htpasswd cannot be copied"))
                .text(tr("Users imported with their .htpasswd lines keep the password only as its hash, so it is "
                         "not known here. Set a new password for such a user to copy it."))
                .windowCaption(tr("Copy Password"))
                .info()
                .ok()
                .execute(owner());
    }
    if (text.isEmpty())
        return;
    // Whatever carries a password leaves the clipboard again after the configured delay.
    const bool secret = field == CopyField::Password || (field == CopyField::Username && shift);
    copyToClipboard(text, secret ? m_settings.options.clipboardClearDelay : 0, secret);
}

// ---- sites -----------------------------------------------------------------------------------

void EditCommands::addOrEditSite(QAction *sender) {
    const bool edit = sender == m_actions.actionEditSite;
    SiteDialog dialog(owner());
    FtpOptions ftp;
    ftp.passive = m_settings.options.passiveMode;
    // The window is the dialog's parent, and may be gone when a late status arrives.
    installConnectionTest(dialog, ftp, [this, window = QPointer<QObject>(this)](const QString &status) {
        if (window)
            showStatus(status);
    });

    Node *site = nullptr;
    QString oldName;
    if (edit) {
        Node *first = m_document->getFirstSelected();
        if (!first) {
            (void)taskMessage(tr("Please select an item"))
                .windowCaption(tr("Error"))
                .warning()
                .ok()
                .execute(owner());
            return;
        }
        site = Document::getSiteNode(first);
        oldName = site->data.name;
        dialog.setWindowTitle(tr("Edit Site"));
        dialog.loadFromSite(site->data);
        dialog.setSshKeyFile(sshKeyFileFor(site->data));
        dialog.setServerForm(serverFormFor(site->data));
    }
    if (dialog.exec() != QDialog::Accepted)
        return;

    beginEdit();
    if (edit) {
        // Stored whole or not at all: the dialog has already refused what does not fit.
        recordEdit(site);
        Record record = site->data;
        dialog.storeToSite(record);
        site->data = record;
        keepSshKeyFile(owner(), record, dialog.sshKeyFile());
        keepServerForm(owner(), record, dialog.serverForm());
        m_document->nodeChanged(site);
        if (oldName.isEmpty())
            m_view->updateSiteTabs(false); // a nameless site's tab cannot be found by its caption
        else
            m_view->addSiteTab(record.name, oldName);
    } else {
        Record entered;
        dialog.storeToSite(entered);
        Node *added = m_document->addSite(entered.name, entered.localDir, entered.ftpSettings, entered.siteAddr,
                                          QString::number(entered.sitePort), entered.siteUser,
                                          entered.sitePassword, entered.siteRemoteDir);
        keepSshKeyFile(owner(), added->data, dialog.sshKeyFile());
        keepServerForm(owner(), added->data, dialog.serverForm());
        m_view->addSiteTab(added->data.name, QString());
        // The new site is shown and selected: while one site's tab shows, its own tab takes over.
        m_view->followAddedSite();
        m_document->clearSelection();
        m_document->setSelected(added, true);
        m_document->setFocusedNode(added);
        m_view->scrollTo(added);
    }
    commitEdit(edit ? tr("Edit Site") : tr("Add Site"));
    m_project->setHistoryClean(false);
    updateCaption();
}

void EditCommands::deleteSelectedSite() {
    Node *site = m_document->getFirstSelected();
    if (!site || !site->isSite())
        return;
    const int answer =
        taskMessage(tr("Are you sure you want to delete the \"%1\" site?").arg(site->data.name))
            .text(tr("All users will be deleted"))
            .windowCaption(QStringLiteral("Quillgate"))
            .warning()
            .yesNo()
            .execute(owner());
    if (answer != YesResult)
        return;
    const int row = site->index();
    beginEdit();
    m_document->deleteNode(site);
    m_project->setHistoryClean(false);
    updateCaption();
    m_view->updateSiteTabs(false);
    m_view->keepSelection(m_document->root(), row);
    commitEdit(tr("Delete Site"));
}

void EditCommands::moveSiteUp() {
    Node *site = Document::getSiteNode(m_document->getFirstSelected());
    Node *previous = site ? Document::getPreviousSibling(site) : nullptr;
    if (!previous)
        return;
    beginEdit();
    m_document->moveTo(site, previous, AttachMode::Before);
    m_view->updateSiteTabs(false);
    reselectMovedSite(site);
    commitEdit(tr("Move Site Up"));
    m_project->setHistoryClean(false);
    updateCaption();
}

void EditCommands::moveSiteDown() {
    Node *site = Document::getSiteNode(m_document->getFirstSelected());
    Node *next = site ? Document::getNextSibling(site) : nullptr;
    if (!next)
        return;
    beginEdit();
    m_document->moveTo(site, next, AttachMode::After);
    m_view->updateSiteTabs(false);
    reselectMovedSite(site);
    commitEdit(tr("Move Site Down"));
    m_project->setHistoryClean(false);
    updateCaption();
}

// The list forgets a row taken out and put back; the moved site stays the one the commands act on.
void EditCommands::reselectMovedSite(Node *site) {
    m_document->clearSelection();
    m_document->setSelected(site, true);
    m_document->setFocusedNode(site);
    m_view->scrollTo(site);
}

void EditCommands::deleteSelectionByKey() {
    Node *first = m_document->getFirstSelected();
    if (!first)
        return;
    QAction *command = first->isSite() ? m_actions.actionDeleteSite : m_actions.actionDeleteUser;
    if (command->isEnabled())
        command->trigger();
}

// ---- drop of dragged users -------------------------------------------------------------------

void EditCommands::dropSelectedUsers(Node *target, bool before) {
    if (!target || target->isSite())
        return;
    // Taken in tree order before anything moves; sites stay where they are, so the tree keeps
    // its two levels, and the target cannot be placed next to itself.
    QList<Node *> moving;
    for (Node *n : m_view->selectedNodes())
        if (!n->isSite() && n != target)
            moving.append(n);
    if (moving.isEmpty())
        return;
    const AttachMode mode = before ? AttachMode::Before : AttachMode::After;
    const bool batch = moving.size() > kBatchThreshold;
    beginEdit();
    if (batch)
        m_document->beginUpdate();
    for (Node *n : std::as_const(moving))
        m_document->moveTo(n, target, mode);
    if (batch)
        m_document->endUpdate();
    // Taking a row out of the list drops it from the list's selection: the moved users stay
    // the selection, where they landed.
    for (Node *n : std::as_const(moving))
        m_document->setSelected(n, true);
    m_document->setFocusedNode(moving.first());
    commitEdit(moving.size() == 1 ? tr("Move User") : tr("Move %1 Users").arg(moving.size()));
    m_project->setHistoryClean(false);
    updateCaption();
    updateStatusBar();
}

// ---- the undo history ----------------------------------------------------------------------------

void EditCommands::setModified(bool dirty) {
    if (dirty)
        m_history->resetClean();
    else
        m_history->setClean();
    m_project->setModified(dirty);
    updateCaption();
}

void EditCommands::beginEdit() {
    m_recording = std::make_unique<DocumentChange>(*m_document);
}

void EditCommands::recordEdit(Node *node) {
    if (m_recording)
        m_recording->recordEdit(node);
}

void EditCommands::commitEdit(const QString &text) {
    if (!m_recording)
        return;
    std::shared_ptr<DocumentChange> change(m_recording.release());
    change->finish();
    m_history->push(std::move(change), text);
}

void EditCommands::cancelEdit() {
    m_recording.reset();
}

void EditCommands::undo() {
    if (locked() || m_recording || !m_history->canUndo())
        return;
    m_history->undo();
}

void EditCommands::redo() {
    if (locked() || m_recording || !m_history->canRedo())
        return;
    m_history->redo();
}

void EditCommands::historyChanged() {
    m_project->setHistoryClean(m_history->isClean());
    // "Undo Add User": the verb and the step's name come as one text, so a language can order them.
    const QString undo = m_history->undoText(), redo = m_history->redoText();
    m_actions.actionUndo->setText(undo.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(undo));
    m_actions.actionRedo->setText(redo.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(redo));
    m_actions.actionUndo->setToolTip((undo.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undo)) + QStringLiteral(" (Ctrl+Z)"));
    m_actions.actionRedo->setToolTip((redo.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redo)) + QStringLiteral(" (Ctrl+Y)"));
    updateCaption(); // also the commands' states, the two above among them
}

void EditCommands::applyHistoryStep(DocumentChange &change, bool forward) {
    m_applyingHistory = true;
    m_document->beginUpdate(); // one reset of the list, however much comes back
    if (forward)
        change.redo();
    else
        change.undo();
    m_document->endUpdate();
    m_applyingHistory = false;

    // Sites may have come or gone: the tabs are built again and the one shown stays by its name.
    m_view->rebuildSiteTabsKeepingCurrent();
    m_view->refresh(); // the search and the view filter over the users that came back
    m_view->show(change.selection(forward), change.focus(forward));
    updateStatusBar();
    updateActions();
}

void EditCommands::contentChanged() {
    if (m_view->changingView() || m_applyingHistory)
        return;
    // A change the history did not record (a file read in, a new document) leaves its steps
    // with nothing to stand on; the file is changed until it is saved.
    if (!m_recording) {
        m_history->clear();
        m_history->resetClean();
    }
    m_project->setHistoryClean(false);
    updateCaption();
}

} // namespace qg
