#pragma once
// The help commands: the help window, the web page, About, Print and the check for a new version
// (one at a time; its command stays disabled while a check runs).
#include "ui/dialogs/helpwindow.h"
#include "ui/mainwindow/workspace.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QPrinter;
class QTreeView;

namespace qg {

class UpdateCheck;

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

class HelpCommands : public WindowCommands {
    Q_OBJECT
public:
    HelpCommands(const Workspace &workspace, QObject *parent);

    // Opens the help window (or brings it to the front).
    void showHelp();
    HelpWindow *helpWindow() const { return m_helpWindow; }
    void printList();
    void openWebPage();
    void showAbout();
    void checkForNewVersion();
    // At start, when the options ask for it: messages only for a new version.
    void startAutomaticUpdateCheck();
    bool updateCheckRunning() const;

private:
    void startUpdateCheck(bool silent);

    QPointer<UpdateCheck> m_updateCheck; // the running check, if any
    QPointer<HelpWindow> m_helpWindow;
};

} // namespace qg
