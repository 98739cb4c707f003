#include "ui/mainwindow/mainwindow.h"

#include "model/documentchange.h"
#include "model/sort.h"
#include "ui/mainwindow/edithistory.h"
#include "ui/widgets/columnlayout.h"
#include "ui/widgets/commandbar.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/mainwindow/mainwindow_file.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchbar.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qg {

MainOptions MainOptions::from(const AppSettings &settings, bool desktopDark) {
    MainOptions o;
    o.clickOnEmail = settings.options.clickOnEmail;
    o.darkTheme = settings.options.theme == 2 || (settings.options.theme == 0 && desktopDark);
    o.showStatusBar = settings.options.showStatusBar;
    o.searchDown = settings.searchDown;
    o.hidePasswords = settings.hidePasswordsChecked();
    o.webPageUrl = settings.options.webPageUrl;
    return o;
}

MainWindow::MainWindow(QWidget *parent, const MainOptions &options)
    : QMainWindow(parent), m_document(new Document(this)), m_project(new Project(*m_document, this)),
      m_options(options) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowIcon(Theme::icon(QStringLiteral("quillgate")));
    m_treeModel = new UserTreeModel(m_document, this);

    createCommands();
    createHistory();
    createCentral();
    createRibbon();
    connectDocument();
    createProtection();
    createKeys();

    // Ctrl+F belongs to the whole application; it only ever opens the search.
    auto *find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::ApplicationShortcut);
    connect(find, &QShortcut::activated, this, &MainWindow::showSearch);
    auto *next = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Tab")), this);
    connect(next, &QShortcut::activated, this, [this] { selectNextTab(false); });
    for (const char *seq : {"Ctrl+Shift+Tab", "Ctrl+Shift+Backtab"}) {
        auto *prev = new QShortcut(QKeySequence(QString::fromLatin1(seq)), this);
        connect(prev, &QShortcut::activated, this, [this] { selectNextTab(true); });
    }

    m_actions.actionHidePasswords->setChecked(m_options.hidePasswords);
    m_actions.actionViewStatusBar->setChecked(m_options.showStatusBar);
    m_bottomBar->setVisible(m_options.showStatusBar);
    m_actions.actionFind->setChecked(m_options.searchDown);
    m_searchBar->setVisible(m_options.searchDown);
    applyStyle(m_options.darkTheme);
    columnLayout()->widenToTypical(); // movable columns, the header popup, widths that fit the font

    newDocument();
    resize(1240, 700);
    setAcceptDrops(true);
    connect(m_commandBar, &CommandBar::recentFileChosen, this, &MainWindow::openRecentFile);
}

MainWindow::~MainWindow() {
    m_recording.reset();
    // No late tab change may filter a list that is going away.
    if (m_siteTabs)
        m_siteTabs->rebuilding = true;
}

QString MainWindow::settingsFolder() const {
    return getSettingsFolder();
}

void MainWindow::createCentral() {
    auto *central = new QWidget(this);
    auto *col = new QVBoxLayout(central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_searchBar = new SearchBar(central);
    m_searchEdit = m_searchBar->edit();
    col->addWidget(m_searchBar);
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this] { refreshView(); });
    connect(m_searchEdit, &SearchEdit::clearClicked, this, &MainWindow::clearSearch);
    m_searchEdit->onKeyDown = [this](QKeyEvent *e) { return searchKeyDown(e); };
    m_searchEdit->onKeyPress = [this](QKeyEvent *e) { return searchKeyPress(e); };

    m_treeView = new UserTreeView(this);
    m_treeView->setParent(central);
    m_treeView->setModel(m_treeModel);
    m_treeView->setClickOnEmail([this] { return m_options.clickOnEmail; });
    const CommandActions &c = m_actions;
    m_treeView->setContextMenuActions({{c.actionAddUser, c.actionEditUser, c.actionCloneUser, c.actionDeleteUser},
                                       {c.actionCopyUserName, c.actionCopyPassword, c.actionCopyName, c.actionCopyEmail},
                                       {c.actionSelectAll},
                                       {c.actionCollapseAll, c.actionExpandAll}});
    connect(m_treeView, &UserTreeView::editRequested, this, &MainWindow::editCurrentUser);
    connect(m_treeView, &UserTreeView::usersDropped, this, &MainWindow::dropSelectedUsers);
    connect(m_treeView, &UserTreeView::selectionTouched, this, [this] { keepSelection(); });
    for (int c = 0; c < ColumnCount; ++c)
        m_treeView->header()->resizeSection(c, UserTreeModel::columnDesignWidth(c));
    m_treeView->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    col->addWidget(m_treeView, 1);
    connect(m_treeView->header(), &QHeaderView::sectionClicked, this, &MainWindow::headerClicked);
    m_treeView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_treeView->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { emit headerMenuRequested(m_treeView->header()->mapToGlobal(p)); });
    connect(m_treeView->header(), &QHeaderView::sectionMoved, this, [this] {
        UserTreeAppearance look = m_treeModel->appearance();
        look.mainColumn = m_treeView->header()->logicalIndex(0);
        m_treeModel->setAppearance(look);
        m_treeView->setTreePosition(look.mainColumn);
    });
    setCentralWidget(central);

    // The bar under the list: the site tabs and, at its right end, the status text.
    auto *bar = new QStatusBar(this);
    bar->setSizeGripEnabled(true);
    m_siteTabs = new SiteTabBar(bar);
    connect(m_siteTabs, &QTabBar::currentChanged, this, [this] { siteTabChanged(); });
    bar->addWidget(m_siteTabs, 1);
    m_statusLabel = new QLabel(bar);
    m_statusLabel->setObjectName(QStringLiteral("PanelStatus"));
    m_statusLabel->setMinimumWidth(160);
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addPermanentWidget(m_statusLabel);
    setStatusBar(bar);
    m_bottomBar = bar;
}

void MainWindow::createRibbon() {
    m_commandBar = new CommandBar(this);
    const CommandActions &c = m_actions;

    QMenu *app = m_commandBar->appMenu();
    app->addActions({c.actionNew, c.actionOpen, c.actionSave, c.actionSaveAs});
    app->addSeparator();
    QMenu *pass = app->addMenu(Theme::icon(QStringLiteral("password-set")), tr("Password protect"));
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
    connect(c.actionCopy, &QAction::changed, copy, [copy, a = c.actionCopy] { copy->setEnabled(a->isEnabled()); });
    users->addLarge(c.actionSelectAll);
    CommandGroup *edit = m_commandBar->addGroup(home, tr("Edit"));
    edit->addSmall(c.actionUndo);
    edit->addSmall(c.actionRedo);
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
        {QStringLiteral("CmdNew"), QStringLiteral("CmdOpen"), QStringLiteral("CmdSave"), QStringLiteral("CmdSaveAs"),
         QStringLiteral("CmdFind"), QStringLiteral("CmdAddUser"), QStringLiteral("CmdEditUser"),
         QStringLiteral("CmdCloneUser"), QStringLiteral("CmdDeleteUser"), QStringLiteral("CmdCreatePassFile"),
         QStringLiteral("CmdUploadPassFile")});
    m_commandBar->loadQuickAccess(getRibbonSettingsFileName());
    setMenuWidget(m_commandBar);
}

void MainWindow::onContentChanged() {
    if (m_viewOnlyUpdate || m_applyingHistory)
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

QString MainWindow::fileName() const {
    return m_project->path();
}

bool MainWindow::isDirty() const {
    return m_project->isModified();
}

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
    m_sitesBeforeSearch.clear();
    m_document->newDocument();
    if (m_locked) // a new document is not the one the lock protected
        lockWindow(false);
    m_project->close();
    m_history->clear();
    updateSiteTabs(true);
    updateCaption();
    updateStatusBar();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (!canClose()) {
        event->ignore();
        return;
    }
    finishClose();
    (void)m_commandBar->saveQuickAccess(getRibbonSettingsFileName());
    event->accept();
}

} // namespace qg
