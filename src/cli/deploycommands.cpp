// quillgate-cli: checking deployed .htpasswd files against the workspace, and bringing them in
// line while keeping every line that is still right, so unchanged files never change.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/servertrust.h"
#include "cli/session.h"
#include "cli/sshlogin.h"
#include "interchange/deployment.h"
#include "model/clock.h"
#include "model/document.h"
#include "publish/deploymentrun.h"
#include "publish/upload.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace qg::cli {

// For any command but sync the set is empty, so an Args::parse given it answers a second --site
// with "given twice".
QSet<QString> repeatableOptions(const QString &command) {
    return command == QLatin1String("sync") ? optionSet({"--site"}) : QSet<QString>();
}

// The settings' cost is assigned before the option is looked at, so cost has a value even when a
// usage error is returned; callers go by the returned code, not by cost.
int readCost(const Args &a, int &cost) {
    cost = loadAppSettings().options.bcryptCost;
    if (!a.has(QStringLiteral("--cost")))
        return kExitOk;
    bool ok = false;
    const int n = a.value(QStringLiteral("--cost")).toInt(&ok);
    // toInt clears ok for text such as "abc" or an empty value, so those end in the same message
    // as 3 or 18; 4 and 17 themselves are accepted.
    if (!ok || n < 4 || n > 17)
        return usage(QStringLiteral("--cost must be a number from 4 to 17"));
    cost = n;
    return kExitOk;
}

namespace {

void printToStderr(const QString &text) {
    printError(text);
}

// How one site's server is reached. ftpAccess starts it from the options, ftpPassword,
// readServerTrust and readSshLogin fill in the rest, and runSite and runOptions hand it to the
// run. For a verify of a local file only the first step happens.
struct FtpAccess {
    // Unset unless ftpPassword read one from the file or the prompt.
    std::optional<QString> password;
    SshLogin ssh;
    std::function<std::optional<QString>()> askPassword; // once the server refused the SSH keys
    ServerTrust trust;
    bool passive = false;
    bool verbose = false;
};

// The FTP password of a site that stores none: the given file, else a prompt on a terminal
// (for SFTP only once the server refused the keys).
QString ftpPassword(const Args &a, const Record &site, FtpAccess &access) {
    // Set before any return below, so the run can still ask for a password later, whichever way
    // this function ends.
    access.askPassword = passwordAfterRefusedKeys(site);
    if (a.has(QStringLiteral("--ftp-password-file"))) {
        QString error;
        access.password = readSecretFile(a.value(QStringLiteral("--ftp-password-file")), &error);
        // The returned text is the error to show; an empty one means success, here and below, even
        // when no password was read.
        return access.password ? QString() : error;
    }
    // No prompt is due yet, which is a success that leaves access.password unset.
    if (!needsFtpPasswordPrompt(site))
        return {};
    access.password = readSecretLine(ftpPasswordPromptText(site) + QStringLiteral(": "), false);
    return access.password ? QString()
                           : QStringLiteral("site \"%1\" stores no FTP password; give it with --ftp-password-file")
                                 .arg(site.name);
}

// Without --verbose the run gets an empty function and nothing is shown as it comes; outcomeError
// then prints the collected log if the transfer fails. The two go by the same flag, so the log is
// not shown twice.
FtpLogFn logger(bool verbose) {
    if (!verbose)
        return {};
    return [](FtpLogKind, const QString &line) { printToStderr(line); };
}

// The run's view of one site: its users as they are now and how its server is reached.
DeploymentSite runSite(const Node *site, const FtpAccess &access, const DeploymentTarget &target) {
    // No user is filtered out here: disabled and expired ones go along too, because the check
    // names them as the reason for an extra line.
    DeploymentSite s;
    s.site = site->data;
    for (int i = 0; i < site->childCount(); ++i)
        s.users.push_back(site->child(i)->data);
    // One site with one target per run, which is why the callers look only at the first outcome.
    s.targets = {target};
    s.ftpPassword = access.password;
    s.trustedCertificate = access.trust.fingerprint;
    s.sshKeyFile = access.ssh.keyFile;
    s.sshKeyPassphrase = access.ssh.passphrase;
    s.askFtpPassword = access.askPassword;
    return s;
}

// verify leaves cost and dryRun at their defaults; only sync passes them on.
DeploymentOptions runOptions(const FtpAccess &access, int cost = kBCryptDefaultCost, bool dryRun = false) {
    DeploymentOptions options;
    options.ftp.passive = access.passive;
    options.ftp.caFile = access.trust.caFile;
    options.cost = cost;
    // Taken anew for each run, not once per command; the date decides which users count as
    // expired.
    options.today = Clock::today();
    options.dryRun = dryRun;
    options.logLocalFiles = false;
    return options;
}

// An outcome's error with the FTP log of a failed transfer before it (unless the log was shown
// as it came) and what to do about a refused certificate.
QString outcomeError(const DeploymentOutcome &o, const FtpAccess &access) {
    // Printing the log is a side effect, so this is called once per outcome and only when there is
    // an error.
    if (!access.verbose && !o.log.isEmpty())
        printToStderr(o.log);
    return untrustedCertificateError(o.error, o.untrustedCertificate);
}

// --passive turns passive mode on and --active turns it off; with neither, the program's settings
// decide, and they are loaded only in that case. Both commands refuse the two options together
// before they get here, so their order in the expression does not matter.
FtpAccess ftpAccess(const Args &a) {
    FtpAccess access;
    access.passive = a.has(QStringLiteral("--passive")) ||
                     (!a.has(QStringLiteral("--active")) && loadAppSettings().options.passiveMode);
    access.verbose = a.has(QStringLiteral("--verbose"));
    return access;
}

QJsonArray jsonList(const QStringList &values) {
    return QJsonArray::fromStringList(values);
}

// Checks the options, opens the site, picks one target (remote, the given path, or the local
// folder's file), has checkDeployment compare it and prints the report as JSON or text.
// Contradicting options are refused before the document is opened. Nothing in the document or the
// deployed file is changed here.
int verifySite(Args &a, Session &session) {
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("verify needs --site NAME"));
    if (a.has(QStringLiteral("--htpasswd")) && a.has(QStringLiteral("--remote")))
        return usage(QStringLiteral("give at most one of --htpasswd and --remote"));
    if (a.has(QStringLiteral("--passive")) && a.has(QStringLiteral("--active")))
        return usage(QStringLiteral("give at most one of --passive and --active"));
    Document doc;
    Node *site = nullptr;
    // kExitOk is 0, so any other code ends the command; the same pattern serves the other steps
    // that return an exit code.
    if (int rc = session.openSite(a.positional()[0], a.value(QStringLiteral("--site")), doc, site))
        return rc;

    DeploymentTarget target;
    FtpAccess access = ftpAccess(a);
    if (a.has(QStringLiteral("--remote"))) {
        // Tested before the password step, so that nobody is prompted for a site that has no
        // server.
        if (!site->data.ftpSettings)
            return fail(QStringLiteral("site \"%1\" has no FTP settings").arg(site->data.name));
        if (const QString error = ftpPassword(a, site->data, access); !error.isEmpty())
            return fail(error);
        if (int rc = readServerTrust(a, site->data, access.trust))
            return rc;
        if (int rc = readSshLogin(a, site->data, access.ssh))
            return rc;
        target.remote = true;
        // A remote target leaves path empty; shown is the text for the output.
        target.shown = remoteDeploymentShown(site->data);
    } else {
        // --htpasswd takes precedence over the site's own folder. An empty path can come from
        // either: a site without a local folder, or "--htpasswd=", which counts as given with an
        // empty value.
        target.path = a.has(QStringLiteral("--htpasswd")) ? a.value(QStringLiteral("--htpasswd"))
                                                          : htPasswdLocalCopyPath(site->data);
        if (target.path.isEmpty())
            return fail(QStringLiteral("site \"%1\" has no local folder; give --htpasswd PATH or --remote")
                            .arg(site->data.name));
        target.shown = target.path;
    }
    const DeploymentOutcome o =
        checkDeployment({runSite(site, access, target)}, runOptions(access), logger(access.verbose)).constFirst();
    // Comes before the error check, so a run that got the file and failed afterwards still keeps
    // the trust.
    if (o.downloaded)
        keepServerTrust(access.trust);
    // A failed check leaves here, so an error is never reported as a difference between file and
    // site.
    if (!o.error.isEmpty())
        return fail(outcomeError(o, access));
    const DeploymentReport &r = o.report;
    const bool inSync = o.inSync();

    // The JSON form carries the same findings as the text below and ends with the same exit codes,
    // so scripts can use either.
    if (a.has(QStringLiteral("--json"))) {
        QJsonArray extra;
        for (const ExtraLine &line : r.extra)
            extra.append(QJsonObject{{QStringLiteral("line"), line.line},
                                     {QStringLiteral("name"), line.name},
                                     {QStringLiteral("reason"), extraReasonText(line.reason)}});
        QJsonArray unchecked;
        for (const UncheckedLine &line : r.unchecked)
            unchecked.append(QJsonObject{{QStringLiteral("line"), line.line},
                                         {QStringLiteral("name"), line.name},
                                         {QStringLiteral("reason"), line.reason}});
        const QJsonObject json{{QStringLiteral("site"), site->data.name},
                               {QStringLiteral("file"), target.shown},
                               {QStringLiteral("remote"), target.remote},
                               {QStringLiteral("exists"), o.exists},
                               {QStringLiteral("inSync"), inSync},
                               {QStringLiteral("missing"), jsonList(r.missing)},
                               {QStringLiteral("extra"), extra},
                               {QStringLiteral("unlistedMalformed"), r.unlistedMalformed},
                               {QStringLiteral("unlistedNamed"), r.unlistedNamed},
                               {QStringLiteral("mismatched"), jsonList(r.mismatched)},
                               {QStringLiteral("unchecked"), unchecked},
                               {QStringLiteral("duplicates"), jsonList(r.duplicates)}};
        // toJson returns UTF-8 bytes, hence the conversion. The finished text is escaped as a
        // whole, so names and reasons from the deployed file are covered without handling each
        // one.
        out() << escapeJsonControls(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
        return inSync ? kExitOk : kExitDifferent;
    }
    if (inSync) {
        out() << escapeControls(QStringLiteral("%1: in sync with site \"%2\"").arg(target.shown, site->data.name)) << '\n';
        return kExitOk;
    }
    out() << escapeControls(QStringLiteral("%1: differs from site \"%2\"").arg(target.shown, site->data.name)) << '\n';
    // A missing file is a difference, not an error: it gets this line and the exit code of a
    // differing file.
    if (!o.exists)
        out() << "  the file does not exist\n";
    if (!r.missing.isEmpty())
        out() << "  missing: " << escapeControls(r.missing.join(QLatin1String(", "))) << '\n';
    for (const ExtraLine &line : r.extra)
        out() << escapeControls(line.reason == ExtraLine::Reason::Malformed
                                    ? QStringLiteral("  extra line %1: %2").arg(line.line).arg(extraReasonText(line.reason))
                                    : QStringLiteral("  extra line %1: %2 (%3)")
                                          .arg(line.line)
                                          .arg(line.name, extraReasonText(line.reason)))
              << '\n';
    // r.extra is a capped list and these two counters hold what was left out. By the limits in the
    // help text, 1200 lines of users who are not active give 1000 listed lines and 200 counted
    // here.
    if (r.unlistedNamed > 0)
        out() << "  " << r.unlistedNamed << " more extra lines of users who are not active\n";
    if (r.unlistedMalformed > 0)
        out() << "  " << r.unlistedMalformed << " more lines: not a user line\n";
    if (!r.mismatched.isEmpty())
        out() << "  password does not match: " << escapeControls(r.mismatched.join(QLatin1String(", "))) << '\n';
    // Kept apart from the mismatches: these hashes could not be judged either way, and each line
    // says why. The number is made a text so that all three values fit one arg() call.
    for (const UncheckedLine &line : r.unchecked)
        out() << escapeControls(QStringLiteral("  cannot be checked: %1 (line %2: %3)")
                                    .arg(line.name, QString::number(line.line), line.reason))
              << '\n';
    if (!r.duplicates.isEmpty())
        out() << "  duplicate: " << escapeControls(r.duplicates.join(QLatin1String(", "))) << '\n';
    return kExitDifferent;
}

// Names what a changed plan does, leaving out empty groups: u1 and u2 added and u3 removed gives
// "added u1, u2; removed u3". Call it only when plan.changed is set, since a plan with three empty
// lists reads as "rewritten".
QString changeSummary(const HtPasswdSync &plan) {
    QStringList parts;
    if (!plan.added.isEmpty())
        parts << QStringLiteral("added %1").arg(plan.added.join(QLatin1String(", ")));
    if (!plan.removed.isEmpty())
        parts << QStringLiteral("removed %1").arg(plan.removed.join(QLatin1String(", ")));
    if (!plan.rehashed.isEmpty())
        parts << QStringLiteral("re-hashed %1").arg(plan.rehashed.join(QLatin1String(", ")));
    if (parts.isEmpty())
        parts << QStringLiteral("rewritten"); // the order changed, or an empty file was missing
    return parts.join(QLatin1String("; "));
}

// Brings one target in line. Returns kExitOk, kExitDifferent (changed, or would change in a
// dry run) or kExitError.
int syncTarget(const Node *site, const DeploymentTarget &target, const FtpAccess &access, int cost, bool dryRun,
               bool quiet) {
    const QString &name = site->data.name;
    const DeploymentOutcome o = syncDeployment({runSite(site, access, target)}, runOptions(access, cost, dryRun),
                                               logger(access.verbose))
                                    .constFirst();
    if (o.downloaded)
        keepServerTrust(access.trust);
    // The message is printed here, with the site's name, because syncSites goes on with the next
    // target and sees only the exit code.
    if (!o.error.isEmpty()) {
        printToStderr(QStringLiteral("quillgate-cli: site \"%1\": %2").arg(name, outcomeError(o, access)));
        return kExitError;
    }
    // Nothing to do is silent without --verbose, so a scheduled run prints only when a file
    // changed or something failed.
    if (!o.sync.changed) {
        if (access.verbose)
            out() << escapeControls(QStringLiteral("%1: %2: in sync").arg(name, target.shown)) << '\n';
        return kExitOk;
    }
    // --quiet drops the line but not the result: the code returned below is the same.
    if (!quiet)
        out() << escapeControls(QStringLiteral("%1: %2: %3%4")
                                    .arg(name, target.shown, dryRun ? QStringLiteral("would change: ") : QString(),
                                         changeSummary(o.sync)))
              << '\n';
    // Also returned after a real write; syncSites turns it into success unless this is a dry run.
    return kExitDifferent;
}

// Settles options, cost and the list of sites first, then handles the sites one after another:
// collect targets, gather the access data, sync each target. Most failures of one site are
// remembered in error while the loop goes on, so one unreachable server does not keep the others
// from being updated.
int syncSites(Args &a, Session &session) {
    if (a.has(QStringLiteral("--quiet")) && a.has(QStringLiteral("--verbose")))
        return usage(QStringLiteral("give at most one of --quiet and --verbose"));
    if (a.has(QStringLiteral("--passive")) && a.has(QStringLiteral("--active")))
        return usage(QStringLiteral("give at most one of --passive and --active"));
    int cost = 0;
    if (int rc = readCost(a, cost))
        return rc;
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    // The pointers lead into doc, so doc must outlive the list and keep its nodes while the loop
    // runs.
    QList<const Node *> sites;
    const QStringList named = a.values(QStringLiteral("--site"));
    // All names are looked up before the first site is touched, so a mistyped one ends the command
    // with nothing written.
    for (const QString &name : named) {
        const Node *site = findSite(doc, name);
        if (!site)
            return unknownSite(name);
        // A site named twice is synced once, at the place of its first mention.
        if (!sites.contains(site))
            sites << site;
    }
    if (named.isEmpty())
        for (int i = 0; i < doc.root()->childCount(); ++i)
            sites << doc.root()->child(i);

    const bool dryRun = a.has(QStringLiteral("--dry-run"));
    const bool quiet = a.has(QStringLiteral("--quiet"));
    bool error = false;
    bool changed = false;
    for (const Node *site : sites) {
        QList<DeploymentTarget> targets;
        if (const QString local = htPasswdLocalCopyPath(site->data); !local.isEmpty())
            targets.append({false, local, local});
        // Made anew for each site, so the password, trust and SSH login of one site are not
        // carried over to the next one's server.
        FtpAccess access = ftpAccess(a);
        if (site->data.ftpSettings) {
            if (const QString why = ftpPassword(a, site->data, access); !why.isEmpty()) {
                printToStderr(QStringLiteral("quillgate-cli: %1").arg(why));
                error = true;
                // Skips the site's local file too: its target is only collected so far, and the
                // syncing starts further down.
                continue;
            }
            // Ends the whole command, unlike the password and SSH steps around it, which give up
            // only this site. Sites earlier in the list have been handled by then.
            if (int rc = readServerTrust(a, site->data, access.trust))
                return rc;
            if (readSshLogin(a, site->data, access.ssh) != kExitOk) {
                error = true;
                continue;
            }
            targets.append({true, QString(), remoteDeploymentShown(site->data)});
        }
        // Without --site, a site that has nowhere to deploy to is passed over silently; one asked
        // for by name is an error.
        if (targets.isEmpty() && !named.isEmpty()) {
            printToStderr(QStringLiteral("quillgate-cli: site \"%1\" has neither a local folder nor FTP settings")
                              .arg(site->data.name));
            error = true;
        }
        // The local file comes before the remote one, and a failure of the first does not stop the
        // second.
        for (const DeploymentTarget &target : targets) {
            const int rc = syncTarget(site, target, access, cost, dryRun, quiet);
            error = error || rc == kExitError;
            changed = changed || rc == kExitDifferent;
        }
    }
    // An error outweighs a change: one failed and one changed target give kExitError, also in a
    // dry run.
    if (error)
        return kExitError;
    // Changes that were really made count as success; only a dry run reports them through the exit
    // code.
    return dryRun && changed ? kExitDifferent : kExitOk;
}

} // namespace

// In each entry the first set holds the options that take a value and the second the plain flags.
// A new option has to be added to one of them, or Args::parse refuses it as unknown, and to the
// help text by hand. The numbers 1, 1 ask for exactly one positional argument, FILE, which
// verifySite and syncSites rely on when they read positional()[0].
QList<Command> deployCommands() {
    const auto s = optionSet;
    return {
        {"verify",
         s({"--site", "--htpasswd", "--ftp-password-file", "--key-passphrase-file", "--trust-fingerprint", "--ca-file"}),
         s({"--remote", "--json", "--passive", "--active", "--verbose"}), 1, 1, verifySite,
         "verify FILE --site NAME [--htpasswd PATH | --remote] [--json] [--passive | --active]\n"
         "       [--ftp-password-file F] [--key-passphrase-file F] [--trust-fingerprint SHA256]\n"
         "       [--ca-file F] [--verbose]\n"
         "  Compares a deployed .htpasswd with the site's active (enabled, unexpired) users: the\n"
         "  one in the site's local folder, the file PATH, or with --remote the one in the site's\n"
         "  remote folder, downloaded by FTP, FTPS or SFTP. Reports users without a line, extra\n"
         "  lines (unknown, disabled or expired users, lines that are no user line), lines whose\n"
         "  hash does not match the stored password or cannot be checked (a form Apache's\n"
         "  htpasswd does not write, or a bcrypt cost above 17), and names written more than once.\n"
         "  As Apache does, only the first line of a name counts. A file above 64 MiB is refused.\n"
         "  Exit status 0 in sync, 3 when they differ, 1 on error. The FTP log goes to standard\n"
         "  error with --verbose or when the download fails.\n"
         "  --json prints one object: site, file (where it was read), remote (bool), exists (bool),\n"
         "  inSync (bool), missing [names], extra [{line, name, reason}] with reason one of\n"
         "  \"no such user\", \"disabled\", \"expired\", \"not a user line\" (listed for the first 5\n"
         "  such lines; unlistedMalformed counts the rest; the others for the first 1000 lines,\n"
         "  unlistedNamed counts the rest), mismatched [names], unchecked [{line, name, reason}],\n"
         "  duplicates [names].\n"
         "  --trust-fingerprint SHA256 accepts the FTPS server's certificate of that fingerprint,\n"
         "  as upload does; --ca-file F trusts the certificates of a private CA. An sftp:// site\n"
         "  logs in with SSH keys as upload does (--key-passphrase-file F for an encrypted key).\n"},
        {"sync",
         s({"--site", "--cost", "--ftp-password-file", "--key-passphrase-file", "--trust-fingerprint", "--ca-file"}),
         s({"--dry-run", "--quiet", "--verbose", "--passive", "--active"}), 1, 1, syncSites,
         "sync FILE [--site NAME]... [--dry-run] [--quiet | --verbose] [--cost N]\n"
         "     [--passive | --active] [--ftp-password-file F] [--trust-fingerprint SHA256]\n"
         "     [--ca-file F] [--key-passphrase-file F]\n"
         "  For every site (or each one named) with a local folder and/or FTP settings, checks the\n"
         "  deployed .htpasswd as verify does and, where it differs, writes or uploads a new one.\n"
         "  A line whose hash still matches its user's password is kept byte for byte; only new\n"
         "  and changed users are hashed, at cost N (4-17; default: the bcrypt cost of the\n"
         "  program's settings). When nothing differs nothing is written, uploaded or printed.\n"
         "  Otherwise one line per changed file: what was added, removed and re-hashed (or\n"
         "  \"rewritten\" when only the order changed), and where. Line ends do not count.\n"
         "  --dry-run changes nothing and exits 3 when something would change. --quiet prints\n"
         "  only errors; --verbose also names files in sync and shows the FTP log, which is\n"
         "  otherwise shown only on failure. A site without a stored FTP password takes it\n"
         "  from --ftp-password-file or a prompt. Run it daily (cron or the systemd timer) so an\n"
         "  expired user loses access on the day. --trust-fingerprint SHA256 accepts the FTPS\n"
         "  server's certificate of that fingerprint, as upload does; --ca-file F trusts the\n"
         "  certificates of a private CA. An sftp:// site logs in with SSH keys as upload does\n"
         "  (--key-passphrase-file F for an encrypted key) and asks for a password only when the\n"
         "  server refuses them.\n"},
    };
}

} // namespace qg::cli
