#include "ui/mainwindow.h"

#include "model/sort.h"
#include "ui/commandbar.h"
#include "ui/listmodel.h"
#include "ui/mainwindow_list.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"
#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <unordered_set>

namespace qg {

TMainOptions TMainOptions::From(const TAppSettings &settings, bool desktopDark)
{
    TMainOptions o;
    o.ClickOnEmail = settings.Options.ClickOnEmail;
    o.DarkTheme = settings.Options.Theme == 2 || (settings.Options.Theme == 0 && desktopDark);
    o.ShowStatusBar = settings.Options.ShowStatusBar;
    o.SearchDown = settings.SearchDown;
    o.HidePasswords = settings.HidePasswordsChecked();
    o.WebPageURL = settings.Options.WebPageURL;
    return o;
}

TFrmMain::TFrmMain(QWidget *parent, const TMainOptions &options)
    : QMainWindow(parent), AppOptions(options), fDoc(new TDocument(this))
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowIcon(TTheme::Icon(QStringLiteral("quillgate")));
    ListModel = new TListModel(fDoc, this);

    createCommands();
    createCentral();
    createRibbon();
    connectDocument();

    // Ctrl+F belongs to the whole application; it only ever opens the search.
    auto *find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::ApplicationShortcut);
    connect(find, &QShortcut::activated, this, &TFrmMain::ShowSearch);
    auto *next = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Tab")), this);
    connect(next, &QShortcut::activated, this, [this] { SelectNextTab(false); });
    for (const char *seq : {"Ctrl+Shift+Tab", "Ctrl+Shift+Backtab"}) {
        auto *prev = new QShortcut(QKeySequence(QString::fromLatin1(seq)), this);
        connect(prev, &QShortcut::activated, this, [this] { SelectNextTab(true); });
    }

    Cmd.CmdHidePasswords->setChecked(AppOptions.HidePasswords);
    Cmd.CmdViewStatusBar->setChecked(AppOptions.ShowStatusBar);
    BottomBar->setVisible(AppOptions.ShowStatusBar);
    Cmd.CmdFind->setChecked(AppOptions.SearchDown);
    PanelSearch->setVisible(AppOptions.SearchDown);
    ApplyTheme(AppOptions.DarkTheme);

    NewDocument();
    resize(1240, 700);
}

TFrmMain::~TFrmMain()
{
    // No late tab change may filter a list that is going away.
    if (Taskbar)
        Taskbar->Rebuilding = true;
}

QString TFrmMain::SettingsFolder() const
{
    return GetSettingsFolder();
}

void TFrmMain::createCentral()
{
    auto *central = new QWidget(this);
    auto *col = new QVBoxLayout(central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    PanelSearch = new TSearchBar(central);
    EditSearchUsers = PanelSearch->Edit();
    col->addWidget(PanelSearch);
    connect(EditSearchUsers, &QLineEdit::textChanged, this, [this] { RefreshView(); });
    connect(EditSearchUsers, &TSearchEdit::clearClicked, this, &TFrmMain::EditSearchUsersRightButtonClick);
    EditSearchUsers->KeyDown = [this](QKeyEvent *e) { return searchKeyDown(e); };
    EditSearchUsers->KeyPress = [this](QKeyEvent *e) { return searchKeyPress(e); };

    Lista = new TLista(this);
    Lista->setParent(central);
    Lista->setModel(ListModel);
    for (int c = 0; c < colCount; ++c)
        Lista->header()->resizeSection(c, TListModel::ColumnDesignWidth(c));
    Lista->header()->setSortIndicator(fSortColumn, fSortOrder);
    col->addWidget(Lista, 1);
    connect(Lista->header(), &QHeaderView::sectionClicked, this, &TFrmMain::ListaHeaderClick);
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
    bar->addPermanentWidget(PanelStatus);
    setStatusBar(bar);
    BottomBar = bar;
}

void TFrmMain::createRibbon()
{
    Ribbon = new TCommandBar(this);
    const TCommands &c = Cmd;

    QMenu *app = Ribbon->AppMenu();
    app->addActions({c.CmdNew, c.CmdOpen, c.CmdSave, c.CmdSaveAs});
    app->addSeparator();
    QMenu *pass = app->addMenu(TTheme::Icon(QStringLiteral("password-set")), QStringLiteral("Password protect"));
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
    QToolButton *copy = users->AddLargeMenu(QStringLiteral("Copy"), TTheme::Icon(QStringLiteral("edit-copy")),
                                            {c.CmdCopyUserName, c.CmdCopyPassword, c.CmdCopyName, c.CmdCopyEmail},
                                            QStringLiteral("C"));
    connect(c.CmdCopy, &QAction::changed, copy, [copy, a = c.CmdCopy] { copy->setEnabled(a->isEnabled()); });
    users->AddLarge(c.CmdSelectAll);
    Ribbon->AddGroup(home, QStringLiteral("Search"))->AddLarge(c.CmdFind);
    TRibbonGroup *tools = Ribbon->AddGroup(home, QStringLiteral("Tools"));
    tools->AddLarge(c.CmdUploadPassFile);
    tools->AddLarge(c.CmdCreatePassFile);
    TRibbonGroup *view = Ribbon->AddGroup(home, QStringLiteral("View"));
    for (QAction *a : {c.CmdViewAllUsers, c.CmdEnabledUsers, c.CmdDisabledUsers, c.CmdHidePasswords,
                       c.CmdViewStatusBar})
        view->AddSmall(a);
    view->AddLarge(c.CmdPreferences);
    TRibbonGroup *sites = Ribbon->AddGroup(home, QStringLiteral("Sites"));
    sites->AddLarge(c.CmdEditSite);
    sites->AddLarge(c.CmdAddSite);
    sites->AddLarge(c.CmdDeleteSite);
    sites->AddSmall(c.CmdMoveSiteUp);
    sites->AddSmall(c.CmdMoveSiteDown);
    Ribbon->SetHelpAction(c.CmdHelp);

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

void TFrmMain::connectDocument()
{
    connect(fDoc, &TDocument::contentChanged, this, &TFrmMain::onContentChanged);
    connect(fDoc, &TDocument::selectionChanged, this, [this] {
        if (fSyncing)
            return;
        syncSelectionToView();
        UpdateOurActions();
    });
    connect(fDoc, &TDocument::focusChanged, this, [this](TNode *node) {
        if (!fSyncing) {
            fSyncing = true;
            Lista->selectionModel()->setCurrentIndex(ListModel->IndexOf(node), QItemSelectionModel::NoUpdate);
            fSyncing = false;
        }
        UpdateOurActions();
        UpdateStatusBar();
    });
    connect(fDoc, &TDocument::expandedChanged, this, [this](TNode *node, bool expanded) {
        if (fSyncing)
            return;
        fSyncing = true;
        const QModelIndex i = ListModel->IndexOf(node);
        if (i.isValid())
            Lista->setExpanded(i, expanded);
        fSyncing = false;
    });

    // The model's resets and re-shown rows lose the view's expansion; the document keeps it.
    connect(ListModel, &QAbstractItemModel::modelReset, this, [this] {
        syncExpansionToView();
        syncSelectionToView();
    });
    connect(ListModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (parent.isValid())
            return;
        fSyncing = true;
        for (int r = first; r <= last; ++r) {
            const QModelIndex i = ListModel->index(r, 0);
            if (ListModel->NodeOf(i)->Expanded())
                Lista->setExpanded(i, true);
        }
        fSyncing = false;
    });

    connect(Lista, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (!fSyncing) {
            fSyncing = true;
            fDoc->SetExpanded(ListModel->NodeOf(i), true);
            fSyncing = false;
        }
    });
    connect(Lista, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (!fSyncing) {
            fSyncing = true;
            fDoc->SetExpanded(ListModel->NodeOf(i), false);
            fSyncing = false;
        }
    });
    connect(Lista->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncSelectionFromView(); });
    connect(Lista->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        if (fSyncing)
            return;
        fSyncing = true;
        fDoc->SetFocusedNode(ListModel->NodeOf(i));
        fSyncing = false;
        UpdateOurActions(); // ListaFocusChanged
        UpdateStatusBar();
    });
}

void TFrmMain::syncExpansionToView()
{
    fSyncing = true;
    for (int r = 0; r < ListModel->rowCount(); ++r) {
        const QModelIndex i = ListModel->index(r, 0);
        Lista->setExpanded(i, ListModel->NodeOf(i)->Expanded());
    }
    fSyncing = false;
}

QList<TNode *> TFrmMain::selectedNodes() const
{
    // Tree order, stopping at the last selected node: a search refresh with one site selected
    // must not walk 100,000 users to find it.
    QList<TNode *> list;
    const int want = fDoc->SelectedCount();
    for (int s = 0; s < fDoc->SiteCount() && list.size() < want; ++s) {
        TNode *site = fDoc->Site(s);
        if (site->Selected())
            list.append(site);
        for (int u = 0; u < site->ChildCount() && list.size() < want; ++u)
            if (site->Child(u)->Selected())
                list.append(site->Child(u));
    }
    return list;
}

void TFrmMain::syncSelectionToView()
{
    fSyncing = true;
    QItemSelection sel;
    QModelIndex top, bottom;
    auto flush = [&] {
        if (top.isValid())
            sel.select(top, bottom.siblingAtColumn(colCount - 1));
        top = bottom = QModelIndex();
    };
    if (fDoc->SelectedCount()) {
        for (TNode *n : selectedNodes()) {
            const QModelIndex i = ListModel->IndexOf(n);
            if (!i.isValid())
                continue;
            // Neighbouring rows of one parent join into one range.
            if (top.isValid() && i.parent() == bottom.parent() && i.row() == bottom.row() + 1) {
                bottom = i;
                continue;
            }
            flush();
            top = bottom = i;
        }
        flush();
    }
    Lista->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    const QModelIndex focus = ListModel->IndexOf(fDoc->FocusedNode());
    if (focus.isValid() && focus != Lista->currentIndex())
        Lista->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    fSyncing = false;
}

void TFrmMain::syncSelectionFromView()
{
    if (fSyncing)
        return;
    fSyncing = true;
    // Hidden nodes keep their selection; the view speaks only for what it shows.
    const QItemSelection sel = Lista->selectionModel()->selection();
    QList<TNode *> shownSelected;
    for (const QItemSelectionRange &r : sel)
        for (int row = r.top(); row <= r.bottom(); ++row)
            shownSelected.append(ListModel->NodeOf(ListModel->index(row, 0, r.parent())));
    const std::unordered_set<TNode *> keep(shownSelected.begin(), shownSelected.end());
    for (TNode *n : selectedNodes())
        if (!keep.count(n) && ListModel->IndexOf(n).isValid())
            fDoc->SetSelected(n, false);
    for (TNode *n : std::as_const(shownSelected))
        fDoc->SetSelected(n, true);
    fSyncing = false;
    UpdateOurActions(); // ListaChange
}

void TFrmMain::onContentChanged()
{
    if (fViewOnlyUpdate)
        return;
    Dirty = true;
    UpdateCaption();
}

void TFrmMain::UpdateCaption()
{
    const QString name = CurrentFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(CurrentFileName).fileName();
    setWindowTitle(name + (Dirty ? QStringLiteral("*") : QString()) + QStringLiteral(" - Quillgate"));
    UpdateOurActions();
}

void TFrmMain::NewDocument()
{
    fSitesBeforeSearch.clear();
    fDoc->NewDocument();
    CurrentFileName.clear();
    CurrentPassword.clear();
    Dirty = false;
    UpdateTabs(true);
    UpdateCaption();
    UpdateStatusBar();
}

// ---- list look and sorting -------------------------------------------------------------------

bool TFrmMain::PasswordsHidden() const
{
    return Cmd.CmdHidePasswords && Cmd.CmdHidePasswords->isChecked();
}

void TFrmMain::ApplyTheme(bool dark)
{
    AppOptions.DarkTheme = dark;
    const QPalette standard = QApplication::style()->standardPalette();
    const QPalette pal = TTheme::Palette(dark ? TThemeKind::Dark : TThemeKind::Light, standard);
    // The whole application takes the theme: the dialogs opened from here match the window.
    QApplication::setPalette(pal);
    setPalette(pal);
    QPalette lp = pal;
    lp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xCC, 0xCC, 0xCC));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    Lista->setPalette(lp);
    Taskbar->BarColor = pal.color(QPalette::Window);
    Lista->Header()->Dark = dark;
    Lista->Header()->viewport()->update();
    UpdateColumnColors();
}

void TFrmMain::UpdateColumnColors()
{
    const QPalette pal = palette();
    TListAppearance look = ListModel->Appearance();
    look.Dark = AppOptions.DarkTheme;
    look.ClickOnEmail = AppOptions.ClickOnEmail;
    look.PasswordsHidden = PasswordsHidden();
    look.SortColumn = fSortColumn;
    look.WindowColor = pal.color(QPalette::Base);
    look.WindowText = pal.color(QPalette::Text);
    look.ButtonFace = pal.color(QPalette::Button);
    look.ButtonShadow = AppOptions.DarkTheme ? QColor(0x80, 0x80, 0x80) : QColor(0xA0, 0xA0, 0xA0);
    look.UserIcon = TTheme::Icon(QStringLiteral("user"));
    look.UserDisabledIcon = TTheme::Icon(QStringLiteral("user-id-disabled"));
    ListModel->SetAppearance(look);
}

void TFrmMain::ListaHeaderClick(int column)
{
    const Qt::SortOrder order =
        column == fSortColumn && fSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    fSortColumn = column;
    fSortOrder = order;
    fDoc->Sort(column, order, PasswordsHidden());
    Lista->header()->setSortIndicator(column, order);
    UpdateColumnColors();
}

void TFrmMain::ListaEditUser()
{
    TNode *n = fDoc->GetFirstSelected();
    if (!n || n->IsSite() || !Cmd.CmdEditUser->isEnabled())
        return;
    Cmd.CmdEditUser->trigger();
}

void TFrmMain::UpdateStatusBar()
{
    if (CurrentFileName.isEmpty()) {
        PanelStatus->setText(QStringLiteral(" No file loaded"));
        return;
    }
    TNode *n = fDoc->GetFirstSelected();
    if (!n)
        return;
    const int count = TDocument::GetNumberOfChilds(n);
    PanelStatus->setText(QStringLiteral(" %1 %2 in current site")
                             .arg(count)
                             .arg(count == 1 ? QStringLiteral("user") : QStringLiteral("users")));
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    (void)Ribbon->SaveQuickAccess(GetRibbonSettingsFileName());
    event->accept();
}

} // namespace qg
