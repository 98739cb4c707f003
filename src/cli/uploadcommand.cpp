// quillgate-cli: uploading a site's .htpasswd by FTP, FTPS or SFTP.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/servertrust.h"
#include "cli/session.h"
#include "cli/sshlogin.h"
#include "interchange/htpasswd.h"
#include "model/document.h"
#include "publish/upload.h"

#include <cstdio>

namespace qg::cli {
namespace {

// Gathers everything the transfer needs into one request before the server is contacted: trust,
// SSH login, server form and password. Each step returns its own exit code on failure, so a bad
// option or an unreadable secret file ends the command without a connection. The project is only
// read; nothing here saves it.
int uploadSite(Args &a, Session &session) {
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("upload needs --site NAME"));
    if (a.has(QStringLiteral("--passive")) && a.has(QStringLiteral("--active")))
        return usage(QStringLiteral("give at most one of --passive and --active"));
    const AppSettings settings = loadAppSettings();
    int cost = 0;
    if (int rc = readCost(a, cost))
        return rc;
    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.value(QStringLiteral("--site")), doc, site))
        return rc;
    if (!site->data.ftpSettings)
        return fail(QStringLiteral("site \"%1\" has no FTP settings").arg(site->data.name));
    // Stands ahead of the trust, key and password steps, so a site that is refused does not first
    // make the user type a passphrase.
    if (const QString refused = htpasswdDamagedPasswordRefusal(site); !refused.isEmpty())
        return fail(refused);

    ServerTrust trust;
    if (int rc = readServerTrust(a, site->data, trust))
        return rc;
    SshLogin ssh;
    if (int rc = readSshLogin(a, site->data, ssh))
        return rc;

    UploadRequest request;
    request.site = site->data;
    // The form is needed twice: in the request, and again below when the source of the file's
    // content is built. Both must get the same value.
    if (int rc = readSiteServerForm(a, site->data, request.form))
        return rc;
    request.options.trustedFingerprint = trust.fingerprint;
    request.options.caFile = trust.caFile;
    applySshLogin(ssh, request.options);
    request.askPassword = passwordAfterRefusedKeys(site->data);
    // The file is tried first, so a run with --ftp-password-file does not come to the prompt. When
    // neither branch applies, request.password is left alone. For SFTP a prompt may still follow
    // later through askPassword, once the keys have been refused.
    if (a.has(QStringLiteral("--ftp-password-file"))) {
        QString error;
        const auto pw = readSecretFile(a.value(QStringLiteral("--ftp-password-file")), &error);
        if (!pw)
            return fail(error);
        request.password = *pw;
    } else if (needsFtpPasswordPrompt(site->data)) {
        const auto pw = readSecretLine(ftpPasswordPromptText(site->data) + QStringLiteral(": "), false);
        // Without an answer there is nothing to log in with, and the message names the option that
        // works without a terminal.
        if (!pw)
            return fail(QStringLiteral("site \"%1\" stores no FTP password; give it with --ftp-password-file")
                            .arg(site->data.name));
        request.password = *pw;
    }
    // An explicit flag beats the preference. With --active both sides are false, whatever
    // passiveMode says; with neither flag the result is passiveMode itself. Both flags together
    // were refused at the start.
    request.options.passive =
        a.has(QStringLiteral("--passive")) || (!a.has(QStringLiteral("--active")) && settings.options.passiveMode);

    // Hashed only once the server has accepted the login and the remote folder.
    request.source = siteHtPasswdSource(site, cost, request.form);

    // The log is for --verbose and failures, so a cron job stays silent when all went well.
    const bool verbose = a.has(QStringLiteral("--verbose"));
    // Both ways of showing the log go through this, so its lines stay off standard output, where
    // the result is reported.
    auto print = [](const QString &line) { printError(line); };
    FtpLogFn log;
    // Without --verbose log stays an empty function, and the lines are taken from the result after
    // a failure instead.
    if (verbose)
        log = [print](FtpLogKind, const QString &line) { print(line); };
    const PublishResult r = uploadHtPasswd(request, log);
    // Testing verbose here keeps the lines from being printed twice, as they were already shown
    // while the upload ran.
    if (!r.ok && !verbose)
        for (const QString &line : r.log)
            print(line);
    // Comes before the general failure because it has a message of its own and does not use
    // r.error.
    if (r.notConnected)
        return fail(
            QStringLiteral("%1: the server did not keep the connection open").arg(QString(PublishText::UploadFailed)));
    if (!r.ok)
        return fail(QStringLiteral("%1: %2").arg(QString(PublishText::UploadFailed),
                                                untrustedCertificateError(r.error, r.untrustedCertificate)));
    // Reached only after a successful upload. A fingerprint given for a run that failed is
    // therefore not kept, and the next run has to be given it again.
    keepServerTrust(trust);
    out() << QString(PublishText::Uploaded) << '\n';
    if (!r.localCopyFolder.isEmpty())
        out() << QStringLiteral("A copy was also stored in %1").arg(r.localCopyFolder) << '\n';
    return kExitOk;
}

} // namespace

// The single positional argument is FILE; the site is named by an option, which uploadSite itself
// checks for because the table does not mark options as required. The first list holds options
// with a value, the second plain flags.
QList<Command> uploadCommands() {
    const auto s = optionSet;
    return {
        {"upload", s({"--site", "--ftp-password-file", "--key-passphrase-file", "--cost", "--trust-fingerprint",
                      "--ca-file"}),
         s({"--passive", "--active", "--verbose"}), 1, 1, uploadSite,
         "upload FILE --site NAME [--passive | --active] [--ftp-password-file F] [--cost N]\n"
         "       [--key-passphrase-file F] [--trust-fingerprint SHA256] [--ca-file F] [--verbose]\n"
         "  Uploads the site's "
         ".htpasswd as \".htpasswd\" into its remote folder by FTP (or FTPS/SFTP\n  when the host starts "
         "with ftpes://, ftps:// or sftp://); a copy is kept in the\n  site's local folder when it has one. The "
         "connection log goes to standard error\n  with --verbose or when the upload fails. --cost N (4-17) is the "
         "bcrypt cost; the\n  default is the cost set in the program's settings.\n  Without --passive or --active the preference decides. A "
         "site without a stored\n  FTP password takes it from --ftp-password-file or a prompt.\n"
         "  An FTPS server whose certificate no CA vouches for is refused, with its SHA-256\n"
         "  fingerprint in the error. --trust-fingerprint SHA256 accepts that one certificate for\n"
         "  the site's server and, once the upload worked, keeps it in the settings for later runs.\n"
         "  --ca-file F trusts the certificates a private CA signed (PEM), besides the system's.\n"
         "  An sftp:// site logs in with the SSH agent's keys (SSH_AUTH_SOCK) and the site's key\n"
         "  file (set with edit-site); without a stored password it asks for one only when the\n"
         "  server refuses the keys. An encrypted key file's passphrase comes from\n"
         "  --key-passphrase-file or a prompt. Host keys must be in ~/.ssh/known_hosts.\n"
         "  A site whose server is not Apache (as add-site or edit-site set it) gets its users in\n"
         "  that server's form, under that form's file name (basicauth.caddy, userlist.cfg,\n"
         "  htpasswd-secret.yaml).\n"},
    };
}

} // namespace qg::cli
