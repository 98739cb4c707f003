#include "interchange/csvdata.h"
#include "interchange/textlines.h"

#include <algorithm>

namespace qg {

QString CsvData::getCell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= rowWidth(row))
        return {};
    return m_cells[m_rowStarts[size_t(row)] + size_t(col)];
}

void CsvData::setCell(int row, int col, const QString &value)
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return;
    const int width = rowWidth(row);
    if (col >= width) {
        // A short row grows to take the cell; the rows after it move along.
        const size_t added = size_t(col + 1 - width);
        m_cells.insert(m_cells.begin() + std::ptrdiff_t(m_rowStarts[size_t(row) + 1]), added, QString());
        for (size_t r = size_t(row) + 1; r < m_rowStarts.size(); ++r)
            m_rowStarts[r] += added;
    }
    m_cells[m_rowStarts[size_t(row)] + size_t(col)] = value;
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

void CsvData::loadFromText(const QString &text)
{
    m_cells.clear();
    m_rowStarts.assign(1, 0);
    m_rows = 0;
    m_cols = 0;
    m_wrongWidthRow = false;
    m_wrongRowLine = 0;
    m_wrongRowCells = 0;
    const char16_t delim = delimiter.unicode();
    const char16_t quote = quoteChar.unicode();
    const QChar *d = text.constData();
    const qsizetype n = text.size();

    std::vector<QString> cells; // every stored cell, row after row
    std::vector<size_t> starts{0};
    size_t rowStart = 0;
    int widest = 0;
    int line = 1;        // the file's line the walk is on
    int rowLine = 1;     // the line the current row started on
    bool rowQuoted = false;

    // A cell is usually one plain run of the text; it is only copied into a buffer when
    // quotes split it.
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
    const auto clearCell = [&] {
        runStart = nullptr;
        runLen = 0;
        buffered = false;
    };
    const auto wrongWidth = [&](int cellsInRow) {
        m_wrongWidthRow = true;
        m_wrongRowLine = rowLine;
        m_wrongRowCells = cellsInRow;
    };
    const auto endCell = [&] {
        if (m_requiredColumns > 0 && int(cells.size() - rowStart) >= m_requiredColumns) {
            wrongWidth(m_requiredColumns + 1); // no need to read the rest of the row
            return;
        }
        if (buffered)
            cells.emplace_back(buffer);
        else if (runStart)
            cells.emplace_back(runStart, runLen);
        else
            cells.emplace_back();
        clearCell();
    };
    // Blanks alone on a line (what editors leave at the end of a file) make no row.
    const auto blankRow = [&] {
        if (rowQuoted || cells.size() != rowStart || buffered)
            return false;
        for (qsizetype k = 0; k < runLen; ++k)
            if (!runStart[k].isSpace())
                return false;
        return true;
    };
    const auto endRow = [&] {
        if (blankRow()) {
            clearCell();
        } else {
            endCell();
            if (m_wrongWidthRow)
                return;
            const int width = int(cells.size() - rowStart);
            if (m_requiredColumns > 0 && width != m_requiredColumns) {
                wrongWidth(width);
                return;
            }
            widest = std::max(widest, width);
            rowStart = cells.size();
            starts.push_back(rowStart);
        }
        rowQuoted = false;
        rowLine = line;
    };

    bool inQuotes = false;
    char16_t prev = 0;
    qsizetype i = 0;
    while (i < n && !m_wrongWidthRow) {
        const char16_t c = d[i].unicode();
        if (c == u'\r' || c == u'\n') {
            const qsizetype len = (c == u'\r' && i + 1 < n && d[i + 1] == u'\n') ? 2 : 1;
            ++line;
            if (inQuotes)
                addRun(d + i, len); // the value's own line break, as it stands
            else
                endRow();
            i += len;
            prev = u'\n';
            continue;
        }
        if (c == quote) {
            rowQuoted = true;
            inQuotes = !inQuotes;
            if (inQuotes && prev == quote)
                addRun(d + i, 1);
        } else if (!inQuotes && c == delim) {
            endCell();
        } else {
            qsizetype j = i + 1;
            while (j < n) {
                const char16_t k = d[j].unicode();
                if (k == quote || k == u'\r' || k == u'\n' || (!inQuotes && k == delim))
                    break;
                ++j;
            }
            addRun(d + i, j - i);
            prev = d[j - 1].unicode();
            i = j;
            continue;
        }
        prev = c;
        ++i;
    }
    // A last line without its break still ends its row; inside an unclosed quote the cell
    // never ends, so that row is not stored.
    if (n > 0 && d[n - 1] != u'\r' && d[n - 1] != u'\n' && !inQuotes && !m_wrongWidthRow)
        endRow();
    if (m_wrongWidthRow)
        return;

    m_cells = std::move(cells);
    m_rowStarts = std::move(starts);
    m_rows = int(m_rowStarts.size() - 1);
    m_cols = widest;
}

} // namespace qg
