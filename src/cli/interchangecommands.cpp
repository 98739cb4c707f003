// quillgate-cli: .htpasswd output, exports and imports.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/secret.h"
#include "cli/session.h"
#include "interchange/export.h"
#include "interchange/htpasswd.h"
#include "interchange/import.h"
#include "model/document.h"

#include <QSet>
#include <cstdio>

namespace qg::cli {
namespace {

// Moves users between a project file and other formats: .htpasswd and the CSV and HTML exports on
// the way out, CSV, .htpasswd and plain text on the way in. Exports open the document, build the
// bytes and write them to a file or to standard output, without saving the project. Imports first
// parse the input into a PreparedImport, which applyPrepared narrows to one site if asked, applies
// to the document and passes to importResult. The project is saved there and only for a completed
// import.
int writeHtpasswd(Args &a, Session &session) {
    if (!a.has(QStringLiteral("--site")))
        return usage(QStringLiteral("htpasswd needs --site NAME"));
    HtpasswdOptions options;
    // The cost is checked before the project is opened, so a bad number fails early.
    if (int rc = readCost(a, options.cost))
        return rc;
    Document doc;
    Node *site = nullptr;
    if (int rc = session.openSite(a.positional()[0], a.value(QStringLiteral("--site")), doc, site))
        return rc;
    // A missing -o and "-o -" both fall through to standard output.
    if (a.has(QStringLiteral("-o")) && a.value(QStringLiteral("-o")) != QLatin1String("-")) {
        const HtpasswdResult r = exportHtPasswdFile(site, a.value(QStringLiteral("-o")), options);
        return r.ok() ? kExitOk : fail(r.error);
    }
    const HtpasswdResult r = buildHtPasswd(site, options);
    if (!r.ok())
        return fail(r.error);
    // The stream from out() has its own buffer, so it is flushed before bytes go to stdout
    // directly; otherwise earlier text could come out after them. Writing the bytes raw keeps them
    // as they were built.
    out().flush();
    std::fwrite(r.bytes.constData(), 1, size_t(r.bytes.size()), stdout);
    // Output may still sit in the C library's buffer, so a failure such as a full disk may show
    // only at this flush.
    return std::fflush(stdout) == 0 ? kExitOk : fail(QStringLiteral("cannot write to standard output"));
}

// The html flag picks the format for the message, the builder and the file writer. Unlike
// htpasswd, these exports need -o even for standard output, which has to be asked for with "-".
int exportUsers(Args &a, Session &session, bool html) {
    if (!a.has(QStringLiteral("-o")))
        return usage(
            QStringLiteral("%1 needs -o OUT").arg(html ? QLatin1String("export-html") : QLatin1String("export-csv")));
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString target = a.value(QStringLiteral("-o"));
    if (target == QLatin1String("-")) {
        const LocaleFormat format = LocaleFormat::system();
        QByteArray bytes = html ? buildHtmlExport(doc, format) : buildCsvExport(doc, format);
        // Standard output is often a terminal: a value's escape sequence must not reach it raw.
        // The CSV keeps its line structure (CR LF, and line breaks inside quoted values).
        if (!html)
            bytes = escapeCsvControls(QString::fromUtf8(bytes)).toUtf8();
        out().flush();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : fail(QStringLiteral("cannot write to standard output"));
    }
    const InterchangeResult r = html ? exportHtmlFile(doc, target) : exportCsvFile(doc, target);
    return r ? kExitOk : fail(r.error);
}

// Turns the saved preferences into what the import code needs: a password generator, the sort
// order and the rule on colons in user names.
ImportContext importContext(const AppSettings &settings) {
    ImportContext ctx;
    const QuillgateOptions options = settings.options;
    // The options are captured by value because the function outlives the settings: callers pass a
    // temporary from loadAppSettings(), and a captured reference would dangle once the context is
    // returned.
    ctx.generatePassword = [options] { return generatedPassword(options); };
    ctx.sort.column = settings.sortColumn;
    ctx.sort.order = settings.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    ctx.allowColonInUsername = settings.options.allowColonUsername;
    return ctx;
}

// Turns the outcome of an import into messages and an exit code. Lines that were skipped do not
// make the import fail: they are reported and the rest is saved.
int importResult(const ImportResult &r, const QString &in, Session &session, Document &doc) {
    switch (r.status) {
    case ImportResult::Imported:
        if (r.skippedLines > 0)
            printError(QStringLiteral("quillgate-cli: %1: %2").arg(in, importSkippedLinesNotice(r.skipped)));
        return session.save(doc);
    case ImportResult::ReadFailed:
        return fail(QStringLiteral("%1: %2").arg(in, r.error));
    case ImportResult::Refused:
        // The line breaks are taken out of the stock text so that the message stays on one line,
        // and the specific error is added only when there is one.
        return fail(
            QStringLiteral("%1: %2 %3")
                .arg(in, csvRefusedInstruction(),
                     csvRefusedContent().replace(QLatin1String("\r\n"), QString()) +
                         (r.error.isEmpty() ? QString() : QLatin1Char(' ') + r.error)));
    case ImportResult::Stopped:
        // The project file is left as it was: a half import is not saved.
        return fail(QStringLiteral("%1: %2; nothing was imported").arg(in, r.error));
    }
    // Each case above returns; this covers a status value outside them.
    return kExitError;
}

// An import into an existing site (--site): every user goes there, and names the site already
// has, or that came earlier in the same file, are left out, so running the same import again
// adds nothing. Returns an exit code (0 when the site is there).
int intoSite(const Args &a, const Document &doc, PreparedImport &prepared, Node *&site, int &skipped) {
    site = findSite(doc, a.value(QStringLiteral("--site")));
    if (!site)
        return unknownSite(a.value(QStringLiteral("--site")));
    // The groups hold indexes into prepared.users, so joining them moves no user: groups {0, 1}
    // and {2} become one group {0, 1, 2} under the site's own name.
    PreparedImport::SiteGroup merged{site->data.name, {}};
    for (const PreparedImport::SiteGroup &group : prepared.groups)
        merged.users.insert(merged.users.end(), group.users.begin(), group.users.end());
    // Two groups that are each in order need not be in order once joined: a, c followed by b, d
    // gives a, c, b, d. A single group keeps its flag.
    if (prepared.groups.size() > 1)
        prepared.sorted = false;
    // Names are compared exactly, so "Ann" and "ann" count as two users.
    QSet<QString> known;
    for (int i = 0; i < site->childCount(); ++i)
        known.insert(site->child(i)->data.username);
    std::vector<size_t> kept;
    // Adding each kept name to the set also catches repeats within the input. If the site has ann
    // and the input holds ann, bob, bob, the first bob is kept and skipped becomes 2. Skipped
    // users stay in prepared.users, so the remaining indexes still hold.
    for (size_t i : merged.users) {
        const QString &name = prepared.users[i]->data.username;
        if (known.contains(name)) {
            ++skipped;
            continue;
        }
        known.insert(name);
        kept.push_back(i);
    }
    merged.users = std::move(kept);
    prepared.groups = {std::move(merged)};
    // The group that stopSite named has been merged away, so it must now name the target site. An
    // empty value means no stop and stays empty.
    if (!prepared.stopSite.isEmpty())
        prepared.stopSite = site->data.name;
    return kExitOk;
}

// The last stretch shared by all imports. The site pointer stays null without --site, which leaves
// the choice of sites to the groups in the prepared import.
int applyPrepared(const Args &a, Session &session, Document &doc, PreparedImport prepared, const ImportContext &ctx,
                  const QString &in) {
    Node *site = nullptr;
    int skipped = 0;
    // An input that could not be read or was refused has nothing to merge. Passing it on lets its
    // own error be reported, even if the site name is wrong too.
    if (a.has(QStringLiteral("--site")) && prepared.status != ImportResult::ReadFailed &&
        prepared.status != ImportResult::Refused)
        if (int rc = intoSite(a, doc, prepared, site, skipped))
            return rc;
    const ImportResult r = applyImport(doc, std::move(prepared), ctx, site);
    // The count is reported only for a completed import, since a stopped one says that nothing was
    // imported.
    if (skipped > 0 && r.status == ImportResult::Imported)
        printError(QStringLiteral("quillgate-cli: %1: skipped %2 user(s) the site already has").arg(in).arg(skipped));
    return importResult(r, in, session, doc);
}

int importCsvFile(Args &a, Session &session) {
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString in = a.positional()[1];
    // The same context serves both preparing and applying, so both steps follow the same settings.
    const ImportContext ctx = importContext(loadAppSettings());
    return applyPrepared(a, session, doc, prepareCsvImport(in, ctx), ctx, in);
}

int importNames(Args &a, Session &session, bool htpasswd) {
    const bool generate = a.has(QStringLiteral("--generate"));
    const bool keep = htpasswd && a.has(QStringLiteral("--keep-passwords"));
    // Exactly one source of passwords must be chosen. For a text file keep is false whatever was
    // given, because such a file holds only names.
    if (int(generate) + int(keep) + int(a.has(QStringLiteral("--fixed-password-file"))) != 1)
        return usage(htpasswd ? QStringLiteral("give exactly one of --keep-passwords, --generate and "
                                               "--fixed-password-file")
                              : QStringLiteral("give exactly one of --generate and --fixed-password-file"));
    QString fixed;
    if (!generate && !keep) {
        QString error;
        const auto pw = readSecretFile(a.value(QStringLiteral("--fixed-password-file")), &error);
        if (!pw)
            return fail(error);
        fixed = *pw;
    }
    Document doc;
    if (int rc = session.open(a.positional()[0], doc))
        return rc;
    const QString in = a.positional()[1];
    // The check above guarantees that the last case means a fixed password, and only then has
    // fixed been read.
    const int mode = keep ? ImportKeepPasswords : generate ? ImportGeneratePasswords : ImportFixedPassword;
    const ImportContext ctx = importContext(loadAppSettings());
    PreparedImport prepared =
        htpasswd ? prepareHtPasswdFileImport(in, mode, fixed, ctx) : prepareTextFileImport(in, mode, fixed, ctx);
    return applyPrepared(a, session, doc, std::move(prepared), ctx, in);
}

} // namespace

// The lambdas fix the last argument, so one handler serves two commands. The imports need 2
// positional arguments, since their handlers read the input path from positional()[1].
QList<Command> interchangeCommands() {
    const auto s = optionSet;
    return {
        {"htpasswd", s({"--site", "-o", "--cost"}), s({}), 1, 1, writeHtpasswd,
         "htpasswd FILE --site NAME [-o OUT] [--cost N]\n  Writes the site's .htpasswd (one bcrypt line per enabled, "
         "unexpired user,\n  or the line kept from an imported .htpasswd) to OUT, or to standard output (also\n"
         "  with -o -). --cost N (4-17) is the bcrypt cost; the default is the cost set in\n"
         "  the program's settings.\n"},
        {"export-csv", s({"-o"}), s({}), 1, 1, [](Args &a, Session &session) { return exportUsers(a, session, false); },
         "export-csv FILE -o OUT\n  Writes every user to a CSV file (passwords in clear); -o - writes to standard "
         "output.\n"},
        {"export-html", s({"-o"}), s({}), 1, 1, [](Args &a, Session &session) { return exportUsers(a, session, true); },
         "export-html FILE -o OUT\n  Writes every user to an HTML table (passwords in clear); -o - writes to "
         "standard\n  output.\n"},
        {"import-csv", s({"--site"}), s({}), 2, 2, importCsvFile,
         "import-csv FILE IN [--site SITE]\n  Imports a nine-column CSV file as the export writes it, each row "
         "into the\n  site it names (made when missing).\n"
         "  With --site every row goes into that existing site instead, leaving out the\n"
         "  user names the site already has.\n"},
        {"import-htpasswd", s({"--fixed-password-file", "--site"}), s({"--keep-passwords", "--generate"}), 2, 2,
         [](Args &a, Session &session) { return importNames(a, session, true); },
         "import-htpasswd FILE IN (--keep-passwords | --generate | --fixed-password-file F)\n"
         "                [--site SITE]\n  Imports the user names "
         "of a .htpasswd file into a new site, or with --site into\n  that existing site, leaving out the "
         "names it already has. With --keep-passwords\n  each user keeps the line of the file and logs in as "
         "before, until a new\n  password is set.\n"},
        {"import-text", s({"--fixed-password-file", "--site"}), s({"--generate"}), 2, 2,
         [](Args &a, Session &session) { return importNames(a, session, false); },
         "import-text FILE IN (--generate | --fixed-password-file F) [--site SITE]\n  Imports one user name "
         "per line into a new site, or with --site into that\n  existing site, leaving out the names it "
         "already has.\n"},
    };
}

} // namespace qg::cli
