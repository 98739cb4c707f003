#include "publish/publishjob.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace qg {

PublishJob::PublishJob(Work work, QObject *parent) : QObject(parent), m_work(std::move(work)) {}

PublishJob::~PublishJob() {
    if (m_thread) {
        m_cancel.store(true);
        m_thread->wait();
        delete m_thread;
    }
}

PublishJob *PublishJob::upload(const UploadRequest &request, QObject *parent) {
    return new PublishJob([request](const FtpLogFn &log,
                                     const std::atomic_bool *cancel) { return uploadHtPasswd(request, log, cancel); },
                           parent);
}

PublishJob *PublishJob::connectionTest(const ConnectionTestRequest &request, QObject *parent) {
    return new PublishJob(
        [request](const FtpLogFn &log, const std::atomic_bool *cancel) {
            return testFtpConnection(request, log, cancel);
        },
        parent);
}

PublishJob *PublishJob::custom(Work work, QObject *parent) {
    return new PublishJob(std::move(work), parent);
}

void PublishJob::start() {
    if (m_thread || !m_work)
        return;
    m_running = true;
    m_pending = std::make_shared<PublishResult>();
    // Signals emitted on the worker thread reach receivers in the job's thread queued, in order.
    m_thread = QThread::create([this, work = std::move(m_work), pending = m_pending] {
        const FtpLogFn log = [this](FtpLogKind kind, const QString &line) { emit LogLine(kind, line); };
        *pending = work(log, &m_cancel);
    });
    // The thread's end is reported in the job's own thread, after every queued LogLine.
    connect(m_thread, &QThread::finished, this, [this] {
        if (!m_running)
            return;
        m_running = false;
        m_result = *m_pending;
        emit finished(m_result);
    });
    m_thread->start();
}

bool PublishJob::wait(unsigned long msecs) {
    if (!m_thread)
        return true;
    if (!m_thread->wait(msecs))
        return false;
    if (m_running) {
        m_running = false;
        m_result = *m_pending;
    }
    return true;
}

} // namespace qg
