#include "ui/mainwindow/interchangecommands.h"

#include "app/settings.h"
#include "crypto/generator.h"
#include "file/filelock.h"
#include "interchange/export.h"
#include "interchange/import.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/mainwindow/backgroundwork.h"
#include "ui/mainwindow/editcommands.h"
#include "ui/mainwindow/projectview.h"
#include "file/project.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/taskmessage.h"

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

// Ids of the mode question's command links; a dismissal reports CancelResult (2), which must
// never read as the fixed-password choice.
constexpr int kLinkCancel = 100;
constexpr int kLinkGenerate = 101;
constexpr int kLinkFixed = 102;
constexpr int kLinkKeep = 103;

// Swallows the user's input while work runs. The event loop below already holds back what the
// window system queues, but a drop or the window's close box is delivered at once, and a
// dropped file or a closed window would pull the document away from under the work.
// A box that something else opens meanwhile still takes its answer; it blocks the window.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(const QWidget *progress) : m_progress(progress) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (!event->spontaneous())
            return false;
        if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal != m_progress)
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
    const QWidget *m_progress;
};

// Runs work off the interface thread while the window keeps painting; a progress note shows
// when it takes a moment, with a bar once the work reports how far it is. User input waits,
// so the document cannot change underneath. The work gets the function to report through,
// callable from its thread.
} // namespace

std::function<void()> beforeBackgroundWork;

namespace {

template <typename Work> void runWithProgress(QWidget *owner, const QString &label, Work work) {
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
    const ProgressReport report = [bar](qint64 done, qint64 total) {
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
    InputBlocker blocker(&progress);
    QThread *thread = QThread::create([&work, &report] {
        if (beforeBackgroundWork)
            beforeBackgroundWork();
        work(report);
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
}

QString importingLabel() {
    return InterchangeCommands::tr("Importing users...");
}

} // namespace

InterchangeCommands::InterchangeCommands(const Workspace &workspace, EditCommands *edits, QObject *parent)
    : WindowCommands(workspace, parent), m_edits(edits) {}

int InterchangeCommands::importMode(const QString &text, const QString &footer, bool offerKeep) {
    TaskMessage box = taskMessage(tr("What is the password mode you want to apply to the new users?"))
                      .windowCaption(tr("Import Users"))
                      .text(text)
                      .question()
                      .addFlag(UseCommandLinks);
    if (offerKeep)
        box = box.addButton(tr("Keep the current passwords\nEach user keeps the line of the file and logs in as "
                               "before. The password itself stays unknown until you set a new one."),
                            kLinkKeep);
    box = box.addButton(tr("Generate random password\nA unique password will be generated for "
                                                "each new user found."),
                                 kLinkGenerate)
                      .addButton(tr("Apply a fixed password\nYou will have to enter a password that "
                                                "will be applied to all new users."),
                                 kLinkFixed)
                      .addButton(tr("&Cancel"), kLinkCancel);
    if (!footer.isEmpty())
        box = box.footer(footer, kIconWarning);
    switch (box.execute(owner())) {
    case kLinkGenerate:
        return ImportGeneratePasswords;
    case kLinkFixed:
        return ImportFixedPassword;
    case kLinkKeep:
        return ImportKeepPasswords;
    default:
        return ImportCancelled;
    }
}

bool InterchangeCommands::askImportPasswords(const QString &text, const QString &footer, bool htpasswd, int &mode,
                                             QString &pass) {
    mode = importMode(text, footer, htpasswd);
    if (mode == ImportCancelled)
        return false;
    if (mode == ImportFixedPassword) {
        PasswordDialog dlg(owner());
        // Every imported user gets this password: one the file cannot store would fail every save.
        dlg.refuseUnstorable(true);
        const std::optional<PasswordDialog::Answer> answer = dlg.ask();
        if (!answer)
            return false;
        pass = answer->password;
    }
    return true;
}

ImportContext InterchangeCommands::importContext() const {
    ImportContext ctx;
    ctx.sort.column = m_view->sortColumn();
    ctx.sort.order = m_view->sortDirection();
    ctx.sort.passwordsHidden = m_view->passwordsHidden();
    const QuillgateOptions o = m_settings.options;
    ctx.allowColonInUsername = o.allowColonUsername; // the user dialog's rule
    ctx.generatePassword = [o] {
        return generatePassword(o.passwordUpper, o.passwordLower, o.passwordNumbers, o.passwordSymbols,
                                o.passwordSize, o.passwordNoLookAlikes);
    };
    return ctx;
}

ImportResult InterchangeCommands::runImport(const QString &caption,
                                            const std::function<PreparedImport(const ImportContext &)> &prepare) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Read and generate on a worker; the document takes the result in one step here, so the
    // list never paints a half-filled site.
    const ImportContext ctx = importContext();
    PreparedImport prepared;
    runWithProgress(owner(), importingLabel(), [&](const ProgressReport &report) {
        ImportContext worker = ctx;
        worker.progress = report;
        prepared = prepare(worker);
    });
    m_edits->beginEdit();
    const ImportResult r = applyImport(*m_document, std::move(prepared), ctx);
    QApplication::restoreOverrideCursor();
    if (!r.changed) {
        m_edits->cancelEdit();
        return r;
    }
    m_edits->commitEdit(caption);
    m_project->setHistoryClean(false);
    m_view->updateSiteTabs(false);
    updateCaption();
    updateStatusBar();
    updateActions();
    return r;
}

// The .htpasswd and text imports differ only in the question's texts and how lines are read.
void InterchangeCommands::importNames(const QString &ext, const QString &label, const QString &text,
                             const QString &footer, bool htpasswd) {
    setDialogFileType(m_fileDialog, ext, label);
    const std::optional<QString> file = m_fileDialog.execOpen(owner());
    if (!file)
        return;
    int mode = ImportCancelled;
    QString pass;
    if (!askImportPasswords(text, footer, htpasswd, mode, pass))
        return;
    const QString path = *file;
    const ImportResult r = runImport(htpasswd ? tr("Import From .htpasswd File") : tr("Import From Text File"),
                                     [&](const ImportContext &worker) {
                                         return htpasswd ? prepareHtPasswdFileImport(path, mode, pass, worker)
                                                         : prepareTextFileImport(path, mode, pass, worker);
                                     });
    if (r.status == ImportResult::ReadFailed)
        taskMessage(r.error).error().execute(owner());
    else if (r.status == ImportResult::Stopped)
        taskMessage(importErrorInstruction()).windowCaption(applicationTitle()).text(r.error).error().execute(owner());
    else if (r.skippedLines > 0)
        taskMessage(tr("Some lines were not imported"))
            .windowCaption(applicationTitle())
            .text(importSkippedLinesNotice(r.skipped))
            .info()
            .ok()
            .execute(owner());
}

void InterchangeCommands::importHtpasswd() {
    importNames(QStringLiteral("htpasswd"), QString(),
                tr("Import users from an existing .HTPasswd file"),
                tr("Due to the security of the .htpasswd architecture, passwords cannot be retrieved"), true);
}

void InterchangeCommands::importUserList() {
    importNames(QStringLiteral("txt"), tr("Text"),
                tr("Import users from a text file expects the username to be on each line"), QString(),
                false);
}

void InterchangeCommands::importCsvFile() {
    setDialogFileType(m_fileDialog, QStringLiteral("CSV"), QString());
    const std::optional<QString> file = m_fileDialog.execOpen(owner());
    if (!file)
        return;
    const QString path = *file;
    const ImportResult r = runImport(tr("Import From CSV File"),
                                     [&path](const ImportContext &worker) { return prepareCsvImport(path, worker); });
    switch (r.status) {
    case ImportResult::Imported:
        break;
    case ImportResult::Refused:
        taskMessage(csvRefusedInstruction()).windowCaption(applicationTitle()).text(csvRefusedContent(r.error)).error().execute(
            owner());
        break;
    case ImportResult::ReadFailed:
    case ImportResult::Stopped:
        taskMessage(r.error).error().execute(owner());
        break;
    }
}

bool InterchangeCommands::exportWarning() {
    const QString ini = getSettingsFileName();
    if (!readWarningPassVisible(ini))
        return true;
    bool dontShow = false;
    const int answer = taskMessage(tr("The password will be exported"))
                           .windowCaption(QStringLiteral("Quillgate"))
                           .text(tr("Passwords will be exported in plain sight to the exported file."))
                           .warning()
                           .okCancel()
                           .verification(tr("Don't show this warning again"), &dontShow)
                           .execute(owner());
    // A cancelled export changes nothing, the warning's switch included.
    if (answer != OkResult)
        return false;
    if (dontShow) {
        QString error;
        if (!writeWarningPassVisible(ini, false, &error))
            taskMessage(error).error().execute(owner());
    }
    return true;
}

// Both exports: the warning, the save dialog with a name after the project, then the writer.
void InterchangeCommands::exportTo(const QString &ext, bool html) {
    if (!exportWarning())
        return;
    setDialogFileType(m_fileDialog, ext, QString());
    if (isExistingFile(m_project->path()))
        m_fileDialog.fileName = QFileInfo(m_project->path()).fileName().chopped(4);
    const std::optional<QString> file = m_fileDialog.execSave(owner());
    if (!file)
        return;
    InterchangeResult r;
    const Document &doc = *m_document;
    const QString path = *file;
    const LocaleFormat fmt = LocaleFormat::system();
    runWithProgress(owner(), tr("Exporting users..."), [&](const ProgressReport &report) {
        r = html ? exportHtmlFile(doc, path, fmt, report) : exportCsvFile(doc, path, fmt, report);
    });
    if (!r)
        taskMessage(r.error).error().execute(owner());
}

void InterchangeCommands::exportCsv() {
    exportTo(QStringLiteral("CSV"), false);
}

void InterchangeCommands::exportHtml() {
    exportTo(QStringLiteral("HTML"), true);
}

} // namespace qg
