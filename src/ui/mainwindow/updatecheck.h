#pragma once
// The update check as the main window runs it: fetches the version information file, then
// shows "New Update", the up-to-date message (with the beta footer and the check box that
// sets checkNewVersionStartup) or a warning. An automatic check shows only "New Update".
//
// The main window keeps one UpdateCheck and disables its command while isRunning:
//
//   connect(m_updateCheck, &UpdateCheck::runningChanged, this,
//           [this](bool running) { actionCheckNewVersion->setEnabled(!running); });
//   m_updateCheck->Start(/*automatic=*/false);
#include "app/settings.h"
#include "app/update.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qg {

// The result of the "&Download update" button.
constexpr int DownloadUpdateResult = 100;

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // owner: the window the messages belong to; options must outlive the check (the main
    // window's m_options).
    UpdateCheck(QWidget *owner, QuillgateOptions &options, QObject *parent = nullptr);

    // False when a check is running already.
    bool start(bool automatic);
    bool isRunning() const { return m_running; }
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }

signals:
    void runningChanged(bool running);
    // After the result was handled (any message closed); shown is what was shown.
    void finished(qg::UpdateMessage shown);

private:
    void downloaded(bool ok, const QByteArray &data, const QString &error);
    void show(const UpdateDecision &decision, const VersionInfo &info);

    QPointer<QWidget> m_owner;
    QuillgateOptions &m_options;
    VersionInfoDownload m_download;
    bool m_running = false;
    bool m_automatic = false;
    int m_timeLimitMs = kDefaultUpdateTimeLimitMs;
};

// One check that goes away by itself once handled; nullptr when it could not start (always in
// a build without the update check). The
// returned object is owner's child, so it can be connected to for the command's state.
UpdateCheck *runUpdateCheck(QWidget *owner, QuillgateOptions &options, bool silent);

// The messages, for the check and for tests that look at them without a server.
void showNewVersionMessage(QWidget *owner, const VersionInfo &info, const QString &programVersion,
                           const QString &downloadPageUrl);
// Sets options.checkNewVersionStartup from the message's check box.
void showUpToDateMessage(QWidget *owner, const QString &footer, QuillgateOptions &options);
void showDownloadFailedMessage(QWidget *owner);
void showMalformedVersionFileMessage(QWidget *owner);

} // namespace qg
