#pragma once
// The CSV and HTML exports of every user of the document, site by site, passwords in clear.
//
// CSV (UTF-8 with BOM, every line ending CR LF, S = the list separator):
//   Site S Username S Password S Disabled S Expires S Created on S Name S e-mail/Site S Notes
//   "site" S "user" S "pass" S "No" S "Never" S "12/14/2024" S "name" S "mail" S "notes"
// Quotes inside values are doubled; line breaks stay inside the quotes.
//
// HTML (ASCII, non-ASCII as numeric references, every line ending CR LF):
//   <html> <table> <tr> <th>Site</th>...<th>Notes</th> </tr>
//   then per user: <tr> / <td>..</td> x 9 on one line / </tr>
//   </table> </html>
#include "interchange/localeformat.h"
#include "interchange/result.h"
#include "model/document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qg {

// The nine column titles, in order.
const QStringList &exportColumnTitles();

// The nine values of one user of a site, as both exports form them.
QStringList exportValues(const Record &site, const Record &user, const LocaleFormat &fmt);

// A spreadsheet takes a cell starting with = + - @ tab or CR for a formula, also when quoted.
// The CSV export writes such a value with a leading apostrophe, which spreadsheets show as
// text; so that values already starting with apostrophes round-trip, the test looks past them.
bool csvValueNeedsFormulaGuard(QStringView value);
// The CSV import's inverse: drops the one apostrophe the export added, nothing else.
QString removeCsvFormulaGuard(const QString &cell);

// Progress, when given, counts users.
QByteArray buildCsvExport(const Document &doc, const LocaleFormat &fmt, const ProgressReport &progress = {});
QByteArray buildHtmlExport(const Document &doc, const LocaleFormat &fmt, const ProgressReport &progress = {});

// Writes the export to path in one piece, replacing it; a failure leaves an old file whole.
[[nodiscard]] InterchangeResult exportCsvFile(const Document &doc, const QString &path,
                                               const LocaleFormat &fmt = LocaleFormat::system(),
                                               const ProgressReport &progress = {});
[[nodiscard]] InterchangeResult exportHtmlFile(const Document &doc, const QString &path,
                                                const LocaleFormat &fmt = LocaleFormat::system(),
                                                const ProgressReport &progress = {});

// Writes bytes to a file through a save-and-rename; a new file is made owner-only since the
// exports hold passwords in clear. The error names the file.
[[nodiscard]] InterchangeResult writeWholeFile(const QString &path, const QByteArray &bytes);

// Text as HTML shows it literally: & < > " as named references, every non-ASCII character and
// every control character but tab, CR and LF as a numeric reference, so the output is plain,
// printable ASCII.
QString htmlEscape(const QString &text);

} // namespace qg
