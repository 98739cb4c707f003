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
// One line on standard error, prefixed "quillgate-cli: ", control characters escaped;
// returns kExitError.
int fail(const QString &message);
// One line on standard error as it stands apart from escaped control characters.
void printError(const QString &line);
// A usage error with a pointer to --help; returns kExitUsage.
int usage(const QString &message);
// A listing field with backslash, tab, CR and LF escaped so every record stays on one line,
// and every other control character as \xNN.
QString escapeField(const QString &value);
// Every C0 and C1 control character (and DEL) as \xNN, so text from a project file or a server
// cannot move the cursor or rewrite the terminal. Line feeds are kept when keepLineFeeds is set.
QString escapeControls(const QString &value, bool keepLineFeeds = false);
// CSV text for a terminal: every control character but tab, CR and LF (the file's line
// structure) as \xNN.
QString escapeCsvControls(const QString &value);
// JSON text with C1 controls written as \u00NN (QJsonDocument leaves them raw).
QString escapeJsonControls(const QString &json);
QString isoDate(DateTime value);

} // namespace qg::cli
