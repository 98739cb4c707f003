/*
 * Fills a main window's document with a fixed set of sites and users and reads usernames back as
 * plain lists that a test can compare. fillSample() creates the users through addUser() and
 * settles the window once they are all in. Dates are counted from kToday, not from the system
 * clock. visibleUsers() and userOrder() then report what is shown and how a site's users are
 * ordered.
 */
#pragma once
// The sample the list tests share: two sites whose users the search, the filters and the sort tell
// apart, on a fixed day.
#include "model/clock.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreemodel.h"
#include "uitesthelpers.h"

#include <QStringList>

namespace qgtest {

using namespace qg;

inline const QDate kToday(2026, 3, 10);

// fillSample() fills this by position, so a field moved or inserted here would shift the values
// there without a compile error in most cases.
struct UserFields {
    QString username, password, name, email, comments;
    bool disabled = false;
    int expiresIn = 0; // days from today; 0 never expires
};

inline Node *addUser(Document *doc, Node *site, const UserFields &u) {
    Node *n = doc->addUserNode(site);
    n->data.username = u.username;
    n->data.password = u.password;
    n->data.name = u.name;
    n->data.email = u.email;
    n->data.comments = u.comments;
    n->data.disabled = u.disabled;
    // Zero means no expiry, so this helper cannot express "expires today". -1 gives 9 March 2026,
    // one day before kToday.
    n->data.neverExpires = u.expiresIn == 0;
    n->data.expiresOn = u.expiresIn ? dateToDateTime(kToday.addDays(u.expiresIn)) : 0;
    n->data.createdOn = dateToDateTime(kToday.addDays(-10));
    return n;
}

// Two sites with users that the search and the filters tell apart.
inline void fillSample(MainWindow &w) {
    Document *doc = w.document();
    // Relies on the window's document already having a first site; the other two are added behind
    // it, and Site C stays without users.
    Node *a = doc->site(0);
    doc->addSite(QStringLiteral("Site B"));
    doc->addSite(QStringLiteral("Site C"));
    Node *b = doc->site(1);
    // The letters "ann" turn up in a different place from user to user: in this username, in bob's
    // password, in carl's comment and, in capitals, in ANNE.
    addUser(doc, a, {QStringLiteral("joanna"), QStringLiteral("pw1"), QStringLiteral("Joanna V"), {}, {}});
    addUser(doc, a, {QStringLiteral("bob"), QStringLiteral("xann"), QStringLiteral("Bob"), {}, {}});
    addUser(doc, a, {QStringLiteral("carl"), QStringLiteral("pw3"), {}, {}, QStringLiteral("Annual contract"), true});
    addUser(doc, b, {QStringLiteral("ANNE"), QStringLiteral("pw4"), {}, QStringLiteral("anne@b.org"), {}});
    addUser(doc, b, {QStringLiteral("dave"), QStringLiteral("pw5"), {}, {}, {}, false, -1}); // expired
    addUser(doc, b, {QStringLiteral("\u00C9mile"), QStringLiteral("pw6"), {}, {}, {}});
    settleSample(w);
}

inline QStringList visibleUsers(const MainWindow &w) {
    QStringList names;
    Document *doc = w.document();
    // A user counts when the node is marked visible and the tree model also has an index for it.
    // The names come in document order, site by site.
    for (int s = 0; s < doc->siteCount(); ++s)
        for (int u = 0; u < doc->site(s)->childCount(); ++u)
            if (doc->site(s)->child(u)->visible() &&
                testAccess(w).treeModel()->indexOf(doc->site(s)->child(u)).isValid())
                names.append(doc->site(s)->child(u)->data.username);
    return names;
}

// Ignores visibility, so filtered-out users are listed too.
inline QStringList userOrder(Node *site) {
    QStringList names;
    for (int u = 0; u < site->childCount(); ++u)
        names.append(site->child(u)->data.username);
    return names;
}


} // namespace qgtest
