/*
 * Opens a project file with its password, finds a site in it and writes the document back, turning
 * the outcomes into exit codes and error texts. A Session holds one Project at a time: open()
 * creates it, and save() uses the same one for the same document, so that a lock taken for reading
 * still covers the write. Both save() and saveAs() end in write(), which checks the values before
 * it touches the file.
 */
#include "cli/session.h"

#include "cli/output.h"
#include "cli/secret.h"
#include "crypto/generator.h"
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "file/storageissues.h"

#include <QFileInfo>
#include <cstdio>

namespace qg::cli {

// False means the password file could not be read, with the reason in error. True with password
// still unset means that neither source gave one, and open() may then prompt. The file wins over
// the environment variable.
bool Session::givenPassword(std::optional<QString> &password, QString &error) const {
    if (!m_passwordFile.isEmpty()) {
        password = readSecretFile(m_passwordFile, &error);
        return password.has_value();
    }
    const QByteArray env = qgetenv("QUILLGATE_PASSWORD");
    // Tests whether the variable is set, not what it holds: one set to nothing counts as a given,
    // empty password and prevents the prompt.
    if (qEnvironmentVariableIsSet("QUILLGATE_PASSWORD"))
        password = QString::fromUtf8(env);
    return true;
}

int Session::open(const QString &path, Document &doc) {
    m_shownPath = path;
    std::optional<QString> given;
    QString error;
    if (!givenPassword(given, error))
        return fail(error);
    const QString shown = QFileInfo(path).fileName();
    bool refusedPrompt = false;
    const PasswordPrompt prompt = [&](const PasswordRequest &req) -> std::optional<QString> {
        if (given) {
            if (req.retry)
                return std::nullopt; // a given password is tried once
            return given;
        }
        if (req.attempt > 3 || !stdinIsTerminal()) {
            // Records why the prompt ended, so that the Cancelled case can tell a missing terminal
            // from wrong passwords typed at a prompt.
            refusedPrompt = !stdinIsTerminal();
            return std::nullopt;
        }
        if (req.retry)
            printError(req.wrongOrDamaged ? wrongPasswordOrDamagedText() : QStringLiteral("Invalid password"));
        return readSecretLine(QStringLiteral("Password for %1: ").arg(shown), false);
    };
    m_project = std::make_unique<Project>(doc);
    // Policy and wait time have to be set before open(), which is where the lock is first needed.
    // A command that only reads does not keep the lock afterwards, so others need not wait for it
    // to finish.
    m_project->setLockPolicy(m_changes ? Project::LockPolicy::WhileOpen : Project::LockPolicy::WhileSaving);
    m_project->setLockWait(m_access.waitMsecs());
    const LoadResult r = m_project->open(QFileInfo(path).absoluteFilePath(), prompt);
    switch (r.status) {
    case LoadStatus::Ok:
        // Unreadable passwords are only warnings: the document is loaded and the command goes on.
        for (const QString &line : damagedPasswordLines(r.damagedPasswords))
            printError(QStringLiteral("quillgate-cli: %1: %2").arg(path, line));
        return kExitOk;
    case LoadStatus::Missing:
        return fail(QStringLiteral("%1: file not found").arg(path));
    case LoadStatus::Locked:
        // The hint at --wait is added only when waiting was allowed; with --wait 0 the user has
        // already chosen to fail at once.
        return fail(QStringLiteral("%1: %2%3")
                        .arg(path,
                             r.errorText.isEmpty() ? QStringLiteral("the file is locked by another program")
                                                   : r.errorText,
                             m_access.waitMsecs() > 0 ? QStringLiteral(" (see --wait)") : QString()));
    case LoadStatus::InvalidFile:
        return fail(QStringLiteral("%1: Invalid File (not a Quillgate project file)").arg(path));
    case LoadStatus::Cancelled:
        // A given password comes first because the callback refuses a second try with it, so a
        // wrong one ends here without any prompt.
        if (given)
            // The text is set when the password passed the file's check but the content did not open.
            return fail(QStringLiteral("%1: %2").arg(path, r.errorText.isEmpty()
                                                                ? QStringLiteral("invalid password")
                                                                : QStringLiteral("invalid password, or the file is "
                                                                                 "damaged (the password passed the "
                                                                                 "file's check, but the content does "
                                                                                 "not open with it)")));
        if (refusedPrompt)
            return fail(QStringLiteral("%1: the file is protected; give its password with --password-file "
                                       "or QUILLGATE_PASSWORD")
                            .arg(path));
        return fail(QStringLiteral("%1: invalid password").arg(path));
    case LoadStatus::NoPassword:
        return fail(QStringLiteral("%1: the file is protected and the password given is empty").arg(path));
    case LoadStatus::DamagedData:
    case LoadStatus::CorruptStream:
    case LoadStatus::ReadError:
        return fail(QStringLiteral("%1: %2").arg(path, r.errorText));
    }
    return kExitError;
}

int Session::openSite(const QString &path, const QString &siteName, Document &doc, Node *&site) {
    // kExitOk is 0, so a nonzero rc is a failure that open() has already reported; site is then
    // left untouched.
    if (int rc = open(path, doc))
        return rc;
    site = findSite(doc, siteName);
    return site ? kExitOk : unknownSite(siteName);
}

Project &Session::projectFor(Document &doc) {
    // A document that open() did not load, such as a new one, gets its own Project with the lock
    // policy for writing. Documents are compared by address, so a copy of the loaded one counts as
    // another. The returned reference holds until the session replaces its Project.
    if (!m_project || &m_project->document() != &doc) {
        m_project = std::make_unique<Project>(doc);
        m_project->setLockPolicy(Project::LockPolicy::WhileOpen);
        m_project->setLockWait(m_access.waitMsecs());
    }
    return *m_project;
}

void Session::setPassword(const QString &password, FileProtection protection) {
    // Without a Project the call has no effect; saveAs() therefore sets the password itself, after
    // projectFor() has made sure there is one.
    if (m_project)
        m_project->setPassword(password, protection);
}

int Session::save(Document &doc) {
    Project &project = projectFor(doc);
    return write(m_shownPath.isEmpty() ? project.path() : m_shownPath, project, false);
}

int Session::saveAs(const QString &path, Document &doc, const QString &password, FileProtection protection) {
    Project &project = projectFor(doc);
    project.setPassword(password, protection);
    return write(path, project, true);
}

int Session::write(const QString &path, Project &project, bool asNew) {
    const Document &doc = project.document();
    QStringList blocking;
    // The whole document is searched before failing, so one message names all the values that
    // cannot be stored. --accept-changes has no effect on these.
    for (const StorageIssue &issue : findStorageIssues(doc, project.password(), project.protection())) {
        if (!issue.blocking())
            continue;
        blocking << storageIssueText(issue);
    }
    if (!blocking.isEmpty())
        return fail(QStringLiteral("cannot store %1: a password must use characters up to U+00FF and fit "
                                   "its field; nothing was saved")
                        .arg(blocking.join(QLatin1String(", "))));
    if (const QString refused = m_access.checkStorageChanges(doc, project.password()); !refused.isEmpty())
        return fail(refused);
    // The file was read under the lock this command still holds, so another program's change
    // can only come from one that ignores the lock: refused rather than overwritten.
    const Project::SaveOutcome r = asNew ? project.saveAs(QFileInfo(path).absoluteFilePath())
                                         : project.save(Project::OutsideChange::Refuse);
    switch (r.status) {
    case Project::SaveStatus::Saved:
        return kExitOk;
    case Project::SaveStatus::Locked:
        return fail(QStringLiteral("%1: %2; nothing was saved").arg(path, r.errorText));
    case Project::SaveStatus::ChangedOnDisk:
        return fail(QStringLiteral("%1: the file was changed by another program since it was read; nothing was saved")
                        .arg(path));
    case Project::SaveStatus::Failed:
        break;
    }
    return fail(QStringLiteral("%1: %2").arg(path, r.errorText));
}

AppSettings loadAppSettings() {
    AppSettings s;
    loadSettings(getSettingsFileName(), s);
    return s;
}

// Compares names exactly, including case, in index order, so a second site of the same name cannot
// be reached by name. Returns null when none matches.
Node *findSite(const Document &doc, const QString &name) {
    for (int i = 0; i < doc.siteCount(); ++i)
        if (doc.site(i)->data.name == name)
            return doc.site(i);
    return nullptr;
}

// Passes on the exit code of fail(), so a command can return this call directly.
int unknownSite(const QString &name) {
    return fail(QStringLiteral("no site named \"%1\"").arg(name));
}

QString generatedPassword(const QuillgateOptions &o) {
    return generatePassword(o.passwordUpper, o.passwordLower, o.passwordNumbers, o.passwordSymbols, o.passwordSize,
                            o.passwordNoLookAlikes);
}

} // namespace qg::cli
