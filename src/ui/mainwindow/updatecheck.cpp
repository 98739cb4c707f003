/*
 * Checks for a newer version, one check at a time per object. start hands the version file's
 * address to the download member, whose finished signal leads to downloaded. There the data or the
 * failure becomes a decision, show opens the message that belongs to it, and the state is reset
 * and announced once that message is done. runUpdateCheck wraps this in an object that frees
 * itself, while the message functions at the end need no UpdateCheck object and take their input
 * as parameters.
 */
#include "ui/mainwindow/updatecheck.h"

#include "ui/dialogs/taskmessage.h"
#include "ui/common/desktopshell.h"

#include <QApplication>

namespace qg {

UpdateCheck::UpdateCheck(QWidget *owner, QuillgateOptions &options, QObject *parent)
    : QObject(parent), m_owner(owner), m_options(options) {
    connect(&m_download, &VersionInfoDownload::finished, this, &UpdateCheck::downloaded);
}

bool UpdateCheck::start(bool automatic) {
    if (m_running)
        return false;
    m_automatic = automatic;
    // The running state is set only after the download has accepted the request, so a failed start
    // leaves m_running false and does not emit runningChanged.
    if (!m_download.start(QUrl(m_options.versionFileUrl), m_timeLimitMs))
        return false;
    m_running = true;
    emit runningChanged(true);
    return true;
}

void UpdateCheck::downloaded(bool ok, const QByteArray &data, const QString &error) {
    Q_UNUSED(error);
    // Stays default-built when the download failed; show reads it for NewVersion only.
    VersionInfo info;
    UpdateDecision decision;
    if (ok) {
        info = parseVersionFile(data);
        decision = decideUpdate(info, programVersion(), m_automatic);
    } else {
        decision = decideDownloadFailed(m_automatic);
    }
    // m_running is still true while a message is open, so a start call made in the meantime
    // returns false.
    show(decision, info);
    // Whatever happened, the next check is the user's unless marked otherwise.
    m_running = false;
    m_automatic = false;
    // Both signals go out after the flags are reset, so a slot that asks isRunning gets false.
    emit runningChanged(false);
    emit finished(decision.message);
}

// m_owner is a QPointer: if the window is destroyed during the download, the messages get a null
// owner instead of a dangling one.
void UpdateCheck::show(const UpdateDecision &decision, const VersionInfo &info) {
    switch (decision.message) {
    case UpdateMessage::None:
        break;
    case UpdateMessage::NewVersion:
        showNewVersionMessage(m_owner, info, programVersion(), m_options.downloadPageUrl);
        break;
    case UpdateMessage::UpToDate:
        showUpToDateMessage(m_owner, decision.footer, m_options);
        break;
    case UpdateMessage::Malformed:
        showMalformedVersionFileMessage(m_owner);
        break;
    case UpdateMessage::DownloadFailed:
        showDownloadFailedMessage(m_owner);
        break;
    }
}

UpdateCheck *runUpdateCheck(QWidget *owner, QuillgateOptions &options, bool silent) {
    if constexpr (!kUpdateCheckBuilt)
        return nullptr;
    auto *check = new UpdateCheck(owner, options, owner);
    // finished is emitted from inside the object's own downloaded method, so the deletion has to
    // wait for the event loop.
    QObject::connect(check, &UpdateCheck::finished, check, &QObject::deleteLater);
    if (!check->start(silent)) {
        // Without a started download finished would not come to free the object, so it is deleted
        // here.
        delete check;
        return nullptr;
    }
    return check;
}

void showNewVersionMessage(QWidget *owner, const VersionInfo &info, const QString &programVersion,
                           const QString &downloadPageUrl) {
    QString notes;
    for (const QString &line : info.changes)
        notes += line + QStringLiteral("\r\n");
    const int answer =
        taskMessage(UpdateCheck::tr("Quillgate %1 is now available!").arg(getDisplayVersion(info.currentVersion)))
            .text(UpdateCheck::tr("You are currently using version %1\r\n\r\nIf you choose to download this new "
                                  "update you will be redirected to our download site.\r\nExit Quillgate and "
                                  "execute the downloaded Setup file.")
                      .arg(getDisplayVersion(programVersion)))
            .windowCaption(UpdateCheck::tr("New Update"))
            .customIcon(QApplication::windowIcon())
            .details(notes, DetailsInContent, UpdateCheck::tr("Release Notes"))
            .addButton(UpdateCheck::tr("&Download update"), DownloadUpdateResult, true)
            .cancel()
            .execute(owner);
    // The page comes from the settings; the address inside the downloaded file is not used.
    if (answer == DownloadUpdateResult)
        shellOpen(downloadPageUrl);
}

void showUpToDateMessage(QWidget *owner, const QString &footer, QuillgateOptions &options) {
    // The check box works on this local copy, which must live until execute returns; the setting
    // is written back afterwards, whichever way the message was closed.
    bool checkAtStartup = options.checkNewVersionStartup;
    TaskMessage box = taskMessage(UpdateCheck::tr("Your installed version is up to date"))
                      .info()
                      .verification(UpdateCheck::tr("&Check at application startup."), &checkAtStartup);
    if (!footer.isEmpty())
        box = box.footer(footer, kIconInformation);
    box.execute(owner);
    options.checkNewVersionStartup = checkAtStartup;
}

void showDownloadFailedMessage(QWidget *owner) {
    TaskMessage box = TaskMessage().warning();
    box.secondText = UpdateCheck::tr("\rCouldn't download file version information from Veldmark Software "
                                     "website.\r\nPlease check your internet connection");
    box.execute(owner);
}

void showMalformedVersionFileMessage(QWidget *owner) {
    TaskMessage box = TaskMessage().warning();
    box.secondText = UpdateCheck::tr("The version information from Veldmark Software website could not be "
                                     "read.\r\nPlease try again later");
    box.execute(owner);
}

} // namespace qg
