/*
 * Compares the deployed password file of each site with the site's users, or rewrites it, and
 * turns the results into text. deploymentSite first copies a node into plain records and lists its
 * targets; checkDeployment and syncDeployment then go through forEachTarget, which rebuilds a site
 * as a small tree and hands over one target at a time with a fresh outcome. Reading, converting
 * and writing report through that outcome: once its error is set, the later steps for that target
 * are skipped. Other server forms are turned into .htpasswd lines for the core and back for
 * writing.
 */
#include "publish/deploymentrun.h"

#include "file/replacefile.h"
#include "interchange/htpasswd.h"
#include "model/document.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace qg {

namespace {

UploadRequest ftpRequest(const DeploymentSite &site, const DeploymentOptions &options) {
    UploadRequest request;
    request.site = site.site;
    request.password = site.ftpPassword;
    request.options = options.ftp;
    // The site's own values go in after the copy of options.ftp, which would otherwise overwrite
    // them.
    request.options.trustedFingerprint = site.trustedCertificate;
    request.options.sshKeyFile = site.sshKeyFile;
    request.options.sshKeyPassphrase = site.sshKeyPassphrase;
    request.askPassword = site.askFtpPassword;
    request.localCopy = false;
    request.form = site.form;
    return request;
}

// A deployed file of another form than .htpasswd, turned into the .htpasswd lines it holds so
// the checks read it as they read .htpasswd; lines maps them back to the file's own lines.
DeployedFile asHtPasswd(DeployedFile file, ServerForm form, QList<int> &lines) {
    // These go back as they are, so an error or a missing file keeps its meaning for the caller.
    // lines then stays empty, which the mapping functions take as no change of numbering.
    if (form == ServerForm::Apache || !file.error.isEmpty() || !file.exists || !file.device)
        return file;
    // Both readers of deployed files refuse one above kDeployedFileLimit before this.
    const QByteArray bytes = file.device->readAll();
    ServerFormRead read = readServerForm(form, bytes);
    lines = read.lines;
    return deployedBytes(read.htpasswd, file.shown, true);
}

int fileLine(const QList<int> &lines, int line) {
    return line >= 1 && line <= lines.size() ? lines[line - 1] : line;
}

// Sync names a broken line it drops as "line N".
void mapRemovedLines(QStringList &removed, const QList<int> &lines) {
    if (lines.isEmpty())
        return;
    static const QRegularExpression numbered(QStringLiteral("^line (\\d+)$"));
    for (QString &entry : removed)
        if (const QRegularExpressionMatch m = numbered.match(entry); m.hasMatch())
            entry = QStringLiteral("line %1").arg(fileLine(lines, m.captured(1).toInt()));
}

void mapLines(DeploymentReport &report, const QList<int> &lines) {
    if (lines.isEmpty())
        return;
    // Changes the report in place, so it must run once per report; a second pass would map numbers
    // that are already the file's own.
    for (ExtraLine &line : report.extra)
        line.line = fileLine(lines, line.line);
    for (UncheckedLine &line : report.unchecked)
        line.line = fileLine(lines, line.line);
}

DeployedFile readDeployedFile(const DeploymentSite &site, const DeploymentTarget &target,
                              const DeploymentOptions &options, DeploymentOutcome &outcome, const FtpLogFn &log,
                              const std::atomic_bool *cancel) {
    if (target.remote) {
        const DownloadResult r = downloadHtPasswd(ftpRequest(site, options), log, cancel);
        // A file the server does not have still counts as a successful download: it is passed on
        // as not existing rather than as an error, which lets a sync create it.
        if (r.ok) {
            outcome.downloaded = true;
            return deployedBytes(r.bytes, target.shown, !r.missing);
        }
        outcome.untrustedCertificate = r.untrustedCertificate;
        outcome.log = r.logText();
        DeployedFile d;
        d.shown = target.shown;
        d.error = QCoreApplication::translate("qg::DeploymentRun", "cannot read %1: %2").arg(target.shown, r.error);
        return d;
    }
    if (log && options.logLocalFiles)
        log(FtpLogKind::Status, QCoreApplication::translate("qg::DeploymentRun", "Reading %1").arg(target.path));
    return openDeployedFile(target.path, target.shown);
}

// The deployed file in .htpasswd form; whether it exists and why it could not be read go into
// the outcome as well.
DeployedFile readDeployed(const DeploymentSite &site, const DeploymentTarget &target, const DeploymentOptions &options,
                          DeploymentOutcome &outcome, QList<int> &lines, const FtpLogFn &log,
                          const std::atomic_bool *cancel) {
    DeployedFile deployed = asHtPasswd(readDeployedFile(site, target, options, outcome, log, cancel), site.form, lines);
    outcome.exists = deployed.exists;
    outcome.error = deployed.error;
    return deployed;
}

// The site rebuilt in a document of its own, for the core's checks that take a tree.
struct SiteCopy {
    // site points into doc, so a node taken from here is good only while this object lives. The
    // assigned records replace whatever the new nodes were given, and users are added in their old
    // order.
    Document doc;
    Node *site = nullptr;
    explicit SiteCopy(const DeploymentSite &from) {
        site = doc.addSite(from.site.name);
        site->data = from.site;
        for (const Record &user : from.users)
            doc.addUserNode(site)->data = user;
    }
};

// The outcomes that need no reading: a refused site, one without targets, a skipped server.
bool unreadable(const DeploymentSite &site, const DeploymentTarget *target, DeploymentOutcome &outcome) {
    // The names are filled in even when nothing is wrong, since the outcome then goes on to
    // perTarget. The first reason that applies wins: the refusal, then no target, then a refused
    // password, which holds back remote targets only.
    outcome.site = site.site.name;
    outcome.shown = target ? target->shown : QString();
    if (!site.refusal.isEmpty())
        outcome.error = site.refusal;
    else if (!target)
        outcome.error = QCoreApplication::translate("qg::DeploymentRun", "the site has neither a local folder nor FTP settings");
    else if (target->remote && site.ftpPasswordRefused)
        outcome.error = QCoreApplication::translate("qg::DeploymentRun", "not checked: no FTP password given");
    return !outcome.error.isEmpty();
}

// Outcomes come in the order of the sites and, within a site, of its targets. A refused site gives
// one outcome however many targets it has, while an accepted one with a local and a remote target
// gives two.
template <class PerTarget>
QList<DeploymentOutcome> forEachTarget(const QList<DeploymentSite> &sites, const std::atomic_bool *cancel,
                                       PerTarget perTarget) {
    QList<DeploymentOutcome> outcomes;
    for (const DeploymentSite &site : sites) {
        // Tested before each site, not between its targets; perTarget has the flag for its
        // transfers. Sites not reached leave no outcome, so the caller must tell
        // summarizeDeploymentCheck that the run was cancelled.
        if (cancel && cancel->load())
            break;
        DeploymentOutcome outcome;
        if (site.targets.isEmpty() || !site.refusal.isEmpty()) {
            unreadable(site, nullptr, outcome);
            outcomes << outcome;
            continue;
        }
        const SiteCopy copy(site);
        for (const DeploymentTarget &target : site.targets) {
            DeploymentOutcome o;
            if (!unreadable(site, &target, o))
                perTarget(site, copy.site, target, o);
            outcomes << o;
        }
    }
    return outcomes;
}

} // namespace

// Server host, port 2121 and folder www give "host:2121 www/" followed by the form's file name;
// port 0 is left out, and an empty folder gets no slash.
QString remoteDeploymentShown(const Record &site, ServerForm form) {
    QString dir = site.siteRemoteDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    const QString port = site.sitePort ? QStringLiteral(":%1").arg(site.sitePort) : QString();
    // One arg() call takes all four values, so a percent sign and digit inside a folder name are
    // not taken for a placeholder.
    return QStringLiteral("%1%2 %3%4").arg(site.siteAddr, port, dir, htPasswdRemoteName(form));
}

// The refusal needs the node, so it is worked out here and kept as text. The typed password,
// trusted certificate and key settings keep their defaults for the caller to fill in.
DeploymentSite deploymentSite(const Node *site, ServerForm form) {
    DeploymentSite s;
    s.form = form;
    s.site = site->data;
    for (int i = 0; i < site->childCount(); ++i)
        s.users.push_back(site->child(i)->data);
    s.refusal = htpasswdDamagedPasswordRefusal(site);
    if (const QString local = htPasswdLocalCopyPath(site->data, form); !local.isEmpty())
        s.targets.append({false, local, local});
    if (site->data.ftpSettings)
        s.targets.append({true, QString(), remoteDeploymentShown(site->data, form)});
    return s;
}

QList<DeploymentOutcome> checkDeployment(const QList<DeploymentSite> &sites, const DeploymentOptions &options,
                                         const FtpLogFn &log, const std::atomic_bool *cancel) {
    return forEachTarget(
        sites, cancel,
        [&](const DeploymentSite &site, const Node *node, const DeploymentTarget &target, DeploymentOutcome &o) {
            QList<int> lines;
            const DeployedFile deployed = readDeployed(site, target, options, o, lines, log, cancel);
            if (!o.error.isEmpty())
                return;
            const DeploymentCheck check = checkDeployedHtPasswd(node, deployed, options.today);
            o.report = check.report;
            // The core saw converted lines, so its numbers are mapped back to the file's own
            // before the report leaves here.
            mapLines(o.report, lines);
            o.error = check.error;
        });
}

QList<DeploymentOutcome> syncDeployment(const QList<DeploymentSite> &sites, const DeploymentOptions &options,
                                        const FtpLogFn &log, const std::atomic_bool *cancel) {
    return forEachTarget(
        sites, cancel,
        [&](const DeploymentSite &site, const Node *node, const DeploymentTarget &target, DeploymentOutcome &o) {
            // Read again: the file may have changed since the check.
            QList<int> lines;
            const DeployedFile deployed = readDeployed(site, target, options, o, lines, log, cancel);
            if (!o.error.isEmpty())
                return;
            o.sync = syncHtPasswd(node, deployed, options.cost, options.today);
            o.error = o.sync.error;
            // The core gave .htpasswd bytes, and the other forms are written from these. The
            // removed entries name converted lines of the old file, hence the table filled by the
            // read.
            if (o.error.isEmpty() && site.form != ServerForm::Apache) {
                const ServerFormWrite written = writeServerForm(site.form, o.sync.bytes, site.site.name);
                o.sync.bytes = written.bytes;
                o.error = written.error;
                mapRemovedLines(o.sync.removed, lines);
            }
            // Three cases meet here: an error ends the target with changed cleared, an unchanged
            // file that exists needs no write, and a missing file goes on even if the core found
            // no change.
            if (!o.error.isEmpty() || (!o.sync.changed && deployed.exists)) {
                o.sync.changed = false;
                return;
            }
            o.sync.changed = true; // a missing file is written even when it has no lines
            // Comes after changed is set, so deploymentSyncText lists the changes of a dry run as
            // it does those of a real one.
            if (options.dryRun)
                return;
            if (target.remote) {
                UploadRequest request = ftpRequest(site, options);
                request.content = o.sync.bytes;
                const PublishResult r = uploadHtPasswd(request, log, cancel);
                // changed stays true after a failed upload or local write, so readers of the
                // outcome must look at error first, as the two text functions do.
                if (!r.ok) {
                    o.untrustedCertificate = r.untrustedCertificate;
                    o.log = r.logText();
                    o.error = QCoreApplication::translate("qg::DeploymentRun", "cannot upload %1: %2")
                                  .arg(target.shown, r.cancelled ? QStringLiteral("cancelled") : r.error);
                }
            } else {
                if (log && options.logLocalFiles)
                    log(FtpLogKind::Status, QCoreApplication::translate("qg::DeploymentRun", "Writing %1").arg(target.path));
                const ReplaceFileResult r = replaceFileNotLink(target.path, o.sync.bytes, NewFileAccess::Default);
                // A refused link has its own message and is tested before ok, so it is not
                // reported as a plain write failure.
                if (r.refusedLink)
                    o.error = htPasswdLinkRefusal(target.shown);
                else if (!r.ok)
                    o.error = QCoreApplication::translate("qg::DeploymentRun", "cannot write %1: %2").arg(target.shown, r.error);
            }
        });
}

namespace {

QString heading(const DeploymentOutcome &o) {
    return o.shown.isEmpty() ? QCoreApplication::translate("qg::DeploymentRun", "Site \"%1\"").arg(o.site)
                             : QCoreApplication::translate("qg::DeploymentRun", "Site \"%1\", %2").arg(o.site, o.shown);
}

} // namespace

DeploymentCheckSummary summarizeDeploymentCheck(const QList<DeploymentOutcome> &outcomes, bool cancelled) {
    DeploymentCheckSummary summary;
    // Starts from cancelled because sites not reached left no outcome to count. Both flags can end
    // up set: one unreadable file and one that differs give unchecked and differs.
    summary.unchecked = cancelled;
    for (const DeploymentOutcome &o : outcomes) {
        // The error is tested first because inSync() is false for a failed outcome too, and an
        // unread file must not count as one that differs.
        if (!o.error.isEmpty())
            summary.unchecked = true;
        else if (!o.inSync())
            summary.differs = true;
    }
    return summary;
}

QString deploymentReportText(const QList<DeploymentOutcome> &outcomes) {
    QStringList lines;
    for (const DeploymentOutcome &o : outcomes) {
        if (!o.error.isEmpty()) {
            lines << heading(o) + QCoreApplication::translate("qg::DeploymentRun", ": error") << QStringLiteral("    ") + o.error;
            continue;
        }
        if (o.inSync()) {
            lines << heading(o) + QCoreApplication::translate("qg::DeploymentRun", ": in sync");
            continue;
        }
        const DeploymentReport &r = o.report;
        lines << heading(o) + QCoreApplication::translate("qg::DeploymentRun", ": differs");
        // The entry does not end here: a missing file is followed by whatever else the report
        // holds, such as the users it lacks.
        if (!o.exists)
            lines << QCoreApplication::translate("qg::DeploymentRun", "    the file does not exist");
        if (!r.missing.isEmpty())
            lines << QCoreApplication::translate("qg::DeploymentRun", "    missing users: ") + r.missing.join(QLatin1String(", "));
        // A malformed line is shown without a name, so its text has two placeholders instead of
        // three.
        for (const ExtraLine &line : r.extra)
            lines << (line.reason == ExtraLine::Reason::Malformed
                          ? QCoreApplication::translate("qg::DeploymentRun", "    extra line %1: %2").arg(line.line).arg(extraReasonText(line.reason))
                          : QCoreApplication::translate("qg::DeploymentRun", "    extra line %1: %2 (%3)")
                                .arg(line.line)
                                .arg(line.name, extraReasonText(line.reason)));
        if (r.unlistedNamed > 0)
            lines << QCoreApplication::translate("qg::DeploymentRun", "    %1 more extra lines of users who are not active").arg(r.unlistedNamed);
        if (r.unlistedMalformed > 0)
            lines << QCoreApplication::translate("qg::DeploymentRun", "    %1 more lines: not a user line").arg(r.unlistedMalformed);
        if (!r.mismatched.isEmpty())
            lines << QCoreApplication::translate("qg::DeploymentRun", "    password does not match: ") + r.mismatched.join(QLatin1String(", "));
        // The number becomes text first so that all three values go into one arg() call, where a
        // name holding "%2" stays as it is.
        for (const UncheckedLine &line : r.unchecked)
            lines << QCoreApplication::translate("qg::DeploymentRun", "    cannot be checked: %1 (line %2: %3)")
                         .arg(line.name, QString::number(line.line), line.reason);
        if (!r.duplicates.isEmpty())
            lines << QCoreApplication::translate("qg::DeploymentRun", "    duplicate names: ") + r.duplicates.join(QLatin1String(", "));
    }
    return lines.join(u'\n');
}

QString deploymentSyncText(const QList<DeploymentOutcome> &outcomes) {
    QStringList lines;
    for (const DeploymentOutcome &o : outcomes) {
        if (!o.error.isEmpty()) {
            lines << heading(o) + QCoreApplication::translate("qg::DeploymentRun", ": error") << QStringLiteral("    ") + o.error;
            continue;
        }
        if (!o.sync.changed) {
            lines << heading(o) + QCoreApplication::translate("qg::DeploymentRun", ": already in sync");
            continue;
        }
        // Only groups with entries appear, so one name added and one removed give "added a;
        // removed b".
        QStringList parts;
        if (!o.sync.added.isEmpty())
            parts << QCoreApplication::translate("qg::DeploymentRun", "added ") + o.sync.added.join(QLatin1String(", "));
        if (!o.sync.removed.isEmpty())
            parts << QCoreApplication::translate("qg::DeploymentRun", "removed ") + o.sync.removed.join(QLatin1String(", "));
        if (!o.sync.rehashed.isEmpty())
            parts << QCoreApplication::translate("qg::DeploymentRun", "re-hashed ") + o.sync.rehashed.join(QLatin1String(", "));
        if (parts.isEmpty())
            parts << QStringLiteral("rewritten"); // only the order changed, or the file was missing
        lines << heading(o) + QStringLiteral(": ") + parts.join(QLatin1String("; "));
    }
    return lines.join(u'\n');
}

} // namespace qg
