#pragma once
// Runs an upload or a connection test on a worker thread so the window that started it keeps
// painting. Signals arrive on the thread that owns the job (the user-interface thread):
// LogLine for each line as it comes, then Finished once with the whole result.
#include "publish/upload.h"

#include <QObject>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>

class QThread;

namespace qg {

class TPublishJob : public QObject {
    Q_OBJECT
public:
    // A job for one operation, not started yet: connect to its signals, then Start it. The caller
    // owns it (or gives it a parent).
    static TPublishJob *Upload(const TUploadRequest &request, QObject *parent = nullptr);
    static TPublishJob *ConnectionTest(const TConnectionTestRequest &request, QObject *parent = nullptr);
    // Stops a running job and waits for its thread.
    ~TPublishJob() override;

    // Runs the operation on its own thread; a job runs once.
    void Start();
    // Asks the running operation to stop; it finishes soon after with Cancelled set.
    void Cancel() { fCancel.store(true); }
    bool IsRunning() const { return fRunning; }
    // Valid once Finished has been emitted.
    const TPublishResult &Result() const { return fResult; }
    // Blocks until the job ends and takes its result without emitting Finished, for callers
    // that do not run an event loop. False when the time ran out first.
    bool Wait(unsigned long msecs = ULONG_MAX);

signals:
    void LogLine(qg::TFtpLogKind kind, const QString &line);
    void Finished(const qg::TPublishResult &result);

private:
    using Work = std::function<TPublishResult(const TFtpLogFn &, const std::atomic_bool *)>;
    TPublishJob(Work work, QObject *parent);

    Work fWork;
    std::atomic_bool fCancel{false};
    bool fRunning = false;
    TPublishResult fResult;
    std::shared_ptr<TPublishResult> fPending;
    QThread *fThread = nullptr;
};

} // namespace qg
