#pragma once
// The update check as the main window runs it: fetches the version information file, then
// shows "New Update", the up-to-date message (with the beta footer and the check box that
// sets CheckNewVersionStartup) or a warning. An automatic check shows only "New Update".
//
// The main window keeps one TUpdateCheck and disables its command while IsRunning:
//
//   connect(fUpdateCheck, &TUpdateCheck::runningChanged, this,
//           [this](bool running) { CmdCheckNewVersion->setEnabled(!running); });
//   fUpdateCheck->Start(/*automatic=*/false);
#include "app/settings.h"
#include "app/update.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qg {

// The result of the "&Download update" button.
constexpr int mrDownloadUpdate = 100;

class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    // owner: the window the messages belong to; options must outlive the check (the main
    // window's AppOptions).
    TUpdateCheck(QWidget *owner, TQuillgateOptions &options, QObject *parent = nullptr);

    // False when a check is running already.
    bool Start(bool automatic);
    bool IsRunning() const { return fRunning; }
    void SetTimeLimit(int ms) { fTimeLimitMs = ms; }

signals:
    void runningChanged(bool running);
    // After the result was handled (any message closed); shown is what was shown.
    void finished(qg::TUpdateMessage shown);

private:
    void downloaded(bool ok, const QByteArray &data, const QString &error);
    void show(const TUpdateDecision &decision, const TVersionInfo &info);

    QPointer<QWidget> fOwner;
    TQuillgateOptions &fOptions;
    TVInfoDownload fDownload;
    bool fRunning = false;
    bool fAutomatic = false;
    int fTimeLimitMs = kDefaultUpdateTimeLimitMs;
};

// One check that goes away by itself once handled; nullptr when it could not start. The
// returned object is owner's child, so it can be connected to for the command's state.
TUpdateCheck *RunUpdateCheck(QWidget *owner, TQuillgateOptions &options, bool silent);

// The messages, for the check and for tests that look at them without a server.
void ShowNewVersionMessage(QWidget *owner, const TVersionInfo &info, const QString &programVersion,
                           const QString &downloadPageUrl);
// Sets options.CheckNewVersionStartup from the message's check box.
void ShowUpToDateMessage(QWidget *owner, const QString &footer, TQuillgateOptions &options);
void ShowDownloadFailedMessage(QWidget *owner);
void ShowMalformedVersionFileMessage(QWidget *owner);

} // namespace qg
