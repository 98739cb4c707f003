#pragma once
// Import and export: users from a CSV file, an .htpasswd file or a plain list of names, and the
// list out to CSV or HTML. Reading and writing run off the interface thread behind a progress
// note; an import is one step of the undo history.
#include "ui/mainwindow/workspace.h"

#include <functional>

namespace qg {

class EditCommands;
struct ImportContext;
struct ImportResult;
struct PreparedImport;

class InterchangeCommands : public WindowCommands {
    Q_OBJECT
public:
    // edits records each import as one undoable step.
    InterchangeCommands(const Workspace &workspace, EditCommands *edits, QObject *parent);

    void exportCsv();
    void exportHtml();
    void importCsvFile();
    void importHtpasswd();
    void importUserList();

    // The password mode question: 1 generate, 2 fixed, 3 keep, 0 cancel (also Escape and close).
    // offerKeep adds, first, the choice to keep each user's .htpasswd line.
    int importMode(const QString &text, const QString &footer, bool offerKeep = false);
    // Warns that passwords end up readable, unless switched off in the settings file; false
    // when the user cancelled the export there.
    bool exportWarning();

private:
    // The .htpasswd and text imports differ only in the question's texts and how lines are read.
    void importNames(const QString &ext, const QString &label, const QString &text, const QString &footer,
                     bool htpasswd);
    // Asks the mode, then the fixed password when chosen; false when the user cancelled.
    bool askImportPasswords(const QString &text, const QString &footer, bool htpasswd, int &mode, QString &pass);
    ImportContext importContext() const;
    // Every import: prepare reads the file on a worker behind the progress note, then the
    // document takes the result as one undo step named caption and the window shows it.
    ImportResult runImport(const QString &caption, const std::function<PreparedImport(const ImportContext &)> &prepare);
    // Both exports: the warning, the save dialog with a name after the project, then the writer.
    void exportTo(const QString &ext, bool html);

    EditCommands *m_edits;
};

} // namespace qg
