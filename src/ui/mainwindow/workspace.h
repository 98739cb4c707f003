#pragma once
// What the window's command classes share: the open project and its document, the list that
// shows it, the settings, the file dialog seam, the command table and the window that parents
// their dialogs. The frame refreshes itself (title, command states, status line) through
// WindowFrame, so no command class needs to know the window.
#include <QObject>
#include <QString>

class QWidget;

namespace qg {

class Document;
class EditHistory;

class Project;
class ProjectView;
struct AppSettings;
struct FileDialog;
struct CommandActions;
struct MainOptions;

// The frame's side of the commands: what they ask of the window once they have changed something.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;
    // The title, the protection word and the commands' states follow the open file.
    virtual void updateCaption() = 0;
    virtual void updateActions() = 0;
    virtual void updateStatusBar() = 0;
    virtual void showStatus(const QString &text) = 0;
    // A new, empty document with one "Default Site"; not dirty.
    virtual void newDocument() = 0;
    virtual bool locked() const = 0;
    virtual void lockWindow(bool lock) = 0;
    // Only the commands that stay usable while locked respond; unlocking re-applies the rules.
    virtual void lockCommands(bool locked) = 0;
    // Marks the file changed in a way no undo takes back, or saved.
    virtual void setDirty(bool dirty) = 0;
    // The colour set of the theme the settings name, over the whole window.
    virtual void setVisualStyle() = 0;
};

struct Workspace {
    Document *document = nullptr;
    Project *project = nullptr;
    ProjectView *view = nullptr;
    EditHistory *history = nullptr;
    AppSettings *settings = nullptr;
    MainOptions *options = nullptr;
    FileDialog *fileDialog = nullptr;
    const CommandActions *actions = nullptr;
    QWidget *dialogParent = nullptr;
    WindowFrame *frame = nullptr;
};

// The base of the command classes: the workspace under the names the handlers use, and the
// frame's refreshes as plain calls.
class WindowCommands : public QObject {
public:
    WindowCommands(const Workspace &workspace, QObject *parent)
        : QObject(parent), m_document(workspace.document), m_project(workspace.project), m_view(workspace.view),
          m_history(workspace.history), m_settings(*workspace.settings), m_options(*workspace.options),
          m_fileDialog(*workspace.fileDialog), m_actions(*workspace.actions), m_frame(workspace.frame),
          m_owner(workspace.dialogParent) {}

protected:
    QWidget *owner() const { return m_owner; }
    void updateCaption() { m_frame->updateCaption(); }
    void updateActions() { m_frame->updateActions(); }
    void updateStatusBar() { m_frame->updateStatusBar(); }
    void showStatus(const QString &text) { m_frame->showStatus(text); }
    bool locked() const { return m_frame->locked(); }
    void setDirty(bool dirty) { m_frame->setDirty(dirty); }

    Document *m_document;
    Project *m_project;
    ProjectView *m_view;
    EditHistory *m_history;
    AppSettings &m_settings;
    MainOptions &m_options;
    FileDialog &m_fileDialog;
    const CommandActions &m_actions;
    WindowFrame *m_frame;

private:
    QWidget *m_owner;
};

} // namespace qg
