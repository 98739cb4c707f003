/*
 * Runs one update check at a time: Start begins the download, downloaded turns the outcome into a
 * decision, and show opens the message for it. A message blocks until it is closed, and only then
 * is the running state cleared and finished emitted. The Show functions work from their arguments
 * alone, and the up-to-date one writes the user's choice back to the options.
 */
#include "ui/updatecheck.h"

#include "ui/msgbox.h"
#include "ui/ui_common_shell.h"

#include <QApplication>

namespace qg {

TUpdateCheck::TUpdateCheck(QWidget *owner, TQuillgateOptions &options, QObject *parent)
    : QObject(parent), fOwner(owner), fOptions(options) {
    connect(&fDownload, &TVInfoDownload::finished, this, &TUpdateCheck::downloaded);
}

bool TUpdateCheck::Start(bool automatic) {
    if (fRunning)
        return false;
    fAutomatic = automatic;
    if (!fDownload.Start(QUrl(fOptions.VersionFileURL), fTimeLimitMs))
        return false;
    // Set only once the download has begun, so a refused start sends no runningChanged and leaves
    // the object ready for another try.
    fRunning = true;
    emit runningChanged(true);
    return true;
}

void TUpdateCheck::downloaded(bool ok, const QByteArray &data, const QString &error) {
    Q_UNUSED(error);
    TVersionInfo info;
    TUpdateDecision decision;
    if (ok) {
        info = ParseVersionFile(data);
        decision = DecideUpdate(info, ProgramVersion(), fAutomatic);
    } else {
        decision = DecideDownloadFailed(fAutomatic);
    }
    // fRunning is still true while the message is open, so a second Start is refused until the
    // user closes it.
    show(decision, info);
    // Whatever happened, the next check is the user's unless marked otherwise.
    fRunning = false;
    fAutomatic = false;
    emit runningChanged(false);
    // Comes last because RunUpdateCheck ties the deletion to it; the state is already reset, so a
    // receiver may call Start again.
    emit finished(decision.Message);
}

void TUpdateCheck::show(const TUpdateDecision &decision, const TVersionInfo &info) {
    switch (decision.Message) {
    case TUpdateMessage::None:
        break;
    case TUpdateMessage::NewVersion:
        ShowNewVersionMessage(fOwner, info, ProgramVersion(), fOptions.DownloadPageURL);
        break;
    case TUpdateMessage::UpToDate:
        ShowUpToDateMessage(fOwner, decision.Footer, fOptions);
        break;
    case TUpdateMessage::Malformed:
        ShowMalformedVersionFileMessage(fOwner);
        break;
    case TUpdateMessage::DownloadFailed:
        ShowDownloadFailedMessage(fOwner);
        break;
    }
}

TUpdateCheck *RunUpdateCheck(QWidget *owner, TQuillgateOptions &options, bool silent) {
    auto *check = new TUpdateCheck(owner, options, owner);
    QObject::connect(check, &TUpdateCheck::finished, check, &QObject::deleteLater);
    // A new object is not running yet, so failure here means the download could not begin. The
    // caller has not seen the pointer, so the object can be deleted at once.
    if (!check->Start(silent)) {
        delete check;
        return nullptr;
    }
    return check;
}

void ShowNewVersionMessage(QWidget *owner, const TVersionInfo &info, const QString &programVersion,
                           const QString &downloadPageUrl) {
    QString notes;
    for (const QString &line : info.Changes)
        notes += line + QStringLiteral("\r\n");
    // Only mrDownloadUpdate leads to the page; any other answer, such as Cancel, just closes the
    // message.
    const int answer =
        MsgBox(QStringLiteral("Quillgate ") + GetDisplayVersion(info.CurrentVersion) +
               QStringLiteral(" is now available!"))
            .Text(QStringLiteral("You are currently using version ") + GetDisplayVersion(programVersion) +
                  QStringLiteral("\r\n\r\nIf you choose to download this new update you will be redirected to our "
                                 "download site.\r\nExit Quillgate and execute the downloaded Setup file."))
            .WindowCaption(QStringLiteral("New Update"))
            .CustomIcon(QApplication::windowIcon())
            .Details(notes, dpMain, QStringLiteral("Release Notes"))
            .AddButton(QStringLiteral("&Download update"), mrDownloadUpdate, true)
            .Cancel()
            .Execute(owner);
    // The page comes from the settings; the address inside the downloaded file is not used.
    if (answer == mrDownloadUpdate)
        ShellOpen(downloadPageUrl);
}

void ShowUpToDateMessage(QWidget *owner, const QString &footer, TQuillgateOptions &options) {
    // The box is given the address of this local, which has to live until Execute returns; the
    // option is then written however the box was closed.
    bool checkAtStartup = options.CheckNewVersionStartup;
    TMsgBox box = MsgBox(QStringLiteral("Your installed version is up to date"))
                      .Info()
                      .Verification(QStringLiteral("&Check at application startup."), &checkAtStartup);
    if (!footer.isEmpty())
        box = box.Footer(footer, kIconInformation);
    box.Execute(owner);
    options.CheckNewVersionStartup = checkAtStartup;
}

// The text is the same for each kind of failure, since downloaded drops the error string.
void ShowDownloadFailedMessage(QWidget *owner) {
    TMsgBox box = TMsgBox().Warning();
    box.FSecondText = QStringLiteral("\rCouldn't download file version information from Veldmark Software "
                                     "website.\r\nPlease check your internet connection");
    box.Execute(owner);
}

void ShowMalformedVersionFileMessage(QWidget *owner) {
    TMsgBox box = TMsgBox().Warning();
    box.FSecondText = QStringLiteral("The version information from Veldmark Software website could not be "
                                     "read.\r\nPlease try again later");
    box.Execute(owner);
}

} // namespace qg
