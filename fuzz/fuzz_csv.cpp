// The CSV reader and the CSV import on outside bytes. The reader is checked against a plain
// character-by-character walk over the file's lines joined again with CR LF; a fully imported
// file must export and import again to the same users.
#include "interchange/csvdata.h"
#include "interchange/export.h"
#include "interchange/import.h"
#include "interchange/textlines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using TTable = std::vector<std::vector<QString>>;

TTable referenceRead(const QString &text, QChar delim, QChar quote)
{
    QString joined;
    for (const QString &line : qg::SplitTextLines(text))
        joined += line + QLatin1String("\r\n");
    TTable rows;
    std::vector<QString> row;
    QString cell;
    bool inQuotes = false;
    QChar prev;
    size_t widest = 0;
    for (const QChar c : joined) {
        if (c == quote) {
            inQuotes = !inQuotes;
            if (inQuotes && prev == quote)
                cell += quote;
        } else if (inQuotes) {
            cell += c;
        } else if (c == delim) {
            row.push_back(cell);
            cell.clear();
        } else if (c == QLatin1Char('\n') && prev == QLatin1Char('\r')) {
            row.push_back(cell);
            cell.clear();
            widest = std::max(widest, row.size());
            rows.push_back(row);
            row.clear();
        } else if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            cell += c;
        }
        prev = c;
    }
    for (auto &r : rows)
        r.resize(widest);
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

    qg::TCSVData csv;
    csv.Delim = delim;
    csv.LoadFromBytes(bytes);
    const TTable expected = referenceRead(qg::DecodeTextFile(bytes), delim, csv.Quote);
    if (size_t(csv.Rows()) != expected.size())
        std::abort();
    for (int r = 0; r < csv.Rows(); ++r) {
        if (size_t(csv.Cols()) != expected[size_t(r)].size())
            std::abort();
        for (int c = 0; c < csv.Cols(); ++c)
            if (csv.GetCell(r, c) != expected[size_t(r)][size_t(c)])
                std::abort();
    }

    qg::TImportContext ctx;
    ctx.Format.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    ctx.Format.ListSeparator = delim;
    qg::TDocument doc;
    const qg::TImportResult r = qg::ImportCSVData(doc, bytes, ctx);
    if (r.Ok() && r.UsersAdded > 0) {
        qg::TDocument again;
        const qg::TImportResult r2 = qg::ImportCSVData(again, qg::BuildCsvExport(doc, ctx.Format), ctx);
        if (!r2.Ok() || again.UserCount() != doc.UserCount() || again.SiteCount() > doc.SiteCount())
            std::abort();
    }
    (void)qg::BuildHtmlExport(doc, ctx.Format);
    return 0;
}
