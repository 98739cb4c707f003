// quillgate-cli: commands that create a project file or change its sites, users and password.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/session.h"
#include "model/clock.h"
#include "model/document.h"

#include <QFileInfo>
#include <algorithm>

namespace qg::cli {
namespace {

// Creates a project file, or opens one, changes it in memory and saves it whole, so a command that
// fails before the save leaves the file's contents untouched. Each handler takes the parsed
// arguments and a Session, which finds the file's password, opens the Document and writes it back.
// Options are mostly checked before the file is opened; addSite is the exception and opens first.
// A handler returns an exit code, and a nonzero one from the session is passed straight up. The
// table at the end binds the command names to these handlers.
int createProject(Args &a, Session &session) {
    const QString path = a.positional()[0];
    if (QFileInfo::exists(path) && !a.has(QStringLiteral("--force")))
        return fail(QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
    std::optional<QString> password;
    QString error;
    if (!session.givenPassword(password, error))
        return fail(error);
    // The lock is taken only when a file is there to replace, and before the new document is
    // built. The path is made absolute for the lock, while messages keep it as the user typed it.
    if (QFileInfo::exists(path))
        if (const QString locked = session.access().lockForReplace(QFileInfo(path).absoluteFilePath());
            !locked.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(path, locked));
    Document doc;
    doc.newDocument();
    // With no password given, the empty string stands for an unprotected file.
    return session.saveAs(path, doc, password.value_or(QString()));
}

int addSite(Args &a, Session &session) {
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString name = a.positional()[1];
    const bool ftp = a.has(QStringLiteral("--ftp-host"));
    // An FTP option without a host would have no effect, so it is refused by name instead of being
    // dropped silently.
    for (const char *opt : {"--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file"})
        if (!ftp && a.has(QLatin1String(opt)))
            return usage(QStringLiteral("%1 needs --ftp-host").arg(QLatin1String(opt)));
    // The port is kept as text, so a checked value such as "0021" reaches the document as typed.
    // The default applies only when --ftp-port is absent, not when it is empty, because an empty
    // string fails the number check.
    QString port = QStringLiteral("21");
    QString ftpPassword;
    if (ftp) {
        if (a.has(QStringLiteral("--ftp-port"))) {
            port = a.value(QStringLiteral("--ftp-port"));
            bool ok = false;
            const qlonglong n = port.toLongLong(&ok, 10);
            // The conversion alone is too lenient: it takes a sign and surrounding spaces, so
            // "+21" and " 21 " would pass the range test. The digit check refuses them, and the
            // limit of 128 also shuts out digits of other scripts, for which isDigit is true.
            if (!ok || n < 0 || n > 2147483647 ||
                !std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
                return usage(QStringLiteral("--ftp-port must be a whole number from 0 to 2147483647"));
        }
        if (a.value(QStringLiteral("--ftp-host")).isEmpty())
            return usage(QStringLiteral("--ftp-host must not be empty"));
        if (a.has(QStringLiteral("--ftp-password-file"))) {
            QString error;
            const auto pw = readSecretFile(a.value(QStringLiteral("--ftp-password-file")), &error);
            if (!pw)
                return fail(error);
            ftpPassword = *pw;
        }
    }
    if (name.isEmpty())
        return usage(QStringLiteral("the site name must not be empty"));
    doc.addSite(name, a.value(QStringLiteral("--local-dir")), ftp, a.value(QStringLiteral("--ftp-host")), port,
                a.value(QStringLiteral("--ftp-user")), ftpPassword, a.value(QStringLiteral("--ftp-dir")));
    return session.save(doc);
}

int addUser(Args &a, Session &session) {
    // Each has() counts as 0 or 1, so the sum is the number of password sources given. None gives
    // 0 and two give 2, and both are refused.
    const int sources = a.has(QStringLiteral("--password-file")) + a.has(QStringLiteral("--password-stdin")) +
                        a.has(QStringLiteral("--generate"));
    if (sources != 1)
        return usage(QStringLiteral("add-user needs exactly one of --password-file, --password-stdin, --generate"));
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("add-user needs --site NAME"));
    const QString username = a.positional()[1];
    // The settings are needed twice: here for the rule on colons and later for the password
    // generator.
    const AppSettings settings = loadAppSettings();
    if (username.isEmpty())
        return usage(QStringLiteral("the user name must not be empty"));
    if (username.contains(u'\r') || username.contains(u'\n') || username.contains(QChar(0)))
        return usage(QStringLiteral("the user name must not hold line breaks"));
    // A .htpasswd line separates the name from the hash with a colon, so a name holding one is
    // accepted only when the settings allow it.
    if (!settings.options.allowColonUsername && username.contains(u':'))
        return usage(QStringLiteral("the user name must not hold a colon"));

    QDate expires;
    bool never = true;
    if (a.has(QStringLiteral("--expires"))) {
        const QString e = a.value(QStringLiteral("--expires"));
        if (e != QLatin1String("never")) {
            expires = QDate::fromString(e, Qt::ISODate);
            // Parsing alone accepts a time after the date, so "2030-01-31T10:00" gives a valid
            // date. The length of 10 limits the option to the date.
            if (!expires.isValid() || e.size() != 10)
                return usage(QStringLiteral("--expires takes YYYY-MM-DD or never"));
            never = false;
        }
    }

    // The file is opened and the site found before any password is read, so a wrong site name is
    // reported before the user is asked to type one.
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    Node *site = findSite(doc, a.value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.value(QStringLiteral("--site")));

    // The last branch can count on --generate, because the check on sources has left exactly one
    // of the three.
    QString password;
    if (a.has(QStringLiteral("--password-file"))) {
        QString error;
        const auto pw = readSecretFile(a.value(QStringLiteral("--password-file")), &error);
        if (!pw)
            return fail(error);
        password = *pw;
    } else if (a.has(QStringLiteral("--password-stdin"))) {
        const auto pw = readSecretLine(QStringLiteral("Password for %1: ").arg(username), true);
        if (!pw)
            return fail(QStringLiteral("no password on standard input"));
        password = *pw;
    } else {
        password = generatedPassword(settings.options);
    }
    if (password.isEmpty())
        return fail(QStringLiteral("the password must not be empty"));

    // The user node is added only after the last check. The reference points into the document, so
    // the assignments below fill the new user in place.
    Record &u = doc.addUserNode(site)->data;
    u.username = username;
    u.password = password;
    u.name = a.value(QStringLiteral("--name"));
    u.email = a.value(QStringLiteral("--email"));
    u.comments = a.value(QStringLiteral("--notes"));
    u.disabled = a.has(QStringLiteral("--disabled"));
    u.neverExpires = never;
    // A user who never expires gets 0 as the date, so code that reads expiresOn must look at
    // neverExpires first.
    u.expiresOn = never ? 0 : dateToDateTime(expires);
    u.createdOn = dateToDateTime(Clock::today());
    if (int rc = session.save(doc))
        return rc;
    // The password is printed only after the save has succeeded, so no one is handed a password
    // that is not in the file. A password the caller supplied is not echoed.
    if (a.has(QStringLiteral("--generate")))
        out() << password << '\n';
    return kExitOk;
}

int setFilePassword(Args &a, Session &session) {
    const bool remove = a.has(QStringLiteral("--remove"));
    // The two flags are equal when both or neither are given, so this one comparison refuses both
    // cases.
    if (remove == a.has(QStringLiteral("--new-password-file")))
        return usage(QStringLiteral("give exactly one of --new-password-file and --remove"));
    QString newPassword;
    if (!remove) {
        QString error;
        const auto pw = readSecretFile(a.value(QStringLiteral("--new-password-file")), &error);
        if (!pw)
            return fail(error);
        // An empty password means removal further down, so an empty secret file must not get that
        // far, or it would strip the protection unasked.
        if (pw->isEmpty())
            return fail(QStringLiteral("the new password is empty (use --remove to remove the protection)"));
        newPassword = *pw;
    }
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    // This comes after the open, which needs the present password, and before the save, which
    // writes the file under the new one.
    session.setPassword(newPassword);
    return session.save(doc);
}

} // namespace

// Each row holds the name, the options that take a value, the flags, the least and greatest number
// of positional arguments, the handler and the help text. The handlers index positional() without
// checking its size, so these counts must cover the highest index used: add-site and add-user read
// [1] and need 2.
QList<Command> editingCommands() {
    const auto s = optionSet;
    return {
        {"new", s({}), s({"--force"}), 1, 1, createProject,
         "new FILE [--force]\n  Creates a project file holding one site \"Default Site\". --force replaces an "
         "existing file.\n"},
        {"add-site", s({"--local-dir", "--ftp-host", "--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file"}),
         s({}), 2, 2, addSite,
         "add-site FILE NAME [--local-dir DIR] [--ftp-host HOST --ftp-port N --ftp-user USER --ftp-dir DIR\n"
         "                   [--ftp-password-file F]]\n  Adds a site after the last one. With --ftp-host "
         "the site gets FTP settings\n  (port 21 when --ftp-port is not given).\n"},
        {"add-user", s({"--site", "--password-file", "--name", "--email", "--notes", "--expires"}),
         s({"--password-stdin", "--generate", "--disabled"}), 2, 2, addUser,
         "add-user FILE --site NAME USERNAME (--password-file F | --password-stdin | --generate)\n"
         "         [--name TEXT] [--email TEXT] [--notes TEXT] [--expires YYYY-MM-DD|never] [--disabled]\n"
         "  Adds a user to the site, created today, never expiring unless --expires says.\n"
         "  --generate makes a password with the preferences' generator settings and prints it.\n"},
        {"set-file-password", s({"--new-password-file"}), s({"--remove"}), 1, 1, setFilePassword,
         "set-file-password FILE (--new-password-file F | --remove)\n  Protects the file with a "
         "new password, or removes its protection.\n"},
    };
}

} // namespace qg::cli
