/*
 * Shows the log of a running transfer and keeps the caller waiting in a nested event loop until
 * the job ends. RunWithLogWindow connects job and window for one run: log lines flow from the job
 * to the window, a cancel request flows back, and the finish signal ends the loop. The window
 * never closes itself, since reject just asks for a stop.
 */
#include "ui/frmstatus.h"

#include "publish/publishjob.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qg {

// A QPointer, so it turns null by itself if the window is destroyed during a run.
QPointer<TFrmStatus> CurrentLogWindow;

TFrmStatus::TFrmStatus(QWidget *owner, const QString &caption) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmStatus"));
    setWindowTitle(caption);
    // A title but no system buttons: the window goes away when the operation ends.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // Blocks the windows below while the transfer runs; they keep painting.
    setWindowModality(Qt::ApplicationModal);
    // Fixed colours, so the log stays black on white under a dark theme too.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    Log = new QPlainTextEdit(this);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setReadOnly(true);
    Log->setFrameShape(QFrame::NoFrame);
    Log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    Log->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(Log, 1);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setCursor(Qt::ArrowCursor);
    layout->addWidget(BtnCancel, 0, Qt::AlignRight);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmStatus::reject);
    setFixedSize(460, 260);
}

void TFrmStatus::AddLine(const QString &line) {
    Log->appendPlainText(line);
    Log->moveCursor(QTextCursor::End);
    Log->verticalScrollBar()->setValue(Log->verticalScrollBar()->maximum());
    // Paints now, where update() would wait for the event loop to get its turn.
    repaint();
}

QString TFrmStatus::LogText() const {
    return Log->toPlainText();
}

// Leaves out the base call, so the window stays until its owner closes it. The button is not
// enabled again, which makes a window good for one run; Escape still gets here and emits the
// signal again.
void TFrmStatus::reject() {
    BtnCancel->setEnabled(false);
    emit CancelRequested();
}

void TFrmStatus::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

// Returns after the job has ended, with its result; events are handled meanwhile, so other code
// may run during the call.
TPublishResult RunWithLogWindow(TFrmStatus &log, TPublishJob &job,
                                const std::function<void(const QString &status)> &onStatus) {
    CurrentLogWindow = &log;
    log.show();
    log.raise();
    QEventLoop loop;
    // Holds onStatus by reference, which is valid just for this call; the disconnect below has to
    // happen before returning.
    QObject::connect(&job, &TPublishJob::LogLine, &log, [&log, &onStatus](TFtpLogKind kind, const QString &line) {
        if (CurrentLogWindow)
            CurrentLogWindow->AddLine(line);
        if (kind == TFtpLogKind::Status && onStatus)
            onStatus(line);
    });
    QObject::connect(&log, &TFrmStatus::CancelRequested, &job, &TPublishJob::Cancel);
    QObject::connect(&job, &TPublishJob::Finished, &loop, &QEventLoop::quit);
    // The busy pointer keeps the arrow, so the Cancel button still looks clickable.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    job.Start();
    // A job that ends inside Start() has already sent Finished, and quit() has no effect on a loop
    // that is not running. Without this test exec() would then wait forever.
    if (job.IsRunning())
        loop.exec();
    QGuiApplication::restoreOverrideCursor();
    QObject::disconnect(&job, nullptr, &log, nullptr);
    QObject::disconnect(&log, nullptr, &job, nullptr);
    CurrentLogWindow = nullptr;
    return job.Result();
}

} // namespace qg
