#pragma once
// TCSVData: a whole delimited text file read into a rectangular table of text cells.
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

class TCSVData {
public:
    QChar Delim = QLatin1Char(',');
    QChar Quote = QLatin1Char('"');

    int Rows() const { return fRows; }
    int Cols() const { return fCols; }
    // Out-of-range cells read as empty text and ignore writes.
    QString GetCell(int row, int col) const;
    void SetCell(int row, int col, const QString &value);

    // Replace the table by the content of a file, of raw file bytes, or of decoded text.
    [[nodiscard]] TInterchangeResult LoadFromFile(const QString &fileName);
    void LoadFromBytes(const QByteArray &bytes);
    void LoadFromText(const QString &text);

private:
    std::vector<QString> fCells; // row by row, fCols cells each
    int fRows = 0;
    int fCols = 0;
};

} // namespace qg
