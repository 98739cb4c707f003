#pragma once
// The outcome of an interchange operation: success, or the error text the window shows.
#include <QString>
#include <algorithm>
#include <functional>

namespace qg {

// Where a long operation reports how far it is: called now and then from the thread doing the
// work, done rising to total.
using ProgressReport = std::function<void(qint64 done, qint64 total)>;

// Reports done of total about a hundred times in all: at the start, every hundredth of the
// way and at the end. An empty report costs one test per step.
class ProgressSteps {
public:
    ProgressSteps(const ProgressReport &report, qint64 total)
        : m_report(report), m_total(total), m_step(std::max<qint64>(1, total / 100))
    {
        if (m_report)
            m_report(0, m_total);
    }
    void done(qint64 done)
    {
        if (m_report && done - m_last >= m_step) {
            m_report(done, m_total);
            m_last = done;
        }
    }
    void finish()
    {
        if (m_report && m_last != m_total)
            m_report(m_total, m_total);
    }

private:
    const ProgressReport &m_report;
    qint64 m_total;
    qint64 m_step;
    qint64 m_last = 0;
};

struct [[nodiscard]] InterchangeResult {
    bool ok = true;
    QString error;

    static InterchangeResult success() { return {}; }
    static InterchangeResult failure(const QString &error) { return {false, error}; }
    explicit operator bool() const { return ok; }
};

} // namespace qg
