#pragma once
// Windows-1252, the 8-bit code page that text files without a byte-order mark fall back to
// when they are not valid UTF-8.
#include <QByteArrayView>
#include <QString>

namespace qg {

// Every byte maps to one UTF-16 unit; the five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as Windows does.
QString Cp1252ToUnicode(QByteArrayView bytes);

} // namespace qg
