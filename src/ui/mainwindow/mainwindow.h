#pragma once
// The main window: the frame around the open project. It owns the document and its Project, the
// command table, the list (ProjectView) and one command class per area, and keeps the command
// bar, the status bar, the lock panel, closing and dropped files for itself.
#include "file/project.h"
#include "model/document.h"
#include "ui/dialogs/filedialog.h"
#include "ui/mainwindow/commandactions.h"
#include "ui/mainwindow/mainoptions.h"
#include "ui/mainwindow/workspace.h"

#include <QMainWindow>

class QLabel;

namespace qg {

class CommandBar;
class EditCommands;
class EditHistory;
class FileCommands;
class HelpCommands;
class InterchangeCommands;
class LockPanel;
class ProjectView;
class ProtectionCommands;
class PublishCommands;

class MainWindow : public QMainWindow, public WindowFrame {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr, const MainOptions &options = {});
    ~MainWindow() override;

    Document *document() const { return m_document; }
    Project *project() const { return m_project; }
    ProjectView *view() const { return m_view; }
    FileCommands *files() const { return m_files; }
    EditCommands *edits() const { return m_edits; }
    ProtectionCommands *protection() const { return m_protection; }
    InterchangeCommands *interchange() const { return m_interchange; }
    PublishCommands *publish() const { return m_publish; }
    HelpCommands *help() const { return m_help; }
    bool isDirty() const;

    // ---- the frame, as the commands ask for it --------------------------------------------------
    void updateCaption() override;
    void updateActions() override;
    void updateStatusBar() override;
    void showStatus(const QString &text) override; // a long operation's status; empty clears it
    void newDocument() override;
    bool locked() const override { return m_locked; }
    void lockWindow(bool lock) override;
    void lockCommands(bool locked) override;
    // For the program's start too (a demo document that is not to be saved): marks it saved or not.
    void setDirty(bool dirty) override;
    void setVisualStyle() override;

    // ---- settings and start-up ----------------------------------------------------------------
    // The whole settings record as loaded at start (options, columns, recent files, ...); the
    // commands read the preferences from settings().options and closing writes it back.
    AppSettings &settings() { return m_settings; }
    const AppSettings &settings() const { return m_settings; }
    void setSettings(const AppSettings &settings) { m_settings = settings; }
    // The first argument of the program, opened by the start-up actions.
    void setCommandLineFile(const QString &file) { m_commandLineFile = file; }
    // This window never writes the settings file (a demonstration or a screenshot run).
    void leaveSettingsAlone() { m_settingsSaved = true; }
    void loadRecentFiles();           // Settings.recentFiles into the menu
    void applyViewSettings();         // columns, window placement, sort and look from the settings, at start
    void storeViewSettings();         // columns and window placement into the settings, before the save at close
    void postStartupActions();        // queued after creation: runs once the event loop runs
    void startupActions();
    void activateFromSecondInstance(); // brings the window to the front, restoring it when minimised
    bool darkStyle() const { return m_options.darkTheme; }

    // ---- frame commands --------------------------------------------------------------------------
    void editPreferences();
    void showSearch(); // Ctrl+F: always shows the bar
    void toggleStatusBar();
    // For scripted runs that fill the document themselves.
    void headerClicked(int column);
    void updateSiteTabs(bool reset);

signals:
    // The window has closed for good (the save question answered): the program ends with it.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override; // minimise and restore
    // Dropped files: the first one is opened.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createCommands();
    void createCentral();
    void createRibbon();
    void createProtection(); // the lock panel and the status bar's word on the protection
    void createKeys();       // Delete, Quit, Copy Password, Lock; tooltips name the shortcuts
    void updateProtectionStatus();
    void applyTheme(bool dark);
    void applyStyle(bool dark);
    void applyPlacement();
    void watchStyleChanges();
    void refreshStatusSoon(); // once the current change is over, the status line follows it
    void finishClose();       // the settings save and releasing the lock, once the close is accepted

    Document *m_document;
    Project *m_project;
    MainOptions m_options;
    AppSettings m_settings;
    FileDialog m_fileDialog;
    CommandActions m_actions;
    EditHistory *m_history = nullptr;
    ProjectView *m_view = nullptr;
    FileCommands *m_files = nullptr;
    EditCommands *m_edits = nullptr;
    ProtectionCommands *m_protection = nullptr;
    InterchangeCommands *m_interchange = nullptr;
    PublishCommands *m_publish = nullptr;
    HelpCommands *m_help = nullptr;
    CommandBar *m_commandBar = nullptr;
    QWidget *m_bottomBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_protectionLabel = nullptr;
    LockPanel *m_lockPanel = nullptr;
    bool m_locked = false;
    bool m_statusRefreshQueued = false;
    bool m_maximizedBeforeMinimize = false; // a second start brings it back maximised
    bool m_styleWatched = false;
    QString m_commandLineFile;    // the first argument of the program
    bool m_settingsSaved = false; // set once written (or when this window must not write them)
    friend class MainWindowTestAccess;
};

} // namespace qg
