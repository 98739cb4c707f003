// The CSV reader and the CSV import on outside bytes. The reader is checked against a plain
// character-by-character walk over the decoded text; a fully imported file must export and
// import again to the same users. Every step is linear in the input, so an input costs what its
// size needs: nothing here pads rows to the widest one.
#include "interchange/csvdata.h"
#include "interchange/export.h"
#include "interchange/import.h"
#include "interchange/textlines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Table = std::vector<std::vector<QString>>;

bool isBlank(const QString &s)
{
    return s.trimmed().isEmpty();
}

// Rows as read, each as wide as it was; the reader's shorter rows read as empty past their end.
Table referenceRead(const QString &text, QChar delim, QChar quote, size_t &widest)
{
    Table rows;
    std::vector<QString> row;
    QString cell;
    bool inQuotes = false, quoted = false;
    QChar prev;
    widest = 0;
    const auto endRow = [&] {
        if (row.empty() && !quoted && isBlank(cell)) {
            cell.clear();
        } else {
            row.push_back(cell);
            cell.clear();
            widest = std::max(widest, row.size());
            rows.push_back(row);
            row.clear();
        }
        quoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == quote) {
            quoted = true;
            inQuotes = !inQuotes;
            if (inQuotes && prev == quote)
                cell += quote;
        } else if (inQuotes) {
            cell += c;
        } else if (c == delim) {
            row.push_back(cell);
            cell.clear();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
            prev = QLatin1Char('\n');
            continue;
        } else {
            cell += c;
        }
        prev = c;
    }
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\r')) && !text.endsWith(QLatin1Char('\n')) && !inQuotes)
        endRow();
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the separator; the rest is the file.
    const QChar delim = (data[0] & 1) ? QLatin1Char(';') : QLatin1Char(',');
    const QByteArray bytes = QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    qg::CsvData csv;
    csv.delimiter = delim;
    csv.loadFromBytes(bytes);
    size_t widest = 0;
    const Table expected = referenceRead(qg::decodeTextFile(bytes), delim, csv.quoteChar, widest);
    if (size_t(csv.rows()) != expected.size() || size_t(csv.cols()) != widest)
        std::abort();
    for (int r = 0; r < csv.rows(); ++r) {
        const std::vector<QString> &row = expected[size_t(r)];
        for (size_t c = 0; c < row.size(); ++c)
            if (csv.getCell(r, int(c)) != row[c])
                std::abort();
        if (!csv.getCell(r, int(row.size())).isEmpty() || !csv.getCell(r, csv.cols()).isEmpty())
            std::abort();
    }

    // Read as the import reads it, a file either keeps every row nine cells wide, and then
    // reads the same, or is refused without the table.
    qg::CsvData nine;
    nine.delimiter = delim;
    nine.setRequiredColumnCount(9);
    nine.loadFromBytes(bytes);
    if (nine.hasWrongWidthRow()) {
        if (nine.rows() != 0)
            std::abort();
    } else {
        if (nine.rows() != csv.rows() || (nine.rows() > 0 && nine.cols() != 9))
            std::abort();
        for (int r = 0; r < nine.rows(); ++r)
            for (int c = 0; c < 9; ++c)
                if (nine.getCell(r, c) != csv.getCell(r, c))
                    std::abort();
    }

    qg::ImportContext ctx;
    ctx.format.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    ctx.format.listSeparator = delim;
    qg::Document doc;
    const qg::ImportResult r = qg::importCsvData(doc, bytes, ctx);
    if (r.ok() && r.usersAdded > 0) {
        qg::Document again;
        const qg::ImportResult r2 = qg::importCsvData(again, qg::buildCsvExport(doc, ctx.format), ctx);
        if (!r2.ok() || again.userCount() != doc.userCount() || again.siteCount() > doc.siteCount())
            std::abort();
    }
    (void)qg::buildHtmlExport(doc, ctx.format);
    return 0;
}
