// Reading outside text files as lines: byte-order marks, UTF-8 or Windows-1252, line breaks.
#include "interchange/textlines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = qg::decodeTextFile(bytes);
    const QStringList lines = qg::splitTextLines(text);
    qsizetype chars = 0;
    for (const QString &line : lines) {
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            std::abort();
        chars += line.size();
    }
    // Only line breaks are dropped.
    if (chars > text.size() || (text.size() > 0 && lines.isEmpty()))
        std::abort();
    const QStringList names = qg::htpasswdUserNames(lines);
    if (names.size() != lines.size())
        std::abort();
    for (const QString &n : names)
        if (n.contains(QLatin1Char(':')))
            std::abort();
    // What an import takes: one name per line with a user, every other line counted by kind.
    qg::SkippedLines skipped;
    const QStringList imported = qg::htpasswdImportNames(lines, &skipped);
    if (imported.size() + skipped.total() != lines.size())
        std::abort();
    for (const QString &n : imported)
        if (n.isEmpty() || n.contains(QLatin1Char(':')))
            std::abort();
    qg::SkippedLines blank;
    const QStringList textNames = qg::textImportNames(lines, &blank);
    if (textNames.size() + blank.total() != lines.size() || blank.total() != blank.blank)
        std::abort();
    for (const QString &n : textNames)
        if (n.trimmed().isEmpty())
            std::abort();
    return 0;
}
