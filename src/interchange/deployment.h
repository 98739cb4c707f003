#pragma once
// Checking a deployed .htpasswd against a site's users, and the smallest rewrite that brings it
// in line. A line whose hash still verifies against the stored password is kept byte for byte,
// so an unchanged user never makes the file differ and deployment tools see no change.
//
// The file is read as Apache reads it: line by line, a line split at its last colon (a hash
// holds none, a user name may), and only the first line of a name counts for that user; later
// ones are duplicates and never hashed. It is streamed in bounded memory and refused above
// kDeployedFileLimit, so neither a huge nor a hostile file can exhaust memory or time.
#include "crypto/htpasswdhash.h"

#include <QByteArray>
#include <QDate>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace qg {

class Node;

// The largest deployed file that is read; a million users' lines fit well below it.
constexpr qint64 kDeployedFileLimit = qint64(64) * 1024 * 1024;
// How many lines that are no user line a report names, and how many lines of users who are not
// active; the rest are only counted, so a binary or foreign file gives a short report and memory
// stays small.
constexpr int kListedMalformedLines = 5;
constexpr int kListedNamedLines = 1000;

// Why a file above kDeployedFileLimit is not read, and the whole refusal, which names the file.
QString deployedFileTooLargeReason();
QString deployedFileTooLargeText(const QString &shown);

// A line of a deployed file that names no active user, or that cannot be a user line at all.
struct ExtraLine {
    enum class Reason { Unknown, Disabled, Expired, Malformed };
    int line = 0; // 1-based
    QString name; // empty for a malformed line
    Reason reason = Reason::Unknown;
};
QString extraReasonText(ExtraLine::Reason reason);

// An active user's line whose hash cannot be checked: a form we do not know, or a cost so high
// that checking it would stall the run. Neither right nor wrong, so never "does not match".
struct UncheckedLine {
    int line = 0;
    QString name;
    QString reason;
};

struct DeploymentReport {
    QStringList missing;            // active users without a line, in tree order
    QList<ExtraLine> extra;         // lines to remove, in file order, as many as the limits above list
    int unlistedMalformed = 0;      // further lines that are no user line, counted only
    int unlistedNamed = 0;          // further lines of users who are not active, counted only
    QStringList mismatched;         // active users whose (first) line does not verify against the password
    QList<UncheckedLine> unchecked; // active users whose line cannot be checked
    QStringList duplicates;         // names with more lines than active users of that name
    bool inSync() const {
        return missing.isEmpty() && extra.isEmpty() && unlistedMalformed == 0 && unlistedNamed == 0 &&
               mismatched.isEmpty() && unchecked.isEmpty() && duplicates.isEmpty();
    }
};

// A deployed .htpasswd ready to be read: a local file, or the bytes downloaded from a server.
// A missing file is a state (exists false), not an error; shown names the file in messages.
// The device is read through once, by one check or one sync.
struct DeployedFile {
    std::shared_ptr<QIODevice> device; // open for reading; null when missing or not readable
    bool exists = true;
    QString shown;
    QString error;
};
// Opens path without reading it; a regular file above kDeployedFileLimit is refused at once.
DeployedFile openDeployedFile(const QString &path, const QString &shown);
DeployedFile deployedBytes(const QByteArray &bytes, const QString &shown, bool exists = true);

// Compares deployed with the active users of the site of node. A non-empty error means the file
// could not be read (too large, a read error) or the site itself cannot be published (see
// htpasswdDamagedPasswordRefusal). check is called once per (user, line) pair that needs hashing,
// on several threads at once.
struct DeploymentCheck {
    DeploymentReport report;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
[[nodiscard]] DeploymentCheck checkDeployedHtPasswd(const Node *site, const DeployedFile &deployed, const QDate &today,
                                                    const HashCheckFn &check = checkHtpasswdHash);
[[nodiscard]] DeploymentCheck checkDeployedHtPasswd(const Node *site, const QByteArray &deployed, const QDate &today);

// The file that sync writes: the active users in tree order (as buildHtPasswd orders them), each
// with its deployed line when that verifies, else a fresh hash at cost.
struct HtPasswdSync {
    QByteArray bytes;
    QStringList added;    // hashed because they had no line
    QStringList rehashed; // hashed because their line did not verify or could not be checked
    QStringList removed;  // names dropped, "duplicate NAME" for a second line, "line N" for a broken one
    bool changed = false; // the lines differ from the deployed file's (line ends aside)
    QString error;
    bool ok() const { return error.isEmpty(); }
};
[[nodiscard]] HtPasswdSync syncHtPasswd(const Node *site, const DeployedFile &deployed, int cost, const QDate &today,
                                        const HashCheckFn &check = checkHtpasswdHash);
[[nodiscard]] HtPasswdSync syncHtPasswd(const Node *site, const QByteArray &deployed, int cost, const QDate &today);

} // namespace qg
