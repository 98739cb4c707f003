// quillgate-cli: adding, changing and removing sites.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/session.h"
#include "cli/sshlogin.h"
#include "model/document.h"
#include "publish/sshkey.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace qg::cli {
namespace {

// The options that make sense only next to FTP settings. --ftp-host is left out because it is the
// option that creates those settings. addSite refuses these without it; editSite uses the list
// twice, to refuse them beside --no-ftp and to refuse them for a site that has no FTP settings
// yet. An FTP option added to the commands belongs here too, or both checks would miss it.
const char *const kFtpDetailOptions[] = {"--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file",
                                         "--ssh-key-file"};

// --ftp-port as the site dialog takes it: digits only, a TCP port from 1 to 65535.
std::optional<int32_t> parsePort(const QString &text) {
    // The number alone is not enough: toLongLong also takes a sign and surrounding blanks, so
    // "+21" and " 21" both read as 21 and are refused by the digit test below. Reading into 64
    // bits keeps a large value from wrapping: 4294967317 stays above 65535 and fails, where 32
    // bits would leave 21. Empty text fails through ok.
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, 10);
    if (!ok || n < 1 || n > 65535 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    // The range test above makes this narrowing lossless.
    return int32_t(n);
}

int badPort() {
    return usage(QStringLiteral("--ftp-port must be a whole number from 1 to 65535"));
}

// A line break in a field that reaches the FTP control connection would end the command
// early; the site dialog refuses it where it is typed, so the command line does too.
bool hasLineBreak(const QString &text) {
    // Either character alone counts, not just the pair CR LF.
    return text.contains(u'\r') || text.contains(u'\n');
}

int refuseLineBreaks(const Args &a, const std::optional<QString> &password) {
    // Looks at the options given on this call, so values already stored in a site that is being
    // edited are not examined. The first offender in this order is the one reported.
    for (const char *opt : {"--ftp-host", "--ftp-user", "--ftp-dir"})
        if (a.has(QLatin1String(opt)) && hasLineBreak(a.value(QLatin1String(opt))))
            return usage(QStringLiteral("%1 must not contain a line break").arg(QLatin1String(opt)));
    // The password came out of a file, so the command line itself was well formed: this is a
    // failure, not a usage error. The message leaves out the password.
    if (password && hasLineBreak(*password))
        return fail(QStringLiteral("the FTP password must not contain a line break"));
    return kExitOk;
}

// Reads --ftp-password-file when given; returns an exit code (0 when read or not given).
int readFtpPassword(const Args &a, std::optional<QString> &password) {
    // Leaving the optional unset tells editSite to keep the stored password, which an empty string
    // would not.
    if (!a.has(QStringLiteral("--ftp-password-file")))
        return kExitOk;
    QString error;
    password = readSecretFile(a.value(QStringLiteral("--ftp-password-file")), &error);
    return password ? kExitOk : fail(error);
}

// --ssh-key-file as it will be kept: an absolute path to a private key (empty forgets the
// key). Only an sftp:// site has a use for it. Returns an exit code.
int readSshKeyFileOption(const Args &a, const Record &site, std::optional<QString> &keyFile) {
    if (!a.has(QStringLiteral("--ssh-key-file")))
        return kExitOk;
    const auto host = parseFtpHost(site.siteAddr);
    if (!host || host->security != FtpSecurity::Sftp)
        return usage(QStringLiteral("--ssh-key-file needs an sftp:// host"));
    const QString given = a.value(QStringLiteral("--ssh-key-file"));
    if (given.isEmpty()) {
        keyFile = QString();
        return kExitOk;
    }
    // The path is stored and read again by later runs, which may start in another folder, so a
    // relative one would point elsewhere.
    keyFile = QFileInfo(given).absoluteFilePath();
    QString error;
    // The call answers with an optional bool, and the test is whether there is an answer, not what
    // it is. An encrypted key is therefore accepted here; its passphrase is asked for in
    // readSshLogin when the key is used. Only a file that gives no answer is refused.
    if (!sshKeyIsEncrypted(*keyFile, &error))
        return fail(error);
    return kExitOk;
}

// Skipping self lets a site be renamed to the name it already has. The comparison is exact, so
// "Blog" and "blog" are different sites.
Node *siteNamedOtherThan(const Document &doc, const QString &name, const Node *self) {
    for (int i = 0; i < doc.siteCount(); ++i)
        if (doc.site(i) != self && doc.site(i)->data.name == name)
            return doc.site(i);
    return nullptr;
}

// Works in three stages: check the options, build the site in the document in memory, then save
// and write the settings. An error before session.save leaves the new site unsaved. The --server
// value is read before the file is opened, so a bad one is reported without opening it.
int addSite(Args &a, Session &session) {
    std::optional<ServerForm> server;
    if (int rc = readServerFormOption(a, QStringLiteral("--server"), server))
        return rc;
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString name = a.positional()[1];
    const bool ftp = a.has(QStringLiteral("--ftp-host"));
    for (const char *opt : kFtpDetailOptions)
        if (!ftp && a.has(QLatin1String(opt)))
            return usage(QStringLiteral("%1 needs --ftp-host").arg(QLatin1String(opt)));
    QString port = QStringLiteral("21");
    std::optional<QString> ftpPassword;
    if (ftp) {
        // parsePort serves only as a check here; the document is given the port as text, the same
        // form as the default "21".
        if (a.has(QStringLiteral("--ftp-port"))) {
            port = a.value(QStringLiteral("--ftp-port"));
            if (!parsePort(port))
                return badPort();
        }
        if (a.value(QStringLiteral("--ftp-host")).isEmpty())
            return usage(QStringLiteral("--ftp-host must not be empty"));
        if (int rc = readFtpPassword(a, ftpPassword))
            return rc;
        // Needed only in this branch: without --ftp-host the loop above has already refused the
        // other FTP options.
        if (int rc = refuseLineBreaks(a, ftpPassword))
            return rc;
    }
    if (name.isEmpty())
        return usage(QStringLiteral("the site name must not be empty"));
    // The site is added before the key option is read because readSshKeyFileOption needs a record
    // with the address in it. If that option is then refused, the added site is dropped along with
    // doc.
    const Node *added =
        doc.addSite(name, a.value(QStringLiteral("--local-dir")), ftp, a.value(QStringLiteral("--ftp-host")), port,
                    a.value(QStringLiteral("--ftp-user")), ftpPassword.value_or(QString()),
                    a.value(QStringLiteral("--ftp-dir")));
    std::optional<QString> keyFile;
    if (int rc = readSshKeyFileOption(a, added->data, keyFile))
        return rc;
    // The project file goes first, so a failed save leaves no settings behind for a site that was
    // not stored. The reverse can happen: when a settings write below fails, the command returns
    // an error although the site is already in the file.
    if (int rc = session.save(doc))
        return rc;
    if (server)
        if (int rc = storeSiteServerForm(added->data, *server))
            return rc;
    // Tests whether the option was given, not whether the path is empty, so an empty path still
    // reaches the store and forgets a key kept for the same login.
    return keyFile ? storeSshKeyFile(added->data, *keyFile) : kExitOk;
}

// Options are checked against each other before the file is opened. The edits then go into the
// record in memory, and the project file is saved before anything is written to the settings. The
// key file and server form are looked up by values of the record, so a copy from before the edits
// is needed to find the old entries and carry them over.
int editSite(Args &a, Session &session) {
    static const QStringList changes = {QStringLiteral("--rename"),
                                        QStringLiteral("--local-dir"),
                                        QStringLiteral("--ftp-host"),
                                        QStringLiteral("--ftp-port"),
                                        QStringLiteral("--ftp-user"),
                                        QStringLiteral("--ftp-dir"),
                                        QStringLiteral("--ftp-password-file"),
                                        QStringLiteral("--ssh-key-file"),
                                        QStringLiteral("--no-ftp"),
                                        QStringLiteral("--server")};
    if (std::none_of(changes.begin(), changes.end(), [&](const QString &opt) { return a.has(opt); }))
        return usage(QStringLiteral("edit-site needs at least one change (see 'quillgate-cli edit-site --help')"));
    const bool noFtp = a.has(QStringLiteral("--no-ftp"));
    // --ftp-host is tested by itself because kFtpDetailOptions does not contain it.
    if (noFtp && (a.has(QStringLiteral("--ftp-host")) ||
                  std::any_of(std::begin(kFtpDetailOptions), std::end(kFtpDetailOptions),
                              [&](const char *opt) { return a.has(QLatin1String(opt)); })))
        return usage(QStringLiteral("--no-ftp cannot go with the --ftp options"));
    if (a.has(QStringLiteral("--rename")) && a.value(QStringLiteral("--rename")).isEmpty())
        return usage(QStringLiteral("the site name must not be empty"));
    if (a.has(QStringLiteral("--ftp-host")) && a.value(QStringLiteral("--ftp-host")).isEmpty())
        return usage(QStringLiteral("--ftp-host must not be empty"));
    std::optional<int32_t> port;
    // The assignment inside the condition is intended: port is filled when the text is valid, and
    // stays unset when the option is absent, which later means that the site's port is kept.
    if (a.has(QStringLiteral("--ftp-port")) && !(port = parsePort(a.value(QStringLiteral("--ftp-port")))))
        return badPort();
    std::optional<ServerForm> server;
    if (int rc = readServerFormOption(a, QStringLiteral("--server"), server))
        return rc;

    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.positional()[1], doc, site))
        return rc;
    // A reference into the document, so each assignment below changes the tree that session.save
    // writes. Returning early with an error is still harmless to the file, as nothing has been
    // saved by then.
    Record &r = site->data;
    // The key file belongs to the login; when the login changes, it goes along.
    const Record before = r;
    // Must run while r still shows the stored state; after the --ftp-host step ftpSettings would
    // be true.
    if (!r.ftpSettings && !a.has(QStringLiteral("--ftp-host")))
        for (const char *opt : kFtpDetailOptions)
            if (a.has(QLatin1String(opt)))
                return usage(QStringLiteral("%1 needs --ftp-host: site \"%2\" has no FTP settings")
                                 .arg(QLatin1String(opt), r.name));
    if (a.has(QStringLiteral("--rename"))) {
        const QString newName = a.value(QStringLiteral("--rename"));
        // Sites are found by name, so a second site of the same name could no longer be reached.
        if (siteNamedOtherThan(doc, newName, site))
            return fail(QStringLiteral("a site named \"%1\" already exists").arg(newName));
        r.name = newName;
    }
    std::optional<QString> ftpPassword;
    if (int rc = readFtpPassword(a, ftpPassword))
        return rc;
    if (int rc = refuseLineBreaks(a, ftpPassword))
        return rc;
    if (a.has(QStringLiteral("--local-dir")))
        r.localDir = a.value(QStringLiteral("--local-dir"));
    if (noFtp) {
        // As the site dialog does: without FTP settings the FTP fields are cleared.
        r.ftpSettings = false;
        // Clearing these also changes the values that the key file and server form are looked up
        // by, which is why the lookups further down use before.
        r.siteAddr.clear();
        r.sitePort = 0;
        r.siteUser.clear();
        r.sitePassword.clear();
        r.siteRemoteDir.clear();
        r.damagedSitePasswordField.clear();
    }
    if (a.has(QStringLiteral("--ftp-host"))) {
        // Port 21 is filled in only when the site had no FTP settings. A site on port 2222 that
        // changes its host keeps 2222.
        if (!r.ftpSettings)
            r.sitePort = 21;
        r.ftpSettings = true;
        r.siteAddr = a.value(QStringLiteral("--ftp-host"));
    }
    // Comes after the host step so that a given port replaces the 21 set there.
    if (port)
        r.sitePort = *port;
    if (a.has(QStringLiteral("--ftp-user")))
        r.siteUser = a.value(QStringLiteral("--ftp-user"));
    if (a.has(QStringLiteral("--ftp-dir")))
        r.siteRemoteDir = a.value(QStringLiteral("--ftp-dir"));
    if (ftpPassword)
        r.sitePassword = *ftpPassword;
    std::optional<QString> keyFile;
    // Has to follow the --ftp-host step, since the new address decides whether a key file is
    // allowed.
    if (int rc = readSshKeyFileOption(a, r, keyFile))
        return rc;
    // Looks up the key under the old login. If --ftp-user turns ann into bob, the two lookup keys
    // differ and the old path is put in keyFile, to be stored under bob's login at the end. A key
    // given in this call wins, and a site that lost its FTP settings carries nothing over.
    const QString keptBefore = storedSshKeyFile(before);
    if (!keyFile && r.ftpSettings && !keptBefore.isEmpty() &&
        sshKeyFileKey(r.siteAddr, r.sitePort, r.siteUser) !=
            sshKeyFileKey(before.siteAddr, before.sitePort, before.siteUser))
        keyFile = keptBefore;
    // The server is kept under where the site deploys: it follows a change of folder or host.
    const ServerForm formBefore = qg::readSiteServerForm(getSettingsFileName(), before);
    // The same carrying over for the server form: a caddy site whose lookup key changes gets caddy
    // stored under the new one. An explicit --server wins, and Apache, being the default, is not
    // carried.
    if (!server && serverFormKey(r) != serverFormKey(before) && formBefore != ServerForm::Apache)
        server = formBefore;
    // Only the server changes: the project file stays as it is.
    if (r != before || keyFile)
        if (int rc = session.save(doc))
            return rc;
    // r now holds the new folder and host, so the form is stored under the new place. As in
    // addSite, a failure here comes after the project file may already have been saved.
    if (server)
        if (int rc = storeSiteServerForm(r, *server))
            return rc;
    return keyFile ? storeSshKeyFile(r, *keyFile) : kExitOk;
}

int deleteSite(Args &a, Session &session) {
    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.positional()[1], doc, site))
        return rc;
    // site must not be used after this call. Only the document is changed here; a key file or
    // server form kept in the settings for this site is not removed by this command.
    doc.deleteNode(site);
    return session.save(doc);
}

} // namespace

// Each entry gives the name, the options that take a value, the flags without one, the least and
// greatest number of positional arguments, the handler and the help text. The handlers read
// positional()[0] and [1] without checking, so the minimum of 2 must stay. A new option needs its
// place here as well as in the handler, and in editSite's list of changes if it alone is reason
// enough to edit.
QList<Command> siteCommands() {
    const auto s = optionSet;
    return {
        {"add-site",
         s({"--local-dir", "--ftp-host", "--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file",
            "--ssh-key-file", "--server"}),
         s({}), 2, 2, addSite,
         "add-site FILE NAME [--local-dir DIR] [--ftp-host HOST --ftp-port N --ftp-user USER --ftp-dir DIR\n"
         "                   [--ftp-password-file F] [--ssh-key-file KEY]] [--server KIND]\n  Adds a site after the last one. With --ftp-host "
         "the site gets FTP settings\n  (port 21 when --ftp-port is not given).\n"
         "  --server KIND is the web server the site's users are deployed to: apache (the\n"
         "  default; .htpasswd, also for nginx and lighttpd), caddy, haproxy or kubernetes. It\n"
         "  decides the file's form and name for htpasswd, upload, verify and sync, and is kept\n"
         "  in the program's settings under the site's local folder (else its FTP host and\n"
         "  remote folder), not in the project file.\n"
         "  --ssh-key-file KEY names the private key an sftp:// site logs in with, besides the\n"
         "  SSH agent's keys. It is kept in the program's settings under user@host:port, not in\n"
         "  the project file.\n"},
        {"edit-site",
         s({"--rename", "--local-dir", "--ftp-host", "--ftp-port", "--ftp-user", "--ftp-dir", "--ftp-password-file",
            "--ssh-key-file", "--server"}),
         s({"--no-ftp"}), 2, 2, editSite,
         "edit-site FILE SITE [--rename NEW] [--local-dir DIR] [--ftp-host HOST] [--ftp-port N]\n"
         "          [--ftp-user USER] [--ftp-dir DIR] [--ftp-password-file F] [--ssh-key-file KEY]\n"
         "          [--no-ftp] [--server KIND]\n"
         "  Changes what is given and keeps the rest. --ftp-host gives a site without FTP\n"
         "  settings its FTP settings (port 21 unless --ftp-port says); the other --ftp options\n"
         "  need FTP settings. --no-ftp removes the FTP settings and their values. A site cannot\n"
         "  be renamed to the name of another site. --ssh-key-file KEY sets the private key of an\n"
         "  sftp:// site, kept in the program's settings (an empty KEY forgets it); a key already\n"
         "  set follows a change of host, port or user. --server KIND sets the site's web server\n"
         "  as add-site does; it follows a change of local folder or FTP host.\n"},
        {"delete-site", s({}), s({}), 2, 2, deleteSite,
         "delete-site FILE SITE\n  Removes the site and all its users.\n"},
    };
}

} // namespace qg::cli
