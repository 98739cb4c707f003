#include "interchange/csvdata.h"
#include "interchange/textlines.h"

#include <algorithm>

namespace qg {

QString CsvData::getCell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return {};
    return m_cells[size_t(row) * size_t(m_cols) + size_t(col)];
}

void CsvData::setCell(int row, int col, const QString &value)
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return;
    m_cells[size_t(row) * size_t(m_cols) + size_t(col)] = value;
}

InterchangeResult CsvData::loadFromFile(const QString &fileName)
{
    QByteArray bytes;
    auto r = readFileBytes(fileName, bytes);
    if (r)
        loadFromBytes(bytes);
    return r;
}

void CsvData::loadFromBytes(const QByteArray &bytes) { loadFromText(decodeTextFile(bytes)); }

// The walk runs over the text as read, but sees it as the file's lines joined again with
// CR LF after each: any line break (CR LF, CR or LF) counts as one CR LF, and a last line
// without a break gets one. Outside quotes that CR LF ends the row; inside quotes it is
// kept as CR LF. A lone CR or LF can therefore never reach the cell.
void CsvData::loadFromText(const QString &text)
{
    m_cells.clear();
    m_rows = 0;
    m_cols = 0;
    m_wrongWidthRow = false;
    const char16_t delim = delimiter.unicode();
    const char16_t quote = quoteChar.unicode();
    const QChar *d = text.constData();
    const qsizetype n = text.size();

    std::vector<QString> cells;  // every stored cell, row after row
    std::vector<int> widths;     // cells per row
    int rowStart = 0;
    int widest = -1;

    // A cell is usually one plain run of the text; it is only copied into a buffer when
    // quotes or line breaks split it.
    QString buffer;
    const QChar *runStart = nullptr;
    qsizetype runLen = 0;
    bool buffered = false;
    const auto addRun = [&](const QChar *p, qsizetype len) {
        if (!len)
            return;
        if (!buffered && !runStart) {
            runStart = p;
            runLen = len;
        } else if (!buffered && runStart + runLen == p) {
            runLen += len;
        } else {
            if (!buffered) {
                buffer.clear();
                if (runStart)
                    buffer.append(runStart, runLen);
                buffered = true;
            }
            buffer.append(p, len);
        }
    };
    const auto addText = [&](QLatin1String s) {
        if (!buffered) {
            buffer.clear();
            if (runStart)
                buffer.append(runStart, runLen);
            buffered = true;
        }
        buffer.append(s);
    };
    const auto endCell = [&] {
        if (m_requiredColumns > 0 && int(cells.size()) - rowStart >= m_requiredColumns) {
            m_wrongWidthRow = true; // one cell too many: no need to read the rest of the row
            return;
        }
        if (buffered)
            cells.emplace_back(buffer);
        else if (runStart)
            cells.emplace_back(runStart, runLen);
        else
            cells.emplace_back();
        runStart = nullptr;
        runLen = 0;
        buffered = false;
    };
    const auto endRow = [&] {
        endCell();
        const int width = int(cells.size()) - rowStart;
        if (m_requiredColumns > 0 && width != m_requiredColumns)
            m_wrongWidthRow = true;
        widest = std::max(widest, width - 1);
        widths.push_back(width);
        rowStart = int(cells.size());
    };

    bool inQuotes = false;
    char16_t prev = 0;
    qsizetype i = 0;
    while (i < n && !m_wrongWidthRow) {
        const char16_t c = d[i].unicode();
        if (c == u'\r' || c == u'\n') {
            i += (c == u'\r' && i + 1 < n && d[i + 1] == u'\n') ? 2 : 1;
            if (inQuotes)
                addText(QLatin1String("\r\n"));
            else
                endRow();
            prev = u'\n';
            continue;
        }
        if (c == quote) {
            inQuotes = !inQuotes;
            if (inQuotes && prev == quote)
                addRun(d + i, 1);
        } else if (!inQuotes && c == delim) {
            endCell();
        } else {
            qsizetype j = i + 1;
            if (inQuotes) {
                while (j < n) {
                    const char16_t k = d[j].unicode();
                    if (k == quote || k == u'\r' || k == u'\n')
                        break;
                    ++j;
                }
            } else {
                while (j < n) {
                    const char16_t k = d[j].unicode();
                    if (k == quote || k == delim || k == u'\r' || k == u'\n')
                        break;
                    ++j;
                }
            }
            addRun(d + i, j - i);
            prev = d[j - 1].unicode();
            i = j;
            continue;
        }
        prev = c;
        ++i;
    }
    // The last line's own break; inside an unclosed quote it only joins the cell, which
    // never ends, so that row is not stored.
    if (n > 0 && d[n - 1] != u'\r' && d[n - 1] != u'\n' && !inQuotes && !m_wrongWidthRow)
        endRow();
    if (m_wrongWidthRow)
        return;

    m_rows = int(widths.size());
    m_cols = widest + 1;
    const bool rectangular = std::all_of(widths.begin(), widths.end(), [this](int w) { return w == m_cols; });
    if (rectangular) {
        m_cells = std::move(cells);
        return;
    }
    m_cells.resize(size_t(m_rows) * size_t(m_cols));
    size_t from = 0;
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < widths[size_t(r)]; ++c)
            m_cells[size_t(r) * size_t(m_cols) + size_t(c)] = std::move(cells[from++]);
    }
}

} // namespace qg
