#pragma once
// The editing commands and the undo history they record into: add, edit, clone, delete and copy
// users; add, edit, delete and reorder sites; the drop of dragged users; undo and redo. An edit
// is recorded from beginEdit, once the questions are answered, to commitEdit, where it becomes
// one step of the history; cancelEdit drops a recording that changed nothing.
#include "ui/mainwindow/workspace.h"

#include <QList>
#include <memory>

class QAction;

namespace qg {

class DocumentChange;
class Node;

enum class CopyField { Username, Password, Name, Email };

// One line per selected user (sites are skipped), CR LF between lines and none after the last.
// With Shift, Username also gives each password and Password each user name, empty or not.
QString copyCommandText(const QList<Node *> &nodes, CopyField field, bool shift);

class EditCommands : public WindowCommands {
    Q_OBJECT
public:
    EditCommands(const Workspace &workspace, QObject *parent);
    ~EditCommands() override;

    void addOrEditUser(QAction *sender);
    void deleteSelectedUsers();
    void copyUserField(QAction *sender);
    void addOrEditSite(QAction *sender);
    void deleteSelectedSite();
    void moveSiteUp();
    void moveSiteDown();
    void deleteSelectionByKey(); // Delete in the list: the selected users, or the selected site
    // Moves the selected users (sites stay) in tree order next to target: each in turn just
    // before it, or just after it.
    void dropSelectedUsers(Node *target, bool before);
    void undo();
    void redo();

    void beginEdit();
    void recordEdit(Node *node); // before a record is edited in place
    void commitEdit(const QString &text);
    void cancelEdit();
    // Applies an undo or redo step to the document, the tabs and the list.
    void applyHistoryStep(DocumentChange &change, bool forward);
    // Marks the file changed in a way no step takes back, or saved where the history stands.
    void setModified(bool modified);

private:
    void historyChanged();
    void contentChanged();
    void reselectMovedSite(Node *site);

    std::unique_ptr<DocumentChange> m_recording;
    bool m_applyingHistory = false; // an undo or redo is changing the document
};

} // namespace qg
