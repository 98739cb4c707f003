// Import and export commands.
#include "app/settings.h"
#include "crypto/generator.h"
#include "file/filelock.h"
#include "interchange/export.h"
#include "interchange/import.h"
#include "ui/frmpassword.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <algorithm>
#include <functional>

namespace qg {

namespace {

// Ids of the mode question's command links; a dismissal reports mrCancel (2), which must
// never read as the fixed-password choice.
constexpr int kLinkCancel = 100;
constexpr int kLinkGenerate = 101;
constexpr int kLinkFixed = 102;

// Swallows the user's input while work runs. The event loop below already holds back what the
// window system queues, but a drop or the window's close box is delivered at once, and a
// dropped file or a closed window would pull the document away from under the work.
// A box that something else opens meanwhile still takes its answer; it blocks the window.
class TInputBlocker : public QObject {
public:
    explicit TInputBlocker(const QWidget *progress) : fProgress(progress) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TInputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (!event->spontaneous())
            return false;
        if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal != fProgress)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            event->ignore(); // an accepted close or drag would still go ahead
            return true;
        default:
            return false;
        }
    }

private:
    const QWidget *fProgress;
};

// Runs work off the interface thread while the window keeps painting; a progress note shows
// when it takes a moment, with a bar once the work reports how far it is. User input waits,
// so the document cannot change underneath. The work gets the function to report through,
// callable from its thread.
template <typename Work> void RunWithProgress(QWidget *owner, const QString &label, Work work) {
    QProgressDialog progress(label, QString(), 0, 0, owner);
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    // The bar is set directly: the dialog's own setValue processes every pending event,
    // the user's input among them.
    auto *bar = new QProgressBar(&progress);
    bar->setRange(0, 0);
    bar->setValue(0);
    progress.setBar(bar);
    // Only takes effect on a bar at its minimum; before that the dialog waits its default 4 s.
    progress.setMinimumDuration(400);
    const TProgressReport report = [bar](qint64 done, qint64 total) {
        // Reaches the bar on the interface thread; dropped once the dialog is gone.
        QMetaObject::invokeMethod(
            bar,
            [bar, done, total] {
                if (total <= 0)
                    return;
                bar->setRange(0, 1000);
                bar->setValue(int(std::clamp<qint64>(done, 0, total) * 1000 / total));
            },
            Qt::QueuedConnection);
    };
    TInputBlocker blocker(&progress);
    QThread *thread = QThread::create([&work, &report] { work(report); });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
}

QString ImportingLabel() {
    return QStringLiteral("Importing users...");
}

} // namespace

int TFrmMain::ImportMode(const QString &cText, const QString &cFooter) {
    TMsgBox box = MsgBox(QStringLiteral("What is the password mode you want to apply to the new users?"))
                      .WindowCaption(QStringLiteral("Import Users"))
                      .Text(cText)
                      .Question()
                      .AddFlag(tfUseCommandLinks)
                      .AddButton(QStringLiteral("Generate random password\nA unique password will be generated for "
                                                "each new user found."),
                                 kLinkGenerate)
                      .AddButton(QStringLiteral("Apply a fixed password\nYou will have to enter a password that "
                                                "will be applied to all new users."),
                                 kLinkFixed)
                      .AddButton(QStringLiteral("&Cancel"), kLinkCancel);
    if (!cFooter.isEmpty())
        box = box.Footer(cFooter, kIconWarning);
    switch (box.Execute(this)) {
    case kLinkGenerate:
        return imGeneratePasswords;
    case kLinkFixed:
        return imFixedPassword;
    default:
        return imCancel;
    }
}

namespace {

// Asks the mode, then the fixed password when chosen; false when the user cancelled.
bool AskImportPasswords(TFrmMain &w, const QString &cText, const QString &cFooter, int &mode, QString &pass) {
    mode = w.ImportMode(cText, cFooter);
    if (mode == imCancel)
        return false;
    if (mode == imFixedPassword) {
        TFrmPassword dlg(&w);
        if (dlg.ShowModal() != mrOk)
            return false;
        pass = dlg.EditPass->text();
    }
    return true;
}

TImportContext ImportContextOf(const TFrmMain &w) {
    TImportContext ctx;
    ctx.Sort.Column = w.SortColumn();
    ctx.Sort.Order = w.SortDirection();
    ctx.Sort.PasswordsHidden = w.PasswordsHidden();
    const TQuillgateOptions o = w.Settings.Options;
    ctx.GeneratePassword = [o] {
        return GeneratePassword(o.PasswordUpper, o.PasswordLower, o.PasswordNumbers, o.PasswordSymbols,
                                o.PasswordSize);
    };
    return ctx;
}

} // namespace

// The .htpasswd and text imports differ only in the question's texts and how lines are read.
static void ImportNames(TFrmMain &w, const QString &ext, const QString &label, const QString &cText,
                        const QString &cFooter, bool htpasswd) {
    SetDialogFileType(w.OpenSaveDialog, ext, label);
    const std::optional<QString> file = w.OpenSaveDialog.ExecOpen(&w);
    if (!file)
        return;
    int mode = imCancel;
    QString pass;
    if (!AskImportPasswords(w, cText, cFooter, mode, pass))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Read and generate on a worker; the document takes the result in one step here, so the
    // list never paints a half-filled site.
    const TImportContext ctx = ImportContextOf(w);
    const QString path = *file;
    TPreparedImport prepared;
    RunWithProgress(&w, ImportingLabel(), [&](const TProgressReport &report) {
        TImportContext worker = ctx;
        worker.Progress = report;
        prepared = htpasswd ? PrepareHtPasswdFileImport(path, mode, pass, worker)
                            : PrepareTextFileImport(path, mode, pass, worker);
    });
    const TImportResult r = ApplyImport(*w.Document(), std::move(prepared), ctx);
    QApplication::restoreOverrideCursor();
    if (r.Changed) {
        w.Dirty = true;
        w.UpdateTabs(false);
        w.UpdateCaption();
        w.UpdateStatusBar();
        w.UpdateOurActions();
    }
    if (r.Status == TImportResult::ReadFailed)
        MsgBox(r.Error).Error().Execute(&w);
    else if (r.Status == TImportResult::Stopped)
        MsgBox(ImportErrorInstruction()).WindowCaption(ApplicationTitle()).Text(r.Error).Error().Execute(&w);
}

void TFrmMain::CmdImportHtPassFileExecute() {
    ImportNames(*this, QStringLiteral("htpasswd"), QString(),
                QStringLiteral("Import users from an existing .HTPasswd file"),
                QStringLiteral("Due to the security of the .htpasswd architecure, passwords cannot be retrieved"), true);
}

void TFrmMain::CmdImportTextExecute() {
    ImportNames(*this, QStringLiteral("txt"), QStringLiteral("Text"),
                QStringLiteral("Import users from a text file expects the username to be on each line"), QString(),
                false);
}

void TFrmMain::CmdImportCSVExecute() {
    SetDialogFileType(OpenSaveDialog, QStringLiteral("CSV"), QString());
    const std::optional<QString> file = OpenSaveDialog.ExecOpen(this);
    if (!file)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TImportContext ctx = ImportContextOf(*this);
    const QString path = *file;
    TPreparedImport prepared;
    RunWithProgress(this, ImportingLabel(), [&](const TProgressReport &report) {
        TImportContext worker = ctx;
        worker.Progress = report;
        prepared = PrepareCSVImport(path, worker);
    });
    const TImportResult r = ApplyImport(*fDoc, std::move(prepared), ctx);
    QApplication::restoreOverrideCursor();
    if (r.Changed) {
        Dirty = true;
        UpdateTabs(false);
        UpdateCaption();
        UpdateStatusBar();
        UpdateOurActions();
    }
    switch (r.Status) {
    case TImportResult::Imported:
        break;
    case TImportResult::Refused:
        MsgBox(CsvRefusedInstruction()).WindowCaption(ApplicationTitle()).Text(CsvRefusedContent()).Error().Execute(
            this);
        break;
    case TImportResult::ReadFailed:
    case TImportResult::Stopped:
        MsgBox(r.Error).Error().Execute(this);
        break;
    }
}

void TFrmMain::ExportWarning() {
    const QString ini = GetSettingsFileName();
    if (!ReadWarningPassVisible(ini))
        return;
    bool dontShow = false;
    MsgBox(QStringLiteral("The password will be exported"))
        .WindowCaption(QStringLiteral("Quillgate"))
        .Text(QStringLiteral("Passwords will be exported in plain sight to the exported file."))
        .Warning()
        .OK()
        .Verification(QStringLiteral("Don't show this warning again"), &dontShow)
        .Execute(this);
    if (dontShow) {
        QString error;
        if (!WriteWarningPassVisible(ini, false, &error))
            MsgBox(error).Error().Execute(this);
    }
}

// Both exports: the warning, the save dialog with a name after the project, then the writer.
static void ExportTo(TFrmMain &w, const QString &ext, bool html) {
    w.ExportWarning();
    SetDialogFileType(w.OpenSaveDialog, ext, QString());
    if (IsExistingFile(w.CurrentFileName))
        w.OpenSaveDialog.FileName = QFileInfo(w.CurrentFileName).fileName().chopped(4);
    const std::optional<QString> file = w.OpenSaveDialog.ExecSave(&w);
    if (!file)
        return;
    TInterchangeResult r;
    const TDocument &doc = *w.Document();
    const QString path = *file;
    const TLocaleFormat fmt = TLocaleFormat::System();
    RunWithProgress(&w, QStringLiteral("Exporting users..."), [&](const TProgressReport &report) {
        r = html ? ExportHtmlFile(doc, path, fmt, report) : ExportCsvFile(doc, path, fmt, report);
    });
    if (!r)
        MsgBox(r.Error).Error().Execute(&w);
}

void TFrmMain::CmdExportCSVExecute() {
    ExportTo(*this, QStringLiteral("CSV"), false);
}

void TFrmMain::CmdExportHTMLExecute() {
    ExportTo(*this, QStringLiteral("HTML"), true);
}

} // namespace qg
