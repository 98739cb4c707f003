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

QString DecodeTextFile(const QByteArray &bytes);
QStringList SplitTextLines(const QString &text);
inline QStringList ReadTextLines(const QByteArray &bytes) { return SplitTextLines(DecodeTextFile(bytes)); }

// Reads a whole file; the error names the file and the system's reason.
[[nodiscard]] TInterchangeResult ReadFileBytes(const QString &fileName, QByteArray &bytes);
[[nodiscard]] TInterchangeResult ReadTextLinesFromFile(const QString &fileName, QStringList &lines);

// The user names of .htpasswd lines: the text before the first colon, empty when a line has
// none. Empty and comment lines are kept, so every line gives one entry.
QStringList HtpasswdUserNames(const QStringList &lines);

} // namespace qg
