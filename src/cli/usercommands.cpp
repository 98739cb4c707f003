// quillgate-cli: adding, changing, moving and removing users.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/session.h"
#include "model/clock.h"
#include "model/document.h"

#include <algorithm>
#include <optional>

namespace qg::cli {
namespace {

// The rules the user dialog applies to a user name; returns an exit code (0 when fine).
int checkUserName(const QString &username, const AppSettings &settings) {
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // here when a new problem is added. Until it is handled, such a value would fall through to
    // kExitOk and the name would be accepted.
    switch (userNameProblem(username, settings.options.allowColonUsername)) {
    case UserNameProblem::None: break;
    case UserNameProblem::Empty: return usage(QStringLiteral("the user name must not be empty"));
    case UserNameProblem::LineBreak: return usage(QStringLiteral("the user name must not hold line breaks"));
    // Whether a colon is allowed depends on the preferences, so it is the name's fault, not the call's.
    case UserNameProblem::Colon: return fail(QStringLiteral("the user name must not hold a colon"));
    }
    return kExitOk;
}

std::optional<QDate> parseDay(const QString &text) {
    // ISO parsing alone would let a time follow the date: "2025-03-01T10:00" yields a valid day,
    // but its 16 characters fail the length test. An impossible day such as 2025-02-30 is invalid
    // and fails the first test.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid() || text.size() != 10)
        return std::nullopt;
    return day;
}

// Each test adds 0 or 1, so the sum runs from 0 to 3. addUser demands exactly 1; editUser allows
// 0, which keeps the old password.
int passwordSourceCount(const Args &a) {
    return a.has(QStringLiteral("--password-file")) + a.has(QStringLiteral("--password-stdin")) +
           a.has(QStringLiteral("--generate"));
}

// The new password from whichever source was given; returns an exit code (0 when read).
int readNewPassword(const Args &a, const QString &username, const AppSettings &settings, QString &password) {
    // Callers must have made sure that exactly one source was given. The last branch does not test
    // for --generate, so a call with no source at all would quietly produce a generated password.
    if (a.has(QStringLiteral("--password-file"))) {
        QString error;
        const auto pw = readSecretFile(a.value(QStringLiteral("--password-file")), &error);
        if (!pw)
            return fail(error);
        password = *pw;
    } else if (a.has(QStringLiteral("--password-stdin"))) {
        const auto pw = readSecretLine(QStringLiteral("Password for %1: ").arg(username), true);
        if (!pw)
            return fail(QStringLiteral("no password on standard input"));
        password = *pw;
    } else {
        password = generatedPassword(settings.options);
    }
    // One test for all three sources: it catches an empty file, an empty line and a generator that
    // returned nothing.
    if (password.isEmpty())
        return fail(QStringLiteral("the password must not be empty"));
    return kExitOk;
}

// Returns a list because a site can hold the same name more than once, through --allow-duplicate.
// Names are compared exactly, so "Ann" does not match "ann". The nodes still belong to the
// document and are valid only until they are deleted.
QList<Node *> usersNamed(const Node *site, const QString &username) {
    QList<Node *> found;
    for (int i = 0; i < site->childCount(); ++i)
        if (site->child(i)->data.username == username)
            found.append(site->child(i));
    return found;
}

// Shared by editUser and collectUsers, so that edit, delete and move report a missing user in the
// same words.
int noSuchUser(const Node *site, const QString &username) {
    return fail(QStringLiteral("site \"%1\" has no user named \"%2\"").arg(site->data.name, username));
}

int alreadyThere(const Node *site, const QString &username) {
    return fail(QStringLiteral("site \"%1\" already has a user named \"%2\"").arg(site->data.name, username));
}

// The name and expiry are checked before the file is opened, and the password is read only after
// the site was found and the name is known to be acceptable. Nobody is asked for a password that
// would then be thrown away because of a duplicate. The node is created last, when only the save
// can still fail.
int addUser(Args &a, Session &session) {
    if (passwordSourceCount(a) != 1)
        return usage(QStringLiteral("add-user needs exactly one of --password-file, --password-stdin, --generate"));
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("add-user needs --site NAME"));
    // The two are names for one field, so giving both would leave one of the values ignored.
    if (a.has(QStringLiteral("--name")) && a.has(QStringLiteral("--display-name")))
        return usage(QStringLiteral("give at most one of --name and --display-name"));
    const QString username = a.positional()[1];
    const AppSettings settings = loadAppSettings();
    if (int rc = checkUserName(username, settings))
        return rc;

    // An invalid date until --expires supplies one; never guards it, so it is not converted below
    // while it is unset.
    QDate expires;
    bool never = true;
    if (a.has(QStringLiteral("--expires"))) {
        const QString e = a.value(QStringLiteral("--expires"));
        // "never" gives the same result as leaving the option out. The word is matched exactly:
        // "Never" goes on to parseDay and is refused.
        if (e != QLatin1String("never")) {
            const auto day = parseDay(e);
            if (!day)
                return usage(QStringLiteral("--expires takes YYYY-MM-DD or never"));
            expires = *day;
            never = false;
        }
    }

    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.value(QStringLiteral("--site")), doc, site))
        return rc;
    // A second line for the same name in .htpasswd would make the server's choice arbitrary.
    if (!a.has(QStringLiteral("--allow-duplicate")) && !usersNamed(site, username).isEmpty())
        return fail(QStringLiteral("site \"%1\" already has a user named \"%2\" (edit-user changes it; "
                                   "--allow-duplicate adds another)")
                        .arg(site->data.name, username));

    QString password;
    if (int rc = readNewPassword(a, username, settings, password))
        return rc;

    // A reference into the new node, so the assignments below fill in the document directly.
    Record &u = doc.addUserNode(site)->data;
    u.username = username;
    u.password = password;
    u.name = a.value(a.has(QStringLiteral("--name")) ? QStringLiteral("--name") : QStringLiteral("--display-name"));
    u.email = a.value(QStringLiteral("--email"));
    u.comments = a.value(QStringLiteral("--notes"));
    u.disabled = a.has(QStringLiteral("--disabled"));
    u.neverExpires = never;
    // The two expiry fields have to agree: 0 goes with neverExpires, a real date with its
    // opposite. editUser keeps to the same pairing.
    u.expiresOn = never ? 0 : dateToDateTime(expires);
    u.createdOn = dateToDateTime(Clock::today());
    if (int rc = session.save(doc))
        return rc;
    // Printed after the save, so a password appears on standard output only if it is the one in
    // the file. After a failed save a script reading the output gets nothing it could mistake for
    // a working password.
    if (a.has(QStringLiteral("--generate")))
        out() << password << '\n';
    return kExitOk;
}

// Conflicts between options are settled before the file is opened, and the user is found and the
// new name checked before a password is read. The fields are changed only after all of that, each
// by its own option, so fields without an option keep their stored values, createdOn among them.
int editUser(Args &a, Session &session) {
    static const QStringList changes = {
        QStringLiteral("--rename"),   QStringLiteral("--password-file"), QStringLiteral("--password-stdin"),
        QStringLiteral("--generate"), QStringLiteral("--enable"),        QStringLiteral("--disable"),
        QStringLiteral("--expires"),  QStringLiteral("--never-expires"), QStringLiteral("--display-name"),
        QStringLiteral("--email"),    QStringLiteral("--notes")};
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("edit-user needs --site NAME"));
    if (std::none_of(changes.begin(), changes.end(), [&](const QString &opt) { return a.has(opt); }))
        return usage(QStringLiteral("edit-user needs at least one change (see 'quillgate-cli edit-user --help')"));
    // The individual conflicts are tested separately from the list above, which only establishes
    // that some change was asked for.
    if (passwordSourceCount(a) > 1)
        return usage(QStringLiteral("give at most one of --password-file, --password-stdin, --generate"));
    if (a.has(QStringLiteral("--enable")) && a.has(QStringLiteral("--disable")))
        return usage(QStringLiteral("give at most one of --enable and --disable"));
    if (a.has(QStringLiteral("--expires")) && a.has(QStringLiteral("--never-expires")))
        return usage(QStringLiteral("give at most one of --expires and --never-expires"));
    std::optional<QDate> expires;
    // expires is assigned within the condition. It stays unset when the option is absent, and that
    // is what the later test relies on to leave the expiry alone. Unlike in addUser, the word
    // "never" is not accepted, because --never-expires exists for it.
    if (a.has(QStringLiteral("--expires")) && !(expires = parseDay(a.value(QStringLiteral("--expires")))))
        return usage(QStringLiteral("--expires takes YYYY-MM-DD (or use --never-expires)"));
    const QString username = a.positional()[1];
    const AppSettings settings = loadAppSettings();
    const bool rename = a.has(QStringLiteral("--rename"));
    // Meaningful only while rename is true; each use below tests that first.
    const QString newName = a.value(QStringLiteral("--rename"));
    if (rename)
        if (int rc = checkUserName(newName, settings))
            return rc;

    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.value(QStringLiteral("--site")), doc, site))
        return rc;
    const QList<Node *> found = usersNamed(site, username);
    if (found.isEmpty())
        return noSuchUser(site, username);
    // With several users of one name there is no way to tell which is meant, so none is changed.
    // Two users named ann give a size of 2 and end here.
    if (found.size() > 1)
        return fail(QStringLiteral("site \"%1\" has %2 users named \"%3\"; delete-user removes them all")
                        .arg(site->data.name)
                        .arg(found.size())
                        .arg(username));
    Record &u = found.first()->data;
    // The first comparison matters when the new name equals the old one: ann renamed to ann would
    // otherwise find herself and be refused.
    if (rename && newName != username && !usersNamed(site, newName).isEmpty())
        return alreadyThere(site, newName);

    QString password;
    const bool newPassword = passwordSourceCount(a) == 1;
    // The name passed on is the one the user will have afterwards, so a prompt on standard input
    // shows the new name in a combined rename and password change.
    if (newPassword)
        if (int rc = readNewPassword(a, rename ? newName : username, settings, password))
            return rc;

    if (rename)
        u.username = newName;
    if (newPassword)
        u.password = password;
    if (a.has(QStringLiteral("--enable")))
        u.disabled = false;
    if (a.has(QStringLiteral("--disable")))
        u.disabled = true;
    // Setting a date must also clear neverExpires, or the record would hold a date and the mark
    // that it has none.
    if (expires) {
        u.neverExpires = false;
        u.expiresOn = dateToDateTime(*expires);
    }
    if (a.has(QStringLiteral("--never-expires"))) {
        u.neverExpires = true;
        u.expiresOn = 0;
    }
    // For the text fields the test is whether the option was given, so an empty value clears the
    // field while a missing option keeps it.
    if (a.has(QStringLiteral("--display-name")))
        u.name = a.value(QStringLiteral("--display-name"));
    if (a.has(QStringLiteral("--email")))
        u.email = a.value(QStringLiteral("--email"));
    if (a.has(QStringLiteral("--notes")))
        u.comments = a.value(QStringLiteral("--notes"));
    if (int rc = session.save(doc))
        return rc;
    // As in addUser, the generated password is shown only once it has been saved.
    if (a.has(QStringLiteral("--generate")))
        out() << password << '\n';
    return kExitOk;
}

// Every user of the site with one of the names; fails, changing nothing, when a name has none.
int collectUsers(const Args &a, const Node *site, QList<Node *> &users) {
    // The first positional argument is FILE, so the names start at index 1: "project ann bob"
    // gives ann and bob. On failure users may already hold the nodes of earlier names, so callers
    // must return without using the list.
    const QStringList names = a.positional().mid(1);
    for (const QString &name : names) {
        const QList<Node *> found = usersNamed(site, name);
        if (found.isEmpty())
            return noSuchUser(site, name);
        // A name can match several nodes, and all are taken. The test for nodes already listed
        // covers a name typed twice: "ann ann" would otherwise list the same node twice, and
        // deleteUsers would delete it a second time.
        for (Node *n : found)
            if (!users.contains(n))
                users.append(n);
    }
    return kExitOk;
}

// Collecting comes before deleting, so an unknown name ends the command while the document is
// still whole.
int deleteUsers(Args &a, Session &session) {
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("delete-user needs --site NAME"));
    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.value(QStringLiteral("--site")), doc, site))
        return rc;
    QList<Node *> users;
    if (int rc = collectUsers(a, site, users))
        return rc;
    // Runs over the collected list, not over the site's children, whose positions shift as nodes
    // are removed. Each pointer in the list is dead once its turn has passed.
    for (Node *n : std::as_const(users))
        doc.deleteNode(n);
    return session.save(doc);
}

int moveUsers(Args &a, Session &session) {
    if (!a.has(QStringLiteral("--site")) || !a.has(QStringLiteral("--to")))
        return usage(QStringLiteral("move-user needs --site NAME and --to NAME"));
    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.value(QStringLiteral("--site")), doc, site))
        return rc;
    // The target is looked up in the document that is already open, so both sites must be in the
    // same project file.
    Node *target = findSite(doc, a.value(QStringLiteral("--to")));
    if (!target)
        return unknownSite(a.value(QStringLiteral("--to")));
    // Without this test the users would find themselves in the target below, and the error would
    // wrongly speak of a name clash.
    if (target == site)
        return usage(QStringLiteral("--to names the site the users are in"));
    QList<Node *> users;
    if (int rc = collectUsers(a, site, users))
        return rc;
    // All names are compared with the target before the first move, so a clash on the last user
    // does not leave the earlier ones moved. Two users of the same name in the source site do not
    // block each other: neither is in the target yet, and both are moved.
    for (const Node *n : std::as_const(users))
        if (!usersNamed(target, n->data.username).isEmpty())
            return alreadyThere(target, n->data.username);
    // Each node is appended in turn, so the order in the target follows the names as typed: "bob
    // ann" puts bob before ann, even if ann came first in the old site.
    for (Node *n : std::as_const(users))
        doc.moveTo(n, target, AttachMode::AddChildLast);
    return session.save(doc);
}

} // namespace

// For delete-user and move-user the minimum of 2 stands for FILE and at least one name, and 1 <<
// 20, or 1048576, is in practice no upper limit. addUser and editUser read exactly one name from
// positional()[1], hence 2 and 2. Options that must be present, such as --site, are checked in the
// handlers, as the table only says what is allowed.
QList<Command> userCommands() {
    const auto s = optionSet;
    return {
        {"add-user", s({"--site", "--password-file", "--name", "--display-name", "--email", "--notes", "--expires"}),
         s({"--password-stdin", "--generate", "--disabled", "--allow-duplicate"}), 2, 2, addUser,
         "add-user FILE --site NAME USERNAME (--password-file F | --password-stdin | --generate)\n"
         "         [--display-name TEXT] [--email TEXT] [--notes TEXT] [--expires YYYY-MM-DD|never]\n"
         "         [--disabled] [--allow-duplicate]\n"
         "  Adds a user to the site, created today, never expiring unless --expires says.\n"
         "  --generate makes a password with the preferences' generator settings and prints it.\n"
         "  A name the site already has is refused unless --allow-duplicate. --name is the\n"
         "  same as --display-name.\n"},
        {"edit-user", s({"--site", "--rename", "--password-file", "--expires", "--display-name", "--email", "--notes"}),
         s({"--password-stdin", "--generate", "--enable", "--disable", "--never-expires"}), 2, 2, editUser,
         "edit-user FILE --site SITE USERNAME [--rename NEW]\n"
         "          [--password-file F | --password-stdin | --generate] [--enable | --disable]\n"
         "          [--expires YYYY-MM-DD | --never-expires] [--display-name TEXT] [--email TEXT]\n"
         "          [--notes TEXT]\n"
         "  Changes what is given and keeps the rest. --generate prints the new password.\n"
         "  Refused when the site has no user of that name or more than one, and when --rename\n"
         "  gives a name the site already has.\n"},
        {"delete-user", s({"--site"}), s({}), 2, 1 << 20, deleteUsers,
         "delete-user FILE --site SITE USERNAME...\n"
         "  Removes every user of the site with one of the names. Nothing is removed when a\n"
         "  name has no user.\n"},
        {"move-user", s({"--site", "--to"}), s({}), 2, 1 << 20, moveUsers,
         "move-user FILE --site SITE USERNAME... --to SITE\n"
         "  Moves every user of the site with one of the names to the end of the other site.\n"
         "  Nothing moves when a name has no user or the other site already has that name.\n"},
    };
}

} // namespace qg::cli
