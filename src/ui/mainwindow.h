#pragma once
// The main window: owns the document, the list that shows it, the command bar, the search bar,
// the site tabs and the status line. Handlers live in mainwindow_*.cpp by area; each one
// gathers the selection, asks, calls the core and refreshes.
#include "app/settings.h"
#include "model/document.h"
#include "ui/mainwindow_commands.h"
#include "ui/mainwindow_filedialog.h"

#include <QMainWindow>

class QLabel;

namespace qg {

class TColumnLayout;
class TCommandBar;
class TLockPanel;
class TLista;
class TListModel;
class TSearchBar;
class TSearchEdit;
class TSiteTabs;

// The preferences the window itself reads, taken from the settings at start.
struct TMainOptions {
    bool ClickOnEmail = false;
    bool DarkTheme = false;
    bool ShowStatusBar = true;
    bool SearchDown = false;
    bool HidePasswords = false;
    QString WebPageURL = TQuillgateOptions().WebPageURL;

    // Theme 0 (automatic) follows the desktop; hide-on-start hides the passwords too.
    static TMainOptions From(const TAppSettings &settings, bool desktopDark);
};

enum class TViewFilter { AllUsers, EnabledUsers, DisabledUsers };

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr, const TMainOptions &options = {});
    ~TFrmMain() override;

    // ---- the open document -------------------------------------------------------------
    TDocument *Document() const { return fDoc; }
    QString CurrentFileName;
    QString CurrentPassword;
    bool Dirty = false;
    void UpdateCaption();
    // A new, empty document with one "Default Site"; not dirty.
    void NewDocument();

    // ---- widgets ---------------------------------------------------------------------------
    TLista *Lista = nullptr;
    TListModel *ListModel = nullptr;
    TCommandBar *Ribbon = nullptr;
    TSearchBar *PanelSearch = nullptr;
    TSearchEdit *EditSearchUsers = nullptr;
    TSiteTabs *Taskbar = nullptr;
    QLabel *PanelStatus = nullptr;
    QWidget *BottomBar = nullptr;
    TCommands Cmd;
    TMainOptions AppOptions;
    // The whole settings record as loaded at start (options, columns, recent files, ...); the
    // commands read the preferences from Settings.Options and closing writes it back.
    TAppSettings Settings;
    TFileDialog OpenSaveDialog;

    // ---- commands and their states ------------------------------------------------------------
    void UpdateOurActions();
    // Disables what a locked window must not run; unlocking enables them and re-applies the rules.
    void LockCommands(bool locked);
    bool Locked() const { return fLocked; }
    QString SettingsFolder() const;

    // ---- list ---------------------------------------------------------------------------------
    void UpdateStatusBar();
    void UpdateColumnColors();
    void ApplyTheme(bool dark);
    bool PasswordsHidden() const;
    int SortColumn() const { return fSortColumn; }
    Qt::SortOrder SortDirection() const { return fSortOrder; }
    void ListaHeaderClick(int column);
    void ListaEditUser(); // double click and Enter

    // ---- search, filters, tabs ----------------------------------------------------------------
    TViewFilter ViewFilter() const { return fViewFilter; }
    void RefreshView();
    void IniStateBeforeSearch();
    void EditSearchUsersRightButtonClick();
    void AddSiteTab(const QString &sName, const QString &sOldName);
    void UpdateTabs(bool bReset);
    void FilterListParent(bool SelectParent);
    void SelectNextTab(bool bBackward);
    void TaskbarChange();
    void ShowSearch(); // Ctrl+F: always shows the bar

    // ---- command handlers ---------------------------------------------------------------------
    void CmdNewExecute();
    void CmdOpenExecute();
    void CmdSaveExecute();
    void CmdSaveAsExecute();
    void CmdSetPasswordExecute();
    void CmdRemovePasswordExecute();
    void CmdExportCSVExecute();
    void CmdExportHTMLExecute();
    void CmdImportCSVExecute();
    void CmdImportHtPassFileExecute();
    void CmdImportTextExecute();
    void CmdPrintExecute();
    void CmdAddUserExecute(QAction *sender);
    void CmdDeleteUserExecute();
    void CmdSelectAllExecute();
    void CmdCopyUserNameExecute(QAction *sender);
    void CmdFindExecute();
    void CmdEnabledUsersExecute(QAction *sender);
    void CmdHidePasswordsExecute();
    void CmdViewStatusBarExecute();
    void CmdPreferencesExecute();
    void CmdCreatePassFileExecute();
    void CmdUploadPassFileExecute();
    void CmdAddSiteExecute(QAction *sender);
    void CmdDeleteSiteExecute();
    void CmdMoveSiteUpExecute();
    void CmdMoveSiteDownExecute();
    void CmdCollpaseAllExecute();
    void CmdExpandAllExecute();
    void CmdHelpExecute();
    void CmdQuillgateOnTheWebExecute();
    void CmdCheckNewVersionExecute();
    void CmdAboutExecute();
    void CmdCloseExecute();

    // ---- what the window keeps between runs besides the options --------------------------
    void ApplyViewSettings();         // columns and window placement from Settings, at start
    void StoreViewSettings();         // columns and window placement into Settings, before the save at close
    void StartAutomaticUpdateCheck(); // at start, when the options ask for it

    // ---- open and save workflow, start-up, single instance (mainwindow_file.cpp, _startup.cpp) ----
    int fLockHandle = -1; // lock on the open file, -1 when none is held
    void LoadFile(const QString &path);
    bool SaveFile();    // true when the document is now on disk as it is in memory
    bool SaveCommand(); // Save As for an untitled or read-only file, else SaveFile
    bool ConfirmSave(); // true when the caller may leave the current document
    void SetNewFile();
    void AddMruFile(const QString &path);
    QStringList RecentFiles() const;
    void LoadRecentFiles(); // Settings.RecentFiles into the menu
    void SaveRecentFiles(); // the menu into Settings.RecentFiles
    void MruListClick(const QString &file);
    QString CommandLineFile;      // the first argument of the program
    void PostStartupActions();    // queued after creation: runs once the event loop runs
    void StartupActions();
    void ActivateFromSecondInstance(); // brings the window to the front, restoring it when minimised
    // Opens a file a second start handed over; while a dialog or a long operation is running
    // it waits until the window is free again (the last file handed over wins).
    void OpenHandedOverFile(const QString &path);
    bool FormCloseQuery();
    void FormClose(); // the settings save and releasing the lock, once the close is accepted
    bool SettingsSaved = false; // set once written (or when this window must not write them)
    QString HelpFileName() const;

    // ---- editing: drop of dragged users ---------------------------------------------------------
    // Moves the selected users (sites stay) in tree order next to target: each in turn just
    // before it, or just after it.
    void ListaDragDrop(TNode *target, bool before);

    // ---- preferences, column layout, look, update check (mainwindow_layout/_prefs.cpp) ------
    TColumnLayout *ColumnLayout(); // made on first use
    void ResetHeader();
    // The colour set of Settings.Options.Theme over the whole window.
    void SetVisualStyle();
    bool DarkStyle() const { return AppOptions.DarkTheme; }
    bool UpdateCheckRunning() const;

    // Writes the .htpasswd of the first selected node's site; false with the reason on failure.
    bool ExportHtPasswdFile(const QString &aFile, QString *error = nullptr);

    // ---- file password, lock screen, password hiding (mainwindow_protect.cpp) ---------------
    TLockPanel *PanelLocked = nullptr;
    void LockWindow(bool V);
    void PanelLockedClick();
    void ApplicationEventsActivate();
    void ApplicationEventsDeactivate();
    void ApplicationEventsMinimize();
    void ApplicationEventsRestore();
    // Copies a password: marked secret for clipboard managers and cleared after the set delay.
    void CopyPasswordToClipboard(const QString &password);

    // ---- import and export (mainwindow_interchange.cpp) -----------------------------------------
    // The password mode question: 1 generate, 2 fixed, 0 cancel (also Escape and close).
    int ImportMode(const QString &cText, const QString &cFooter);
    // Warns that passwords end up readable, unless switched off in the settings file.
    void ExportWarning();

signals:
    // A right click on the list's header, at that point in global coordinates (the header menu).
    void headerMenuRequested(const QPoint &globalPos);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override; // minimise and restore (mainwindow_protect.cpp)
    // Dropped files (mainwindow_startup.cpp): the first one is opened.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString fPendingHandOver;
    void createCommands();
    void createRibbon();
    void createCentral();
    void createProtection(); // lock panel and application focus hooks (mainwindow_protect.cpp)
    void saveNow();          // after a password change: as the Save command does
    void connectDocument();
    QList<TNode *> selectedNodes() const;
    void syncSelectionToView();
    void syncSelectionFromView();
    void syncExpansionToView();
    void onContentChanged();
    bool searchKeyDown(QKeyEvent *event);
    bool searchKeyPress(QKeyEvent *event);

    TDocument *fDoc;
    bool fLocked = false;
    bool fSyncing = false;        // selection or expansion being copied between list and document
    bool fViewOnlyUpdate = false; // a refresh of what shows, not a change of content
    TViewFilter fViewFilter = TViewFilter::AllUsers;
    int fSortColumn = 0;
    Qt::SortOrder fSortOrder = Qt::AscendingOrder;
    QList<TNode *> fSitesBeforeSearch;
    TColumnLayout *fColumnLayout = nullptr;
    QObject *fUpdateCheck = nullptr; // the running check, if any
    bool fStyleWatched = false;
    void watchStyleChanges();
    void applyPlacement();
    void startUpdateCheck(bool silent);
    void applyStyle(bool dark);
    friend class TLista;
};

} // namespace qg
