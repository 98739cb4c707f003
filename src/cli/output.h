#pragma once
// What quillgate-cli prints: standard output, one-line errors, and listing fields.
#include "model/users.h"

#include <QString>
#include <QTextStream>

namespace qg::cli {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDifferent = 3; // verify and sync --dry-run: the deployed files differ

QTextStream &out();
// One line on standard error; returns kExitError.
int fail(const QString &message);
// A usage error with a pointer to --help; returns kExitUsage.
int usage(const QString &message);
// A listing field with backslash, tab, CR and LF escaped so every record stays on one line.
QString escapeField(const QString &value);
QString isoDate(DateTime value);

} // namespace qg::cli
