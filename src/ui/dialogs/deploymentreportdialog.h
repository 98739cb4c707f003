#pragma once
// The report of "Check Deployed Files": per site and copy of its .htpasswd, in sync or what
// differs, with "Bring in Sync" while something differs and the result of that afterwards.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qg {

class DeploymentReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeploymentReportDialog(QWidget *parent = nullptr);

    // The check's report under a headline naming its worst result; Bring in Sync is offered when
    // something differs.
    void setReport(const QString &text, bool differs, bool unchecked);
    // What Bring in Sync did; it is not offered again.
    void setSyncResult(const QString &text);
    QString text() const;

    QLabel *m_heading = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QPushButton *m_syncButton = nullptr;
    QPushButton *m_closeButton = nullptr;

signals:
    void syncRequested();
};

} // namespace qg
