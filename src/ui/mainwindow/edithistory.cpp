#include "ui/mainwindow/edithistory.h"

#include "model/documentchange.h"

#include <QUndoStack>
#include <vector>

namespace qg {

// One step on the stack. The change is already made when it is pushed, so the stack's first
// redo has nothing to do; the change itself is shared so a trimmed stack can be rebuilt.
class EditStep : public QUndoCommand {
public:
    EditStep(EditHistory *history, std::shared_ptr<DocumentChange> change, const QString &text)
        : QUndoCommand(text), m_history(history), m_change(std::move(change)) {}
    void undo() override { m_history->m_apply(*m_change, false); }
    void redo() override {
        if (m_done) {
            m_done = false;
            return;
        }
        m_history->m_apply(*m_change, true);
    }
    const std::shared_ptr<DocumentChange> &change() const { return m_change; }

private:
    EditHistory *m_history;
    std::shared_ptr<DocumentChange> m_change;
    bool m_done = true;
};

EditHistory::EditHistory(Apply apply, QObject *parent)
    : QObject(parent), m_apply(std::move(apply)), m_stack(new QUndoStack(this)) {
    m_stack->setUndoLimit(kStepLimit);
    const auto notify = [this] {
        if (!m_rebuilding)
            emit changed();
    };
    connect(m_stack, &QUndoStack::indexChanged, this, notify);
    connect(m_stack, &QUndoStack::cleanChanged, this, notify);
}

EditHistory::~EditHistory() = default;

void EditHistory::push(std::shared_ptr<DocumentChange> change, const QString &text) {
    m_stack->push(new EditStep(this, std::move(change), text));
    trim();
}

void EditHistory::undo() {
    m_stack->undo();
}

void EditHistory::redo() {
    m_stack->redo();
}

bool EditHistory::canUndo() const {
    return m_stack->canUndo();
}

bool EditHistory::canRedo() const {
    return m_stack->canRedo();
}

QString EditHistory::undoText() const {
    return m_stack->undoText();
}

QString EditHistory::redoText() const {
    return m_stack->redoText();
}

bool EditHistory::isClean() const {
    return m_stack->isClean();
}

void EditHistory::setClean() {
    m_stack->setClean();
    emit changed();
}

void EditHistory::resetClean() {
    m_stack->resetClean();
    emit changed();
}

void EditHistory::clear() {
    m_stack->clear();
    m_stack->setClean(); // an empty stack keeps a reset clean state through clear()
    emit changed();
}

int EditHistory::count() const {
    return m_stack->count();
}

int EditHistory::index() const {
    return m_stack->index();
}

void EditHistory::setStepLimit(int steps) {
    m_stack->clear();
    m_stack->setUndoLimit(steps);
    emit changed();
}

std::size_t EditHistory::cost() const {
    std::size_t bytes = 0;
    for (int i = 0; i < m_stack->count(); ++i)
        bytes += static_cast<const EditStep *>(m_stack->command(i))->change()->cost();
    return bytes;
}

void EditHistory::trim() {
    const int count = m_stack->count();
    std::size_t total = cost();
    int drop = 0;
    while (total > m_budget && drop < count - 1)
        total -= static_cast<const EditStep *>(m_stack->command(drop++))->change()->cost();
    if (!drop)
        return;
    // A stack only lets go of its oldest steps by its step limit, so it is built again from
    // the steps that stay. They were all done (a push drops what was undone), so none is
    // applied again: each new step skips its first redo.
    struct Kept {
        std::shared_ptr<DocumentChange> change;
        QString text;
    };
    std::vector<Kept> kept;
    for (int i = drop; i < count; ++i) {
        const auto *step = static_cast<const EditStep *>(m_stack->command(i));
        kept.push_back({step->change(), step->text()});
    }
    const int clean = m_stack->cleanIndex() >= drop ? m_stack->cleanIndex() - drop : -1;
    m_rebuilding = true;
    const int limit = m_stack->undoLimit();
    m_stack->clear();
    m_stack->setUndoLimit(limit);
    for (const Kept &k : kept) {
        m_stack->push(new EditStep(this, k.change, k.text));
        if (m_stack->index() == clean)
            m_stack->setClean();
    }
    if (clean < 0)
        m_stack->resetClean();
    m_rebuilding = false;
    emit changed();
}

} // namespace qg
