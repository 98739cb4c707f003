/*
 * Defines the window's commands in one table and derives everything else from it: the QAction
 * objects, their lookup by name, the list of those to disable under a lock, and the connections to
 * the code that runs them. create() has to run first, because it fills the member pointers the
 * other methods read; connectHandlers() then ties each action with a handler to the window. When
 * an action is triggered, its handler gets the window and the action itself, and passes the work
 * to the part of the window in charge, such as files(), edits() or view(). A new command needs a
 * member, a name and a table row.
 */
#include "ui/mainwindow/commandactions.h"

#include "app/update.h"
#include "ui/mainwindow/commandnames.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/helpcommands.h"
#include "ui/mainwindow/interchangecommands.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/protectioncommands.h"
#include "ui/mainwindow/publishcommands.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>

namespace qg {

namespace {

// Whether a command stays usable while the window of a protected file is locked.
enum class Locked { Disabled, Stays };

// One row of the command table. The text fields are tested or converted without a null check, so a
// row without a shortcut or tooltip has to give an empty string, not a null pointer. The order of
// the fields matters, as the rows are filled by position.
struct CommandDef {
    // A pointer to member names the slot without needing an object, which lets the table be
    // constant and shared. create() writes through it and the other methods read through it, so
    // each row must name a different member or one action would replace another.
    QAction *CommandActions::*member;
    // Becomes the object name of the action, which is what byName() compares, so it has to be
    // unique within the table.
    const char *name;
    // Source text, not yet translated: QT_TRANSLATE_NOOP only marks it for the translation tools.
    // The lookup happens in create(), and its context has to be the same "qg::CommandActions" as
    // in the rows, or the translation is not found. The ampersand marks the access key, as in
    // "Save &As".
    const char *caption;
    // Text in the form QKeySequence reads, such as "Ctrl+S"; it is not translated. An empty string
    // leaves the action without a key at this stage, though create() can still assign keys after
    // its loop, as it does for redo.
    const char *shortcut;
    // Translated in the same way as the caption. When it is empty, as for actionCopy, the action
    // gets an empty tooltip and Qt derives one from the caption.
    const char *tooltip;
    // Kept on the action as the property "ribbon" and read back by ribbonNumber(). No two rows
    // share a number, and none uses 0, which ribbonNumber() returns for an action without one.
    int ribbon;
    // Name handed to Theme::icon(). Rows may share one: the two export commands both use
    // "document-export".
    const char *icon;
    // Decides whether lockList() returns the command. New, Open, Close and the help commands stay,
    // while those that read or change the open document's content rest.
    Locked whileLocked;
    // Runs the command; the sender tells the commands that share a handler apart.
    void (*handler)(MainWindow &window, QAction *sender);
};

// Captions, shortcuts, tooltips and ribbon numbers as the users know them, whether the command
// rests while the window is locked, and what runs it.
const CommandDef kCommands[] = {
    {&CommandActions::actionNew, CommandName::New, QT_TRANSLATE_NOOP("qg::CommandActions", "&New"), "Ctrl+N",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Create a new empty file"), 22, "document-new",
     Locked::Stays, [](MainWindow &w, QAction *) { w.files()->newFile(); }},
    {&CommandActions::actionOpen, CommandName::Open, QT_TRANSLATE_NOOP("qg::CommandActions", "&Open"), "Ctrl+O",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Open an existing file on disk"), 14, "document-open",
     Locked::Stays, [](MainWindow &w, QAction *) { w.files()->openFile(); }},
    {&CommandActions::actionSave, CommandName::Save, QT_TRANSLATE_NOOP("qg::CommandActions", "&Save"), "Ctrl+S",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Save current file"), 11, "document-save",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.files()->save(); }},
    {&CommandActions::actionSaveAs, CommandName::SaveAs, QT_TRANSLATE_NOOP("qg::CommandActions", "Save &As"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Save current file under a new name"), 12, "document-save-as",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.files()->saveAs(); }},
    {&CommandActions::actionSetPassword, CommandName::SetPassword, QT_TRANSLATE_NOOP("qg::CommandActions", "Set password..."),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Password protect this file"), 15, "password-set",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.protection()->setFilePassword(); }},
    {&CommandActions::actionRemovePassword, CommandName::RemovePassword,
     QT_TRANSLATE_NOOP("qg::CommandActions", "&Remove Password"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Remove the current password"), 16, "password-remove",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.protection()->removeFilePassword(); }},
    {&CommandActions::actionExportCsv, CommandName::ExportCsv, QT_TRANSLATE_NOOP("qg::CommandActions", "To CS&V"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Export to a file with the CSV (Comma Separated Values) format"), 13,
     "document-export",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.interchange()->exportCsv(); }},
    {&CommandActions::actionExportHtml, CommandName::ExportHtml, QT_TRANSLATE_NOOP("qg::CommandActions", "To &HTML"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Export to a file with the HTML format"), 54, "document-export",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.interchange()->exportHtml(); }},
    {&CommandActions::actionImportCsv, CommandName::ImportCsv, QT_TRANSLATE_NOOP("qg::CommandActions", "Import From CSV File"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Import users from CSV file. Same format as exported"), 67,
     "document-import",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.interchange()->importCsvFile(); }},
    {&CommandActions::actionImportHtPassFile, CommandName::ImportHtPassFile,
     QT_TRANSLATE_NOOP("qg::CommandActions", "From .ht&passwd File"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions",
                       "Import users from an existing .HTPasswd file. Only the username can be imported"),
     68, "document-import",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.interchange()->importHtpasswd(); }},
    {&CommandActions::actionImportText, CommandName::ImportText, QT_TRANSLATE_NOOP("qg::CommandActions", "From &Text File"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Import users from text file. Each line is the user name."), 66,
     "document-import",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.interchange()->importUserList(); }},
    {&CommandActions::actionPrint, CommandName::Print, QT_TRANSLATE_NOOP("qg::CommandActions", "Print..."), "Ctrl+P",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Print the current set of sites"), 34, "document-print",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.help()->printList(); }},
    {&CommandActions::actionUndo, CommandName::Undo, QT_TRANSLATE_NOOP("qg::CommandActions", "&Undo"), "Ctrl+Z",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Undo the last change (Ctrl+Z)"), 80, "edit-undo",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.edits()->undo(); }},
    {&CommandActions::actionRedo, CommandName::Redo, QT_TRANSLATE_NOOP("qg::CommandActions", "&Redo"), "Ctrl+Y",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Redo the change undone last (Ctrl+Y)"), 81, "edit-redo",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.edits()->redo(); }},
    {&CommandActions::actionAddUser, CommandName::AddUser, QT_TRANSLATE_NOOP("qg::CommandActions", "&Add User"), "Ctrl+U",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Add a new user to the current selected site"), 18, "list-add-user",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->addOrEditUser(a); }},
    {&CommandActions::actionEditUser, CommandName::EditUser, QT_TRANSLATE_NOOP("qg::CommandActions", "&Edit User"), "Ctrl+E",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Edit current selected user"), 23, "user-edit",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->addOrEditUser(a); }},
    {&CommandActions::actionCloneUser, CommandName::CloneUser, QT_TRANSLATE_NOOP("qg::CommandActions", "Clone User"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Clone current user"), 52, "user-clone",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->addOrEditUser(a); }},
    {&CommandActions::actionDeleteUser, CommandName::DeleteUser, QT_TRANSLATE_NOOP("qg::CommandActions", "&Delete Users"),
     "Ctrl+D", QT_TRANSLATE_NOOP("qg::CommandActions", "Delete current selected user(s)"), 24, "list-remove-user",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.edits()->deleteSelectedUsers(); }},
    {&CommandActions::actionSelectAll, CommandName::SelectAll, QT_TRANSLATE_NOOP("qg::CommandActions", "&Select All"), "Ctrl+A",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Select all users"), 25, "edit-select-all",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.document()->selectAllVisible(); }},
    {&CommandActions::actionCopyUserName, CommandName::CopyUserName, QT_TRANSLATE_NOOP("qg::CommandActions", "Copy &Username"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Username from selected user(s)"), 46, "edit-copy",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->copyUserField(a); }},
    {&CommandActions::actionCopyPassword, CommandName::CopyPassword, QT_TRANSLATE_NOOP("qg::CommandActions", "Copy &Password"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Password from selected user(s)"), 47, "edit-copy",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->copyUserField(a); }},
    {&CommandActions::actionCopyName, CommandName::CopyName, QT_TRANSLATE_NOOP("qg::CommandActions", "Copy &Name"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Name from selected user(s)"), 48, "edit-copy",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->copyUserField(a); }},
    {&CommandActions::actionCopyEmail, CommandName::CopyEmail, QT_TRANSLATE_NOOP("qg::CommandActions", "Copy E&mail/URL"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Copy the Email from selected user(s)"), 49, "edit-copy",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->copyUserField(a); }},
    {&CommandActions::actionFind, CommandName::Find, QT_TRANSLATE_NOOP("qg::CommandActions", "&Search"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Search Users (CTRL+F)"), 17, "system-search",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.view()->setSearchShown(a->isChecked()); }},
    {&CommandActions::actionViewAllUsers, CommandName::ViewAllUsers, QT_TRANSLATE_NOOP("qg::CommandActions", "&All Users"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "View all users (in the current site)"), 26, "view-all-users",
     Locked::Disabled, [](MainWindow &w, QAction *a) { a->setChecked(true); w.view()->setViewFilter(ViewFilter::AllUsers); }},
    {&CommandActions::actionEnabledUsers, CommandName::EnabledUsers, QT_TRANSLATE_NOOP("qg::CommandActions", "Enabled Users"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "View only enabled users (in the current site)"), 27,
     "view-enabled-users",
     Locked::Disabled, [](MainWindow &w, QAction *a) { a->setChecked(true); w.view()->setViewFilter(ViewFilter::EnabledUsers); }},
    {&CommandActions::actionDisabledUsers, CommandName::DisabledUsers,
     QT_TRANSLATE_NOOP("qg::CommandActions", "&Disabled Users"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "View only disabled users (in the current site)"), 28,
     "view-disabled-users",
     Locked::Disabled, [](MainWindow &w, QAction *a) { a->setChecked(true); w.view()->setViewFilter(ViewFilter::DisabledUsers); }},
    {&CommandActions::actionHidePasswords, CommandName::HidePasswords,
     QT_TRANSLATE_NOOP("qg::CommandActions", "Hide Passwords"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Hide passwords from the user list"), 35, "view-hide-passwords",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.view()->passwordHidingToggled(); }},
    {&CommandActions::actionViewStatusBar, CommandName::ViewStatusBar, QT_TRANSLATE_NOOP("qg::CommandActions", "&Status Bar"),
     "", QT_TRANSLATE_NOOP("qg::CommandActions", "Show or hide the Status Bar"), 29, "view-statusbar",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.toggleStatusBar(); }},
    {&CommandActions::actionPreferences, CommandName::Preferences, QT_TRANSLATE_NOOP("qg::CommandActions", "&Preferences"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Open the Preferences dialog"), 30, "preferences-system",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.editPreferences(); }},
    {&CommandActions::actionCreatePassFile, CommandName::CreatePassFile,
     QT_TRANSLATE_NOOP("qg::CommandActions", "Create htpasswd"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Create the HTPasswd File of the current site"), 31, "htpasswd-create",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.publish()->createHtpasswd(); }},
    {&CommandActions::actionUploadPassFile, CommandName::UploadPassFile,
     QT_TRANSLATE_NOOP("qg::CommandActions", "Upload htpasswd"), "",
     QT_TRANSLATE_NOOP(
         "qg::CommandActions",
         "Upload the HTPasswd File to the current site. If defined it will also be saved in the local folder"),
     53, "htpasswd-upload",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.publish()->uploadHtpasswd(); }},
    {&CommandActions::actionCheckDeployedFiles, CommandName::CheckDeployedFiles,
     QT_TRANSLATE_NOOP("qg::CommandActions", "Check Deployed Files"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions",
                       "Compare the deployed .htpasswd files of the selected sites with their active users"),
     91, "htpasswd-check",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.publish()->checkDeployedFiles(); }},
    {&CommandActions::actionAddSite, CommandName::AddSite, QT_TRANSLATE_NOOP("qg::CommandActions", "Add &Site..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Add a new site"), 36, "site-add",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->addOrEditSite(a); }},
    {&CommandActions::actionEditSite, CommandName::EditSite, QT_TRANSLATE_NOOP("qg::CommandActions", "Edit Sit&e..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Edit current selected site"), 38, "site-edit",
     Locked::Disabled, [](MainWindow &w, QAction *a) { w.edits()->addOrEditSite(a); }},
    {&CommandActions::actionDeleteSite, CommandName::DeleteSite, QT_TRANSLATE_NOOP("qg::CommandActions", "Delete Si&te..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions",
                       "Delete Current Site. Note: Deleting the current site will delete all users in it"),
     37, "site-delete",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.edits()->deleteSelectedSite(); }},
    {&CommandActions::actionMoveSiteUp, CommandName::MoveSiteUp, QT_TRANSLATE_NOOP("qg::CommandActions", "Move Up"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Move Site Up"), 64, "go-up",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.edits()->moveSiteUp(); }},
    {&CommandActions::actionMoveSiteDown, CommandName::MoveSiteDown, QT_TRANSLATE_NOOP("qg::CommandActions", "Move Down"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Move Site Down"), 65, "go-down",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.edits()->moveSiteDown(); }},
    {&CommandActions::actionCollapseAll, CommandName::CollapseAll, QT_TRANSLATE_NOOP("qg::CommandActions", "Collapse All"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Collapse all sites"), 57, "view-list-tree-collapse",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.document()->fullCollapse(); }},
    {&CommandActions::actionExpandAll, CommandName::ExpandAll, QT_TRANSLATE_NOOP("qg::CommandActions", "Expand All"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Expand all sites"), 58, "view-list-tree-expand",
     Locked::Disabled, [](MainWindow &w, QAction *) { w.document()->fullExpand(); }},
    {&CommandActions::actionHelp, CommandName::Help, QT_TRANSLATE_NOOP("qg::CommandActions", "Help"), "F1",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Show the Help file"), 60, "help-contents",
     Locked::Stays, [](MainWindow &w, QAction *) { w.help()->showHelp(); }},
    {&CommandActions::actionHelp2, CommandName::Help2, QT_TRANSLATE_NOOP("qg::CommandActions", "Help"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Show the Help file"), 70, "help-contents",
     Locked::Stays, [](MainWindow &w, QAction *) { w.help()->showHelp(); }},
    {&CommandActions::actionQuillgateOnTheWeb, CommandName::QuillgateOnTheWeb,
     QT_TRANSLATE_NOOP("qg::CommandActions", "Quillgate On The Web"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "More information on Quillgate On The Web"), 71, "internet-web-browser",
     Locked::Stays, [](MainWindow &w, QAction *) { w.help()->openWebPage(); }},
    {&CommandActions::actionCheckNewVersion, CommandName::CheckNewVersion,
     QT_TRANSLATE_NOOP("qg::CommandActions", "Check for a new version of &Quillgate"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Check for a new version of Quillgate"), 72, "system-software-update",
     Locked::Stays, [](MainWindow &w, QAction *) { w.help()->checkForNewVersion(); }},
    {&CommandActions::actionAbout, CommandName::About, QT_TRANSLATE_NOOP("qg::CommandActions", "About..."), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Show information about Quillgate"), 21, "help-about",
     Locked::Stays, [](MainWindow &w, QAction *) { w.help()->showAbout(); }},
    {&CommandActions::actionClose, CommandName::Close, QT_TRANSLATE_NOOP("qg::CommandActions", "&Close"), "",
     QT_TRANSLATE_NOOP("qg::CommandActions", "Close Quillgate"), 20, "application-exit",
     Locked::Stays, [](MainWindow &w, QAction *) { w.close(); }},
    {&CommandActions::actionCopy, CommandName::Copy, QT_TRANSLATE_NOOP("qg::CommandActions", "Copy"), "", "", 50, "edit-copy",
     Locked::Disabled, nullptr},
};

} // namespace

// Returns the actions in table order, one entry per row, including actionCopy, which has no
// handler. The list is built anew on each call, and the pointers in it still belong to the widget
// given to create(), so callers must not delete them.
QList<QAction *> CommandActions::all() const {
    QList<QAction *> list;
    // The dot binds tighter than ->*, so d.member is read first and then applied to this object;
    // no extra parentheses are needed.
    for (const CommandDef &d : kCommands)
        list.append(this->*d.member);
    return list;
}

// Picks the rows marked Disabled: Save is in the list, New is not. It changes no action itself;
// disabling and enabling them is left to the caller. Because the mark is part of the row, a new
// command cannot be added to the table without a choice about the lock being made in the same
// place.
QList<QAction *> CommandActions::lockList() const {
    QList<QAction *> list;
    for (const CommandDef &d : kCommands)
        if (d.whileLocked == Locked::Disabled)
            list.append(this->*d.member);
    return list;
}

// Searches all actions for an exact, case-sensitive match of the object name and returns the first
// one. Entries that are still null are skipped. An unknown name gives null, so a caller working
// with names from outside the table, such as stored ones, has to check the result.
QAction *CommandActions::byName(const QString &objectName) const {
    for (QAction *a : all())
        if (a && a->objectName() == objectName)
            return a;
    return nullptr;
}

// Gives 0 both for a null action and for one that lacks the property, because an invalid QVariant
// converts to 0. For the Save action it gives 11, the number in its row.
int ribbonNumber(const QAction *action) {
    return action ? action->property("ribbon").toInt() : 0;
}

// Makes one action per row, then adds what the table has no column for. The owner becomes the
// parent of the actions, so they live as long as it does. Call it once per object: a second call
// would point the members at new actions while the first ones stayed on the owner with the same
// shortcuts, and Qt treats a key claimed twice as ambiguous.
void CommandActions::create(QWidget *owner) {
    for (const CommandDef &d : kCommands) {
        // The text is translated at this moment and then kept, so the translator has to be
        // installed before create() runs; one installed later does not alter actions that already
        // exist.
        auto *a = new QAction(QCoreApplication::translate("qg::CommandActions", d.caption), owner);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setToolTip(*d.tooltip ? QCoreApplication::translate("qg::CommandActions", d.tooltip) : QString());
        a->setProperty("ribbon", d.ribbon);
        a->setIcon(Theme::icon(QString::fromLatin1(d.icon)));
        // The first character of an empty string is the terminating zero, so this skips rows
        // without a key.
        if (*d.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
        // The menus show icons too; the list's shortcuts act wherever the window has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
        // Stored before the loop ends because the code below it addresses the actions through
        // their named members.
        this->*d.member = a;
        // A shortcut works only while its action belongs to some widget. Adding each action to the
        // owner keeps keys such as Ctrl+Z working even when the action is in no visible menu or
        // bar.
        owner->addAction(a);
    }

    // The rest treats single commands and has to follow the loop, which creates them. Find must be
    // checkable because its handler passes isChecked() on as the wanted visibility of the search;
    // without this the value would stay false and the command could not open it. Qt flips the tick
    // before it emits triggered, so the handler sees the new state.
    actionFind->setCheckable(true);
    actionHidePasswords->setCheckable(true);
    actionViewStatusBar->setCheckable(true);
    // An action group is exclusive by default: ticking one of the three filters clears the other
    // two, so exactly one is ticked once the first has been set below.
    auto *views = new QActionGroup(owner);
    for (QAction *a : {actionViewAllUsers, actionEnabledUsers, actionDisabledUsers}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    // Matches the unfiltered view. Setting the tick emits toggled but not triggered, so no filter
    // handler runs through it.
    actionViewAllUsers->setChecked(true);
    // Both redo keys of the desktops: Ctrl+Y, and Ctrl+Shift+Z beside Ctrl+Z.
    actionRedo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    // Help has F1 once; the second help command shows in the menu only.
    actionHelp2->setShortcut({});
    // With kUpdateCheckBuilt false the action is hidden, not left out. Its member still points to
    // a real action, so code that places, finds or connects it needs no special case.
    actionCheckNewVersion->setVisible(kUpdateCheckBuilt);
}

// Needs the actions from create() and a window that is not null, since the handlers take it by
// reference. Call it once, because connecting again would run each command twice per click. The
// method is const: it reads the member pointers and leaves them as they are.
void CommandActions::connectHandlers(MainWindow *window) const {
    for (const CommandDef &d : kCommands) {
        QAction *a = this->*d.member;
        // A row without a handler, which is actionCopy, stays unconnected. The connection uses
        // triggered and not toggled, so the filter handlers can call setChecked(true) without
        // starting themselves again. The action and the function pointer are captured by value
        // because both loop variables are gone when the command runs. Passing the action along
        // lets shared handlers tell their callers apart: adding, editing and cloning a user all
        // end in addOrEditUser(). With the window as context object, Qt drops the connection when
        // the window is destroyed.
        if (d.handler)
            QObject::connect(a, &QAction::triggered, window, [window, a, run = d.handler] { run(*window, a); });
    }
}

} // namespace qg
