#pragma once
// TFrmStatus: the small always-on-top window that shows the connection log while an FTP
// upload or connection test runs, with a Cancel button that stops the transfer.
#include "publish/upload.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace qg {

class TPublishJob;

class TFrmStatus : public QDialog {
    Q_OBJECT
public:
    explicit TFrmStatus(QWidget *owner, const QString &caption);

    // Appends one line, scrolls it into view and repaints at once.
    void AddLine(const QString &line);
    // The whole log, lines joined by line breaks.
    QString LogText() const;

    QPlainTextEdit *Log = nullptr;
    QPushButton *BtnCancel = nullptr;

signals:
    // Cancel pressed (or Escape): the running operation should stop.
    void CancelRequested();

public slots:
    // Escape asks for a stop instead of hiding the window behind a running transfer.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};

// The log window of the FTP operation in progress; null when none runs.
extern QPointer<TFrmStatus> CurrentLogWindow;

// Shows log as the CurrentLogWindow and runs job to its end while the windows keep painting:
// each line goes to the log, the client's status texts also to onStatus, and the log's Cancel
// stops the job. The busy pointer shows meanwhile. log stays shown; CurrentLogWindow is
// emptied again before returning.
TPublishResult RunWithLogWindow(TFrmStatus &log, TPublishJob &job,
                                const std::function<void(const QString &status)> &onStatus = {});

} // namespace qg
