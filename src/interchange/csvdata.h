#pragma once
// CsvData: a whole delimited text file read into a rectangular table of text cells.
//
//   cell Delim cell Delim ... CR LF        one row per CR LF outside quotes
//   "quoted, cell with ""quotes"" and      a Quote flips quoting wherever it stands;
//    line breaks"                          a doubled Quote inside quotes gives one Quote
//
// The file is first read as lines (byte-order mark, UTF-8, else Windows-1252) and joined
// again with CR LF after every line, so any line break reads back as CR LF. Outside quotes
// a lone CR or LF is dropped. Every row is padded with empty cells to the widest row.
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

    // Replace the table by the content of a file, of raw file bytes, or of decoded text.
    [[nodiscard]] InterchangeResult loadFromFile(const QString &fileName);
    void loadFromBytes(const QByteArray &bytes);
    void loadFromText(const QString &text);

private:
    std::vector<QString> m_cells; // row by row, m_cols cells each
    int m_rows = 0;
    int m_cols = 0;
    int m_requiredColumns = 0;
    bool m_wrongWidthRow = false;
};

} // namespace qg
