#pragma once
// ConnectionLogDialog: the small always-on-top window that shows the connection log while an FTP
// upload or connection test runs, with a Cancel button that stops the transfer.
#include "publish/upload.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace qg {

class PublishJob;

class ConnectionLogDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionLogDialog(QWidget *owner, const QString &caption);

    // Appends one line, scrolls it into view and repaints at once.
    void addLine(const QString &line);
    // The whole log, lines joined by line breaks.
    QString logText() const;

    QPlainTextEdit *log = nullptr;
    QPushButton *m_cancelButton = nullptr;

signals:
    // Cancel pressed (or Escape): the running operation should stop.
    void cancelRequested();

public slots:
    // Escape asks for a stop instead of hiding the window behind a running transfer.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};

// The log window of the FTP operation in progress; null when none runs.
extern QPointer<ConnectionLogDialog> CurrentLogWindow;

// Shows log as the CurrentLogWindow and runs job to its end while the windows keep painting:
// each line goes to the log, the client's status texts also to onStatus, and the log's Cancel
// stops the job. The busy pointer shows meanwhile. log stays shown; CurrentLogWindow is
// emptied again before returning.
PublishResult runWithLogWindow(ConnectionLogDialog &log, PublishJob &job,
                                const std::function<void(const QString &status)> &onStatus = {});

} // namespace qg
