#include "publish/publishjob.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace qg {

TPublishJob::TPublishJob(Work work, QObject *parent) : QObject(parent), fWork(std::move(work)) {}

TPublishJob::~TPublishJob() {
    if (fThread) {
        fCancel.store(true);
        fThread->wait();
        delete fThread;
    }
}

TPublishJob *TPublishJob::Upload(const TUploadRequest &request, QObject *parent) {
    return new TPublishJob([request](const TFtpLogFn &log,
                                     const std::atomic_bool *cancel) { return UploadHtPasswd(request, log, cancel); },
                           parent);
}

TPublishJob *TPublishJob::ConnectionTest(const TConnectionTestRequest &request, QObject *parent) {
    return new TPublishJob(
        [request](const TFtpLogFn &log, const std::atomic_bool *cancel) {
            return TestFtpConnection(request, log, cancel);
        },
        parent);
}

void TPublishJob::Start() {
    if (fThread || !fWork)
        return;
    fRunning = true;
    fPending = std::make_shared<TPublishResult>();
    // Signals emitted on the worker thread reach receivers in the job's thread queued, in order.
    fThread = QThread::create([this, work = std::move(fWork), pending = fPending] {
        const TFtpLogFn log = [this](TFtpLogKind kind, const QString &line) { emit LogLine(kind, line); };
        *pending = work(log, &fCancel);
    });
    // The thread's end is reported in the job's own thread, after every queued LogLine.
    connect(fThread, &QThread::finished, this, [this] {
        if (!fRunning)
            return;
        fRunning = false;
        fResult = *fPending;
        emit Finished(fResult);
    });
    fThread->start();
}

bool TPublishJob::Wait(unsigned long msecs) {
    if (!fThread)
        return true;
    if (!fThread->wait(msecs))
        return false;
    if (fRunning) {
        fRunning = false;
        fResult = *fPending;
    }
    return true;
}

} // namespace qg
