#pragma once
// Print, help and About of the main window.
#include <QString>
#include <functional>

class QAbstractItemModel;
class QHeaderView;
class QPrinter;
class QTreeView;

namespace qg {

// Test seam for Print: when set, it stands in for the print dialog; it may set up the printer
// (for example a PDF file) and returns whether to print.
using PrintDialogHandler = std::function<bool(QPrinter &printer)>;
void setPrintDialogHandler(PrintDialogHandler handler);

// The list as it shows: the header, then every row that can be seen (children of expanded rows
// only), with the visible columns in their on-screen order; an HTML table for printing.
QString listAsHtml(const QTreeView &view, const QString &title);

// The help's start page: <exe>/../share/quillgate/help/index.html when installed, else the
// source tree's help/ for a program run from its build folder; empty when none is found.
QString findHelpFile(const QString &executableFolder);

} // namespace qg
