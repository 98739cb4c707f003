#pragma once
// The shared open/save dialog of the main window, as a value the commands prepare before use.
// Tests script the next file names, so no dialog shows on a screen.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qg {

struct TFileDialog {
    QString DefaultSuffix;
    QString FileName;        // proposed name
    QString Directory;       // starting folder; empty for the dialog's usual one
    QString FilterText;      // "label Files (*.ext)|*.ext|All Files (*.*)|*.*"
    QStringList NameFilters; // the same entries as the dialog shows them

    // Shows a save dialog (asking before replacing a file); nullopt when cancelled.
    std::optional<QString> ExecSave(QWidget *owner);
    std::optional<QString> ExecOpen(QWidget *owner);

    // Test seam: each Exec takes the next scripted answer instead of showing the dialog; an
    // empty answer cancels. LastShown keeps the dialog as it was prepared when last asked.
    static QStringList ScriptedFileNames;
    static bool Scripted;
    static std::optional<TFileDialog> LastShown;
};

// Prepares the dialog for one kind of file: default extension, no proposed name, and the
// two file types "label Files" and "All Files".
void SetDialogFileType(TFileDialog &dialog, const QString &ext, const QString &label);

} // namespace qg
