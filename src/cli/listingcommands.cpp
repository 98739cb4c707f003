// quillgate-cli: the listings of sites and users.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/session.h"
#include "model/clock.h"
#include "model/document.h"

namespace qg::cli {
namespace {

int listSites(Args &a, Session &session) {
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QDate today = Clock::today();
    for (int i = 0; i < doc.siteCount(); ++i) {
        const Node *site = doc.site(i);
        int active = 0;
        for (int u = 0; u < site->childCount(); ++u)
            active += isActive(site->child(u)->data, today);
        const QString host =
            site->data.ftpSettings && !site->data.siteAddr.isEmpty() ? site->data.siteAddr : QStringLiteral("-");
        out() << escapeField(site->data.name) << '\t' << site->childCount() << '\t' << active << '\t'
              << escapeField(host) << '\n';
    }
    return kExitOk;
}

int listUsers(Args &a, Session &session) {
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
            const QString state = d.disabled            ? QStringLiteral("disabled")
                                  : isExpired(d, today) ? QStringLiteral("expired")
                                                        : QStringLiteral("active");
            out() << escapeField(site->data.name) << '\t' << escapeField(d.username) << '\t' << state << '\t'
                  << (d.neverExpires ? QStringLiteral("never") : isoDate(d.expiresOn)) << '\t' << isoDate(d.createdOn)
                  << '\t' << escapeField(d.name) << '\t' << escapeField(d.email);
            if (showPasswords)
                out() << '\t' << escapeField(d.password);
            out() << '\n';
        }
    }
    return kExitOk;
}

} // namespace

QList<Command> listingCommands() {
    const auto s = optionSet;
    return {
        {"sites", s({}), s({}), 1, 1, listSites,
         "sites FILE\n  One line per site: name, users, active users, FTP host or \"-\".\n"},
        {"users", s({"--site"}), s({"--show-passwords"}), 1, 1, listUsers,
         "users FILE [--site NAME] [--show-passwords]\n  One line per user: site, user name, state (active, "
         "disabled or expired),\n  expires (YYYY-MM-DD or never), created (YYYY-MM-DD), name, e-mail, and with\n"
         "  --show-passwords the password last.\n"},
    };
}

} // namespace qg::cli
