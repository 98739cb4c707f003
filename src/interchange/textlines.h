#pragma once
// Reading plain-text user lists, .htpasswd files and CSV files as lines.
//
//   [BOM] line ( CR LF | CR | LF ) line ... [final line break]
//
// Encoding: a byte-order mark decides (EF BB BF UTF-8, FF FE UTF-16 LE, FE FF UTF-16 BE);
// without one the bytes are UTF-8 when they form valid UTF-8, else Windows-1252.
// A final line break adds no empty line; nothing is trimmed.
#include "interchange/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qg {

QString decodeTextFile(const QByteArray &bytes);
QStringList splitTextLines(const QString &text);
inline QStringList readTextLines(const QByteArray &bytes) { return splitTextLines(decodeTextFile(bytes)); }

// Reads a whole file; the error names the file and the system's reason.
[[nodiscard]] InterchangeResult readFileBytes(const QString &fileName, QByteArray &bytes);
[[nodiscard]] InterchangeResult readTextLinesFromFile(const QString &fileName, QStringList &lines);

// The user names of .htpasswd lines: the text before the first colon, empty when a line has
// none. Empty and comment lines are kept, so every line gives one entry.
QStringList htpasswdUserNames(const QStringList &lines);
// The user names an import takes from .htpasswd lines: the text before the first colon of each
// line that has one. Blank lines and comment lines (first non-blank character '#') are skipped;
// other lines without a colon are skipped and counted in *skippedWithoutColon when given.
// *hashes, when given, receives the rest of each of those lines after the colon, in step.
QStringList htpasswdImportNames(const QStringList &lines, int *skippedWithoutColon = nullptr,
                                QStringList *hashes = nullptr);

} // namespace qg
