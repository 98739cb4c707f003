// quillgate-cli: the listings of sites and users.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/session.h"
#include "model/clock.h"
#include "model/document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace qg::cli {
namespace {

// The site's FTP settings as JSON; null for a site without them. The password is never listed.
QJsonValue ftpJson(const Record &site) {
    // The flag decides, not the host: a site with FTP settings but an empty address still gives an
    // object, with an empty host.
    if (!site.ftpSettings)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("host"), site.siteAddr},
                       {QStringLiteral("port"), site.sitePort},
                       {QStringLiteral("user"), site.siteUser},
                       {QStringLiteral("remoteDir"), site.siteRemoteDir}};
}

// A value for which isoDate gives no text becomes null, so a reader of the JSON never meets an
// empty string as a date.
QJsonValue dateJson(DateTime value) {
    const QString day = isoDate(value);
    return day.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(day);
}

// Wraps the array in an object under the given key, as in {"users": [...]}. With no items it still
// prints a complete document with an empty array. Escaping runs on the finished text, after Qt has
// done the JSON quoting.
int printJson(const QString &key, const QJsonArray &items) {
    out() << escapeJsonControls(QString::fromUtf8(QJsonDocument(QJsonObject{{key, items}}).toJson(QJsonDocument::Indented)));
    return kExitOk;
}

// Prints one row per site, or collects the same sites into an array that is printed at the end.
int listSites(Args &a, Session &session) {
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const bool json = a.has(QStringLiteral("--json"));
    QJsonArray items;
    // The day is read once, so a run that crosses midnight still judges every user by the same
    // date.
    const QDate today = Clock::today();
    for (int i = 0; i < doc.siteCount(); ++i) {
        const Node *site = doc.site(i);
        int active = 0;
        // isActive adds 1 or 0, so active ends as a count from 0 to childCount().
        for (int u = 0; u < site->childCount(); ++u)
            active += isActive(site->child(u)->data, today);
        if (json) {
            items.append(QJsonObject{{QStringLiteral("name"), site->data.name},
                                     {QStringLiteral("users"), site->childCount()},
                                     {QStringLiteral("activeUsers"), active},
                                     {QStringLiteral("localDir"), site->data.localDir},
                                     {QStringLiteral("ftp"), ftpJson(site->data)}});
            continue;
        }
        // The column is never left empty: "-" stands both for a site without FTP settings and for
        // one whose host is blank. A site Main with 3 users, 2 of them active and no FTP prints
        // Main, 3, 2 and "-", separated by tabs.
        const QString host =
            site->data.ftpSettings && !site->data.siteAddr.isEmpty() ? site->data.siteAddr : QStringLiteral("-");
        out() << escapeField(site->data.name) << '\t' << site->childCount() << '\t' << active << '\t'
              << escapeField(host) << '\n';
    }
    // Only the JSON form has anything left to print here; the text rows went out inside the loop.
    return json ? printJson(QStringLiteral("sites"), items) : kExitOk;
}

// Lists users one per row or as JSON, narrowed by site, by expiry or by both. Filters are settled
// before the loop, so a bad value or an unknown site prints no partial list.
int listUsers(Args &a, Session &session) {
    // Stays unset when the option is absent, which differs from 0: unset lists users in any state,
    // while 0 lists only active ones expiring today. With 7 on 1 March, expiry dates up to and
    // including 8 March are listed.
    std::optional<int> within;
    if (a.has(QStringLiteral("--expiring-within"))) {
        bool ok = false;
        const QString text = a.value(QStringLiteral("--expiring-within"));
        const int days = text.toInt(&ok, 10);
        // The conversion would accept "+5", so a leading plus sign is refused separately.
        if (!ok || days < 0 || days > 100000 || text.startsWith(u'+'))
            return usage(QStringLiteral("--expiring-within takes a number of days from 0 to 100000"));
        within = days;
    }
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    // A null pointer alone could mean that no site was asked for or that none was found. This flag
    // tells the two apart, so a mistyped name gives an error and not the full list.
    const bool onlyOne = a.has(QStringLiteral("--site"));
    const Node *only = onlyOne ? findSite(doc, a.value(QStringLiteral("--site"))) : nullptr;
    if (onlyOne && !only)
        return unknownSite(a.value(QStringLiteral("--site")));
    const bool showPasswords = a.has(QStringLiteral("--show-passwords"));
    const bool json = a.has(QStringLiteral("--json"));
    QJsonArray items;
    const QDate today = Clock::today();
    for (int i = 0; i < doc.siteCount(); ++i) {
        const Node *site = doc.site(i);
        // Nodes are compared, not names, so if two sites share a name only the one findSite
        // returned is listed.
        if (only && site != only)
            continue;
        for (int u = 0; u < site->childCount(); ++u) {
            const Record &d = site->child(u)->data;
            // Active users whose last day falls within the days given (today counts as day 0).
            if (within &&
                (!isActive(d, today) || d.neverExpires || dateTimeToDate(d.expiresOn) > today.addDays(*within)))
                continue;
            // Disabled is tested first, so a user who is both disabled and expired is shown as
            // disabled.
            const QString state = d.disabled            ? QStringLiteral("disabled")
                                  : isExpired(d, today) ? QStringLiteral("expired")
                                                        : QStringLiteral("active");
            if (json) {
                // The enabled key tells what state can hide: an expired user who was not disabled
                // has state "expired" and enabled true. For expires, neverExpires is looked at
                // first, because the stored date has no meaning for such a user.
                QJsonObject item{
                    {QStringLiteral("site"), site->data.name},
                    {QStringLiteral("username"), d.username},
                    {QStringLiteral("state"), state},
                    {QStringLiteral("enabled"), !d.disabled},
                    {QStringLiteral("expires"), d.neverExpires ? QJsonValue(QJsonValue::Null) : dateJson(d.expiresOn)},
                    {QStringLiteral("created"), dateJson(d.createdOn)},
                    {QStringLiteral("displayName"), d.name},
                    {QStringLiteral("email"), d.email},
                    {QStringLiteral("notes"), d.comments}};
                // The key is left out altogether unless asked for, so a missing password key does
                // not mean an empty password.
                if (showPasswords)
                    item.insert(QStringLiteral("password"), shownPassword(d));
                items.append(item);
                continue;
            }
            // Text that users typed goes through escapeField before it is placed between tabs; the
            // state and the dates are produced by the program and are written as they are.
            out() << escapeField(site->data.name) << '\t' << escapeField(d.username) << '\t' << state << '\t'
                  << (d.neverExpires ? QStringLiteral("never") : isoDate(d.expiresOn)) << '\t' << isoDate(d.createdOn)
                  << '\t' << escapeField(d.name) << '\t' << escapeField(d.email);
            // The password comes last so that the other columns keep their positions with and
            // without the option.
            if (showPasswords)
                out() << '\t' << escapeField(shownPassword(d));
            out() << '\n';
        }
    }
    return json ? printJson(QStringLiteral("users"), items) : kExitOk;
}

} // namespace

// Both commands take only the file as a positional argument. The column order and the JSON keys
// described in the help are what scripts read, so a change in a handler must be made in its help
// text too.
QList<Command> listingCommands() {
    const auto s = optionSet;
    return {
        {"sites", s({}), s({"--json"}), 1, 1, listSites,
         "sites FILE [--json]\n  One line per site: name, users, active users, FTP host or \"-\".\n"
         "  --json prints one JSON document instead: {\"sites\": [...]}, each site with name,\n"
         "  users, activeUsers, localDir and ftp (null, or host, port, user and remoteDir).\n"},
        {"users", s({"--site", "--expiring-within"}), s({"--show-passwords", "--json"}), 1, 1, listUsers,
         "users FILE [--site NAME] [--expiring-within DAYS] [--show-passwords] [--json]\n"
         "  One line per user: site, user name, state (active, disabled or expired),\n"
         "  expires (YYYY-MM-DD or never), created (YYYY-MM-DD), name, e-mail, and with\n"
         "  --show-passwords the password last.\n"
         "  --expiring-within lists only active users whose expiry date is at most DAYS days\n"
         "  from today (0: expiring today).\n"
         "  --json prints one JSON document instead: {\"users\": [...]}, each user with site,\n"
         "  username, state, enabled, expires (YYYY-MM-DD, or null for never), created,\n"
         "  displayName, email, notes, and with --show-passwords password.\n"},
    };
}

} // namespace qg::cli
