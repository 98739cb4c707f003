#pragma once
// The main window's deliberately small test interface: what a widget test or a benchmark arranges
// or inspects that the window keeps private (the open file's state, the file dialog seam, its
// widgets and actions). The program itself never includes this header.
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/projectview.h"

namespace qg {

class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow &window) : m_window(window) {}

    UserTreeView *treeView() const { return m_window.m_view->treeView(); }
    UserTreeModel *treeModel() const { return m_window.m_view->treeModel(); }
    CommandBar *commandBar() const { return m_window.m_commandBar; }
    SearchBar *searchBar() const { return m_window.m_view->searchBar(); }
    SearchEdit *searchEdit() const { return m_window.m_view->searchEdit(); }
    SiteTabBar *siteTabs() const { return m_window.m_view->siteTabs(); }
    QLabel *statusLabel() const { return m_window.m_statusLabel; }
    QWidget *bottomBar() const { return m_window.m_bottomBar; }
    LockPanel *lockPanel() const { return m_window.m_lockPanel; }
    const CommandActions &actions() const { return m_window.m_actions; }
    MainOptions &options() const { return m_window.m_options; }
    FileDialog &fileDialog() const { return m_window.m_fileDialog; }
    Project &project() const { return *m_window.m_project; }
    QString fileName() const { return m_window.m_project->path(); }
    // Names the open file without reading it, as if it had been opened from there.
    void setFileName(const QString &path) const { m_window.m_project->setPath(path); }
    QString filePassword() const { return m_window.m_project->password(); }
    FileProtection fileProtection() const { return m_window.m_project->protection(); }
    // The file password and protection, without marking the document changed; None with a
    // password saves with the traditional cipher.
    void setFilePassword(const QString &password, FileProtection protection = FileProtection::None) const
    {
        Project &p = *m_window.m_project;
        const bool modified = p.isModified();
        p.setPassword(password, protection);
        if (!modified)
            p.setModified(false);
    }
    bool dirty() const { return m_window.m_project->isModified(); }
    // The changed mark alone, as the next history step would set it; the history is left as it is.
    void setDirty(bool dirty) const
    {
        if (dirty)
            m_window.m_project->setHistoryClean(false);
        else
            m_window.m_project->setModified(false);
    }
    EditHistory *history() const { return m_window.m_history; }
    bool holdsLock() const { return m_window.m_project->holdsLock(); }
    bool &settingsSaved() const { return m_window.m_settingsSaved; }
    QString &commandLineFile() const { return m_window.m_commandLineFile; }

private:
    MainWindow &m_window;
};

inline MainWindowTestAccess testAccess(MainWindow &window) {
    return MainWindowTestAccess(window);
}
// Tests that only look take the window const; the access itself does not change it.
inline MainWindowTestAccess testAccess(const MainWindow &window) {
    return MainWindowTestAccess(const_cast<MainWindow &>(window));
}

} // namespace qg
