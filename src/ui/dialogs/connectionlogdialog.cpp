/*
 * Shows a running job's conversation in a small window and holds the caller until the job ends.
 * runWithLogWindow joins the two: the job's log lines fill the text box, Cancel or Escape goes
 * through reject to the job's cancel, and the job's finished signal ends a local event loop. The
 * connections are dropped before it returns, so one window can serve several jobs in turn.
 */
#include "ui/dialogs/connectionlogdialog.h"

#include "publish/publishjob.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qg {

// A QPointer turns null by itself if the window is destroyed, which the log line handler checks
// before using it.
QPointer<ConnectionLogDialog> CurrentLogWindow;

ConnectionLogDialog::ConnectionLogDialog(QWidget *owner, const QString &caption) : QDialog(owner) {
    setObjectName(QStringLiteral("connectionLogDialog"));
    setWindowTitle(caption);
    // A title but no system buttons: the window goes away when the operation ends.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // Blocks the windows below while the transfer runs; they keep painting.
    setWindowModality(Qt::ApplicationModal);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("logView"));
    log->setReadOnly(true);
    log->setFrameShape(QFrame::NoFrame);
    log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(log, 1);
    m_cancelButton = new QPushButton(tr("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setCursor(Qt::ArrowCursor);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    connect(m_cancelButton, &QPushButton::clicked, this, &ConnectionLogDialog::reject);
    setFixedSize(460, 260);
}

void ConnectionLogDialog::addLine(const QString &line) {
    log->appendPlainText(line);
    log->moveCursor(QTextCursor::End);
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    // repaint draws now, where update would wait for the event loop to come round.
    repaint();
}

QString ConnectionLogDialog::logText() const {
    return log->toPlainText();
}

// The base class version is left out on purpose, as it would hide the window while the job is
// still stopping.
void ConnectionLogDialog::reject() {
    m_cancelButton->setEnabled(false);
    emit cancelRequested();
}

void ConnectionLogDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Centres the window on its owner: an owner frame at (100, 100) of 800 by 600 has its centre
    // at (499, 399), and less this window's own (229, 129) that gives (270, 270).
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

PublishResult runWithLogWindow(ConnectionLogDialog &log, PublishJob &job,
                                const std::function<void(const QString &status)> &onStatus) {
    CurrentLogWindow = &log;
    log.show();
    log.raise();
    QEventLoop loop;
    QObject::connect(&job, &PublishJob::LogLine, &log, [&log, &onStatus](FtpLogKind kind, const QString &line) {
        if (CurrentLogWindow)
            CurrentLogWindow->addLine(line);
        if (kind == FtpLogKind::Status && onStatus)
            onStatus(line);
    });
    QObject::connect(&log, &ConnectionLogDialog::cancelRequested, &job, &PublishJob::cancel);
    QObject::connect(&job, &PublishJob::finished, &loop, &QEventLoop::quit);
    // The busy pointer keeps the arrow, so the Cancel button still looks clickable.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    job.start();
    // A job that ends within start has already sent finished, and quitting a loop that does not
    // run yet has no effect, so exec would then wait forever.
    if (job.isRunning())
        loop.exec();
    QGuiApplication::restoreOverrideCursor();
    // The log line handler holds onStatus by reference, so it must not be called after this
    // function returns.
    QObject::disconnect(&job, nullptr, &log, nullptr);
    QObject::disconnect(&log, nullptr, &job, nullptr);
    CurrentLogWindow = nullptr;
    return job.result();
}

} // namespace qg
