// quillgate-cli: scripting a Quillgate workspace from the shell with the desktop program's core.
#include "app/settings.h"
#include "cli/args.h"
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
using qg::cli::TArgs;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: quillgate-cli [--password-file F] COMMAND ...\n"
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
    "Exit status: 0 success, 1 error (one line on standard error), 2 usage error.\n"
    "Run `quillgate-cli COMMAND --help` for one command.\n";

struct TCommandHelp {
    const char *Name;
    const char *Text;
};

const TCommandHelp kCommandHelp[] = {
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

QString isoDate(TDateTime value)
{
    const QDate d = DateTimeToDate(value);
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// The settings the desktop program keeps (generator classes, bcrypt cost, colon rule).
TAppSettings loadAppSettings()
{
    TAppSettings s;
    LoadSettings(GetSettingsFileName(), s);
    return s;
}

// Everything a command needs about the project file and its password.
class TSession {
public:
    explicit TSession(QString passwordFile) : fPasswordFile(std::move(passwordFile)) {}

    // The password given by --password-file or the environment, if any; error text otherwise.
    bool GivenPassword(std::optional<QString> &password, QString &error) const
    {
        if (!fPasswordFile.isEmpty()) {
            password = cli::ReadSecretFile(fPasswordFile, &error);
            return password.has_value();
        }
        const QByteArray env = qgetenv("QUILLGATE_PASSWORD");
        if (qEnvironmentVariableIsSet("QUILLGATE_PASSWORD"))
            password = QString::fromUtf8(env);
        return true;
    }

    // Opens FILE into doc; returns an exit code (0 when open).
    int Open(const QString &path, TDocument &doc)
    {
        fPath = path;
        std::optional<QString> given;
        QString error;
        if (!GivenPassword(given, error))
            return fail(error);
        const QString shown = QFileInfo(path).fileName();
        bool refusedPrompt = false;
        const TPasswordPrompt prompt = [&](const TPasswordRequest &req) -> std::optional<QString> {
            if (given) {
                if (req.Retry)
                    return std::nullopt; // a given password is tried once
                return given;
            }
            if (req.Attempt > 3 || !cli::StdinIsTerminal()) {
                refusedPrompt = !cli::StdinIsTerminal();
                return std::nullopt;
            }
            if (req.Retry)
                std::fputs("Invalid password\n", stderr);
            return cli::ReadSecretLine(QStringLiteral("Password for %1: ").arg(shown), false);
        };
        const TLoadResult r = LoadProject(QFileInfo(path).absoluteFilePath(), prompt, doc);
        switch (r.Status) {
        case TLoadStatus::Ok:
            fPassword = r.Password;
            return kExitOk;
        case TLoadStatus::Missing:
            return fail(QStringLiteral("%1: file not found").arg(path));
        case TLoadStatus::Locked:
            return fail(QStringLiteral("%1: the file is locked by another program").arg(path));
        case TLoadStatus::InvalidFile:
            return fail(QStringLiteral("%1: Invalid File (not a Quillgate project file)").arg(path));
        case TLoadStatus::Cancelled:
            if (given)
                return fail(QStringLiteral("%1: invalid password").arg(path));
            if (refusedPrompt)
                return fail(QStringLiteral("%1: the file is protected; give its password with --password-file "
                                           "or QUILLGATE_PASSWORD")
                                .arg(path));
            return fail(QStringLiteral("%1: invalid password").arg(path));
        case TLoadStatus::NoPassword:
            return fail(QStringLiteral("%1: the file is protected and the password given is empty").arg(path));
        case TLoadStatus::DamagedData:
        case TLoadStatus::CorruptStream:
        case TLoadStatus::ReadError:
            return fail(QStringLiteral("%1: %2").arg(path, r.ErrorText));
        }
        return kExitError;
    }

    // Saves doc over the file it came from with the same (or a new) password.
    int Save(const TDocument &doc) { return SaveAs(fPath, doc, fPassword); }

    static int SaveAs(const QString &path, const TDocument &doc, const QString &password)
    {
        QStringList blocking;
        for (const TStorageIssue &issue : FindStorageIssues(doc, password)) {
            if (!issue.Blocking())
                continue;
            if (issue.Field == QLatin1String("FilePassword"))
                blocking << QStringLiteral("the file password");
            else
                blocking << QStringLiteral("%1 of %2%3").arg(issue.Field, issue.Site,
                                                             issue.User.isEmpty() ? QString() : u'/' + issue.User);
        }
        if (!blocking.isEmpty())
            return fail(QStringLiteral("cannot store %1: a password must use characters up to U+00FF and fit "
                                       "its field; nothing was saved")
                            .arg(blocking.join(QLatin1String(", "))));
        const QString abs = QFileInfo(path).absoluteFilePath();
        if (IsFileLocked(abs))
            return fail(QStringLiteral("%1: the file is locked by another program; nothing was saved").arg(path));
        const TSaveResult r = SaveProject(abs, doc, password);
        if (!r.Ok)
            return fail(QStringLiteral("%1: %2").arg(path, r.ErrorText));
        return kExitOk;
    }

    void SetPassword(const QString &password) { fPassword = password; }

private:
    QString fPasswordFile;
    QString fPath;
    QString fPassword;
};

TNode *findSite(const TDocument &doc, const QString &name)
{
    for (int i = 0; i < doc.SiteCount(); ++i)
        if (doc.Site(i)->Data.Name == name)
            return doc.Site(i);
    return nullptr;
}

int unknownSite(const QString &name) { return fail(QStringLiteral("no site named \"%1\"").arg(name)); }

struct TCommand {
    const char *Name;
    QSet<QString> ValueOptions;
    QSet<QString> FlagOptions;
    int MinArgs; // positional arguments after the command name
    int MaxArgs;
    std::function<int(TArgs &, TSession &)> Run;
};

QString generatedPassword(const TQuillgateOptions &o)
{
    return GeneratePassword(o.PasswordUpper, o.PasswordLower, o.PasswordNumbers, o.PasswordSymbols,
                            o.PasswordSize);
}

int cmdNew(TArgs &a, TSession &session)
{
    const QString path = a.Positional()[0];
    if (QFileInfo::exists(path) && !a.Has(QStringLiteral("--force")))
        return fail(QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
    std::optional<QString> password;
    QString error;
    if (!session.GivenPassword(password, error))
        return fail(error);
    TDocument doc;
    doc.NewDocument();
    return TSession::SaveAs(path, doc, password.value_or(QString()));
}

int cmdSites(TArgs &a, TSession &session)
{
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const QDate today = Clock::Today();
    for (int i = 0; i < doc.SiteCount(); ++i) {
        const TNode *site = doc.Site(i);
        int active = 0;
        for (int u = 0; u < site->ChildCount(); ++u)
            active += IsActive(site->Child(u)->Data, today);
        const QString host = site->Data.FTPSettings && !site->Data.SiteAddr.isEmpty() ? site->Data.SiteAddr
                                                                                        : QStringLiteral("-");
        out() << escapeField(site->Data.Name) << '\t' << site->ChildCount() << '\t' << active << '\t'
              << escapeField(host) << '\n';
    }
    return kExitOk;
}

int cmdUsers(TArgs &a, TSession &session)
{
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const bool onlyOne = a.Has(QStringLiteral("--site"));
    const TNode *only = onlyOne ? findSite(doc, a.Value(QStringLiteral("--site"))) : nullptr;
    if (onlyOne && !only)
        return unknownSite(a.Value(QStringLiteral("--site")));
    const bool showPasswords = a.Has(QStringLiteral("--show-passwords"));
    const QDate today = Clock::Today();
    for (int i = 0; i < doc.SiteCount(); ++i) {
        const TNode *site = doc.Site(i);
        if (only && site != only)
            continue;
        for (int u = 0; u < site->ChildCount(); ++u) {
            const TUsers &d = site->Child(u)->Data;
            const QString state = d.Disabled ? QStringLiteral("disabled")
                                  : IsExpired(d, today) ? QStringLiteral("expired")
                                                        : QStringLiteral("active");
            out() << escapeField(site->Data.Name) << '\t' << escapeField(d.Username) << '\t' << state << '\t'
                  << (d.NeverExpires ? QStringLiteral("never") : isoDate(d.ExpiresOn)) << '\t'
                  << isoDate(d.CreatedOn) << '\t' << escapeField(d.Name) << '\t' << escapeField(d.Email);
            if (showPasswords)
                out() << '\t' << escapeField(d.Password);
            out() << '\n';
        }
    }
    return kExitOk;
}

int cmdAddSite(TArgs &a, TSession &session)
{
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const QString name = a.Positional()[1];
    const bool ftp = a.Has(QStringLiteral("--ftp-host"));
    for (const char *opt : {"--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file"})
        if (!ftp && a.Has(QLatin1String(opt)))
            return usage(QStringLiteral("%1 needs --ftp-host").arg(QLatin1String(opt)));
    QString port = QStringLiteral("21");
    QString ftpPassword;
    if (ftp) {
        if (a.Has(QStringLiteral("--ftp-port"))) {
            port = a.Value(QStringLiteral("--ftp-port"));
            bool ok = false;
            const qlonglong n = port.toLongLong(&ok, 10);
            if (!ok || n < 0 || n > 2147483647 || !std::all_of(port.begin(), port.end(), [](QChar c) {
                    return c.isDigit() && c.unicode() < 128;
                }))
                return usage(QStringLiteral("--ftp-port must be a whole number from 0 to 2147483647"));
        }
        if (a.Value(QStringLiteral("--ftp-host")).isEmpty())
            return usage(QStringLiteral("--ftp-host must not be empty"));
        if (a.Has(QStringLiteral("--ftp-password-file"))) {
            QString error;
            const auto pw = cli::ReadSecretFile(a.Value(QStringLiteral("--ftp-password-file")), &error);
            if (!pw)
                return fail(error);
            ftpPassword = *pw;
        }
    }
    if (name.isEmpty())
        return usage(QStringLiteral("the site name must not be empty"));
    doc.AddSite(name, a.Value(QStringLiteral("--local-dir")), ftp, a.Value(QStringLiteral("--ftp-host")), port,
                a.Value(QStringLiteral("--ftp-user")), ftpPassword, a.Value(QStringLiteral("--ftp-dir")));
    return session.Save(doc);
}

int cmdAddUser(TArgs &a, TSession &session)
{
    const int sources = a.Has(QStringLiteral("--password-file")) + a.Has(QStringLiteral("--password-stdin")) +
                        a.Has(QStringLiteral("--generate"));
    if (sources != 1)
        return usage(QStringLiteral("add-user needs exactly one of --password-file, --password-stdin, --generate"));
    if (!a.Has(QStringLiteral("--site")))
        return usage(QStringLiteral("add-user needs --site NAME"));
    const QString username = a.Positional()[1];
    const TAppSettings settings = loadAppSettings();
    if (username.isEmpty())
        return usage(QStringLiteral("the user name must not be empty"));
    if (username.contains(u'\r') || username.contains(u'\n') || username.contains(QChar(0)))
        return usage(QStringLiteral("the user name must not hold line breaks"));
    if (!settings.Options.AllowColonUsername && username.contains(u':'))
        return usage(QStringLiteral("the user name must not hold a colon"));

    QDate expires;
    bool never = true;
    if (a.Has(QStringLiteral("--expires"))) {
        const QString e = a.Value(QStringLiteral("--expires"));
        if (e != QLatin1String("never")) {
            expires = QDate::fromString(e, Qt::ISODate);
            if (!expires.isValid() || e.size() != 10)
                return usage(QStringLiteral("--expires takes YYYY-MM-DD or never"));
            never = false;
        }
    }

    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    TNode *site = findSite(doc, a.Value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.Value(QStringLiteral("--site")));

    QString password;
    if (a.Has(QStringLiteral("--password-file"))) {
        QString error;
        const auto pw = cli::ReadSecretFile(a.Value(QStringLiteral("--password-file")), &error);
        if (!pw)
            return fail(error);
        password = *pw;
    } else if (a.Has(QStringLiteral("--password-stdin"))) {
        const auto pw = cli::ReadSecretLine(QStringLiteral("Password for %1: ").arg(username), true);
        if (!pw)
            return fail(QStringLiteral("no password on standard input"));
        password = *pw;
    } else {
        password = generatedPassword(settings.Options);
    }
    if (password.isEmpty())
        return fail(QStringLiteral("the password must not be empty"));

    TUsers &u = doc.AddUserNode(site)->Data;
    u.Username = username;
    u.Password = password;
    u.Name = a.Value(QStringLiteral("--name"));
    u.Email = a.Value(QStringLiteral("--email"));
    u.Comments = a.Value(QStringLiteral("--notes"));
    u.Disabled = a.Has(QStringLiteral("--disabled"));
    u.NeverExpires = never;
    u.ExpiresOn = never ? 0 : DateToDateTime(expires);
    u.CreatedOn = DateToDateTime(Clock::Today());
    if (int rc = session.Save(doc))
        return rc;
    if (a.Has(QStringLiteral("--generate")))
        out() << password << '\n';
    return kExitOk;
}

int cmdHtpasswd(TArgs &a, TSession &session)
{
    if (!a.Has(QStringLiteral("--site")))
        return usage(QStringLiteral("htpasswd needs --site NAME"));
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const TNode *site = findSite(doc, a.Value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.Value(QStringLiteral("--site")));
    THtPasswdOptions options;
    options.Cost = loadAppSettings().Options.BcryptCost;
    if (a.Has(QStringLiteral("-o"))) {
        const THtPasswdResult r = ExportHtPasswdFile(site, a.Value(QStringLiteral("-o")), options);
        return r.ok() ? kExitOk : fail(r.Error);
    }
    const THtPasswdResult r = BuildHtPasswd(site, options);
    if (!r.ok())
        return fail(r.Error);
    out().flush();
    std::fwrite(r.Bytes.constData(), 1, size_t(r.Bytes.size()), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : fail(QStringLiteral("cannot write to standard output"));
}

int cmdExport(TArgs &a, TSession &session, bool html)
{
    if (!a.Has(QStringLiteral("-o")))
        return usage(QStringLiteral("%1 needs -o OUT").arg(html ? QLatin1String("export-html")
                                                                : QLatin1String("export-csv")));
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const QString target = a.Value(QStringLiteral("-o"));
    const TInterchangeResult r = html ? ExportHtmlFile(doc, target) : ExportCsvFile(doc, target);
    return r ? kExitOk : fail(r.Error);
}

TImportContext importContext(const TAppSettings &settings)
{
    TImportContext ctx;
    const TQuillgateOptions options = settings.Options;
    ctx.GeneratePassword = [options] { return generatedPassword(options); };
    ctx.Sort.Column = settings.SortColumn;
    ctx.Sort.Order = settings.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    return ctx;
}

int importResult(const TImportResult &r, const QString &in, TSession &session, const TDocument &doc)
{
    switch (r.Status) {
    case TImportResult::Imported:
        return session.Save(doc);
    case TImportResult::ReadFailed:
        return fail(QStringLiteral("%1: %2").arg(in, r.Error));
    case TImportResult::Refused:
        return fail(QStringLiteral("%1: %2 %3").arg(in, CsvRefusedInstruction(),
                                                    CsvRefusedContent().replace(QLatin1String("\r\n"), QString())));
    case TImportResult::Stopped:
        // The project file is left as it was: a half import is not saved.
        return fail(QStringLiteral("%1: %2; nothing was imported").arg(in, r.Error));
    }
    return kExitError;
}

int cmdImportCsv(TArgs &a, TSession &session)
{
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const QString in = a.Positional()[1];
    return importResult(ImportCSV(doc, in, importContext(loadAppSettings())), in, session, doc);
}

int cmdImportNames(TArgs &a, TSession &session, bool htpasswd)
{
    const bool generate = a.Has(QStringLiteral("--generate"));
    if (generate == a.Has(QStringLiteral("--fixed-password-file")))
        return usage(QStringLiteral("give exactly one of --generate and --fixed-password-file"));
    QString fixed;
    if (!generate) {
        QString error;
        const auto pw = cli::ReadSecretFile(a.Value(QStringLiteral("--fixed-password-file")), &error);
        if (!pw)
            return fail(error);
        fixed = *pw;
    }
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const QString in = a.Positional()[1];
    const int mode = generate ? imGeneratePasswords : imFixedPassword;
    const TImportContext ctx = importContext(loadAppSettings());
    const TImportResult r = htpasswd ? ImportHtPasswdFile(doc, in, mode, fixed, ctx)
                                     : ImportTextFile(doc, in, mode, fixed, ctx);
    return importResult(r, in, session, doc);
}

int cmdSetFilePassword(TArgs &a, TSession &session)
{
    const bool remove = a.Has(QStringLiteral("--remove"));
    if (remove == a.Has(QStringLiteral("--new-password-file")))
        return usage(QStringLiteral("give exactly one of --new-password-file and --remove"));
    QString newPassword;
    if (!remove) {
        QString error;
        const auto pw = cli::ReadSecretFile(a.Value(QStringLiteral("--new-password-file")), &error);
        if (!pw)
            return fail(error);
        if (pw->isEmpty())
            return fail(QStringLiteral("the new password is empty (use --remove to remove the protection)"));
        newPassword = *pw;
    }
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    session.SetPassword(newPassword);
    return session.Save(doc);
}

int cmdUpload(TArgs &a, TSession &session)
{
    if (!a.Has(QStringLiteral("--site")))
        return usage(QStringLiteral("upload needs --site NAME"));
    if (a.Has(QStringLiteral("--passive")) && a.Has(QStringLiteral("--active")))
        return usage(QStringLiteral("give at most one of --passive and --active"));
    const TAppSettings settings = loadAppSettings();
    TDocument doc;
    if (int rc = session.Open(a.Positional()[0], doc))
        return rc;
    const TNode *site = findSite(doc, a.Value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.Value(QStringLiteral("--site")));
    if (!site->Data.FTPSettings)
        return fail(QStringLiteral("site \"%1\" has no FTP settings").arg(site->Data.Name));

    TUploadRequest request;
    request.Site = site->Data;
    if (a.Has(QStringLiteral("--ftp-password-file"))) {
        QString error;
        const auto pw = cli::ReadSecretFile(a.Value(QStringLiteral("--ftp-password-file")), &error);
        if (!pw)
            return fail(error);
        request.Password = *pw;
    } else if (NeedsFtpPasswordPrompt(site->Data)) {
        const auto pw = cli::ReadSecretLine(FtpPasswordPromptText(site->Data) + QStringLiteral(": "), false);
        if (!pw)
            return fail(QStringLiteral("site \"%1\" stores no FTP password; give it with --ftp-password-file")
                            .arg(site->Data.Name));
        request.Password = *pw;
    }
    request.Options.Passive = a.Has(QStringLiteral("--passive")) ||
                              (!a.Has(QStringLiteral("--active")) && settings.Options.PassiveMode);

    // Hashed only once the server has accepted the login and the remote folder.
    request.Source = SiteHtPasswdSource(site, settings.Options.BcryptCost);

    const TPublishResult r = UploadHtPasswd(request, [](TFtpLogKind, const QString &line) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    });
    if (r.NotConnected)
        return fail(QStringLiteral("%1: the server did not keep the connection open").arg(QString(PublishText::UploadFailed)));
    if (!r.Ok)
        return fail(QStringLiteral("%1: %2").arg(QString(PublishText::UploadFailed), r.Error));
    out() << QString(PublishText::Uploaded) << '\n';
    if (!r.LocalCopyFolder.isEmpty())
        out() << QStringLiteral("A copy was also stored in %1").arg(r.LocalCopyFolder) << '\n';
    return kExitOk;
}

QList<TCommand> commands()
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
        {"export-csv", s({"-o"}), s({}), 1, 1, [](TArgs &a, TSession &se) { return cmdExport(a, se, false); }},
        {"export-html", s({"-o"}), s({}), 1, 1, [](TArgs &a, TSession &se) { return cmdExport(a, se, true); }},
        {"import-csv", s({}), s({}), 2, 2, cmdImportCsv},
        {"import-htpasswd", s({"--fixed-password-file"}), s({"--generate"}), 2, 2,
         [](TArgs &a, TSession &se) { return cmdImportNames(a, se, true); }},
        {"import-text", s({"--fixed-password-file"}), s({"--generate"}), 2, 2,
         [](TArgs &a, TSession &se) { return cmdImportNames(a, se, false); }},
        {"set-file-password", s({"--new-password-file"}), s({"--remove"}), 1, 1, cmdSetFilePassword},
        {"upload", s({"--site", "--ftp-password-file"}), s({"--passive", "--active"}), 1, 1, cmdUpload},
    };
}

const char *commandHelp(const QString &name)
{
    for (const TCommandHelp &h : kCommandHelp)
        if (name == QLatin1String(h.Name))
            return h.Text;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillgate"));
    QStringList args = app.arguments().mid(1);

    QString passwordFile;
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
    for (const TCommand &cmd : commands()) {
        if (name != QLatin1String(cmd.Name))
            continue;
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            std::fputs(commandHelp(name), stdout);
            return kExitOk;
        }
        TArgs parsed;
        QSet<QString> values = cmd.ValueOptions;
        if (!parsed.Parse(args, values, cmd.FlagOptions))
            return usage(QStringLiteral("%1: %2").arg(name, parsed.Error()));
        const int n = int(parsed.Positional().size());
        if (n < cmd.MinArgs || n > cmd.MaxArgs)
            return usage(QStringLiteral("%1: wrong number of arguments\n%2")
                             .arg(name, QString::fromLatin1(commandHelp(name)).trimmed()));
        TSession session(passwordFile);
        const int rc = cmd.Run(parsed, session);
        out().flush();
        return rc;
    }
    return usage(QStringLiteral("unknown command %1").arg(name));
}
