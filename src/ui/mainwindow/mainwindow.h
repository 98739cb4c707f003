#pragma once
// The main window: owns the document, the list that shows it, the command bar, the search bar,
// the site tabs and the status line. Handlers live in mainwindow_*.cpp by area; each one
// gathers the selection, asks, calls the core and refreshes.
#include "app/settings.h"
#include "file/project.h"
#include "model/document.h"
#include "ui/mainwindow/commandactions.h"
#include "ui/dialogs/filedialog.h"

#include <QMainWindow>
#include <memory>

class QLabel;
class QTimer;

namespace qg {

class ColumnLayout;
class CommandBar;
class DocumentChange;
class EditHistory;
class LockPanel;
class UserTreeView;
class UserTreeModel;
class SearchBar;
class SearchEdit;
class SiteTabBar;

// The preferences the window itself reads, taken from the settings at start.
struct MainOptions {
    bool clickOnEmail = false;
    bool darkTheme = false;
    bool showStatusBar = true;
    bool searchDown = false;
    bool hidePasswords = false;
    QString webPageUrl = QuillgateOptions().webPageUrl;

    // Theme 0 (automatic) follows the desktop; hide-on-start hides the passwords too.
    static MainOptions from(const AppSettings &settings, bool desktopDark);
};

enum class ViewFilter { AllUsers, EnabledUsers, DisabledUsers };

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr, const MainOptions &options = {});
    ~MainWindow() override;

    // ---- the open document -------------------------------------------------------------
    Document *document() const { return m_document; }
    Project *project() const { return m_project; }
    QString fileName() const;
    bool isDirty() const;
    // For the program's start (a demo document that is not to be saved): marks it saved or not.
    void setDirty(bool dirty);
    void updateCaption();
    // A new, empty document with one "Default Site"; not dirty.
    void newDocument();

    // ---- settings and start-up ---------------------------------------------------------------
    // The whole settings record as loaded at start (options, columns, recent files, ...); the
    // commands read the preferences from settings().options and closing writes it back.
    AppSettings &settings() { return m_settings; }
    const AppSettings &settings() const { return m_settings; }
    void setSettings(const AppSettings &settings) { m_settings = settings; }
    // The first argument of the program, opened by the start-up actions.
    void setCommandLineFile(const QString &file) { m_commandLineFile = file; }
    // This window never writes the settings file (a demonstration or a screenshot run).
    void leaveSettingsAlone() { m_settingsSaved = true; }
    // A status text of a long operation in the status line.
    void showStatus(const QString &text);

    // ---- commands and their states ------------------------------------------------------------
    void updateActions();
    // Disables what a locked window must not run; unlocking enables them and re-applies the rules.
    void lockCommands(bool locked);
    bool locked() const { return m_locked; }
    QString settingsFolder() const;

    // ---- list ---------------------------------------------------------------------------------
    void updateStatusBar();
    void updateColumnColors();
    void applyTheme(bool dark);
    bool passwordsHidden() const;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortDirection() const { return m_sortOrder; }
    void headerClicked(int column);
    void editCurrentUser(); // double click and Enter

    // ---- search, filters, tabs ----------------------------------------------------------------
    ViewFilter viewFilter() const { return m_viewFilter; }
    void refreshView();
    void rememberStateBeforeSearch();
    void clearSearch();
    void addSiteTab(const QString &name, const QString &oldName);
    void updateSiteTabs(bool reset);
    void filterBySiteTab(bool selectParent);
    void selectNextTab(bool backward);
    void siteTabChanged();
    void showSearch(); // Ctrl+F: always shows the bar

public slots:
    // ---- command handlers: one slot per action ---------------------------------------------------
    void newFile();
    void openFile();
    void save();
    void saveAs();
    void setFilePassword();
    void removeFilePassword();
    void exportCsv();
    void exportHtml();
    void importCsvFile();
    void importHtpasswd();
    void importUserList();
    void printList();
    void undo();
    void redo();
    void addOrEditUser(QAction *sender);
    void deleteSelectedUsers();
    void selectAllUsers();
    void copyUserField(QAction *sender);
    void toggleSearchBar();
    void applyUserFilter(QAction *sender);
    void passwordHidingToggled();
    void toggleStatusBar();
    void editPreferences();
    void createHtpasswd();
    void uploadHtpasswd();
    void checkDeployedFiles();
    void addOrEditSite(QAction *sender);
    void deleteSelectedSite();
    void moveSiteUp();
    void moveSiteDown();
    void collapseAllSites();
    void expandAllSites();
    void showHelp();
    void openWebPage();
    void checkForNewVersion();
    void showAbout();
    void closeWindow();

public:

    // ---- what the window keeps between runs besides the options --------------------------
    void applyViewSettings();         // columns and window placement from Settings, at start
    void storeViewSettings();         // columns and window placement into Settings, before the save at close
    void startAutomaticUpdateCheck(); // at start, when the options ask for it

    // ---- open and save workflow, start-up, single instance (mainwindow_file.cpp, _startup.cpp) ----
    bool loadFile(const QString &path); // true when the file is now the open document
    bool saveFile();    // true when the document is now on disk as it is in memory
    bool saveOrSaveAs(); // Save As for an untitled or read-only file, else saveFile
    bool confirmSave(); // true when the caller may leave the current document
    void setNewFile();
    void addRecentFile(const QString &path);
    QStringList recentFiles() const;
    void loadRecentFiles(); // Settings.recentFiles into the menu
    void saveRecentFiles(); // the menu into Settings.recentFiles
    void openRecentFile(const QString &file);
    void postStartupActions();    // queued after creation: runs once the event loop runs
    void startupActions();
    void activateFromSecondInstance(); // brings the window to the front, restoring it when minimised
    // Opens a file a second start handed over; while a dialog or a long operation is running
    // it waits until the window is free again (the last file handed over wins).
    void openHandedOverFile(const QString &path);
    bool canClose();
    void finishClose(); // the settings save and releasing the lock, once the close is accepted
    QString helpFileName() const;

    // ---- editing: drop of dragged users ---------------------------------------------------------
    // Moves the selected users (sites stay) in tree order next to target: each in turn just
    // before it, or just after it.
    void dropSelectedUsers(Node *target, bool before);

    // ---- preferences, column layout, look, update check (mainwindow_layout/_prefs.cpp) ------
    ColumnLayout *columnLayout(); // made on first use
    void resetHeader();
    // The colour set of Settings.Options.Theme over the whole window.
    void setVisualStyle();
    bool darkStyle() const { return m_options.darkTheme; }
    bool updateCheckRunning() const;

    // Writes the .htpasswd of the first selected node's site; false with the reason on failure.
    bool exportHtPasswdFile(const QString &path, QString *error = nullptr);

    // ---- file password, lock screen, password hiding (mainwindow_protect.cpp) ---------------
    void lockWindow(bool lock);
    void unlockRequested();
    void applicationActivated();
    void applicationDeactivated();
    void windowMinimized();
    void windowRestored();
    // Copies a password: marked secret for clipboard managers and cleared after the set delay.
    void copyPasswordToClipboard(const QString &password);

    // ---- import and export (mainwindow_interchange.cpp) -----------------------------------------
    // The password mode question: 1 generate, 2 fixed, 3 keep, 0 cancel (also Escape and close).
    // offerKeep adds, first, the choice to keep each user's .htpasswd line.
    int importMode(const QString &text, const QString &footer, bool offerKeep = false);
    // Warns that passwords end up readable, unless switched off in the settings file; false
    // when the user cancelled the export there.
    bool exportWarning();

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
    QString reopenMarkerPath() const;
    bool reopenFailedLastTime(const QString &path) const;
    QString m_pendingHandOver;
    void createCommands();
    void createRibbon();
    void createCentral();
    void createProtection(); // lock panel and application focus hooks (mainwindow_protect.cpp)
    void updateProtectionStatus(); // the status bar's word on how the file is protected
    // ---- keys and idle lock (mainwindow_keys.cpp) --------------------------------------------
    void createKeys();           // Delete, Quit, Copy Password, Lock; tooltips name the shortcuts
    void deleteSelectionByKey(); // Delete in the list: the selected users, or the selected site
    void lockNow();              // Ctrl+L and the idle timer: only a protected file's window locks
    void restartIdleLock();      // after any input, and when the preference changes
    void refreshStatusSoon();    // once the current change is over, the status line follows it
    QTimer *m_idleLock = nullptr;
    bool m_statusRefreshQueued = false;
    bool m_maximizedBeforeMinimize = false; // a second start brings it back maximised
    void saveNow();          // after a password change: as the Save command does
    // ---- the undo history (mainwindow_history.cpp) ------------------------------------------
    // An edit is recorded from beginEdit, once the questions are answered, to commitEdit, where
    // it becomes one step of the history; cancelEdit drops a recording that changed nothing.
    void createHistory();
    void beginEdit();
    void recordEdit(Node *node); // before a record is edited in place
    void commitEdit(const QString &text);
    void cancelEdit();
    void applyHistoryStep(DocumentChange &change, bool forward);
    void historyChanged();
    // Makes the nodes visible (a site tab that hides them gives way) and selects them.
    void showRestored(const std::vector<Node *> &nodes, Node *focus);
    void connectDocument();
    QList<Node *> selectedNodes() const;
    // The list keeps one node selected while it shows any: when nothing is selected, selects
    // the shown node nearest to row among parent's children (a deleted node's place), or
    // without a parent the one nearest to the focused node.
    void keepSelection(Node *parent = nullptr, int row = 0);
    Node *nearestShown(Node *parent, int row) const;
    void applySort(); // the sort column and direction on the document, the header and the colours
    void syncSelectionToView();
    void syncSelectionFromView();
    void syncExpansionToView();
    void onContentChanged();
    bool searchKeyDown(QKeyEvent *event);
    bool searchKeyPress(QKeyEvent *event);

    Document *m_document;
    bool m_locked = false;
    bool m_syncing = false;        // selection or expansion being copied between list and document
    bool m_viewOnlyUpdate = false; // a refresh of what shows, not a change of content
    ViewFilter m_viewFilter = ViewFilter::AllUsers;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<Node *> m_sitesBeforeSearch;
    ColumnLayout *m_columnLayout = nullptr;
    QObject *m_updateCheck = nullptr; // the running check, if any
    bool m_styleWatched = false;
    void watchStyleChanges();
    void applyPlacement();
    void startUpdateCheck(bool silent);
    void applyStyle(bool dark);
    bool runSaveAs();
    bool saveTo(const QString &path); // save, or save as when path is another file
    void applyLockPolicy();           // the project locks as the preference says
    void hidePasswordsNow();
    // The .htpasswd and text imports differ only in the question's texts and how lines are read.
    void importNames(const QString &ext, const QString &label, const QString &text, const QString &footer,
                     bool htpasswd);
    // Both exports: the warning, the save dialog with a name after the project, then the writer.
    void exportTo(const QString &ext, bool html);

    // The widgets, and the state of the open file. Tests reach them through objectName lookups
    // or MainWindowTestAccess (mainwindowtestaccess.h), never directly.
    UserTreeView *m_treeView = nullptr;
    UserTreeModel *m_treeModel = nullptr;
    CommandBar *m_commandBar = nullptr;
    SearchBar *m_searchBar = nullptr;
    SearchEdit *m_searchEdit = nullptr;
    SiteTabBar *m_siteTabs = nullptr;
    QLabel *m_statusLabel = nullptr;
    QWidget *m_bottomBar = nullptr;
    LockPanel *m_lockPanel = nullptr;
    CommandActions m_actions;
    MainOptions m_options;
    AppSettings m_settings;
    FileDialog m_fileDialog;
    // The open file: path, password and protection, stamp, lock and the modified flag.
    Project *m_project = nullptr;
    QLabel *m_protectionLabel = nullptr;
    EditHistory *m_history = nullptr;
    std::unique_ptr<DocumentChange> m_recording;
    bool m_applyingHistory = false; // an undo or redo is changing the document
    QString m_commandLineFile;      // the first argument of the program
    bool m_settingsSaved = false;   // set once written (or when this window must not write them)
    friend class MainWindowTestAccess;
};

} // namespace qg
