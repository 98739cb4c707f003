#pragma once
// Where quillgate-cli takes secrets from: files, the environment, a prompt without echo.
// Secrets are never taken as plain arguments, so they stay out of the process list and history.
#include <QString>
#include <optional>

namespace qg::cli {

// The file's content as UTF-8 without one trailing newline; nullopt and a reason when unreadable.
// "-" reads standard input to its end, once per run.
std::optional<QString> readSecretFile(const QString &path, QString *error);
// Reads a line from standard input (one trailing newline dropped), echo off when it is a terminal.
std::optional<QString> readSecretLine(const QString &prompt, bool allowNonTerminal);
bool stdinIsTerminal();

} // namespace qg::cli
