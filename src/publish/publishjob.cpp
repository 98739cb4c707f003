#include "publish/publishjob.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace qg {

TPublishJob::TPublishJob(QObject *parent) : QObject(parent) {}

TPublishJob::~TPublishJob() {
    if (fThread) {
        fCancel.store(true);
        fThread->wait();
        delete fThread;
    }
}

TPublishJob *TPublishJob::StartUpload(const TUploadRequest &request, QObject *parent) {
    auto *job = new TPublishJob(parent);
    job->Start([request](const TFtpLogFn &log, const std::atomic_bool *cancel) {
        return UploadHtPasswd(request, log, cancel);
    });
    return job;
}

TPublishJob *TPublishJob::StartConnectionTest(const TConnectionTestRequest &request, QObject *parent) {
    auto *job = new TPublishJob(parent);
    job->Start([request](const TFtpLogFn &log, const std::atomic_bool *cancel) {
        return TestFtpConnection(request, log, cancel);
    });
    return job;
}

void TPublishJob::Start(std::function<TPublishResult(const TFtpLogFn &, const std::atomic_bool *)> work) {
    fRunning = true;
    fPending = std::make_shared<TPublishResult>();
    auto pending = fPending;
    // Signals emitted on the worker thread reach receivers in the job's thread queued, in order.
    fThread = QThread::create([this, work = std::move(work), pending] {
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
