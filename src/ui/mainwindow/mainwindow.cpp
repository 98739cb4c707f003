/*
 * Builds the main window and keeps its caption, commands, status bar, theme and lock in step with
 * the open project. The constructor makes the view and the shared state, then hands both to the
 * command objects in one Workspace; these do the work of their areas. Signals from the view and
 * the document come back here to refresh the commands and the status text. While m_locked is set,
 * those refreshes hold back so that nothing under the lock panel is revealed or enabled.
 * applyViewSettings brings the stored settings into the widgets, and finishClose gathers and saves
 * them once.
 */
#include "ui/mainwindow/mainwindow.h"

#include "app/settings.h"
#include "file/filelock.h"
#include "model/documentchange.h"
#include "model/sort.h"
#include "ui/common/desktopshell.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/commandnames.h"
#include "ui/mainwindow/commandstates.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/mainwindow/edithistory.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/helpcommands.h"
#include "ui/mainwindow/interchangecommands.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/protectioncommands.h"
#include "ui/mainwindow/publishcommands.h"
#include "ui/style/theme.h"
#include "ui/widgets/columnlayout.h"
#include "ui/widgets/commandbar.h"
#include "ui/widgets/lockpanel.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/widgets/usertreeview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

namespace qg {

namespace {

// "Ctrl+D" as the desktop writes it; the tooltip names the first shortcut only.
QString shortcutText(const QAction *a) {
    // An action without a shortcut gives an empty string, by which createKeys knows to leave its
    // tooltip alone.
    return a->shortcut().toString(QKeySequence::NativeText);
}

} // namespace

MainOptions MainOptions::from(const AppSettings &settings, bool desktopDark) {
    MainOptions o;
    o.clickOnEmail = settings.options.clickOnEmail;
    // Any value other than 0 and 2 means light: theme 1 on a dark desktop gives false, theme 0 on
    // the same desktop gives true.
    o.darkTheme = settings.options.theme == 2 || (settings.options.theme == 0 && desktopDark);
    o.showStatusBar = settings.options.showStatusBar;
    o.searchDown = settings.searchDown;
    o.hidePasswords = settings.hidePasswordsChecked();
    o.webPageUrl = settings.options.webPageUrl;
    return o;
}

// The create calls depend on each other. createCommands passes on the view from createCentral,
// createProtection needs the bottom bar and the protection commands, and createKeys extends the
// application menu made by createRibbon and connects to the editing commands.
MainWindow::MainWindow(QWidget *parent, const MainOptions &options)
    : QMainWindow(parent), m_document(new Document(this)), m_project(new Project(*m_document, this)),
      m_options(options) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(Theme::icon(QStringLiteral("quillgate")));

    m_actions.create(this);
    createCentral();
    createCommands();
    createRibbon();
    createProtection();
    createKeys();
    m_actions.connectHandlers(this);

    // Ctrl+F belongs to the whole application; it only ever opens the search.
    auto *find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::ApplicationShortcut);
    connect(find, &QShortcut::activated, this, &MainWindow::showSearch);
    auto *next = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Tab")), this);
    connect(next, &QShortcut::activated, this, [this] { m_view->selectNextTab(false); });
    // Shift+Tab can arrive as the separate key Backtab, depending on the platform, so both
    // spellings are bound.
    for (const char *seq : {"Ctrl+Shift+Tab", "Ctrl+Shift+Backtab"}) {
        auto *prev = new QShortcut(QKeySequence(QString::fromLatin1(seq)), this);
        connect(prev, &QShortcut::activated, this, [this] { m_view->selectNextTab(true); });
    }

    m_actions.actionHidePasswords->setChecked(m_options.hidePasswords);
    m_actions.actionViewStatusBar->setChecked(m_options.showStatusBar);
    m_bottomBar->setVisible(m_options.showStatusBar);
    m_actions.actionFind->setChecked(m_options.searchDown);
    m_view->searchBar()->setVisible(m_options.searchDown);
    applyStyle(m_options.darkTheme);
    m_view->columnLayout()->widenToTypical(); // movable columns, the header popup, widths that fit the font

    // Runs once all parts exist, since it goes through the view, the history, the caption and the
    // status bar.
    newDocument();
    // applyPlacement keeps this size when the settings hold no width or height.
    resize(1240, 700);
    setAcceptDrops(true);
    connect(m_commandBar, &CommandBar::recentFileChosen, m_files, &FileCommands::openRecentFile);
    connect(m_files, &FileCommands::recentFilesChanged, m_commandBar, &CommandBar::setRecentFiles);
}

MainWindow::~MainWindow() = default;

void MainWindow::createCentral() {
    m_view = new ProjectView(m_document, m_actions, m_options, this);
    connect(m_view, &ProjectView::stateChanged, this, &MainWindow::updateActions);
    connect(m_view, &ProjectView::focusChanged, this, &MainWindow::updateStatusBar);
    connect(m_view, &ProjectView::editRequested, this, [this] {
        // Double click and Enter edit a user, as the command would.
        Node *n = m_document->getFirstSelected();
        // Sites and an empty selection are passed over here. Going through the action means that a
        // double click cannot edit while the command is disabled.
        if (n && !n->isSite() && m_actions.actionEditUser->isEnabled())
            m_actions.actionEditUser->trigger();
    });
    setCentralWidget(m_view);

    // The bar under the list: the site tabs and, at its right end, the status text.
    auto *bar = new QStatusBar(this);
    bar->setSizeGripEnabled(true);
    // The stretch factor gives the tabs all the width that the permanent widgets on the right
    // leave over.
    bar->addWidget(m_view->siteTabs(), 1);
    m_statusLabel = new QLabel(bar);
    m_statusLabel->setObjectName(QStringLiteral("statusPanel"));
    m_statusLabel->setMinimumWidth(160);
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addPermanentWidget(m_statusLabel);
    setStatusBar(bar);
    m_bottomBar = bar;
}

// The history applies its steps through the editing commands, which record them.
void MainWindow::createCommands() {
    // The history is made before m_edits, which the function looks up only when it is called. No
    // step may be applied until createCommands has finished.
    m_history = new EditHistory([this](DocumentChange &change, bool forward) { m_edits->applyHistoryStep(change, forward); },
                                this);
    // Settings, options, actions and the file dialog are handed over as pointers to this window's
    // own members, so a later change to them here is seen through the workspace as well.
    Workspace ws;
    ws.document = m_document;
    ws.project = m_project;
    ws.view = m_view;
    ws.history = m_history;
    ws.settings = &m_settings;
    ws.options = &m_options;
    ws.fileDialog = &m_fileDialog;
    ws.actions = &m_actions;
    ws.dialogParent = this;
    ws.frame = this;
    // Editing and file commands come first because the interchange and protection commands take
    // them as arguments.
    m_edits = new EditCommands(ws, this);
    m_files = new FileCommands(ws, this);
    m_protection = new ProtectionCommands(ws, m_files, this);
    m_interchange = new InterchangeCommands(ws, m_edits, this);
    m_publish = new PublishCommands(ws, this);
    m_help = new HelpCommands(ws, this);
    connect(m_view, &ProjectView::usersDropped, m_edits, &EditCommands::dropSelectedUsers);
}

void MainWindow::createRibbon() {
    m_commandBar = new CommandBar(this);
    const CommandActions &c = m_actions;

    QMenu *app = m_commandBar->appMenu();
    app->addActions({c.actionNew, c.actionOpen, c.actionSave, c.actionSaveAs});
    app->addSeparator();
    QMenu *pass = app->addMenu(Theme::icon(QStringLiteral("password-set")), tr("Password protect"));
    // createKeys searches the application menu for the number 41 to add the Lock command here, so
    // the two places must agree.
    pass->menuAction()->setProperty("ribbon", 41);
    pass->addActions({c.actionSetPassword, c.actionRemovePassword});
    QMenu *io = app->addMenu(Theme::icon(QStringLiteral("document-export")), tr("Import / Export"));
    io->menuAction()->setToolTip(tr("Export data to an external format"));
    io->menuAction()->setProperty("ribbon", 42);
    io->addSection(tr("Export To File"));
    io->addActions({c.actionExportCsv, c.actionExportHtml});
    io->addSection(tr("Import From File"));
    io->addActions({c.actionImportCsv, c.actionImportHtPassFile, c.actionImportText});
    app->addAction(c.actionPrint);
    QMenu *help = app->addMenu(Theme::icon(QStringLiteral("help-contents")), tr("Help"));
    help->menuAction()->setProperty("ribbon", 69);
    help->addAction(c.actionHelp2);
    help->addSeparator();
    help->addActions({c.actionQuillgateOnTheWeb, c.actionCheckNewVersion});
    help->addSeparator();
    help->addAction(c.actionAbout);
    app->addSeparator();
    app->addAction(c.actionClose);

    const QString home = tr("Home");
    CommandGroup *users = m_commandBar->addGroup(home, tr("Users"));
    users->addLarge(c.actionEditUser);
    users->addLarge(c.actionAddUser);
    users->addLarge(c.actionCloneUser);
    users->addLarge(c.actionDeleteUser);
    QToolButton *copy =
        users->addLargeMenu(tr("Copy"), Theme::icon(QStringLiteral("edit-copy")),
                            {c.actionCopyUserName, c.actionCopyPassword, c.actionCopyName, c.actionCopyEmail}, QStringLiteral("C"));
    // The button opens a menu and stands for no single action, so it takes its enabled state from
    // actionCopy, which updateActions sets together with the four copy commands. Naming the button
    // as context ends the connection with it.
    connect(c.actionCopy, &QAction::changed, copy, [copy, a = c.actionCopy] { copy->setEnabled(a->isEnabled()); });
    users->addLarge(c.actionSelectAll);
    CommandGroup *edit = m_commandBar->addGroup(home, tr("Edit"));
    // The bar keeps the plain captions: the step's name ("Undo Edit Site") would widen the group
    // and move every command right of it. The tooltips name the step.
    edit->addSmall(c.actionUndo, c.actionUndo->text());
    edit->addSmall(c.actionRedo, c.actionRedo->text());
    m_commandBar->addGroup(home, tr("Search"))->addLarge(c.actionFind);
    CommandGroup *tools = m_commandBar->addGroup(home, tr("Tools"));
    tools->addLarge(c.actionUploadPassFile);
    tools->addLarge(c.actionCreatePassFile);
    tools->addLarge(c.actionCheckDeployedFiles);
    CommandGroup *view = m_commandBar->addGroup(home, tr("View"));
    for (QAction *a :
         {c.actionViewAllUsers, c.actionEnabledUsers, c.actionDisabledUsers, c.actionHidePasswords, c.actionViewStatusBar})
        view->addSmall(a);
    view->addLarge(c.actionPreferences);
    CommandGroup *sites = m_commandBar->addGroup(home, tr("Sites"));
    sites->addLarge(c.actionEditSite);
    sites->addLarge(c.actionAddSite);
    sites->addLarge(c.actionDeleteSite);
    sites->addSmall(c.actionMoveSiteUp);
    sites->addSmall(c.actionMoveSiteDown);
    m_commandBar->setHelpAction(c.actionHelp);

    m_commandBar->setQuickAccessCandidates(
        {c.actionNew, c.actionOpen, c.actionSave, c.actionSaveAs, c.actionFind, c.actionAddUser, c.actionEditUser, c.actionCloneUser,
         c.actionDeleteUser, c.actionCreatePassFile, c.actionUploadPassFile, c.actionCheckDeployedFiles, c.actionPrint, c.actionSelectAll, c.actionAddSite,
         c.actionEditSite, c.actionHidePasswords, c.actionPreferences, c.actionUndo, c.actionRedo},
        {QLatin1String(CommandName::New), QLatin1String(CommandName::Open), QLatin1String(CommandName::Save),
         QLatin1String(CommandName::SaveAs), QLatin1String(CommandName::Find), QLatin1String(CommandName::AddUser),
         QLatin1String(CommandName::EditUser), QLatin1String(CommandName::CloneUser),
         QLatin1String(CommandName::DeleteUser), QLatin1String(CommandName::CreatePassFile),
         QLatin1String(CommandName::UploadPassFile)});
    m_commandBar->loadQuickAccess(getRibbonSettingsFileName());
    // The bar takes the place of the menu bar, and the main window becomes its owner.
    setMenuWidget(m_commandBar);
}

bool MainWindow::isDirty() const {
    return m_project->isModified();
}

// Puts the title together from the project's state: a changed read-only file named "sites" gives
// "sites* - Read-Only - Quillgate". The protection text and the commands depend on the same state,
// so they are refreshed along with it.
void MainWindow::updateCaption() {
    const QString path = m_project->path();
    const QString name = path.isEmpty() ? tr("Untitled") : QFileInfo(path).fileName();
    const QString readOnly = isReadOnlyFile(path) ? tr(" - Read-Only") : QString();
    setWindowTitle(name + (m_project->isModified() ? QStringLiteral("*") : QString()) + readOnly +
                   QStringLiteral(" - Quillgate"));
    updateProtectionStatus();
    updateActions();
}

void MainWindow::newDocument() {
    // The old content goes first, so lifting the lock panel afterwards does not bring the
    // protected users back on screen. The project is closed before the caption is rebuilt, which
    // would otherwise still show the old path.
    m_document->newDocument();
    if (m_locked) // a new document is not the one the lock protected
        lockWindow(false);
    m_project->close();
    // The recorded steps belong to the content just discarded and must not be applied to the new
    // document.
    m_history->clear();
    m_view->updateSiteTabs(true);
    updateCaption();
    updateStatusBar();
}

void MainWindow::setDirty(bool dirty) {
    m_edits->setModified(dirty);
}

void MainWindow::updateActions() {
    // Leaves the commands as lockCommands set them. Any refresh missed meanwhile is made up when
    // the lock is lifted.
    if (m_locked)
        return;
    CommandContext context;
    // The view and the history can still be null when a signal arrives during construction, so tab
    // 0 and "nothing to undo" stand in for them.
    context.tabIndex = m_view ? m_view->currentSiteTab() : 0;
    context.canUndo = m_history && m_history->canUndo();
    context.canRedo = m_history && m_history->canRedo();
    const CommandStates s = commandStates(*m_document, *m_project, context);
    // An empty optional means that the state has no say over this action, which then keeps what it
    // had. The null test covers actionLock before createKeys has made it.
    const auto apply = [](QAction *a, std::optional<bool> enabled) {
        if (a && enabled)
            a->setEnabled(*enabled);
    };
    apply(m_actions.actionDeleteUser, s.deleteUser);
    apply(m_actions.actionEditUser, s.editUser);
    apply(m_actions.actionCloneUser, s.cloneUser);
    for (QAction *a : {m_actions.actionCopyUserName, m_actions.actionCopyPassword, m_actions.actionCopyName,
                       m_actions.actionCopyEmail, m_actions.actionCopy})
        apply(a, s.copyUserFields);
    apply(m_actions.actionDeleteSite, s.deleteSite);
    apply(m_actions.actionEditSite, s.editSite);
    apply(m_actions.actionUploadPassFile, s.uploadHtpasswd);
    apply(m_actions.actionCheckDeployedFiles, s.checkDeployedFiles);
    apply(m_actions.actionRemovePassword, s.removePassword);
    // Locking is offered exactly when a password can be removed, so both share one state.
    apply(m_actions.actionLock, s.removePassword);
    apply(m_actions.actionSave, s.save);
    apply(m_actions.actionMoveSiteUp, s.moveSite);
    apply(m_actions.actionMoveSiteDown, s.moveSite);
    if (m_history) {
        apply(m_actions.actionUndo, s.undo);
        apply(m_actions.actionRedo, s.redo);
    }
}

void MainWindow::lockCommands(bool locked) {
    // Must be set before updateActions is called below, which returns at once while the flag is
    // still true.
    m_locked = locked;
    for (QAction *a : m_actions.lockList())
        a->setEnabled(!locked);
    // The loop has enabled the whole list, including commands that do not fit the present
    // selection or history; this pass disables those again.
    if (!locked)
        updateActions();
}

void MainWindow::applyTheme(bool dark) {
    m_options.darkTheme = dark;
    // The whole application takes the theme: the dialogs opened from here match the window.
    Theme::apply(dark ? ThemeKind::Dark : ThemeKind::Light);
    m_view->applyTheme(dark);
}

void MainWindow::headerClicked(int column) {
    m_view->headerClicked(column);
}

void MainWindow::updateSiteTabs(bool reset) {
    m_view->updateSiteTabs(reset);
}

void MainWindow::updateStatusBar() {
    // The lock panel hides the file's content, and the user count is part of it.
    if (m_locked) {
        // Comes before the other cases, so no later refresh can put the user count back while the
        // panel is up.
        m_statusLabel->clear();
        return;
    }
    // The path decides and not the content: a new project with users in it still reads "No file
    // loaded" until it has been saved.
    if (m_project->path().isEmpty()) {
        m_statusLabel->setText(tr(" No file loaded"));
        return;
    }
    Node *n = m_document->getFirstSelected();
    // With nothing selected there is no current site to count, and the previous text stays.
    if (!n)
        return;
    const int count = Document::getNumberOfChilds(n);
    // The noun is chosen apart from the number: 1 gives "user", while 0 and 5 give "users".
    m_statusLabel->setText(tr(" %1 %2 in current site")
                             .arg(count)
                             .arg(count == 1 ? tr("user") : tr("users")));
}

// The text lasts until the next updateStatusBar replaces it. The leading space lines it up with
// the texts set there.
void MainWindow::showStatus(const QString &text) {
    m_statusLabel->setText(text.isEmpty() ? QString() : u' ' + text);
}

void MainWindow::showSearch() {
    // The search can also be asked for from code, as startupActions does, so disabling the
    // shortcut during a lock is not enough.
    if (m_locked)
        return;
    // finishClose stores this check mark as the search bar's state for the next start, so it has
    // to follow the bar.
    m_actions.actionFind->setChecked(true);
    m_view->showSearch();
}

void MainWindow::toggleStatusBar() {
    // The action already carries its new state here; this method applies it and does not flip it
    // again.
    const bool show = m_actions.actionViewStatusBar->isChecked();
    m_options.showStatusBar = show;
    m_bottomBar->setVisible(show);
    // A hidden tab row must not leave sites filtered out of sight.
    if (!show && m_view->currentSiteTab() > 0)
        m_view->setCurrentSiteTab(0);
}

void MainWindow::createProtection() {
    m_lockPanel = new LockPanel(centralWidget());
    // The panel lies over the central widget outside any layout, so its size has to be set by
    // hand, here and again at each lock.
    m_lockPanel->setGeometry(centralWidget()->rect());
    connect(m_lockPanel, &LockPanel::clicked, m_protection, &ProtectionCommands::unlockRequested);
    m_protectionLabel = new QLabel(m_bottomBar);
    m_protectionLabel->setObjectName(QStringLiteral("protectionPanel"));
    // Being added after the status text, the label stands to the right of it.
    if (auto *bar = qobject_cast<QStatusBar *>(m_bottomBar))
        bar->addPermanentWidget(m_protectionLabel);
    updateProtectionStatus();
}

void MainWindow::updateProtectionStatus() {
    // The label is made late in construction, and caption updates may ask for a refresh before
    // that.
    if (!m_protectionLabel)
        return;
    if (m_project->password().isEmpty()) {
        m_protectionLabel->clear();
        m_protectionLabel->setToolTip(QString());
        m_protectionLabel->hide();
        return;
    }
    // Whatever is not AES-256 is shown as the legacy encryption.
    const bool aes = m_project->protection() == FileProtection::Aes256;
    m_protectionLabel->setText(aes ? tr("Protected: AES-256") : tr("Protected: legacy ZIP encryption (weak)"));
    m_protectionLabel->setToolTip(aes ? tr("The file password protects this file with AES-256.")
                                      : tr("The traditional ZIP encryption keeps casual eyes out, but its keys "
                                           "can be recovered from a few known bytes. Set Password can change it."));
    m_protectionLabel->show();
}

void MainWindow::lockWindow(bool lock) {
    // Nothing under the panel takes input while locked: the search box, the list and the site
    // tabs are disabled (so neither Tab nor a click reaches them) and the tabs, which name the
    // sites, are hidden. The keys bound outside the commands (Ctrl+F, Ctrl+Tab) rest as well.
    m_view->setLocked(lock);
    // The property marks the shortcuts that the lock itself turned off, so unlocking leaves alone
    // those disabled for another reason. A second lock in a row skips the disabled ones and keeps
    // their marks.
    const char *held = "heldByLock";
    // Direct children are enough: the Delete shortcut belongs to the list, which is disabled with
    // the view.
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
            // The window may have been resized since the panel was last shown. It is then raised
            // above its siblings and given the focus, so that typing reaches the panel and not a
            // widget below.
            m_lockPanel->setGeometry(centralWidget()->rect());
            m_lockPanel->raise();
            m_lockPanel->setFocus();
        }
    }
    // Sets m_locked, which updateStatusBar reads next; in the other order the user count would
    // stay visible after locking.
    lockCommands(lock);
    updateStatusBar();
    // Comes last, when the commands and the status bar are back to normal.
    if (!lock)
        m_files->resumeHandOver();
}

void MainWindow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto *e = static_cast<QWindowStateChangeEvent *>(event);
        const bool wasMinimized = e->oldState() & Qt::WindowMinimized;
        const bool isMinimized = windowState() & Qt::WindowMinimized;
        // Old and new state are compared so that only a real change counts: going from maximised
        // to normal reaches neither branch.
        if (isMinimized && !wasMinimized) {
            // Both states are looked at, because the maximised flag may be present in either one.
            // activateFromSecondInstance uses the result to bring the window back as it was.
            m_maximizedBeforeMinimize = (e->oldState() | windowState()) & Qt::WindowMaximized;
            m_protection->windowMinimized();
        }
        else if (wasMinimized && !isMinimized)
            m_protection->windowRestored();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::createKeys() {
    // Ctrl+C in the list copies the password, as in the password managers users know. The key
    // belongs to the list alone: in the search box and the dialogs it goes on copying text.
    m_actions.actionCopyPassword->setShortcut(QKeySequence::Copy);
    // A widget shortcut works only while a widget holding the action has the focus. The action
    // therefore leaves the window and is added to the list.
    m_actions.actionCopyPassword->setShortcutContext(Qt::WidgetShortcut);
    removeAction(m_actions.actionCopyPassword);
    m_view->treeView()->addAction(m_actions.actionCopyPassword);
    m_actions.actionClose->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Q"))});

    m_actions.actionLock = new QAction(tr("&Lock"), this);
    m_actions.actionLock->setObjectName(QLatin1String(CommandName::Lock));
    m_actions.actionLock->setToolTip(tr("Lock the window of this password-protected file"));
    m_actions.actionLock->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    m_actions.actionLock->setShortcutContext(Qt::WindowShortcut);
    // The window must hold the action itself for Ctrl+L to work without the menu being open.
    addAction(m_actions.actionLock);
    connect(m_actions.actionLock, &QAction::triggered, m_protection, &ProtectionCommands::lockNow);
    // Beside Set and Remove Password in the application menu.
    for (QAction *item : m_commandBar->appMenu()->actions())
        if (ribbonNumber(item) == 41 && item->menu())
            item->menu()->addAction(m_actions.actionLock);

    // Delete acts on the list only: in the search box it deletes text.
    auto *del = new QShortcut(QKeySequence(QKeySequence::Delete), m_view->treeView());
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, m_edits, &EditCommands::deleteSelectionByKey);

    // Runs after the shortcuts above are set, since it writes them into the tooltips. The lock
    // action was made after the others and has to be appended by hand.
    QList<QAction *> actions = m_actions.all();
    actions.append(m_actions.actionLock);
    for (QAction *a : std::as_const(actions)) {
        const QString keys = shortcutText(a);
        // A tooltip that already names its keys stays as it is; others become, for example, "Lock
        // the window of this password-protected file (Ctrl+L)".
        if (!keys.isEmpty() && !a->toolTip().contains(keys, Qt::CaseInsensitive))
            a->setToolTip(tr("%1 (%2)").arg(a->toolTip().trimmed(), keys));
    }

    // A click that only changes the selection (the focused row stays) moves the count as well.
    connect(m_document, &Document::contentChanged, this, &MainWindow::refreshStatusSoon);
    connect(m_document, &Document::selectionChanged, this, &MainWindow::refreshStatusSoon);
}

// Gathers a burst of signals into one refresh: if selecting 500 rows sends 500 signals, the text
// is still set once, on the next pass of the event loop.
void MainWindow::refreshStatusSoon() {
    if (m_statusRefreshQueued)
        return;
    m_statusRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a change arriving during it can queue another
        // refresh.
        m_statusRefreshQueued = false;
        updateStatusBar();
    });
}

void MainWindow::applyPlacement() {
    WindowPlacement p = m_settings.placement;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // Zero or less means that no size was stored, and the window keeps its present one.
    if (p.width <= 0)
        p.width = width();
    if (p.height <= 0)
        p.height = height();
    // A size saved on a larger screen, or a position saved on a screen that is gone, must not
    // put the window out of reach: it is cut to the available area and moved into it.
    p.width = std::min(p.width, screen.width());
    // Both sizes must be cut before the clamps below: with a window larger than the screen, the
    // upper bound would fall under the lower one, which std::clamp does not allow.
    p.height = std::min(p.height, screen.height());
    // Centres with the size already cut: a 1240 wide window on a 1920 wide area starting at 0 gets
    // its left edge at 340.
    if (p.left == kPlacementUnset)
        p.left = screen.left() + (screen.width() - p.width) / 2;
    if (p.top == kPlacementUnset)
        p.top = screen.top() + (screen.height() - p.height) / 2;
    // On an area from 0 to 1920, a 1240 wide window stored at 3000 moves to 680, where its right
    // edge just touches the border.
    p.left = std::clamp(p.left, screen.left(), screen.left() + screen.width() - p.width);
    p.top = std::clamp(p.top, screen.top(), screen.top() + screen.height() - p.height);
    // Set before maximising, so that leaving the maximised state later returns to this rectangle.
    setGeometry(p.left, p.top, p.width, p.height);
    // A stored minimised state opens normal: the user would not see the window come up.
    if (p.windowState == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::applyViewSettings() {
    // Missing column keys mean "as the list is now": the design widths and positions.
    m_view->columnLayout()->apply(m_settings.columns);
    // A window already on screen stays where the user has put it.
    if (!isVisible())
        applyPlacement();
    m_options.clickOnEmail = m_settings.options.clickOnEmail;
    // The settings are filled in by now, so the idle lock takes up the stored choice.
    m_protection->restartIdleLock();
    setVisualStyle();
    watchStyleChanges();
    // The list opens sorted as it was left (-1: unsorted).
    m_view->setSort(qBound(-1, m_settings.sortColumn, int(ColumnCount) - 1),
                    m_settings.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void MainWindow::storeViewSettings() {
    m_settings.columns = m_view->columnLayout()->store();
    WindowPlacement p;
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    // Outside the normal state geometry() would give the full-screen or iconified rectangle;
    // normalGeometry() keeps the one to return to.
    const QRect r = normal ? geometry() : normalGeometry();
    p.left = r.left();
    p.top = r.top();
    p.width = r.width();
    p.height = r.height();
    // Minimised is tested first, so a maximised window that was minimised stores 1, which
    // applyPlacement opens as normal. Full screen on its own stores 0.
    p.windowState = windowState() & Qt::WindowMinimized ? 1 : windowState() & Qt::WindowMaximized ? 2 : 0;
    m_settings.placement = p;
}

void MainWindow::setVisualStyle() {
    // The style's own palette is asked, since the application's may already carry the colours of
    // the theme applied before.
    const QPalette standard = QApplication::style()->standardPalette();
    applyStyle(Theme::decide(m_settings.options.theme, standard) == ThemeKind::Dark);
}

void MainWindow::applyStyle(bool dark) {
    const QPalette standard = QApplication::style()->standardPalette();
    // Holds back painting until all colours are set, so the window does not show a mix of the old
    // and the new theme.
    setUpdatesEnabled(false);
    applyTheme(dark); // palette, header drawing, column colours

    // Each part's palette starts from the application's fresh one, so nothing of the previous
    // theme stays behind in a role set here before. Bars are 26 pixels high at 96 dpi.
    const qreal scale = (screen() ? screen()->logicalDotsPerInch() : 96.0) / 96.0;
    m_view->applyStyle(dark, scale, style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this));
    // Read only now, because applyTheme has just replaced the application's palette.
    const QPalette pal = QApplication::palette();
    QPalette bottom = pal;
    bottom.setColor(QPalette::Window, dark ? QColor(0x43, 0x43, 0x43) : standard.color(QPalette::Button));
    bottom.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    m_bottomBar->setPalette(bottom);
    m_bottomBar->setAutoFillBackground(true);
    m_statusLabel->setPalette(bottom);
    // At 144 dpi the scale is 1.5 and the bar becomes 39 pixels high.
    m_bottomBar->setMinimumHeight(int(std::lround(26 * scale)));

    m_view->updateColumnColors();
    // Drawing comes back on whatever happened above, and the whole window repaints.
    setUpdatesEnabled(true);
    update();
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

// "Automatic" follows the desktop while the program runs, and a move to a screen of
// another scale re-applies the sizes.
void MainWindow::watchStyleChanges() {
    // applyViewSettings may run again, and a second set of connections would apply the style
    // several times for one change.
    if (m_styleWatched)
        return;
    m_styleWatched = true;
    auto *watcher = new DesktopStyleWatcher(this);
    connect(watcher, &DesktopStyleWatcher::changed, this, [this] {
        if (m_settings.options.theme == 0)
            setVisualStyle();
    });
    if (QWindow *w = windowHandle()) {
        connect(w, &QWindow::screenChanged, this, [this] { setVisualStyle(); });
    }
    if (QScreen *s = screen())
        connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { setVisualStyle(); });
}

void MainWindow::editPreferences() {
    OptionsChanges changes;
    // A cancelled dialog ends here, before anything is applied.
    if (!executeOptionsDialog(this, m_settings.options, &changes))
        return;
    // changes names the options that need work beyond being stored, so an untouched lock policy or
    // idle timer is not restarted.
    if (changes.lockOpenedFiles)
        m_files->applyLockPolicy();
    if (changes.idleLock)
        m_protection->restartIdleLock();
    // The passive flag is read from Settings.Options by every upload and connection test.
    m_options.clickOnEmail = m_settings.options.clickOnEmail;
    // setVisualStyle refreshes the column colours too, through applyStyle, so the lighter call is
    // needed only when the theme stayed the same.
    if (changes.theme)
        setVisualStyle();
    else
        m_view->updateColumnColors();
}

void MainWindow::loadRecentFiles() {
    m_commandBar->setRecentFiles(m_settings.recentFiles);
}

void MainWindow::postStartupActions() {
    // Queued, so that the start work begins from the event loop and not inside the caller.
    QTimer::singleShot(0, this, &MainWindow::startupActions);
}

void MainWindow::startupActions() {
    QApplication::processEvents(); // let the window paint first
    if (m_settings.searchDown) {
        showSearch();
        m_actions.actionFind->setChecked(true);
    }
    // Follows showSearch, so the list has the focus at the end even when the search bar is open.
    m_view->treeView()->setFocus();
    m_files->openAtStart(m_commandLineFile);
    // Queued as well, which lets openAtStart return before the check begins.
    if (m_settings.options.checkNewVersionStartup)
        QTimer::singleShot(0, m_help, &HelpCommands::startAutomaticUpdateCheck);
}

void MainWindow::activateFromSecondInstance() {
    if (isMinimized()) {
        // Back to what it was before it was minimised: a maximised window comes back maximised.
        Qt::WindowStates state = windowState() & ~Qt::WindowMinimized;
        // The minimised flag was removed above; the maximised one is added back from what
        // changeEvent noted.
        if (m_maximizedBeforeMinimize)
            state |= Qt::WindowMaximized;
        setWindowState(state);
    }
    show();
    raise();
    activateWindow();
    // An open modal dialog blocks the window, so it must come to the front as well or the window
    // would seem not to respond.
    if (QWidget *popup = QApplication::activeModalWidget()) {
        popup->raise();
        popup->activateWindow();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
    // Accepts whatever brings addresses along; whether the first is an existing local file is
    // decided at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    // Only the first address counts, as the window holds one project. A web address gives an empty
    // path here. The path is copied into the queued call because the event is gone by then.
    const QString first = urls.first().toLocalFile();
    if (isExistingFile(first))
        // After the drop has finished, so the dragging program is not kept waiting by a prompt.
        QTimer::singleShot(0, this, [this, first] { m_files->loadFile(first); });
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // A refusal keeps the window open, with nothing stored yet and the file lock still held.
    if (!m_files->confirmSave()) {
        event->ignore();
        return;
    }
    finishClose();
    (void)m_commandBar->saveQuickAccess(getRibbonSettingsFileName());
    event->accept();
    // Sent last, when the settings are stored and the close has been accepted.
    emit closed();
}

void MainWindow::finishClose() {
    // A repeated call does nothing, so settings already saved are not written again and the lock
    // policy is not changed twice.
    if (m_settingsSaved)
        return;
    storeViewSettings();
    m_files->saveRecentFiles();
    // The widgets hold the current state of these choices, which is copied into the settings just
    // before they are written.
    m_settings.options.showStatusBar = m_actions.actionViewStatusBar->isChecked();
    m_settings.searchDown = m_actions.actionFind->isChecked();
    m_settings.lastLoadedFile = m_project->path();
    m_settings.lastTabIndex = m_view->currentSiteTab();
    m_settings.sortColumn = m_view->sortColumn();
    m_settings.sortDescending = m_view->sortDirection() == Qt::DescendingOrder;
    m_settings.hidePasswordsCommand = m_actions.actionHidePasswords->isChecked();
    QString error;
    // A failed save is reported but does not stop the close. The flag is set all the same, so the
    // message does not come up a second time.
    if (!saveSettings(getSettingsFileName(), m_settings, &error))
        taskMessage(error).error().ok().execute(this);
    m_settingsSaved = true;
    m_project->setLockPolicy(Project::LockPolicy::WhileSaving); // lets go of the lock
}

} // namespace qg
