#pragma once
// Windows-1252, the 8-bit code page of the project file's text fields and of the archive
// password. Our own table, so the result does not depend on the locale or on ICU.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace qg {

// The byte a character that the code page lacks becomes.
inline constexpr char Cp1252Replacement = '?';

// True when the character has a byte of its own in Windows-1252 (all of U+0000..U+007F and
// U+00A0..U+00FF, the 27 extra characters of 0x80..0x9F, and the five unassigned bytes
// 0x81, 0x8D, 0x8F, 0x90, 0x9D, which map to the control characters of the same number).
bool isCp1252Char(char16_t c);
// True when every character of the text survives toCp1252 unchanged.
bool isCp1252Text(QStringView text);

// One byte per character; a surrogate pair counts as one character and, like every other
// character the code page lacks, becomes Cp1252Replacement.
QByteArray toCp1252(QStringView text);
// The same into dst, stopping after max bytes; returns the number of bytes written.
qsizetype toCp1252(QStringView text, char *dst, qsizetype max);
// Every byte has a character, so this never fails.
QString fromCp1252(const char *data, qsizetype size);
inline QString fromCp1252(const QByteArray &bytes) { return fromCp1252(bytes.constData(), bytes.size()); }

} // namespace qg
