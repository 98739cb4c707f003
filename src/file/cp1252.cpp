/*
 * Converts between UTF-16 text and Windows-1252 bytes, and tells beforehand whether text would
 * survive. Both directions share one table for bytes 0x80 to 0x9F; elsewhere byte and character
 * have the same number. Encoding replaces what has no byte, while decoding gives one character per
 * byte.
 */
#include "file/cp1252.h"

namespace qg {

namespace {

// Characters of the bytes 0x80..0x9F; the unassigned bytes keep their C1 control character,
// so every byte round-trips.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte for a character outside 0x00..0x7F, 0xA0..0xFF; 0 when the code page lacks it.
char fromHigh(char16_t c)
{
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return char(0x80 + i);
    // Zero can mean "not found" because every byte found here is 0x80 or above.
    return 0;
}

char toByte(char16_t c)
{
    // U+0080 to U+009F must go through the table: U+0081 keeps its byte, but U+0080 becomes the
    // replacement, as byte 0x80 is the euro sign.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    const char b = fromHigh(c);
    return b ? b : Cp1252Replacement;
}

} // namespace

// Must accept the same characters as toByte.
bool isCp1252Char(char16_t c) { return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || fromHigh(c) != 0; }

bool isCp1252Text(QStringView text)
{
    for (QChar c : text)
        if (!isCp1252Char(c.unicode()))
            return false;
    return true;
}

qsizetype toCp1252(QStringView text, char *dst, qsizetype max)
{
    qsizetype written = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && written < max; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            dst[written++] = char(c);
            continue;
        }
        // A half without its partner falls through to toByte and also gives one replacement.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            dst[written++] = Cp1252Replacement;
            ++i;
            continue;
        }
        dst[written++] = toByte(c);
    }
    return written;
}

QByteArray toCp1252(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    // The size is an upper bound; each surrogate pair leaves the result one byte shorter.
    out.resize(toCp1252(text, out.data(), out.size()));
    return out;
}

QString fromCp1252(const char *data, qsizetype size)
{
    if (size <= 0)
        return QString();
    // Outside 0x80..0x9F the code page is Latin-1, which Qt converts fastest.
    bool latin1 = true;
    for (qsizetype i = 0; i < size && latin1; ++i)
        latin1 = (uint8_t(data[i]) & 0xE0) != 0x80;
    if (latin1)
        return QString::fromLatin1(data, size);
    QString out(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = uint8_t(data[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
    }
    return out;
}

} // namespace qg
