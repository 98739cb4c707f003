#include "interchange/csvdata.h"
#include "interchange/textlines.h"

namespace qg {

QString TCSVData::GetCell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= Rows() || col >= fCols)
        return {};
    return fCells[size_t(row)][size_t(col)];
}

void TCSVData::SetCell(int row, int col, const QString &value)
{
    if (row < 0 || col < 0 || row >= Rows() || col >= fCols)
        return;
    fCells[size_t(row)][size_t(col)] = value;
}

TInterchangeResult TCSVData::LoadFromFile(const QString &fileName)
{
    QByteArray bytes;
    auto r = ReadFileBytes(fileName, bytes);
    if (r)
        LoadFromBytes(bytes);
    return r;
}

void TCSVData::LoadFromBytes(const QByteArray &bytes) { LoadFromText(DecodeTextFile(bytes)); }

void TCSVData::LoadFromText(const QString &text)
{
    // Every line break becomes CR LF and the last line gets one too, as when the file's
    // lines are joined again.
    QString joined;
    joined.reserve(text.size() + text.size() / 16 + 2);
    const QChar *d = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        joined.append(d + start, i - start);
        joined.append(QLatin1String("\r\n"));
        if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n) {
        joined.append(d + start, n - start);
        joined.append(QLatin1String("\r\n"));
    }
    parse(joined);
}

void TCSVData::parse(const QString &text)
{
    fCells.clear();
    fCols = 0;
    const char16_t delim = Delim.unicode();
    const char16_t quote = Quote.unicode();
    const QChar *d = text.constData();
    const qsizetype n = text.size();

    std::vector<QString> row;
    QString cell;
    bool inQuotes = false;
    char16_t prev = 0;
    int widest = -1;
    // Plain runs of a cell are copied in one piece; only the special characters stop the scan.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c == quote) {
            inQuotes = !inQuotes;
            if (inQuotes && prev == quote)
                cell.append(QChar(quote));
        } else if (inQuotes) {
            qsizetype j = i + 1;
            while (j < n && d[j].unicode() != quote)
                ++j;
            cell.append(d + i, j - i);
            i = j - 1;
            prev = d[i].unicode();
            continue;
        } else if (c == delim) {
            row.push_back(std::move(cell));
            cell = QString();
        } else if (c == u'\n' && prev == u'\r') {
            row.push_back(std::move(cell));
            cell = QString();
            widest = std::max(widest, int(row.size()) - 1);
            fCells.push_back(std::move(row));
            row = std::vector<QString>();
        } else if (c != u'\r' && c != u'\n') {
            qsizetype j = i + 1;
            while (j < n) {
                const char16_t k = d[j].unicode();
                if (k == quote || k == delim || k == u'\r' || k == u'\n')
                    break;
                ++j;
            }
            cell.append(d + i, j - i);
            i = j - 1;
            prev = d[i].unicode();
            continue;
        }
        prev = c;
    }
    fCols = widest + 1;
    for (auto &r : fCells)
        r.resize(size_t(fCols));
}

} // namespace qg
