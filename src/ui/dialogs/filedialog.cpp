/*
 * Runs the file and folder pickers from a filled-in FileDialog and returns the chosen path, or
 * nullopt when there is none. Each exec method first copies the request to lastShown; with
 * scripted set, the answer then comes from scriptedFileNames and no window opens. Saving and
 * opening share Exec, while the folder picker uses only directory.
 */
#include "ui/dialogs/filedialog.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace qg {

QStringList FileDialog::scriptedFileNames;
bool FileDialog::scripted = false;
std::optional<FileDialog> FileDialog::lastShown;

// Clears fileName, so a proposed name must be set after this call. Extension "txt" with label
// "Text" gives the name filter "Text Files (*.txt)"; with an empty label it is "txt Files
// (*.txt)".
void setDialogFileType(FileDialog &dialog, const QString &ext, const QString &label) {
    const QString name = label.isEmpty() ? ext : label;
    dialog.defaultSuffix = ext;
    dialog.fileName.clear();
    dialog.filterText = name + QStringLiteral(" Files (*.") + ext + QStringLiteral(")|*.") + ext +
                        QStringLiteral("|All Files (*.*)|*.*");
    // "*.*" would hide files without a dot on this system; every file is "*" here.
    dialog.nameFilters = {QCoreApplication::translate("qg::FileDialog", "%1 Files (*.%2)").arg(name, ext),
                          QCoreApplication::translate("qg::FileDialog", "All Files (*)")};
}

// Answers are used up in order. An empty entry acts as a cancelled dialog, and so does a list that
// has run out.
static std::optional<QString> scriptedAnswer() {
    if (FileDialog::scriptedFileNames.isEmpty())
        return std::nullopt;
    const QString next = FileDialog::scriptedFileNames.takeFirst();
    if (next.isEmpty())
        return std::nullopt;
    return next;
}

static std::optional<QString> Exec(FileDialog &d, QWidget *owner, bool save) {
    FileDialog::lastShown = d;
    if (FileDialog::scripted)
        return scriptedAnswer();
    QFileDialog dlg(owner);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet, opening only an existing file.
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(d.defaultSuffix);
    dlg.setNameFilters(d.nameFilters);
    // Hidden files such as ".htpasswd" must show and be proposable.
    dlg.setFilter(dlg.filter() | QDir::Hidden);
    if (!d.directory.isEmpty())
        dlg.setDirectory(d.directory);
    // Comes after setDirectory, so a bare name is taken as relative to that folder.
    if (!d.fileName.isEmpty())
        dlg.selectFile(d.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

std::optional<QString> FileDialog::execSave(QWidget *owner) {
    return Exec(*this, owner, true);
}

std::optional<QString> FileDialog::execOpen(QWidget *owner) {
    return Exec(*this, owner, false);
}

std::optional<QString> FileDialog::execFolder(QWidget *owner) {
    FileDialog::lastShown = *this;
    if (FileDialog::scripted)
        return scriptedAnswer();
    const QString folder = QFileDialog::getExistingDirectory(owner, QString(), directory);
    // Qt reports a cancelled folder choice as an empty string.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace qg
