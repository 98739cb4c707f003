#pragma once
// The outcome of an interchange operation: success, or the error text the window shows.
#include <QString>
#include <algorithm>
#include <functional>

namespace qg {

// Where a long operation reports how far it is: called now and then from the thread doing the
// work, done rising to total.
using TProgressReport = std::function<void(qint64 done, qint64 total)>;

// Reports done of total about a hundred times in all: at the start, every hundredth of the
// way and at the end. An empty report costs one test per step.
class TProgressSteps {
public:
    TProgressSteps(const TProgressReport &report, qint64 total)
        : fReport(report), fTotal(total), fStep(std::max<qint64>(1, total / 100))
    {
        if (fReport)
            fReport(0, fTotal);
    }
    void Done(qint64 done)
    {
        if (fReport && done - fLast >= fStep) {
            fReport(done, fTotal);
            fLast = done;
        }
    }
    void Finish()
    {
        if (fReport && fLast != fTotal)
            fReport(fTotal, fTotal);
    }

private:
    const TProgressReport &fReport;
    qint64 fTotal;
    qint64 fStep;
    qint64 fLast = 0;
};

struct [[nodiscard]] TInterchangeResult {
    bool Ok = true;
    QString Error;

    static TInterchangeResult Success() { return {}; }
    static TInterchangeResult Failure(const QString &error) { return {false, error}; }
    explicit operator bool() const { return Ok; }
};

} // namespace qg
