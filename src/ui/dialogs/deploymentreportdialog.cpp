/*
 * Shows a text report under a headline, with one button that asks for a sync and one that closes.
 * The dialog neither checks nor changes files itself: it emits syncRequested, and its user passes
 * the texts in through setReport and setSyncResult. These two also switch the sync button, so it
 * follows what is on show.
 */
#include "ui/dialogs/deploymentreportdialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qg {

DeploymentReportDialog::DeploymentReportDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("deploymentReportDialog"));
    setWindowTitle(tr("Check Deployed Files"));
    auto *layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("headingLabel"));
    layout->addWidget(m_heading);
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(QStringLiteral("reportView"));
    m_report->setReadOnly(true);
    // Names and file paths line up better in a fixed font; lines never wrap mid-name.
    m_report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_report);
    auto *buttons = new QDialogButtonBox(this);
    // A button with the action role does not close the dialog, so the window stays open to show
    // the result.
    m_syncButton = buttons->addButton(tr("Bring in Sync"), QDialogButtonBox::ActionRole);
    m_syncButton->setObjectName(QStringLiteral("bringInSyncButton"));
    m_closeButton = buttons->addButton(QDialogButtonBox::Close);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // Without an explicit default the dialog could choose the sync button, which was added first.
    m_closeButton->setDefault(true);
    layout->addWidget(buttons);
    connect(m_syncButton, &QPushButton::clicked, this, &DeploymentReportDialog::syncRequested);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(640, 360);
}

// Both flags are tested together first, so neither finding hides the other. With unchecked alone
// the headline reports the failed check and the sync button stays disabled, since no difference is
// known; with both set the button is enabled for the differences that were found.
void DeploymentReportDialog::setReport(const QString &text, bool differs, bool unchecked) {
    if (differs && unchecked)
        m_heading->setText(tr("Some deployed files differ from the sites' active users, and some could not be "
                              "checked."));
    else if (unchecked)
        m_heading->setText(tr("Some deployed files could not be checked."));
    else if (differs)
        m_heading->setText(tr("The deployed files differ from the sites' active users."));
    else
        m_heading->setText(tr("The deployed files are in sync with the sites' active users."));
    m_report->setPlainText(text);
    m_syncButton->setEnabled(differs);
}

void DeploymentReportDialog::setSyncResult(const QString &text) {
    m_heading->setText(tr("What Bring in Sync did:"));
    m_report->setPlainText(text);
    // Stays disabled until setReport is called again with differs set.
    m_syncButton->setEnabled(false);
}

QString DeploymentReportDialog::text() const {
    return m_report->toPlainText();
}

} // namespace qg
