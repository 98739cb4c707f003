/*
 * Builds the main window and runs its basic life cycle: construction, a fresh document, the title
 * and the close. The constructor works in a fixed order, with the document, list model and
 * commands first because the widgets refer to them, and ends with an empty document. After that
 * the search edit, the site tabs and the list header reach the window's handlers through signals
 * and callables. A content change sets Dirty and the title shows it, while NewDocument() resets
 * Dirty together with the file name and password. Closing asks first and writes the settings only
 * once the answer allows it.
 */
#include "ui/mainwindow.h"

#include "model/sort.h"
#include "ui/commandbar.h"
#include "ui/listmodel.h"
#include "ui/mainwindow_file.h"
#include "ui/mainwindow_list.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"
#include "ui/theme.h"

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

TMainOptions TMainOptions::From(const TAppSettings &settings, bool desktopDark) {
    TMainOptions o;
    o.ClickOnEmail = settings.Options.ClickOnEmail;
    // Theme 2 forces dark and 0 takes the desktop's choice: with desktopDark true, Theme 0 gives
    // true while Theme 1 still gives false.
    o.DarkTheme = settings.Options.Theme == 2 || (settings.Options.Theme == 0 && desktopDark);
    o.ShowStatusBar = settings.Options.ShowStatusBar;
    o.SearchDown = settings.SearchDown;
    o.HidePasswords = settings.HidePasswordsChecked();
    o.WebPageURL = settings.Options.WebPageURL;
    return o;
}

// The steps build on each other: createCentral() hands ListModel to the list, createRibbon()
// places the actions made by createCommands(), and the options applied further down need both the
// actions and the bars. fDoc is a child of the window, so Qt deletes it along with the window.
TFrmMain::TFrmMain(QWidget *parent, const TMainOptions &options)
    : QMainWindow(parent), AppOptions(options), fDoc(new TDocument(this)) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowIcon(TTheme::Icon(QStringLiteral("quillgate")));
    ListModel = new TListModel(fDoc, this);

    createCommands();
    createCentral();
    createRibbon();
    connectDocument();
    createProtection();

    // Ctrl+F belongs to the whole application; it only ever opens the search.
    auto *find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::ApplicationShortcut);
    connect(find, &QShortcut::activated, this, &TFrmMain::ShowSearch);
    auto *next = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Tab")), this);
    connect(next, &QShortcut::activated, this, [this] { SelectNextTab(false); });
    // With Shift held Qt can report the Tab key as Backtab, so both spellings are registered for
    // the backward step.
    for (const char *seq : {"Ctrl+Shift+Tab", "Ctrl+Shift+Backtab"}) {
        auto *prev = new QShortcut(QKeySequence(QString::fromLatin1(seq)), this);
        connect(prev, &QShortcut::activated, this, [this] { SelectNextTab(true); });
    }

    // setChecked() does not emit triggered, so each tick is set here side by side with the
    // visibility of the bar it stands for.
    Cmd.CmdHidePasswords->setChecked(AppOptions.HidePasswords);
    Cmd.CmdViewStatusBar->setChecked(AppOptions.ShowStatusBar);
    BottomBar->setVisible(AppOptions.ShowStatusBar);
    Cmd.CmdFind->setChecked(AppOptions.SearchDown);
    PanelSearch->setVisible(AppOptions.SearchDown);
    applyStyle(AppOptions.DarkTheme);
    ColumnLayout(); // movable columns and the header popup

    // Comes after the widgets and commands exist, because it refreshes the tabs, the caption with
    // the command states, and the status line.
    NewDocument();
    resize(1240, 700);
    setAcceptDrops(true);
    connect(Ribbon, &TCommandBar::recentFileChosen, this, &TFrmMain::MruListClick);
}

TFrmMain::~TFrmMain() {
    // No late tab change may filter a list that is going away.
    if (Taskbar)
        Taskbar->Rebuilding = true;
}

QString TFrmMain::SettingsFolder() const {
    return GetSettingsFolder();
}

// Stacks the search bar over the list, which takes all spare height through its stretch of 1, and
// fills the status bar. The constructor relies on PanelSearch and BottomBar being set when this
// returns.
void TFrmMain::createCentral() {
    auto *central = new QWidget(this);
    auto *col = new QVBoxLayout(central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    PanelSearch = new TSearchBar(central);
    EditSearchUsers = PanelSearch->Edit();
    col->addWidget(PanelSearch);
    connect(EditSearchUsers, &QLineEdit::textChanged, this, [this] { RefreshView(); });
    connect(EditSearchUsers, &TSearchEdit::clearClicked, this, &TFrmMain::EditSearchUsersRightButtonClick);
    // These two hooks are callables and not signals because the window's answer, a bool, has to
    // travel back to the edit.
    EditSearchUsers->KeyDown = [this](QKeyEvent *e) { return searchKeyDown(e); };
    EditSearchUsers->KeyPress = [this](QKeyEvent *e) { return searchKeyPress(e); };

    Lista = new TLista(this);
    Lista->setParent(central);
    Lista->setModel(ListModel);
    // A header has no sections until its view has a model, so the widths can be set only after
    // setModel().
    for (int c = 0; c < colCount; ++c)
        Lista->header()->resizeSection(c, TListModel::ColumnDesignWidth(c));
    Lista->header()->setSortIndicator(fSortColumn, fSortOrder);
    col->addWidget(Lista, 1);
    connect(Lista->header(), &QHeaderView::sectionClicked, this, &TFrmMain::ListaHeaderClick);
    Lista->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Lista->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { emit headerMenuRequested(Lista->header()->mapToGlobal(p)); });
    // logicalIndex(0) is the model column now shown leftmost. If the user drags column 2 to the
    // front it returns 2, and both the model's MainColumn and the tree position of the list become
    // 2. The appearance is read, changed and set again so that its other fields keep their values.
    connect(Lista->header(), &QHeaderView::sectionMoved, this, [this] {
        TListAppearance look = ListModel->Appearance();
        look.MainColumn = Lista->header()->logicalIndex(0);
        ListModel->SetAppearance(look);
        Lista->setTreePosition(look.MainColumn);
    });
    setCentralWidget(central);

    // The bar under the list: the site tabs and, at its right end, the status text.
    auto *bar = new QStatusBar(this);
    bar->setSizeGripEnabled(true);
    Taskbar = new TSiteTabs(bar);
    connect(Taskbar, &QTabBar::currentChanged, this, [this] { TaskbarChange(); });
    bar->addWidget(Taskbar, 1);
    PanelStatus = new QLabel(bar);
    PanelStatus->setObjectName(QStringLiteral("PanelStatus"));
    PanelStatus->setMinimumWidth(160);
    PanelStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A permanent widget stays at the right end and is not covered by temporary status messages,
    // unlike the tabs added with addWidget().
    bar->addPermanentWidget(PanelStatus);
    setStatusBar(bar);
    BottomBar = bar;
}

// Places the same QAction objects in the application menu, the Home groups and the quick access
// bar, so a change to an action's state or text shows in all of them. Cmd must therefore be filled
// before this runs.
void TFrmMain::createRibbon() {
    Ribbon = new TCommandBar(this);
    const TCommands &c = Cmd;

    QMenu *app = Ribbon->AppMenu();
    app->addActions({c.CmdNew, c.CmdOpen, c.CmdSave, c.CmdSaveAs});
    app->addSeparator();
    QMenu *pass = app->addMenu(TTheme::Icon(QStringLiteral("password-set")), QStringLiteral("Password protect"));
    // A submenu has no entry in Cmd, so its ribbon number is put on the action that opens it.
    pass->menuAction()->setProperty("ribbon", 41);
    pass->addActions({c.CmdSetPassword, c.CmdRemovePassword});
    QMenu *io = app->addMenu(TTheme::Icon(QStringLiteral("document-export")), QStringLiteral("Import / Export"));
    io->menuAction()->setToolTip(QStringLiteral("Export data to an external format"));
    io->menuAction()->setProperty("ribbon", 42);
    io->addSection(QStringLiteral("Export To File"));
    io->addActions({c.CmdExportCSV, c.CmdExportHTML});
    io->addSection(QStringLiteral("Import From File"));
    io->addActions({c.CmdImportCSV, c.CmdImportHtPassFile, c.CmdImportText});
    app->addAction(c.CmdPrint);
    QMenu *help = app->addMenu(TTheme::Icon(QStringLiteral("help-contents")), QStringLiteral("Help"));
    help->menuAction()->setProperty("ribbon", 69);
    help->addAction(c.CmdHelp2);
    help->addSeparator();
    help->addActions({c.CmdQuillgateOnTheWeb, c.CmdCheckNewVersion});
    help->addSeparator();
    help->addAction(c.CmdAbout);
    app->addSeparator();
    app->addAction(c.CmdClose);

    const QString home = QStringLiteral("Home");
    TRibbonGroup *users = Ribbon->AddGroup(home, QStringLiteral("Users"));
    users->AddLarge(c.CmdEditUser);
    users->AddLarge(c.CmdAddUser);
    users->AddLarge(c.CmdCloneUser);
    users->AddLarge(c.CmdDeleteUser);
    QToolButton *copy =
        users->AddLargeMenu(QStringLiteral("Copy"), TTheme::Icon(QStringLiteral("edit-copy")),
                            {c.CmdCopyUserName, c.CmdCopyPassword, c.CmdCopyName, c.CmdCopyEmail}, QStringLiteral("C"));
    // The Copy button is built from a caption and an icon, not from CmdCopy, so its enabled state
    // has to be mirrored by hand. With the button as context object the connection ends when the
    // button is destroyed.
    connect(c.CmdCopy, &QAction::changed, copy, [copy, a = c.CmdCopy] { copy->setEnabled(a->isEnabled()); });
    users->AddLarge(c.CmdSelectAll);
    Ribbon->AddGroup(home, QStringLiteral("Search"))->AddLarge(c.CmdFind);
    TRibbonGroup *tools = Ribbon->AddGroup(home, QStringLiteral("Tools"));
    tools->AddLarge(c.CmdUploadPassFile);
    tools->AddLarge(c.CmdCreatePassFile);
    TRibbonGroup *view = Ribbon->AddGroup(home, QStringLiteral("View"));
    for (QAction *a :
         {c.CmdViewAllUsers, c.CmdEnabledUsers, c.CmdDisabledUsers, c.CmdHidePasswords, c.CmdViewStatusBar})
        view->AddSmall(a);
    view->AddLarge(c.CmdPreferences);
    TRibbonGroup *sites = Ribbon->AddGroup(home, QStringLiteral("Sites"));
    sites->AddLarge(c.CmdEditSite);
    sites->AddLarge(c.CmdAddSite);
    sites->AddLarge(c.CmdDeleteSite);
    sites->AddSmall(c.CmdMoveSiteUp);
    sites->AddSmall(c.CmdMoveSiteDown);
    Ribbon->SetHelpAction(c.CmdHelp);

    // The first list holds the actions on offer, the second the names of its first eleven, in the
    // same order. Both are given before LoadQuickAccess() reads the stored choice.
    Ribbon->SetQuickAccessCandidates(
        {c.CmdNew, c.CmdOpen, c.CmdSave, c.CmdSaveAs, c.CmdFind, c.CmdAddUser, c.CmdEditUser, c.CmdCloneUser,
         c.CmdDeleteUser, c.CmdCreatePassFile, c.CmdUploadPassFile, c.CmdPrint, c.CmdSelectAll, c.CmdAddSite,
         c.CmdEditSite, c.CmdHidePasswords, c.CmdPreferences},
        {QStringLiteral("CmdNew"), QStringLiteral("CmdOpen"), QStringLiteral("CmdSave"), QStringLiteral("CmdSaveAs"),
         QStringLiteral("CmdFind"), QStringLiteral("CmdAddUser"), QStringLiteral("CmdEditUser"),
         QStringLiteral("CmdCloneUser"), QStringLiteral("CmdDeleteUser"), QStringLiteral("CmdCreatePassFile"),
         QStringLiteral("CmdUploadPassFile")});
    Ribbon->LoadQuickAccess(GetRibbonSettingsFileName());
    setMenuWidget(Ribbon);
}

// Refreshes that change only what is shown run with fViewOnlyUpdate set, and must not mark the
// document as changed.
void TFrmMain::onContentChanged() {
    if (fViewOnlyUpdate)
        return;
    Dirty = true;
    UpdateCaption();
}

// For a changed, read-only "/data/team.dat" the title becomes "team.dat* - Read-Only - Quillgate".
// The command states are refreshed here too, so callers that change the file name or Dirty need
// one call for both.
void TFrmMain::UpdateCaption() {
    const QString name = CurrentFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(CurrentFileName).fileName();
    const QString readOnly = IsReadOnlyFile(CurrentFileName) ? QStringLiteral(" - Read-Only") : QString();
    setWindowTitle(name + (Dirty ? QStringLiteral("*") : QString()) + readOnly + QStringLiteral(" - Quillgate"));
    UpdateOurActions();
}

// Does not ask about unsaved changes; a caller that could lose some has to settle that first, as
// ConfirmSave() does.
void TFrmMain::NewDocument() {
    // The list holds plain pointers to nodes of the old document, so it is emptied before that
    // document's content is replaced.
    fSitesBeforeSearch.clear();
    fDoc->NewDocument();
    if (fLocked) // a new document is not the one the lock protected
        LockWindow(false);
    CurrentFileName.clear();
    CurrentPassword.clear();
    // Reset after the replacement, so that a change reported through onContentChanged() on the way
    // does not leave the new document marked as changed.
    Dirty = false;
    UpdateTabs(true);
    UpdateCaption();
    UpdateStatusBar();
}

// A refusal from FormCloseQuery() keeps the window open with nothing written. FormClose() must
// wait for the consent, since it releases the file lock. The result of saving the quick access bar
// is dropped on purpose: a failure there does not hold up the close.
void TFrmMain::closeEvent(QCloseEvent *event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    (void)Ribbon->SaveQuickAccess(GetRibbonSettingsFileName());
    event->accept();
}

} // namespace qg
