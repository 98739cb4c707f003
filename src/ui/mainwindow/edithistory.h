#pragma once
// The undo history of the open file: a QUndoStack of document changes, bounded by a number of
// steps and by the memory the steps keep alive. The oldest steps go first; the newest one is
// always kept, however large.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QUndoStack;

namespace qg {

class DocumentChange;

class EditHistory : public QObject {
    Q_OBJECT
public:
    // Applies a step: forward is a redo, else an undo.
    using Apply = std::function<void(DocumentChange &change, bool forward)>;

    static constexpr int kStepLimit = 100;
    // Enough for one import of 100,000 users, kept as the very nodes.
    static constexpr std::size_t kMemoryBudget = std::size_t(160) << 20;

    EditHistory(Apply apply, QObject *parent = nullptr);
    ~EditHistory() override;

    // Adds a change that has already been made to the document.
    void push(std::shared_ptr<DocumentChange> change, const QString &text);
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;

    // The state the file on disk has: undoing or redoing back to it is unchanged again.
    bool isClean() const;
    void setClean();
    // The file differs in a way no step takes back (a new file password): never clean again
    // until the next save.
    void resetClean();
    // Forgets every step; the document as it is now is the clean state.
    void clear();

    int count() const;
    int index() const; // the steps done: count() less the ones undone
    std::size_t cost() const;
    void setMemoryBudget(std::size_t bytes) { m_budget = bytes; }
    // Clears the history: a stack takes a new step limit only while it is empty.
    void setStepLimit(int steps);

signals:
    // Any change of the steps, the position or the clean state.
    void changed();

private:
    void trim();

    Apply m_apply;
    QUndoStack *m_stack;
    std::size_t m_budget = kMemoryBudget;
    bool m_rebuilding = false;
    friend class EditStep;
};

} // namespace qg
