#pragma once
// Checking a deployed .htpasswd against a site's users, and the smallest rewrite that brings it
// in line. A line whose bcrypt hash still verifies against the stored password is kept byte for
// byte, so an unchanged user never makes the file differ and deployment tools see no change.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace qg {

class Node;

// A line of a deployed file that names no active user, or that cannot be a user line at all.
struct ExtraLine {
    enum class Reason { Unknown, Disabled, Expired, Malformed };
    int line = 0; // 1-based
    QString name; // empty for a malformed line
    Reason reason = Reason::Unknown;
};
QString extraReasonText(ExtraLine::Reason reason);

struct DeploymentReport {
    QStringList missing;    // active users without a line, in tree order
    QList<ExtraLine> extra; // lines to remove, in file order
    QStringList mismatched; // active users whose (first) line does not verify against the password
    QStringList duplicates; // names with more than one line
    bool inSync() const { return missing.isEmpty() && extra.isEmpty() && mismatched.isEmpty() && duplicates.isEmpty(); }
};

// Compares deployed (the bytes of a .htpasswd, possibly empty) with the active users of site.
// A non-empty error means the site itself cannot be published (see htpasswdDamagedPasswordRefusal).
struct DeploymentCheck {
    DeploymentReport report;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
[[nodiscard]] DeploymentCheck checkDeployedHtPasswd(const Node *site, const QByteArray &deployed, const QDate &today);

// The file that sync writes: the active users in tree order (as buildHtPasswd orders them), each
// with its deployed line when that verifies, else a fresh hash at cost.
struct HtPasswdSync {
    QByteArray bytes;
    QStringList added;    // hashed because they had no line
    QStringList rehashed; // hashed because their line did not verify
    QStringList removed;  // names dropped, "duplicate NAME" for a second line, "line N" for a broken one
    bool changed = false; // the lines differ from the deployed file's (line ends aside)
    QString error;
    bool ok() const { return error.isEmpty(); }
};
[[nodiscard]] HtPasswdSync syncHtPasswd(const Node *site, const QByteArray &deployed, int cost, const QDate &today);

// A deployed .htpasswd read from a local path. A missing file is a state (exists false), not an
// error; shown names the file in the error text.
struct DeployedFile {
    QByteArray bytes;
    bool exists = true;
    QString error;
};
DeployedFile readDeployedFile(const QString &path, const QString &shown);

// True when password hashes to hashText ("$2a$", "$2b$" or "$2y$" bcrypt).
bool bcryptVerifies(const QString &password, QByteArrayView hashText);

} // namespace qg
