#pragma once
// The outcome of an interchange operation: success, or the error text the window shows.
#include <QString>

namespace qg {

struct [[nodiscard]] TInterchangeResult {
    bool Ok = true;
    QString Error;

    static TInterchangeResult Success() { return {}; }
    static TInterchangeResult Failure(const QString &error) { return {false, error}; }
    explicit operator bool() const { return Ok; }
};

} // namespace qg
