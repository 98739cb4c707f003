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

class PublishJob : public QObject {
    Q_OBJECT
public:
    // A job for one operation, not started yet: connect to its signals, then Start it. The caller
    // owns it (or gives it a parent).
    static PublishJob *upload(const UploadRequest &request, QObject *parent = nullptr);
    static PublishJob *connectionTest(const ConnectionTestRequest &request, QObject *parent = nullptr);
    // A job for other FTP work that reports like an upload, such as checking what is deployed.
    using Work = std::function<PublishResult(const FtpLogFn &, const std::atomic_bool *)>;
    static PublishJob *custom(Work work, QObject *parent = nullptr);
    // Stops a running job and waits for its thread.
    ~PublishJob() override;

    // Runs the operation on its own thread; a job runs once.
    void start();
    // Asks the running operation to stop; it finishes soon after with Cancelled set.
    void cancel() { m_cancel.store(true); }
    bool isRunning() const { return m_running; }
    // Valid once Finished has been emitted.
    const PublishResult &result() const { return m_result; }
    // Blocks until the job ends and takes its result without emitting Finished, for callers
    // that do not run an event loop. False when the time ran out first.
    bool wait(unsigned long msecs = ULONG_MAX);

signals:
    void LogLine(qg::FtpLogKind kind, const QString &line);
    void finished(const qg::PublishResult &result);

private:
    PublishJob(Work work, QObject *parent);

    Work m_work;
    std::atomic_bool m_cancel{false};
    bool m_running = false;
    PublishResult m_result;
    std::shared_ptr<PublishResult> m_pending;
    QThread *m_thread = nullptr;
};

} // namespace qg
