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
bool IsCp1252Char(char16_t c);
// True when every character of the text survives ToCp1252 unchanged.
bool IsCp1252Text(QStringView text);

// One byte per character; a surrogate pair counts as one character and, like every other
// character the code page lacks, becomes Cp1252Replacement.
QByteArray ToCp1252(QStringView text);
// Every byte has a character, so this never fails.
QString FromCp1252(const char *data, qsizetype size);
inline QString FromCp1252(const QByteArray &bytes) { return FromCp1252(bytes.constData(), bytes.size()); }

} // namespace qg
