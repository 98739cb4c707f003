// quillgate-cli: commands that create a project file or change its protection.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/session.h"
#include "model/document.h"

#include <QFileInfo>

namespace qg::cli {
namespace {

int createProject(Args &a, Session &session) {
    const QString path = a.positional()[0];
    if (QFileInfo::exists(path) && !a.has(QStringLiteral("--force")))
        return fail(QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
    std::optional<QString> password;
    QString error;
    if (!session.givenPassword(password, error))
        return fail(error);
    if (QFileInfo::exists(path))
        if (const QString locked = session.access().lockForReplace(QFileInfo(path).absoluteFilePath());
            !locked.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(path, locked));
    Document doc;
    doc.newDocument();
    return session.saveAs(path, doc, password.value_or(QString()));
}

int setFilePassword(Args &a, Session &session) {
    const bool remove = a.has(QStringLiteral("--remove"));
    if (remove == a.has(QStringLiteral("--new-password-file")))
        return usage(QStringLiteral("give exactly one of --new-password-file and --remove"));
    QString newPassword;
    if (!remove) {
        QString error;
        const auto pw = readSecretFile(a.value(QStringLiteral("--new-password-file")), &error);
        if (!pw)
            return fail(error);
        if (pw->isEmpty())
            return fail(QStringLiteral("the new password is empty (use --remove to remove the protection)"));
        newPassword = *pw;
    }
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    session.setPassword(newPassword);
    return session.save(doc);
}

} // namespace

QList<Command> fileCommands() {
    const auto s = optionSet;
    return {
        {"new", s({}), s({"--force"}), 1, 1, createProject,
         "new FILE [--force]\n  Creates a project file holding one site \"Default Site\". --force replaces an "
         "existing file.\n"},
        {"set-file-password", s({"--new-password-file"}), s({"--remove"}), 1, 1, setFilePassword,
         "set-file-password FILE (--new-password-file F | --remove)\n  Protects the file with a "
         "new password, or removes its protection.\n"},
    };
}

} // namespace qg::cli
