/*
 * Takes the lock and save options out of the command line, decides which commands need the file
 * for writing, and words the warnings about values that a save would alter or a load could not
 * read. main() calls takeProjectAccessOptions() before it looks for the command; Session::write()
 * calls checkStorageChanges() before it saves. Errors are returned as text for the caller to
 * report, while accepted changes are printed here.
 */
#include "cli/projectaccess.h"
#include "cli/output.h"
#include "file/storageissues.h"


namespace qg::cli {

namespace {

const QLatin1String kWait("--wait");
const QLatin1String kAcceptChanges("--accept-changes");

} // namespace

QString takeProjectAccessOptions(QStringList &args, ProjectAccessOptions &options)
{
    // The index moves on only past arguments that stay; after a removal the next one already
    // stands at i. "--wait 5 sites" thus shrinks to "sites" with i still 0.
    for (int i = 0; i < args.size();) {
        const QString a = args[i];
        if (a == QLatin1String("--"))
            break;
        if (a == kAcceptChanges) {
            options.acceptChanges = true;
            args.removeAt(i);
            continue;
        }
        QString value;
        if (a == kWait) {
            if (i + 1 >= args.size())
                return QStringLiteral("--wait needs a value");
            value = args[i + 1];
            args.remove(i, 2);
        } else if (a.startsWith(kWait + QLatin1Char('='))) {
            value = a.mid(kWait.size() + 1);
            args.removeAt(i);
        } else {
            ++i;
            continue;
        }
        bool ok = false;
        const int seconds = value.toInt(&ok, 10);
        // The upper limit is one day. It also keeps waitMsecs() well within an int: 86400 * 1000
        // is 86,400,000.
        if (!ok || seconds < 0 || seconds > 86400)
            return QStringLiteral("--wait takes a whole number of seconds from 0 to 86400");
        options.waitSeconds = seconds;
    }
    return QString();
}

bool commandChangesProject(const QString &command)
{
    // A command not listed counts as changing the file and gets the stronger lock, so a new
    // command that only reads has to be added here to let others work beside it.
    static const QStringList readOnly = {QStringLiteral("sites"),      QStringLiteral("users"),
                                         QStringLiteral("htpasswd"),   QStringLiteral("export-csv"),
                                         QStringLiteral("export-html"), QStringLiteral("upload"),
                                         QStringLiteral("verify"),     QStringLiteral("sync")};
    return !readOnly.contains(command);
}

QStringList ProjectAccess::storageChanges(const Document &doc, const QString &password)
{
    QStringList changes;
    for (const StorageIssue &issue : findStorageIssues(doc, password)) {
        // Blocking issues are left out because Session::write() refuses them before it gets here,
        // and --accept-changes cannot override that.
        if (issue.blocking())
            continue;
        changes << storageIssueText(issue);
    }
    return changes;
}

QString ProjectAccess::checkStorageChanges(const Document &doc, const QString &password) const
{
    const QStringList changes = storageChanges(doc, password);
    if (changes.isEmpty())
        return QString();
    if (!m_options.acceptChanges)
        return QStringLiteral("saving would change %1; nothing was saved (give --accept-changes to save anyway)")
            .arg(changes.join(QLatin1String(", ")));
    for (const QString &change : changes)
        printError(QStringLiteral("quillgate-cli: changed on saving: ") + change);
    return QString();
}

QStringList damagedPasswordLines(const QList<DamagedPasswordEntry> &damaged)
{
    QStringList lines;
    for (const DamagedPasswordEntry &d : damaged) {
        // The field name is tested first, so an FTP password is reported as such whatever its user
        // holds; only after that does an empty user select the message about the site.
        if (d.field == QLatin1String("SitePassword"))
            lines << QStringLiteral("the FTP password of site \"%1\" could not be read; set it again").arg(d.site);
        else if (d.user.isEmpty())
            lines << QStringLiteral("the password of site \"%1\" could not be read").arg(d.site);
        else
            lines << QStringLiteral("the password of user \"%1\" of site \"%2\" could not be read; set it again "
                                    "before its .htpasswd is written")
                         .arg(d.user, d.site);
    }
    return lines;
}

} // namespace qg::cli
