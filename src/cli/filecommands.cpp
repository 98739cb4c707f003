// quillgate-cli: commands that create a project file or change its protection.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/session.h"
#include "model/document.h"

#include <QFileInfo>

namespace qg::cli {
namespace {

// Creates a project file or changes the password and the kind of encryption that protects one.
// Both handlers settle a password and a FileProtection and hand them to the Session, which does
// the writing. An empty password stands for no protection. The option combinations are checked
// before the file is opened, but the choices that depend on its present state can only be made
// afterwards.
int createProject(Args &a, Session &session) {
    const QString path = a.positional()[0];
    if (QFileInfo::exists(path) && !a.has(QStringLiteral("--force")))
        return fail(QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
    std::optional<QString> password;
    QString error;
    if (!session.givenPassword(password, error))
        return fail(error);
    Document doc;
    doc.newDocument();
    return session.saveAs(path, doc, password.value_or(QString()), FileProtection::Aes256);
}

// --new-password-file F, --remove, or only --aes/--legacy to change how the present password
// protects the file. Without --aes or --legacy a file keeps its protection, and one that had
// none gets AES.
int setFilePassword(Args &a, Session &session) {
    const bool remove = a.has(QStringLiteral("--remove"));
    const bool aes = a.has(QStringLiteral("--aes")), legacy = a.has(QStringLiteral("--legacy"));
    const bool newFile = a.has(QStringLiteral("--new-password-file"));
    // These three checks leave four valid forms: --remove alone, a new password, a new password
    // with one kind of encryption, or one kind of encryption alone.
    if (aes && legacy)
        return usage(QStringLiteral("give at most one of --aes and --legacy"));
    if (remove && (newFile || aes || legacy))
        return usage(QStringLiteral("--remove takes neither --new-password-file nor --aes or --legacy"));
    if (!remove && !newFile && !aes && !legacy)
        return usage(QStringLiteral("give --new-password-file, --remove, --aes or --legacy"));
    QString newPassword;
    if (newFile) {
        QString error;
        const auto pw = readSecretFile(a.value(QStringLiteral("--new-password-file")), &error);
        if (!pw)
            return fail(error);
        // Without this check an empty secret file would act like --remove, since an empty password
        // is what removes the protection.
        if (pw->isEmpty())
            return fail(QStringLiteral("the new password is empty (use --remove to remove the protection)"));
        newPassword = *pw;
    }
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    // Only --aes or --legacy was given, so the password that opened the file is used again. A file
    // without one has nothing to encrypt with, and going on with an empty password would report
    // success without protecting anything.
    if (!remove && !newFile) {
        if (session.password().isEmpty())
            return fail(QStringLiteral("%1 has no password; give one with --new-password-file")
                            .arg(a.positional()[0]));
        newPassword = session.password();
    }
    // A file with legacy encryption stays legacy when only its password changes, and an
    // unprotected one moves to AES-256. An explicit flag then overrides this: --aes on a legacy
    // file keeps the password and changes the encryption.
    FileProtection protection = session.protection() == FileProtection::None ? FileProtection::Aes256
                                                                               : session.protection();
    if (aes || legacy)
        protection = aes ? FileProtection::Aes256 : FileProtection::Legacy;
    // With --remove, newPassword is still empty here, and that is what drops the protection.
    session.setPassword(newPassword, protection);
    return session.save(doc);
}

} // namespace

// Both commands take exactly one positional argument, the file, which is why the handlers read
// positional()[0] unchecked. An option must be listed here as well as read in its handler.
QList<Command> fileCommands() {
    const auto s = optionSet;
    return {
        {"new", s({}), s({"--force"}), 1, 1, createProject,
         "new FILE [--force]\n  Creates a project file holding one site \"Default Site\", protected with AES-256\n"
         "  when a password is given. --force replaces an existing file.\n"},
        {"set-file-password", s({"--new-password-file"}), s({"--remove", "--aes", "--legacy"}), 1, 1,
         setFilePassword,
         "set-file-password FILE (--new-password-file F [--aes | --legacy] | --aes | --legacy | --remove)\n"
         "  Protects the file with a new password, changes how its password protects it, or removes\n"
         "  its protection. --aes: AES-256, which 7-Zip and other current ZIP tools open. --legacy:\n"
         "  the traditional ZIP encryption that older copies of the program read; it is weak (its\n"
         "  keys can be found from a few known bytes). Without either, a protected file keeps its\n"
         "  protection and a file without one gets AES-256. Both derive the key quickly, so a long\n"
         "  password matters.\n"},
    };
}

} // namespace qg::cli
