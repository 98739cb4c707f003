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
// The lines a name-list import leaves out, by kind.
struct SkippedLines {
    int blank = 0;     // empty, or blanks only
    int comment = 0;   // first non-blank character '#' (.htpasswd files only)
    int noColon = 0;   // no colon, so no user (.htpasswd files only)
    int noName = 0;    // only blanks before the colon (.htpasswd files only)
    int total() const { return blank + comment + noColon + noName; }
};

// A line of blanks only: no user name, in any list.
bool isBlankLine(QStringView line);

// The user names a text import takes: every line whole, trailing blanks kept, except lines of
// blanks only, which are counted in skipped->blank when given.
QStringList textImportNames(const QStringList &lines, SkippedLines *skipped = nullptr);

// The user names an import takes from .htpasswd lines: the text before the first colon of each
// line that has one. Blank lines, comment lines (first non-blank character '#'), lines without a
// colon and lines with only blanks before it are skipped, each counted by kind in *skipped when
// given. *hashes, when given, receives the rest of each taken line after the colon, in step.
QStringList htpasswdImportNames(const QStringList &lines, SkippedLines *skipped = nullptr,
                                QStringList *hashes = nullptr);

} // namespace qg
