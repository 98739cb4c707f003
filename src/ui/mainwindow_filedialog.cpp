/*
 * Turns the prepared TFileDialog value into one run of a Qt file dialog, or into the next scripted
 * answer. A command first calls SetDialogFileType, then may set a name and folder, then calls
 * ExecOpen or ExecSave, which share one routine. That order matters because the preparation clears
 * the proposed name.
 */
#include "ui/mainwindow_filedialog.h"

#include <QFileDialog>

namespace qg {

QStringList TFileDialog::ScriptedFileNames;
bool TFileDialog::Scripted = false;
std::optional<TFileDialog> TFileDialog::LastShown;

void SetDialogFileType(TFileDialog &dialog, const QString &ext, const QString &label) {
    // Without a label the extension names the type: "CSV" gives "CSV Files (*.CSV)".
    const QString name = label.isEmpty() ? ext : label;
    dialog.DefaultSuffix = ext;
    dialog.FileName.clear();
    dialog.FilterText = name + QStringLiteral(" Files (*.") + ext + QStringLiteral(")|*.") + ext +
                        QStringLiteral("|All Files (*.*)|*.*");
    // "*.*" would hide files without a dot on this system; every file is "*" here.
    dialog.NameFilters = {name + QStringLiteral(" Files (*.") + ext + QLatin1Char(')'),
                          QStringLiteral("All Files (*)")};
}

static std::optional<QString> Exec(TFileDialog &d, QWidget *owner, bool save) {
    // Recorded before the scripted branch, so a test can inspect the preparation even when the
    // answer is a cancel.
    TFileDialog::LastShown = d;
    if (TFileDialog::Scripted) {
        // A used-up script counts as a cancel and never falls through to a real dialog.
        if (TFileDialog::ScriptedFileNames.isEmpty())
            return std::nullopt;
        const QString next = TFileDialog::ScriptedFileNames.takeFirst();
        if (next.isEmpty())
            return std::nullopt;
        return next;
    }
    QFileDialog dlg(owner);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; opening must not.
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(d.DefaultSuffix);
    dlg.setNameFilters(d.NameFilters);
    // Hidden files such as ".htpasswd" must show and be proposable.
    dlg.setFilter(dlg.filter() | QDir::Hidden);
    if (!d.Directory.isEmpty())
        dlg.setDirectory(d.Directory);
    if (!d.FileName.isEmpty())
        dlg.selectFile(d.FileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

std::optional<QString> TFileDialog::ExecSave(QWidget *owner) {
    return Exec(*this, owner, true);
}

std::optional<QString> TFileDialog::ExecOpen(QWidget *owner) {
    return Exec(*this, owner, false);
}

} // namespace qg
