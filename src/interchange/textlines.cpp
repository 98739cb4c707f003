/*
 * Turns the bytes of a text or .htpasswd file into lines and the lines into user names for an
 * import. Bytes are read, decoded by byte order mark or by trial, and cut at any common line
 * ending. The name functions then work on the finished lines; the two import variants leave out
 * lines without a user and count them by reason.
 */
#include "interchange/textlines.h"
#include "file/cp1252.h"
#include "file/outsidefile.h"

#include <QFile>
#include <QStringDecoder>
#include <unistd.h>

namespace qg {

QString decodeTextFile(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return QString::fromUtf8(bytes.constData() + 3, n - 3);
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        QStringDecoder dec(p[0] == 0xFF ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        // An odd trailing byte cannot form a unit; the decoder turns it into U+FFFD.
        return dec.decode(QByteArrayView(bytes).sliced(2));
    }
    // Without a mark, UTF-8 is tried first, because text in a single-byte code page with accented
    // letters rarely passes as valid UTF-8: "é" as the lone byte 0xE9 before a line feed is an
    // error and leads to the fallback. Stateless makes a sequence cut off at the end count as an
    // error too.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCp1252(bytes.constData(), bytes.size());
}

QStringList splitTextLines(const QString &text)
{
    QStringList lines;
    const QChar *d = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(QString(d + start, i - start));
        // Takes CR LF as one ending; without this step each such line would be followed by an
        // empty one. "a\r\n\nb" gives "a", "" and "b".
        if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last ending is a line of its own, but an ending at the very end adds nothing:
    // "a\n" is one line.
    if (start < n)
        lines.append(QString(d + start, n - start));
    return lines;
}

InterchangeResult readFileBytes(const QString &fileName, QByteArray &bytes)
{
    const OutsideFileOpen f = openOutsideFile(fileName);
    if (!f.ok())
        return InterchangeResult::failure(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.reason));
    // The descriptor is ours to close, and that happens before the error is looked at, so a failed
    // read does not leak it.
    const QString error = readOutsideBytes(f.fd, 0, f.size, bytes);
    ::close(f.fd);
    if (!error.isEmpty())
        return InterchangeResult::failure(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, error));
    return InterchangeResult::success();
}

InterchangeResult readTextLinesFromFile(const QString &fileName, QStringList &lines)
{
    QByteArray bytes;
    auto r = readFileBytes(fileName, bytes);
    // After a failure lines keeps what the caller had in it.
    if (r)
        lines = readTextLines(bytes);
    return r;
}

QStringList htpasswdUserNames(const QStringList &lines)
{
    QStringList names;
    names.reserve(lines.size());
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line without a colon gives an empty name instead of being left out, so position i in
        // the result is still line i.
        names.append(colon < 0 ? QString() : line.left(colon));
    }
    return names;
}

bool isBlankLine(QStringView line)
{
    return line.trimmed().isEmpty();
}

QStringList textImportNames(const QStringList &lines, SkippedLines *skipped)
{
    QStringList names;
    names.reserve(lines.size());
    SkippedLines counts;
    for (const QString &line : lines) {
        if (isBlankLine(line))
            ++counts.blank;
        else
            names.append(line);
    }
    // The counts replace what skipped held; they are not added to it.
    if (skipped)
        *skipped = counts;
    return names;
}

QStringList htpasswdImportNames(const QStringList &lines, SkippedLines *skipped, QStringList *hashes)
{
    QStringList names;
    SkippedLines counts;
    for (const QString &line : lines) {
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.isEmpty()) {
            ++counts.blank;
            continue;
        }
        if (trimmed.startsWith(u'#')) {
            ++counts.comment;
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            ++counts.noColon;
            continue;
        }
        // ":hash" would become a user anyone logs in as with an empty name.
        if (isBlankLine(QStringView(line).left(colon))) {
            ++counts.noName;
            continue;
        }
        names.append(line.left(colon));
        // Appended together with the name, so the two lists match by position provided hashes came
        // in empty. The text runs to the end of the line, further colons included.
        if (hashes)
            hashes->append(line.mid(colon + 1));
    }
    if (skipped)
        *skipped = counts;
    return names;
}

} // namespace qg
