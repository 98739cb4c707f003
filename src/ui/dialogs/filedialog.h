#pragma once
// The shared open/save dialog of the main window, as a value the commands prepare before use.
// Tests script the next file names, so no dialog shows on a screen.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qg {

struct FileDialog {
    QString defaultSuffix;
    QString fileName;        // proposed name
    QString directory;       // starting folder; empty for the dialog's usual one
    QString filterText;      // "label Files (*.ext)|*.ext|All Files (*.*)|*.*"
    QStringList nameFilters; // the same entries as the dialog shows them

    // Shows a save dialog (asking before replacing a file); nullopt when cancelled.
    std::optional<QString> execSave(QWidget *owner);
    std::optional<QString> execOpen(QWidget *owner);
    // Picks an existing folder, starting in directory.
    std::optional<QString> execFolder(QWidget *owner);

    // Test seam: each Exec takes the next scripted answer instead of showing the dialog; an
    // empty answer cancels. lastShown keeps the dialog as it was prepared when last asked.
    static QStringList scriptedFileNames;
    static bool scripted;
    static std::optional<FileDialog> lastShown;
};

// Prepares the dialog for one kind of file: default extension, no proposed name, and the
// two file types "label Files" and "All Files".
void setDialogFileType(FileDialog &dialog, const QString &ext, const QString &label);

} // namespace qg
