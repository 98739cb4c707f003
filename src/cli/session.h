#pragma once
// Everything a command needs about the project file: its password, its lock, loading and saving.
#include "app/settings.h"
#include "cli/projectaccess.h"
#include "model/document.h"

#include <QString>
#include <optional>

namespace qg::cli {

class Session {
public:
    Session(QString passwordFile, ProjectAccessOptions options, bool changes)
        : m_passwordFile(std::move(passwordFile)), m_access(options, changes) {}

    // The password given by --password-file or the environment, if any; error text otherwise.
    bool givenPassword(std::optional<QString> &password, QString &error) const;
    // Opens FILE into doc; returns an exit code (0 when open).
    int open(const QString &path, Document &doc);
    // Opens FILE and finds the site named siteName; returns an exit code (0 when both are there).
    int openSite(const QString &path, const QString &siteName, Document &doc, Node *&site);
    // Saves doc over the file it came from with the same (or a new) password and protection.
    int save(const Document &doc) { return saveAs(m_path, doc, m_password, m_protection); }
    int saveAs(const QString &path, const Document &doc, const QString &password, FileProtection protection);
    void setPassword(const QString &password, FileProtection protection)
    {
        m_password = password;
        m_protection = password.isEmpty() ? FileProtection::None : protection;
    }
    const QString &password() const { return m_password; }
    FileProtection protection() const { return m_protection; }
    ProjectAccess &access() { return m_access; }

private:
    QString m_passwordFile;
    QString m_path;
    QString m_password;
    FileProtection m_protection = FileProtection::None;
    ProjectAccess m_access;
};

// The settings the desktop program keeps (generator classes, bcrypt cost, colon rule).
AppSettings loadAppSettings();
QString generatedPassword(const QuillgateOptions &options);
// Sites are named by their exact name; the first in tree order wins.
Node *findSite(const Document &doc, const QString &name);
int unknownSite(const QString &name);

} // namespace qg::cli
