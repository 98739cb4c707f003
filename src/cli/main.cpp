// quillgate-cli: scripting a Quillgate workspace from the shell with the desktop program's core.
#include "app/settings.h"
#include "cli/args.h"
#include "cli/projectaccess.h"
#include "cli/secret.h"
#include "crypto/generator.h"
#include "file/filelock.h"
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "interchange/export.h"
#include "interchange/htpasswd.h"
#include "interchange/import.h"
#include "model/clock.h"
#include "model/document.h"
#include "publish/upload.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <functional>

using namespace qg;
using qg::cli::Args;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: quillgate-cli [--password-file F] [--wait SECONDS] [--accept-changes] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  new FILE [--force]\n"
    "  sites FILE\n"
    "  users FILE [--site NAME] [--show-passwords]\n"
    "  add-site FILE NAME [--local-dir DIR] [--ftp-host HOST --ftp-port N --ftp-user USER --ftp-dir DIR\n"
    "                     [--ftp-password-file F]]\n"
    "  add-user FILE --site NAME USERNAME (--password-file F | --password-stdin | --generate)\n"
    "           [--name TEXT] [--email TEXT] [--notes TEXT] [--expires YYYY-MM-DD|never] [--disabled]\n"
    "  htpasswd FILE --site NAME [-o OUT]\n"
    "  export-csv FILE -o OUT\n"
    "  export-html FILE -o OUT\n"
    "  import-csv FILE IN\n"
    "  import-htpasswd FILE IN (--generate | --fixed-password-file F)\n"
    "  import-text FILE IN (--generate | --fixed-password-file F)\n"
    "  set-file-password FILE (--new-password-file F | --remove)\n"
    "  upload FILE --site NAME [--passive | --active] [--ftp-password-file F]\n"
    "\n"
    "The password of a protected FILE comes from --password-file F, else the environment variable\n"
    "QUILLGATE_PASSWORD, else a prompt without echo when standard input is a terminal. `new` protects\n"
    "the new file with that password when one is given. Secrets are never taken as plain arguments;\n"
    "a password file's content counts without one trailing newline.\n"
    "\n"
    "Sites are named by their exact name; the first in tree order wins. Listings are tab-separated;\n"
    "a backslash, tab, CR or LF inside a value is written as \\\\, \\t, \\r or \\n.\n"
    "\n"
    "Options for every command that opens FILE (before or after the command name):\n"
    "  --wait SECONDS    wait up to SECONDS (default 10) while another command or the window holds\n"
    "                    FILE locked; 0 fails at once. A command that changes FILE holds the lock\n"
    "                    from reading it to saving it, so parallel commands do not lose changes.\n"
    "  --accept-changes  save even when the file cannot hold a value as it is (a character outside\n"
    "                    Windows-1252 becomes '?', a text is cut to 255 characters); the values are\n"
    "                    named on standard error. Without it such a save fails and names them.\n"
    "                    Passwords are never changed: a password that cannot be stored is refused.\n"
    "\n"
    "A password that cannot be read from FILE is reported on standard error; htpasswd and upload\n"
    "refuse its site until the password is set again.\n"
    "\n"
    "Exit status: 0 success, 1 error (one line on standard error), 2 usage error.\n"
    "Run `quillgate-cli COMMAND --help` for one command.\n";

struct CommandHelp {
    const char *name;
    const char *text;
};

const CommandHelp kCommandHelp[] = {
    {"new", "new FILE [--force]\n  Creates a project file holding one site \"Default Site\". --force replaces an "
            "existing file.\n"},
    {"sites", "sites FILE\n  One line per site: name, users, active users, FTP host or \"-\".\n"},
    {"users", "users FILE [--site NAME] [--show-passwords]\n  One line per user: site, user name, state (active, "
              "disabled or expired),\n  expires (YYYY-MM-DD or never), created (YYYY-MM-DD), name, e-mail, and with\n"
              "  --show-passwords the password last.\n"},
    {"add-site", "add-site FILE NAME [--local-dir DIR] [--ftp-host HOST --ftp-port N --ftp-user USER --ftp-dir DIR\n"
                 "                   [--ftp-password-file F]]\n  Adds a site after the last one. With --ftp-host "
                 "the site gets FTP settings\n  (port 21 when --ftp-port is not given).\n"},
    {"add-user", "add-user FILE --site NAME USERNAME (--password-file F | --password-stdin | --generate)\n"
                 "         [--name TEXT] [--email TEXT] [--notes TEXT] [--expires YYYY-MM-DD|never] [--disabled]\n"
                 "  Adds a user to the site, created today, never expiring unless --expires says.\n"
                 "  --generate makes a password with the preferences' generator settings and prints it.\n"},
    {"htpasswd", "htpasswd FILE --site NAME [-o OUT]\n  Writes the site's .htpasswd (one bcrypt line per enabled, "
                 "unexpired user)\n  to OUT, or to standard output.\n"},
    {"export-csv", "export-csv FILE -o OUT\n  Writes every user to a CSV file (passwords in clear).\n"},
    {"export-html", "export-html FILE -o OUT\n  Writes every user to an HTML table (passwords in clear).\n"},
    {"import-csv", "import-csv FILE IN\n  Imports a nine-column CSV file as the export writes it.\n"},
    {"import-htpasswd", "import-htpasswd FILE IN (--generate | --fixed-password-file F)\n  Imports the user names "
                        "of a .htpasswd file into a new site.\n"},
    {"import-text", "import-text FILE IN (--generate | --fixed-password-file F)\n  Imports one user name per line "
                    "into a new site.\n"},
    {"set-file-password", "set-file-password FILE (--new-password-file F | --remove)\n  Protects the file with a "
                          "new password, or removes its protection.\n"},
    {"upload", "upload FILE --site NAME [--passive | --active] [--ftp-password-file F]\n  Uploads the site's "
               ".htpasswd as \".htpasswd\" into its remote folder by FTP (or FTPS/SFTP\n  when the host starts "
               "with ftpes://, ftps:// or sftp://); a copy is kept in the\n  site's local folder when it has one. The "
               "connection log goes to standard error.\n  Without --passive or --active the preference decides. A "
               "site without a stored\n  FTP password takes it from --ftp-password-file or a prompt.\n"},
};

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

int fail(const QString &message)
{
    out().flush();
    std::fprintf(stderr, "quillgate-cli: %s\n", message.toLocal8Bit().constData());
    return kExitError;
}

int usage(const QString &message)
{
    out().flush();
    std::fprintf(stderr, "quillgate-cli: %s\nTry 'quillgate-cli --help'.\n", message.toLocal8Bit().constData());
    return kExitUsage;
}

QString escapeField(const QString &v)
{
    QString r;
    r.reserve(v.size());
    for (QChar c : v) {
        switch (c.unicode()) {
        case '\\': r += QLatin1String("\\\\"); break;
        case '\t': r += QLatin1String("\\t"); break;
        case '\r': r += QLatin1String("\\r"); break;
        case '\n': r += QLatin1String("\\n"); break;
        default: r += c;
        }
    }
    return r;
}

QString isoDate(DateTime value)
{
    const QDate d = dateTimeToDate(value);
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// The settings the desktop program keeps (generator classes, bcrypt cost, colon rule).
AppSettings loadAppSettings()
{
    AppSettings s;
    loadSettings(getSettingsFileName(), s);
    return s;
}

// Everything a command needs about the project file and its password.
class Session {
public:
    Session(QString passwordFile, cli::ProjectAccessOptions options, bool changes)
        : m_passwordFile(std::move(passwordFile)), m_access(options, changes)
    {
    }

    // The password given by --password-file or the environment, if any; error text otherwise.
    bool givenPassword(std::optional<QString> &password, QString &error) const
    {
        if (!m_passwordFile.isEmpty()) {
            password = cli::readSecretFile(m_passwordFile, &error);
            return password.has_value();
        }
        const QByteArray env = qgetenv("QUILLGATE_PASSWORD");
        if (qEnvironmentVariableIsSet("QUILLGATE_PASSWORD"))
            password = QString::fromUtf8(env);
        return true;
    }

    // Opens FILE into doc; returns an exit code (0 when open).
    int open(const QString &path, Document &doc)
    {
        m_path = path;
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
            if (req.attempt > 3 || !cli::stdinIsTerminal()) {
                refusedPrompt = !cli::stdinIsTerminal();
                return std::nullopt;
            }
            if (req.retry)
                std::fputs("Invalid password\n", stderr);
            return cli::readSecretLine(QStringLiteral("Password for %1: ").arg(shown), false);
        };
        const LoadResult r = m_access.load(QFileInfo(path).absoluteFilePath(), prompt, doc);
        switch (r.status) {
        case LoadStatus::Ok:
            m_password = r.password;
            for (const QString &line : cli::damagedPasswordLines(r.damagedPasswords))
                std::fprintf(stderr, "quillgate-cli: %s: %s\n", path.toLocal8Bit().constData(), line.toLocal8Bit().constData());
            return kExitOk;
        case LoadStatus::Missing:
            return fail(QStringLiteral("%1: file not found").arg(path));
        case LoadStatus::Locked:
            return fail(QStringLiteral("%1: %2").arg(path, r.errorText.isEmpty() ? QStringLiteral("the file is locked by another program") : r.errorText));
        case LoadStatus::InvalidFile:
            return fail(QStringLiteral("%1: Invalid File (not a Quillgate project file)").arg(path));
        case LoadStatus::Cancelled:
            if (given)
                return fail(QStringLiteral("%1: invalid password").arg(path));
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

    // Saves doc over the file it came from with the same (or a new) password.
    int Save(const Document &doc) { return SaveAs(m_path, doc, m_password); }

    int SaveAs(const QString &path, const Document &doc, const QString &password)
    {
        QStringList blocking;
        for (const StorageIssue &issue : findStorageIssues(doc, password)) {
            if (!issue.blocking())
                continue;
            if (issue.field == QLatin1String("FilePassword"))
                blocking << QStringLiteral("the file password");
            else
                blocking << QStringLiteral("%1 of %2%3").arg(issue.field, issue.site,
                                                             issue.user.isEmpty() ? QString() : u'/' + issue.user);
        }
        if (!blocking.isEmpty())
            return fail(QStringLiteral("cannot store %1: a password must use characters up to U+00FF and fit "
                                       "its field; nothing was saved")
                            .arg(blocking.join(QLatin1String(", "))));
        if (const QString refused = m_access.checkStorageChanges(doc, password); !refused.isEmpty())
            return fail(refused);
        const QString abs = QFileInfo(path).absoluteFilePath();
        if (!m_access.holdsLock() && isFileLocked(abs))
            return fail(QStringLiteral("%1: the file is locked by another program; nothing was saved").arg(path));
        const SaveResult r = m_access.save(abs, doc, password);
        if (!r.ok)
            return fail(QStringLiteral("%1: %2").arg(path, r.errorText));
        return kExitOk;
    }

    void setPassword(const QString &password) { m_password = password; }

private:
    QString m_passwordFile;
    QString m_path;
    QString m_password;
    cli::ProjectAccess m_access;

public:
    cli::ProjectAccess &access() { return m_access; }
};

Node *findSite(const Document &doc, const QString &name)
{
    for (int i = 0; i < doc.siteCount(); ++i)
        if (doc.site(i)->data.name == name)
            return doc.site(i);
    return nullptr;
}

int unknownSite(const QString &name) { return fail(QStringLiteral("no site named \"%1\"").arg(name)); }

struct Command {
    const char *name;
    QSet<QString> valueOptions;
    QSet<QString> flagOptions;
    int minArgs; // positional arguments after the command name
    int maxArgs;
    std::function<int(Args &, Session &)> Run;
};

QString generatedPassword(const QuillgateOptions &o)
{
    return generatePassword(o.passwordUpper, o.passwordLower, o.passwordNumbers, o.passwordSymbols,
                            o.passwordSize);
}

int cmdNew(Args &a, Session &session)
{
    const QString path = a.positional()[0];
    if (QFileInfo::exists(path) && !a.has(QStringLiteral("--force")))
        return fail(QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
    std::optional<QString> password;
    QString error;
    if (!session.givenPassword(password, error))
        return fail(error);
    if (QFileInfo::exists(path))
        if (const QString locked = session.access().lockForReplace(QFileInfo(path).absoluteFilePath()); !locked.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(path, locked));
    Document doc;
    doc.newDocument();
    return session.SaveAs(path, doc, password.value_or(QString()));
}

int cmdSites(Args &a, Session &session)
{
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QDate today = Clock::today();
    for (int i = 0; i < doc.siteCount(); ++i) {
        const Node *site = doc.site(i);
        int active = 0;
        for (int u = 0; u < site->childCount(); ++u)
            active += isActive(site->child(u)->data, today);
        const QString host = site->data.ftpSettings && !site->data.siteAddr.isEmpty() ? site->data.siteAddr
                                                                                        : QStringLiteral("-");
        out() << escapeField(site->data.name) << '\t' << site->childCount() << '\t' << active << '\t'
              << escapeField(host) << '\n';
    }
    return kExitOk;
}

int cmdUsers(Args &a, Session &session)
{
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const bool onlyOne = a.has(QStringLiteral("--site"));
    const Node *only = onlyOne ? findSite(doc, a.value(QStringLiteral("--site"))) : nullptr;
    if (onlyOne && !only)
        return unknownSite(a.value(QStringLiteral("--site")));
    const bool showPasswords = a.has(QStringLiteral("--show-passwords"));
    const QDate today = Clock::today();
    for (int i = 0; i < doc.siteCount(); ++i) {
        const Node *site = doc.site(i);
        if (only && site != only)
            continue;
        for (int u = 0; u < site->childCount(); ++u) {
            const Record &d = site->child(u)->data;
            const QString state = d.disabled ? QStringLiteral("disabled")
                                  : isExpired(d, today) ? QStringLiteral("expired")
                                                        : QStringLiteral("active");
            out() << escapeField(site->data.name) << '\t' << escapeField(d.username) << '\t' << state << '\t'
                  << (d.neverExpires ? QStringLiteral("never") : isoDate(d.expiresOn)) << '\t'
                  << isoDate(d.createdOn) << '\t' << escapeField(d.name) << '\t' << escapeField(d.email);
            if (showPasswords)
                out() << '\t' << escapeField(d.password);
            out() << '\n';
        }
    }
    return kExitOk;
}

int cmdAddSite(Args &a, Session &session)
{
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString name = a.positional()[1];
    const bool ftp = a.has(QStringLiteral("--ftp-host"));
    for (const char *opt : {"--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file"})
        if (!ftp && a.has(QLatin1String(opt)))
            return usage(QStringLiteral("%1 needs --ftp-host").arg(QLatin1String(opt)));
    QString port = QStringLiteral("21");
    QString ftpPassword;
    if (ftp) {
        if (a.has(QStringLiteral("--ftp-port"))) {
            port = a.value(QStringLiteral("--ftp-port"));
            bool ok = false;
            const qlonglong n = port.toLongLong(&ok, 10);
            if (!ok || n < 0 || n > 2147483647 || !std::all_of(port.begin(), port.end(), [](QChar c) {
                    return c.isDigit() && c.unicode() < 128;
                }))
                return usage(QStringLiteral("--ftp-port must be a whole number from 0 to 2147483647"));
        }
        if (a.value(QStringLiteral("--ftp-host")).isEmpty())
            return usage(QStringLiteral("--ftp-host must not be empty"));
        if (a.has(QStringLiteral("--ftp-password-file"))) {
            QString error;
            const auto pw = cli::readSecretFile(a.value(QStringLiteral("--ftp-password-file")), &error);
            if (!pw)
                return fail(error);
            ftpPassword = *pw;
        }
    }
    if (name.isEmpty())
        return usage(QStringLiteral("the site name must not be empty"));
    doc.addSite(name, a.value(QStringLiteral("--local-dir")), ftp, a.value(QStringLiteral("--ftp-host")), port,
                a.value(QStringLiteral("--ftp-user")), ftpPassword, a.value(QStringLiteral("--ftp-dir")));
    return session.Save(doc);
}

int cmdAddUser(Args &a, Session &session)
{
    const int sources = a.has(QStringLiteral("--password-file")) + a.has(QStringLiteral("--password-stdin")) +
                        a.has(QStringLiteral("--generate"));
    if (sources != 1)
        return usage(QStringLiteral("add-user needs exactly one of --password-file, --password-stdin, --generate"));
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("add-user needs --site NAME"));
    const QString username = a.positional()[1];
    const AppSettings settings = loadAppSettings();
    if (username.isEmpty())
        return usage(QStringLiteral("the user name must not be empty"));
    if (username.contains(u'\r') || username.contains(u'\n') || username.contains(QChar(0)))
        return usage(QStringLiteral("the user name must not hold line breaks"));
    if (!settings.options.allowColonUsername && username.contains(u':'))
        return usage(QStringLiteral("the user name must not hold a colon"));

    QDate expires;
    bool never = true;
    if (a.has(QStringLiteral("--expires"))) {
        const QString e = a.value(QStringLiteral("--expires"));
        if (e != QLatin1String("never")) {
            expires = QDate::fromString(e, Qt::ISODate);
            if (!expires.isValid() || e.size() != 10)
                return usage(QStringLiteral("--expires takes YYYY-MM-DD or never"));
            never = false;
        }
    }

    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    Node *site = findSite(doc, a.value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.value(QStringLiteral("--site")));

    QString password;
    if (a.has(QStringLiteral("--password-file"))) {
        QString error;
        const auto pw = cli::readSecretFile(a.value(QStringLiteral("--password-file")), &error);
        if (!pw)
            return fail(error);
        password = *pw;
    } else if (a.has(QStringLiteral("--password-stdin"))) {
        const auto pw = cli::readSecretLine(QStringLiteral("Password for %1: ").arg(username), true);
        if (!pw)
            return fail(QStringLiteral("no password on standard input"));
        password = *pw;
    } else {
        password = generatedPassword(settings.options);
    }
    if (password.isEmpty())
        return fail(QStringLiteral("the password must not be empty"));

    Record &u = doc.addUserNode(site)->data;
    u.username = username;
    u.password = password;
    u.name = a.value(QStringLiteral("--name"));
    u.email = a.value(QStringLiteral("--email"));
    u.comments = a.value(QStringLiteral("--notes"));
    u.disabled = a.has(QStringLiteral("--disabled"));
    u.neverExpires = never;
    u.expiresOn = never ? 0 : dateToDateTime(expires);
    u.createdOn = dateToDateTime(Clock::today());
    if (int rc = session.Save(doc))
        return rc;
    if (a.has(QStringLiteral("--generate")))
        out() << password << '\n';
    return kExitOk;
}

int cmdHtpasswd(Args &a, Session &session)
{
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("htpasswd needs --site NAME"));
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const Node *site = findSite(doc, a.value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.value(QStringLiteral("--site")));
    HtpasswdOptions options;
    options.cost = loadAppSettings().options.bcryptCost;
    if (a.has(QStringLiteral("-o"))) {
        const HtpasswdResult r = exportHtPasswdFile(site, a.value(QStringLiteral("-o")), options);
        return r.ok() ? kExitOk : fail(r.error);
    }
    const HtpasswdResult r = buildHtPasswd(site, options);
    if (!r.ok())
        return fail(r.error);
    out().flush();
    std::fwrite(r.bytes.constData(), 1, size_t(r.bytes.size()), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : fail(QStringLiteral("cannot write to standard output"));
}

int cmdExport(Args &a, Session &session, bool html)
{
    if (!a.has(QStringLiteral("-o")))
        return usage(QStringLiteral("%1 needs -o OUT").arg(html ? QLatin1String("export-html")
                                                                : QLatin1String("export-csv")));
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString target = a.value(QStringLiteral("-o"));
    const InterchangeResult r = html ? exportHtmlFile(doc, target) : exportCsvFile(doc, target);
    return r ? kExitOk : fail(r.error);
}

ImportContext importContext(const AppSettings &settings)
{
    ImportContext ctx;
    const QuillgateOptions options = settings.options;
    ctx.generatePassword = [options] { return generatedPassword(options); };
    ctx.sort.column = settings.sortColumn;
    ctx.sort.order = settings.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    ctx.allowColonInUsername = settings.options.allowColonUsername;
    return ctx;
}

int importResult(const ImportResult &r, const QString &in, Session &session, const Document &doc)
{
    switch (r.status) {
    case ImportResult::Imported:
        if (r.skippedLines > 0)
            std::fprintf(stderr, "quillgate-cli: %s: skipped %d line(s) without a colon\n",
                         in.toLocal8Bit().constData(), r.skippedLines);
        return session.Save(doc);
    case ImportResult::ReadFailed:
        return fail(QStringLiteral("%1: %2").arg(in, r.error));
    case ImportResult::Refused:
        return fail(QStringLiteral("%1: %2 %3").arg(in, csvRefusedInstruction(),
                                                    csvRefusedContent().replace(QLatin1String("\r\n"), QString())));
    case ImportResult::Stopped:
        // The project file is left as it was: a half import is not saved.
        return fail(QStringLiteral("%1: %2; nothing was imported").arg(in, r.error));
    }
    return kExitError;
}

int cmdImportCsv(Args &a, Session &session)
{
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString in = a.positional()[1];
    return importResult(importCsv(doc, in, importContext(loadAppSettings())), in, session, doc);
}

int cmdImportNames(Args &a, Session &session, bool htpasswd)
{
    const bool generate = a.has(QStringLiteral("--generate"));
    if (generate == a.has(QStringLiteral("--fixed-password-file")))
        return usage(QStringLiteral("give exactly one of --generate and --fixed-password-file"));
    QString fixed;
    if (!generate) {
        QString error;
        const auto pw = cli::readSecretFile(a.value(QStringLiteral("--fixed-password-file")), &error);
        if (!pw)
            return fail(error);
        fixed = *pw;
    }
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString in = a.positional()[1];
    const int mode = generate ? ImportGeneratePasswords : ImportFixedPassword;
    const ImportContext ctx = importContext(loadAppSettings());
    const ImportResult r = htpasswd ? importHtPasswdFile(doc, in, mode, fixed, ctx)
                                     : importTextFile(doc, in, mode, fixed, ctx);
    return importResult(r, in, session, doc);
}

int cmdSetFilePassword(Args &a, Session &session)
{
    const bool remove = a.has(QStringLiteral("--remove"));
    if (remove == a.has(QStringLiteral("--new-password-file")))
        return usage(QStringLiteral("give exactly one of --new-password-file and --remove"));
    QString newPassword;
    if (!remove) {
        QString error;
        const auto pw = cli::readSecretFile(a.value(QStringLiteral("--new-password-file")), &error);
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
    return session.Save(doc);
}

int cmdUpload(Args &a, Session &session)
{
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("upload needs --site NAME"));
    if (a.has(QStringLiteral("--passive")) && a.has(QStringLiteral("--active")))
        return usage(QStringLiteral("give at most one of --passive and --active"));
    const AppSettings settings = loadAppSettings();
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const Node *site = findSite(doc, a.value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.value(QStringLiteral("--site")));
    if (!site->data.ftpSettings)
        return fail(QStringLiteral("site \"%1\" has no FTP settings").arg(site->data.name));
    if (const QString refused = htpasswdDamagedPasswordRefusal(site); !refused.isEmpty())
        return fail(refused);

    UploadRequest request;
    request.site = site->data;
    if (a.has(QStringLiteral("--ftp-password-file"))) {
        QString error;
        const auto pw = cli::readSecretFile(a.value(QStringLiteral("--ftp-password-file")), &error);
        if (!pw)
            return fail(error);
        request.password = *pw;
    } else if (needsFtpPasswordPrompt(site->data)) {
        const auto pw = cli::readSecretLine(ftpPasswordPromptText(site->data) + QStringLiteral(": "), false);
        if (!pw)
            return fail(QStringLiteral("site \"%1\" stores no FTP password; give it with --ftp-password-file")
                            .arg(site->data.name));
        request.password = *pw;
    }
    request.options.passive = a.has(QStringLiteral("--passive")) ||
                              (!a.has(QStringLiteral("--active")) && settings.options.passiveMode);

    // Hashed only once the server has accepted the login and the remote folder.
    request.source = siteHtPasswdSource(site, settings.options.bcryptCost);

    const PublishResult r = uploadHtPasswd(request, [](FtpLogKind, const QString &line) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    });
    if (r.notConnected)
        return fail(QStringLiteral("%1: the server did not keep the connection open").arg(QString(PublishText::UploadFailed)));
    if (!r.ok)
        return fail(QStringLiteral("%1: %2").arg(QString(PublishText::UploadFailed), r.error));
    out() << QString(PublishText::Uploaded) << '\n';
    if (!r.localCopyFolder.isEmpty())
        out() << QStringLiteral("A copy was also stored in %1").arg(r.localCopyFolder) << '\n';
    return kExitOk;
}

QList<Command> commands()
{
    using S = QSet<QString>;
    const auto s = [](std::initializer_list<const char *> xs) {
        S r;
        for (auto x : xs)
            r.insert(QLatin1String(x));
        return r;
    };
    return {
        {"new", s({}), s({"--force"}), 1, 1, cmdNew},
        {"sites", s({}), s({}), 1, 1, cmdSites},
        {"users", s({"--site"}), s({"--show-passwords"}), 1, 1, cmdUsers},
        {"add-site", s({"--local-dir", "--ftp-host", "--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file"}),
         s({}), 2, 2, cmdAddSite},
        {"add-user", s({"--site", "--password-file", "--name", "--email", "--notes", "--expires"}),
         s({"--password-stdin", "--generate", "--disabled"}), 2, 2, cmdAddUser},
        {"htpasswd", s({"--site", "-o"}), s({}), 1, 1, cmdHtpasswd},
        {"export-csv", s({"-o"}), s({}), 1, 1, [](Args &a, Session &se) { return cmdExport(a, se, false); }},
        {"export-html", s({"-o"}), s({}), 1, 1, [](Args &a, Session &se) { return cmdExport(a, se, true); }},
        {"import-csv", s({}), s({}), 2, 2, cmdImportCsv},
        {"import-htpasswd", s({"--fixed-password-file"}), s({"--generate"}), 2, 2,
         [](Args &a, Session &se) { return cmdImportNames(a, se, true); }},
        {"import-text", s({"--fixed-password-file"}), s({"--generate"}), 2, 2,
         [](Args &a, Session &se) { return cmdImportNames(a, se, false); }},
        {"set-file-password", s({"--new-password-file"}), s({"--remove"}), 1, 1, cmdSetFilePassword},
        {"upload", s({"--site", "--ftp-password-file"}), s({"--passive", "--active"}), 1, 1, cmdUpload},
    };
}

const char *commandHelp(const QString &name)
{
    for (const CommandHelp &h : kCommandHelp)
        if (name == QLatin1String(h.name))
            return h.text;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillgate"));
    QStringList args = app.arguments().mid(1);

    QString passwordFile;
    cli::ProjectAccessOptions accessOptions;
    if (const QString bad = cli::takeProjectAccessOptions(args, accessOptions); !bad.isEmpty())
        return usage(bad);
    // Global options stand before the command.
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (opt == QLatin1String("--password-file")) {
            if (args.isEmpty())
                return usage(QStringLiteral("--password-file needs a value"));
            passwordFile = args.takeFirst();
        } else if (opt.startsWith(QLatin1String("--password-file="))) {
            passwordFile = opt.mid(16);
        } else {
            return usage(QStringLiteral("unknown option %1").arg(opt));
        }
    }
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString name = args.takeFirst();
    if (name == QLatin1String("help")) {
        const char *text = args.isEmpty() ? kUsage : commandHelp(args.first());
        if (!text)
            return usage(QStringLiteral("unknown command %1").arg(args.first()));
        std::fputs(text, stdout);
        return kExitOk;
    }
    for (const Command &cmd : commands()) {
        if (name != QLatin1String(cmd.name))
            continue;
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            std::fputs(commandHelp(name), stdout);
            return kExitOk;
        }
        Args parsed;
        QSet<QString> values = cmd.valueOptions;
        if (!parsed.parse(args, values, cmd.flagOptions))
            return usage(QStringLiteral("%1: %2").arg(name, parsed.error()));
        const int n = int(parsed.positional().size());
        if (n < cmd.minArgs || n > cmd.maxArgs)
            return usage(QStringLiteral("%1: wrong number of arguments\n%2")
                             .arg(name, QString::fromLatin1(commandHelp(name)).trimmed()));
        Session session(passwordFile, accessOptions, cli::commandChangesProject(name));
        const int rc = cmd.Run(parsed, session);
        out().flush();
        return rc;
    }
    return usage(QStringLiteral("unknown command %1").arg(name));
}
