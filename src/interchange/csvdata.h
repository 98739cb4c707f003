#pragma once
// CsvData: a whole delimited text file read into a table of text cells.
//
//   cell Delim cell Delim ... line break   one row per line break outside quotes
//   "quoted, cell with ""quotes"" and      a Quote flips quoting wherever it stands;
//    line breaks"                          a doubled Quote inside quotes gives one Quote
//
// The bytes are decoded as a text file is (byte-order mark, UTF-8, else Windows-1252). Outside
// quotes any line break (CR LF, CR or LF) ends the row; inside quotes a line break is kept as it
// stands, so a value's lone CR or LF reads back unchanged. A line holding nothing but blanks is
// no row. The table is as wide as the widest row; a cell past the end of a shorter row reads as
// empty, so a ragged file costs its cells, not rows times the widest row.
#include "interchange/result.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <vector>

namespace qg {

class CsvData {
public:
    QChar delimiter = QLatin1Char(',');
    QChar quoteChar = QLatin1Char('"');

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // Out-of-range cells read as empty text and ignore writes.
    QString getCell(int row, int col) const;
    void setCell(int row, int col, const QString &value);

    // With a count set, the reading stops at the first row of another width (a row that grows
    // past it stops at once) and leaves an empty table with hasWrongWidthRow() true, so a
    // ragged file never costs more than its cells. 0 (the default) reads any width.
    void setRequiredColumnCount(int count) { m_requiredColumns = count; }
    bool hasWrongWidthRow() const { return m_wrongWidthRow; }
    // The line of the file (from 1) on which that row starts, and its width; a row that grew
    // past the count reads as one cell wider than the count.
    int wrongWidthRowLine() const { return m_wrongRowLine; }
    int wrongWidthRowCells() const { return m_wrongRowCells; }

    // Replace the table by the content of a file, of raw file bytes, or of decoded text.
    [[nodiscard]] InterchangeResult loadFromFile(const QString &fileName);
    void loadFromBytes(const QByteArray &bytes);
    void loadFromText(const QString &text);

private:
    int rowWidth(int row) const { return int(m_rowStarts[size_t(row) + 1] - m_rowStarts[size_t(row)]); }

    std::vector<QString> m_cells;    // row after row, each row as wide as it was read
    std::vector<size_t> m_rowStarts; // where each row begins in m_cells, and one past the last
    int m_rows = 0;
    int m_cols = 0;
    int m_requiredColumns = 0;
    bool m_wrongWidthRow = false;
    int m_wrongRowLine = 0;
    int m_wrongRowCells = 0;
};

} // namespace qg
