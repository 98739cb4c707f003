#pragma once
// The update check's core: the version information file, version arithmetic, which message a
// finished check shows, and the download of the file off the user-interface thread.
//
// The version information file is INI text; K is the executable's name, "quillgate":
//
//   [CurrentVersions]   K=2.1.3.0              current release, compared with ours
//   [downloadUrl]       K=https://...          read, not used (the download page is a setting)
//   [DateReleased]      Date=...               read, not used
//   [BetaVersions]      K=2.1.4.0|RC1          seven characters of version, "|", a label
//   [CurrentHistory]    1=...  2=...           release-note lines
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QThread;

namespace qg {

// Whether this build has the update check. Distributions build it out (-DQG_UPDATE_CHECK=OFF):
// the program then never contacts the vendor's address and shows no update command or switch.
#ifdef QG_NO_UPDATE_CHECK
inline constexpr bool kUpdateCheckBuilt = false;
#else
inline constexpr bool kUpdateCheckBuilt = true;
#endif

// Key of the program's entries in the version information file.
QString updateFileKey();

// The program's own version, four numbers "a.b.c.d".
QString programVersion();
// Tests pretend to be another version; an empty text restores the real one.
void setProgramVersionForTesting(const QString &version);

// A version's dot-separated numbers ("2.1.3.0" gives 2, 1, 3, 0). Empty, an empty part,
// anything but digits and dots, or more than eight parts: nullopt.
std::optional<QList<qint64>> versionParts(const QString &version);
// Whether candidate is newer than current, the numbers compared one by one from the left (a
// missing part counts as 0, so 2.1 equals 2.1.0.0); false when either cannot be read.
bool isNewerVersion(const QString &candidate, const QString &current);

// " (32-bit)" in a 32-bit build, else empty.
QString bitnessSuffix();
// "2.1.3.2" gives "2.13 SR2": a.b, then c when above 0, then " SR" d when above 0. Anything but
// exactly four dot-separated integers gives an empty text.
QString getDisplayVersion(const QString &version, bool withBitness = false);

struct VersionInfo {
    QString currentVersion;
    QString downloadUrl;
    QString releaseDate;
    QString betaVer;
    QStringList changes; // release notes, one line each
};

VersionInfo parseVersionFile(const QByteArray &bytes, const QString &key = updateFileKey());

// Footer of the up-to-date message: names a beta newer than the program, else empty (also
// when the beta entry is empty or does not start with a readable version).
QString betaFooter(const QString &betaVer, const QString &programVersion);

enum class UpdateMessage {
    None,           // nothing to show
    NewVersion,     // "New Update"
    UpToDate,       // "Your installed version is up to date"
    Malformed,      // the file gives no readable current version
    DownloadFailed, // the file could not be fetched
};

struct UpdateDecision {
    UpdateMessage message = UpdateMessage::None;
    QString footer; // with UpToDate
};

// What a downloaded file leads to. An automatic check shows only a newer version.
UpdateDecision decideUpdate(const VersionInfo &info, const QString &programVersion, bool automatic);
// What a failed download leads to.
UpdateDecision decideDownloadFailed(bool automatic);

// Only web addresses are fetched.
bool isFetchableUrl(const QUrl &url);

// Version files are a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxVersionFileSize = 1024 * 1024;
constexpr int kDefaultUpdateTimeLimitMs = 15000;

class DownloadWorker;

// Fetches one file into memory on a thread of its own, within a time limit, and reports on
// the thread that started it. Nothing is cached: every download asks the server afresh.
class VersionInfoDownload : public QObject {
    Q_OBJECT
public:
    explicit VersionInfoDownload(QObject *parent = nullptr);
    // Aborts a running download and waits for its thread; finished is not emitted then.
    ~VersionInfoDownload() override;

    // False, and no finished signal, when a download is running already. An address that is
    // not http or https fails at once (reported through finished like any failure).
    bool start(const QUrl &url, int timeLimitMs = kDefaultUpdateTimeLimitMs);
    bool isRunning() const { return m_thread != nullptr; }

signals:
    void finished(bool ok, const QByteArray &data, const QString &error);

private:
    void workerDone(bool ok, const QByteArray &data, const QString &error);
    void stopThread();

    QThread *m_thread = nullptr;
    DownloadWorker *m_worker = nullptr;
};

} // namespace qg
