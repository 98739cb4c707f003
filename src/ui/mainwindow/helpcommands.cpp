/*
 * Turns the user list into HTML for the printer, finds and opens the help pages, and runs the
 * version checks. Printing reads the tree view and not the document, so filtering, collapsed sites
 * and moved columns carry over to paper. The manual and the automatic check both end in
 * startUpdateCheck and differ in the silent flag alone. A guarded pointer to the running check
 * tells whether another may start, and the check's own signals give its command back.
 */
#include "ui/mainwindow/helpcommands.h"

#include "app/settings.h"
#include "ui/dialogs/helpwindow.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/mainwindow/commandactions.h"
#include "ui/mainwindow/projectview.h"
#include "ui/mainwindow/updatecheck.h"
#include "ui/widgets/usertreeview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTreeView>
#include <QUrl>

namespace qg {

namespace {
PrintDialogHandler gPrintHandler;

// Writes a row and then descends into its children before the next sibling, which gives the order
// seen on screen. depth counts the levels below the view's root and drives both bold text and
// indentation.
void addRows(const QTreeView &view, const QModelIndex &parent, const QList<int> &columns, int depth,
             QString &html) {
    const QAbstractItemModel *m = view.model();
    const int rows = m->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        // Skipping here also drops the children of a hidden row, since the descent comes later in
        // the loop.
        if (view.isRowHidden(r, parent))
            continue;
        const QModelIndex first = m->index(r, 0, parent);
        html += QStringLiteral("<tr>");
        bool firstCell = true;
        for (int c : columns) {
            QString text = m->index(r, c, parent).data(Qt::DisplayRole).toString().toHtmlEscaped();
            // Breaks go in after the escaping, which would otherwise turn the tags into visible
            // text. The two-character line end is replaced first, so it gives one break and leaves
            // no carriage return behind.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>")).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            // The indentation goes to the first visible column, whichever that is. A row at depth
            // 2 gets 8 non-breaking spaces, because plain leading spaces would collapse in HTML.
            if (firstCell && depth > 0)
                text = QStringLiteral("&nbsp;").repeated(4 * depth) + text;
            html += (depth == 0 && m->hasChildren(first) ? QStringLiteral("<td><b>") : QStringLiteral("<td>")) + text +
                    (depth == 0 && m->hasChildren(first) ? QStringLiteral("</b></td>") : QStringLiteral("</td>"));
            firstCell = false;
        }
        html += QStringLiteral("</tr>\n");
        if (view.isExpanded(first))
            addRows(view, first, columns, depth + 1, html);
    }
}
} // namespace

void setPrintDialogHandler(PrintDialogHandler handler) {
    // An empty handler brings the print dialog back, as printList tests the function before
    // calling it.
    gPrintHandler = std::move(handler);
}

QString listAsHtml(const QTreeView &view, const QString &title) {
    const QHeaderView *h = view.header();
    const QAbstractItemModel *m = view.model();
    QList<int> columns;
    // v is the position on screen and logicalIndex gives the model column there, so dragged
    // columns print in their dragged order.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            columns << logical;
    }
    // The tree column carries the site rows' indentation, so it goes first as on screen.
    QString html = QStringLiteral("<html><body><h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                                  "width=\"100%\">\n<tr>")
                       .arg(title.toHtmlEscaped());
    for (int c : columns)
        html += QStringLiteral("<th align=\"left\">") + m->headerData(c, Qt::Horizontal).toString().toHtmlEscaped() +
                QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    addRows(view, view.rootIndex(), columns, 0, html);
    html += QStringLiteral("</table></body></html>");
    return html;
}

QString findHelpFile(const QString &executableFolder) {
    const QString installed = executableFolder + QStringLiteral("/../share/quillgate/help/index.html");
    // The canonical path has the ".." resolved: for /opt/qg/bin the result lies under
    // /opt/qg/share, provided no links are involved.
    if (QFileInfo(installed).isFile())
        return QFileInfo(installed).canonicalFilePath();
#ifdef QG_SOURCE_HELP
    const QString source = QStringLiteral(QG_SOURCE_HELP "/index.html");
    if (QFileInfo(source).isFile())
        return source;
#endif
    return QString();
}

HelpCommands::HelpCommands(const Workspace &workspace, QObject *parent) : WindowCommands(workspace, parent) {}

void HelpCommands::showHelp() {
    const QString file = findHelpFile(QCoreApplication::applicationDirPath());
    if (file.isEmpty()) {
        taskMessage(tr("The help cannot be found"))
            .text(tr("The help files were not installed with Quillgate."))
            .warning()
            .ok()
            .execute(owner());
        return;
    }
    // The pointer turns null by itself when the window is deleted. A window that was merely closed
    // and still exists is reused.
    if (!m_helpWindow)
        m_helpWindow = new HelpWindow(QFileInfo(file).absolutePath(), QLocale(), owner());
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void HelpCommands::printList() {
    // This is the caption as it stands, so an unsaved new project prints under "Untitled* -
    // Quillgate".
    const QString title = owner()->windowTitle();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    bool go;
    if (gPrintHandler) {
        go = gPrintHandler(printer);
    } else {
        QPrintDialog dialog(&printer, owner());
        go = dialog.exec() == QDialog::Accepted;
    }
    if (!go)
        return;
    QTextDocument doc;
    doc.setHtml(listAsHtml(*m_view->treeView(), title));
    doc.print(&printer);
}

void HelpCommands::openWebPage() {
    openExternalAddress(owner(), m_settings.options.webPageUrl);
}

void HelpCommands::showAbout() {
    const QString url = m_settings.options.webPageUrl;
    // All three values are filled in by one arg call. With chained calls, a "%20" in the address
    // could be taken for a placeholder.
    QMessageBox::about(owner(), tr("About Quillgate"),
                       tr("<b>Quillgate</b> %1<br>Users and passwords for Apache basic "
                          "authentication, per web site.<br><br><a href=\"%2\">%3</a>")
                           .arg(QStringLiteral(QG_VERSION), url.toHtmlEscaped(), url.toHtmlEscaped()));
}

void HelpCommands::checkForNewVersion() {
    startUpdateCheck(/*silent=*/false);
}

bool HelpCommands::updateCheckRunning() const {
    return m_updateCheck && m_updateCheck->isRunning();
}

void HelpCommands::startAutomaticUpdateCheck() {
    if (m_settings.options.checkNewVersionStartup)
        startUpdateCheck(/*silent=*/true);
}

// One check at a time; its command stays disabled until the check has gone.
void HelpCommands::startUpdateCheck(bool silent) {
    if (updateCheckRunning())
        return;
    UpdateCheck *check = runUpdateCheck(owner(), m_settings.options, silent);
    // Without a check object nothing has been started, so the command must stay enabled: no signal
    // would come to enable it again.
    if (!check)
        return;
    m_updateCheck = check;
    QAction *command = m_actions.actionCheckNewVersion;
    // Disabled by hand, because the connections below are made too late for a signal sent while
    // the check was being started.
    command->setEnabled(false);
    connect(check, &UpdateCheck::runningChanged, this, [command](bool running) { command->setEnabled(!running); });
    // Covers a check that is deleted without reporting its end, which would otherwise leave the
    // command disabled.
    connect(check, &QObject::destroyed, this, [command] { command->setEnabled(true); });
}

} // namespace qg
