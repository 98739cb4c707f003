#pragma once
// Everything a command needs about the project file: its password, its lock, loading and saving.
#include "app/settings.h"
#include "cli/projectaccess.h"
#include "file/project.h"
#include "model/document.h"

#include <QString>
#include <memory>
#include <optional>

namespace qg::cli {

// Where the password of the file comes from, and the open project (file/project.h) that reads
// and writes it under the lock, as --wait and --accept-changes say.
class Session {
public:
    Session(QString passwordFile, ProjectAccessOptions options, bool changes)
        : m_passwordFile(std::move(passwordFile)), m_access(options), m_changes(changes) {}

    // The password given by --password-file or the environment, if any; error text otherwise.
    bool givenPassword(std::optional<QString> &password, QString &error) const;
    // Opens FILE into doc; returns an exit code (0 when open).
    int open(const QString &path, Document &doc);
    // Opens FILE and finds the site named siteName; returns an exit code (0 when both are there).
    int openSite(const QString &path, const QString &siteName, Document &doc, Node *&site);
    // Saves doc over the file it came from with the same (or a new) password and protection.
    int save(Document &doc);
    // Saves doc as a new file at path (replacing one that is there, under its lock).
    int saveAs(const QString &path, Document &doc, const QString &password, FileProtection protection);
    void setPassword(const QString &password, FileProtection protection);
    QString password() const { return m_project ? m_project->password() : QString(); }
    FileProtection protection() const { return m_project ? m_project->protection() : FileProtection::None; }

private:
    Project &projectFor(Document &doc);
    int write(const QString &path, Project &project, bool asNew);

    QString m_passwordFile;
    QString m_shownPath; // FILE as given, for messages
    ProjectAccess m_access;
    bool m_changes;
    std::unique_ptr<Project> m_project;
};

// The settings the desktop program keeps (generator classes, bcrypt cost, colon rule).
AppSettings loadAppSettings();
QString generatedPassword(const QuillgateOptions &options);
// Sites are named by their exact name; the first in tree order wins.
Node *findSite(const Document &doc, const QString &name);
int unknownSite(const QString &name);

} // namespace qg::cli
