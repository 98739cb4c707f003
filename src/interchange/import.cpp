#include "interchange/import.h"
#include "crypto/random.h"
#include "interchange/csvdata.h"
#include "interchange/export.h"
#include "interchange/textlines.h"
#include "model/clock.h"
#include "model/sort.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace qg {

namespace {

// Batches the document's notifications from the first change on; one reset at the end.
class UpdateBatch {
public:
    explicit UpdateBatch(Document &doc) : m_document(doc) {}
    ~UpdateBatch()
    {
        if (m_started)
            m_document.endUpdate();
    }
    void start()
    {
        if (!m_started) {
            m_document.beginUpdate();
            m_started = true;
        }
    }
    UpdateBatch(const UpdateBatch &) = delete;
    UpdateBatch &operator=(const UpdateBatch &) = delete;

private:
    Document &m_document;
    bool m_started = false;
};

void sortSite(Document &doc, Node *site, const ImportSort &sort)
{
    if (sort.column >= 0)
        doc.sortSite(site, sort.column, sort.order, sort.passwordsHidden);
}

// Puts the positions in the order sortSite gives their records. A site that receives users
// only from the import then needs no sorting on the document's thread.
void sortPositions(std::vector<size_t> &positions, const std::vector<std::unique_ptr<Node>> &users,
                   const ImportSort &sort)
{
    if (sort.column < 0)
        return;
    const int column = sort.column;
    const bool hidden = sort.passwordsHidden;
    if (sort.order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
            return compareRecords(users[a]->data, users[b]->data, column, hidden) < 0;
        });
    else
        std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
            return compareRecords(users[a]->data, users[b]->data, column, hidden) > 0;
        });
}

constexpr int kCsvColumns = 9;

} // namespace

QString importErrorInstruction() { return QStringLiteral("Could not import from file"); }

QString csvRefusedInstruction() { return QStringLiteral("Not a valid CSV File to import"); }

QString csvRefusedContent()
{
    return QStringLiteral("CSV file requires the following 9 columns: \r\n"
                          "Site - Username - Password - Disabled - Expires - Created on - Name - e-mail/Site - Notes");
}

QString csvRefusedContent(const QString &reason)
{
    return reason.isEmpty() ? csvRefusedContent() : csvRefusedContent() + QStringLiteral("\r\n\r\n") + reason;
}

QString importSkippedLinesNotice(const SkippedLines &skipped)
{
    const auto count = [](int n, const char *one, const char *many) {
        return n == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(n);
    };
    QStringList kinds;
    if (skipped.blank)
        kinds << count(skipped.blank, "1 blank line", "%1 blank lines");
    if (skipped.comment)
        kinds << count(skipped.comment, "1 comment line", "%1 comment lines");
    if (skipped.noColon)
        kinds << count(skipped.noColon, "1 line without a colon (:)", "%1 lines without a colon (:)");
    if (skipped.noName)
        kinds << count(skipped.noName, "1 line without a user name before its colon",
                       "%1 lines without a user name before their colon");
    if (kinds.isEmpty())
        return {};
    return count(skipped.total(), "1 line held no user and was skipped: ", "%1 lines held no user and were skipped: ") +
           kinds.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString importEmptyFixedPasswordMessage()
{
    return QStringLiteral("The fixed password is empty: every imported user could log in without a password. "
                          "Nothing was imported.");
}

QString importColonInUsernameMessage(const QString &username)
{
    return QStringLiteral("The Username \"%1\" cannot contain a colon (:)").arg(username);
}

void keepHtpasswdHash(Record &user, const QString &hash)
{
    // From the system's source, not the generator's clock-seeded one: nobody may guess this.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random;
    while (random.size() < 32) {
        for (char b : systemRandomBytes(48)) {
            const auto v = uchar(b);
            if (v < 248 && random.size() < 32) // 248 = 4 * 62, so no letter is favoured
                random += QLatin1Char(kLetters[v % 62]);
        }
    }
    user.keptHash = hash;
    user.password = keptPasswordSecret(random, hash);
}

QString keptPasswordCsvCell(const Record &user)
{
    return keptPasswordMarker() + QLatin1Char(' ') + user.keptHash;
}

QString importSiteName(const QString &origin, const LocaleFormat &fmt)
{
    return QStringLiteral("Import from ") + origin + QStringLiteral(" - ") + fmt.formatDate(Clock::today());
}

namespace {

PreparedImport prepareNames(const QStringList &allNames, int mode, const QString &password, const QString &origin,
                            const ImportContext &ctx, const QStringList *allKeptHashes)
{
    PreparedImport prepared;
    prepared.kind = PreparedImport::NameList;
    const bool keep = mode == ImportKeepPasswords;
    if (keep && (!allKeptHashes || allKeptHashes->size() != allNames.size())) {
        prepared.status = ImportResult::Stopped;
        prepared.error = QStringLiteral("Only the lines of a .htpasswd file hold passwords to keep");
        return prepared;
    }
    if (mode == ImportFixedPassword && password.isEmpty()) {
        prepared.status = ImportResult::Stopped;
        prepared.error = importEmptyFixedPasswordMessage();
        return prepared;
    }
    // A blank name would give a .htpasswd line anyone gets through with an empty user name.
    QStringList listOfUsers;
    QStringList hashesOfUsers;
    listOfUsers.reserve(allNames.size());
    for (qsizetype i = 0; i < allNames.size(); ++i) {
        if (isBlankLine(allNames.at(i))) {
            ++prepared.skipped.blank;
            continue;
        }
        listOfUsers.append(allNames.at(i));
        if (keep)
            hashesOfUsers.append(allKeptHashes->at(i));
    }
    const QStringList *keptHashes = keep ? &hashesOfUsers : nullptr;
    if (keep) {
        for (qsizetype i = 0; i < listOfUsers.size(); ++i) {
            if (keptHashes->at(i).isEmpty()) {
                prepared.status = ImportResult::Stopped;
                prepared.error = QStringLiteral("The line of user \"%1\" holds no password hash to keep")
                                     .arg(listOfUsers.at(i));
                return prepared;
            }
        }
    }
    if (mode == ImportGeneratePasswords && !ctx.generatePassword) {
        prepared.status = ImportResult::Stopped;
        prepared.error = QStringLiteral("No password generator is available");
        return prepared;
    }
    if (!ctx.allowColonInUsername) {
        for (const QString &name : listOfUsers) {
            if (userNameProblem(name, false) == UserNameProblem::Colon) {
                prepared.status = ImportResult::Stopped;
                prepared.error = importColonInUsernameMessage(name);
                return prepared;
            }
        }
    }
    PreparedImport::SiteGroup &group = prepared.groups.emplace_back();
    group.name = importSiteName(origin, ctx.format);
    const DateTime today = dateToDateTime(Clock::today());
    const bool generate = mode == ImportGeneratePasswords;
    ProgressSteps progress(ctx.progress, listOfUsers.size());
    prepared.users.reserve(size_t(listOfUsers.size()));
    group.users.reserve(size_t(listOfUsers.size()));
    for (const QString &name : listOfUsers) {
        group.users.push_back(prepared.users.size());
        Record &u = prepared.users.emplace_back(std::make_unique<Node>())->data;
        u.username = name;
        if (keep)
            keepHtpasswdHash(u, keptHashes->at(qsizetype(prepared.users.size() - 1)));
        else
            u.password = generate ? ctx.generatePassword() : password;
        u.disabled = false;
        u.neverExpires = true;
        u.createdOn = today;
        u.isFolder = false;
        progress.done(qint64(prepared.users.size()));
    }
    sortPositions(group.users, prepared.users, ctx.sort);
    prepared.sorted = true;
    progress.finish();
    return prepared;
}

} // namespace

PreparedImport prepareNameListImport(const QStringList &listOfUsers, int mode, const QString &password,
                                      const QString &origin, const ImportContext &ctx)
{
    return prepareNames(listOfUsers, mode, password, origin, ctx, nullptr);
}

static PreparedImport unguardedTextFileImport(const QString &path, int mode, const QString &password,
                                      const ImportContext &ctx)
{
    QStringList lines;
    if (auto r = readTextLinesFromFile(path, lines); !r) {
        PreparedImport failed;
        failed.status = ImportResult::ReadFailed;
        failed.error = r.error;
        return failed;
    }
    return prepareNameListImport(lines, mode, password, QStringLiteral("file ") + QFileInfo(path).fileName(),
                                 ctx);
}

static PreparedImport unguardedHtpasswdFileImport(const QString &path, int mode, const QString &password,
                                          const ImportContext &ctx)
{
    QStringList lines;
    if (auto r = readTextLinesFromFile(path, lines); !r) {
        PreparedImport failed;
        failed.status = ImportResult::ReadFailed;
        failed.error = r.error;
        return failed;
    }
    SkippedLines skipped;
    QStringList hashes;
    const QStringList names = htpasswdImportNames(lines, &skipped, &hashes);
    PreparedImport prepared = prepareNames(names, mode, password, QStringLiteral("HTPasswd file"), ctx, &hashes);
    skipped.blank += prepared.skipped.blank;
    prepared.skipped = skipped;
    return prepared;
}

namespace {

PreparedImport prepareCsvTable(const CsvData &csv, const ImportContext &ctx)
{
    PreparedImport prepared;
    prepared.kind = PreparedImport::Csv;
    if (csv.hasWrongWidthRow() || csv.cols() != kCsvColumns) {
        prepared.status = ImportResult::Refused;
        if (csv.hasWrongWidthRow())
            prepared.error = csv.wrongWidthRowCells() > kCsvColumns
                                 ? QStringLiteral("The row on line %1 has more than %2 columns.")
                                       .arg(csv.wrongWidthRowLine())
                                       .arg(kCsvColumns)
                                 : QStringLiteral("The row on line %1 has %2 %3.")
                                       .arg(csv.wrongWidthRowLine())
                                       .arg(csv.wrongWidthRowCells())
                                       .arg(csv.wrongWidthRowCells() == 1 ? QStringLiteral("column")
                                                                          : QStringLiteral("columns"));
        else if (csv.rows() == 0)
            prepared.error = QStringLiteral("The file holds no rows.");
        return prepared;
    }
    // Rows of one site name all go to the same site, whatever the document holds, so they
    // are gathered per name here; the document is only asked for the sites when applying.
    QHash<QString, size_t> groupOf;
    // Reading a date through its format string is the slow part of a row, and a file holds
    // few distinct dates: each text is read once.
    QHash<QString, std::optional<QDate>> dates;
    const auto parseDate = [&](const QString &text) {
        auto it = dates.find(text);
        if (it == dates.end())
            it = dates.insert(text, ctx.format.parseDate(text));
        return *it;
    };
    const QString kYes = QStringLiteral("Yes");
    const QString kNever = QStringLiteral("Never");
    ProgressSteps progress(ctx.progress, std::max(0, csv.rows() - 1));
    prepared.users.reserve(size_t(std::max(0, csv.rows() - 1)));
    // The cells as the export's values were, without its formula guard.
    const auto cell = [&csv](int row, int col) { return removeCsvFormulaGuard(csv.getCell(row, col)); };
    for (int row = 1; row < csv.rows(); ++row) {
        const QString siteName = cell(row, 0);
        const auto stop = [&](const QString &badDate) {
            prepared.status = ImportResult::Stopped;
            prepared.error = invalidDateMessage(badDate);
            prepared.stopSite = siteName;
        };
        // Both dates are read before the user is kept, so a row that fails leaves no
        // half-filled user behind; its site is still made.
        const QString expiresCell = cell(row, 4);
        const bool never = expiresCell == kNever;
        std::optional<QDate> expires;
        if (!never && !(expires = parseDate(expiresCell))) {
            stop(expiresCell);
            break;
        }
        const QString createdCell = cell(row, 5);
        const std::optional<QDate> created = parseDate(createdCell);
        if (!created) {
            stop(createdCell);
            break;
        }
        const QString username = cell(row, 1);
        if (userNameProblem(username, ctx.allowColonInUsername) == UserNameProblem::Colon) {
            prepared.status = ImportResult::Stopped;
            prepared.error = importColonInUsernameMessage(username);
            prepared.stopSite = siteName;
            break;
        }
        // An export writes a kept password as the marker and the hash: the login stays kept, and
        // the marker never becomes a password.
        const QString passwordCell = cell(row, 2);
        const bool kept = passwordCell.startsWith(keptPasswordMarker());
        const QString keptHash = kept ? passwordCell.sliced(keptPasswordMarker().size()).trimmed() : QString();
        if (kept && (keptHash.isEmpty() || keptHash.contains(u'\r') || keptHash.contains(u'\n') ||
                     keptHash.contains(QChar(0)))) {
            prepared.status = ImportResult::Stopped;
            prepared.error = QStringLiteral("The password of user \"%1\" is kept from a .htpasswd file, and the CSV "
                                            "file does not hold a usable hash of it")
                                 .arg(username);
            prepared.stopSite = siteName;
            break;
        }
        auto it = groupOf.constFind(siteName);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(siteName, prepared.groups.size());
            prepared.groups.push_back({siteName, {}});
        }
        prepared.groups[*it].users.push_back(prepared.users.size());
        Record &u = prepared.users.emplace_back(std::make_unique<Node>())->data;
        u.username = username;
        if (kept)
            keepHtpasswdHash(u, keptHash);
        else
            u.password = passwordCell;
        u.disabled = cell(row, 3) == kYes;
        u.neverExpires = never;
        if (!never)
            u.expiresOn = dateToDateTime(*expires);
        u.createdOn = dateToDateTime(*created);
        u.name = cell(row, 6);
        u.email = cell(row, 7);
        u.comments = cell(row, 8);
        u.isFolder = false;
        progress.done(row);
    }
    // A stopped import leaves its rows in file order.
    if (prepared.status == ImportResult::Imported) {
        for (PreparedImport::SiteGroup &group : prepared.groups)
            sortPositions(group.users, prepared.users, ctx.sort);
        prepared.sorted = true;
    }
    progress.finish();
    return prepared;
}

// Appends a group's users to the site, in the group's order; sorts the site when asked, or
// when it held users before (a merge, as both runs are in order).
void addGroup(Document &doc, Node *site, PreparedImport &prepared, const PreparedImport::SiteGroup &group,
              bool sort, const ImportSort &order)
{
    const bool hadUsers = site->childCount() > 0;
    for (size_t i : group.users)
        doc.addUserNode(site, std::move(prepared.users[i]));
    if (sort && (!prepared.sorted || hadUsers))
        sortSite(doc, site, order);
}

} // namespace

PreparedImport prepareCsvDataImport(const QByteArray &bytes, const ImportContext &ctx)
{
    CsvData csv;
    csv.delimiter = ctx.format.listSeparator;
    csv.quoteChar = QLatin1Char('"');
    csv.setRequiredColumnCount(kCsvColumns);
    csv.loadFromBytes(bytes);
    return prepareCsvTable(csv, ctx);
}

static PreparedImport unguardedCsvFileImport(const QString &path, const ImportContext &ctx)
{
    QByteArray bytes;
    if (auto r = readFileBytes(path, bytes); !r) {
        PreparedImport failed;
        failed.kind = PreparedImport::Csv;
        failed.status = ImportResult::ReadFailed;
        failed.error = r.error;
        return failed;
    }
    return prepareCsvDataImport(bytes, ctx);
}

namespace {

// A file of hostile shape may still ask for more memory than there is: that ends the import
// with a message, not the program.
template <typename F>
PreparedImport guardedPrepare(PreparedImport::Kind kind, F &&prepare)
{
    try {
        return prepare();
    } catch (const std::bad_alloc &) {
        PreparedImport failed;
        failed.kind = kind;
        failed.status = ImportResult::ReadFailed;
        failed.error = QStringLiteral("There is not enough memory to import the file.");
        return failed;
    }
}

} // namespace

PreparedImport prepareTextFileImport(const QString &path, int mode, const QString &password,
                                      const ImportContext &ctx)
{
    return guardedPrepare(PreparedImport::NameList,
                          [&] { return unguardedTextFileImport(path, mode, password, ctx); });
}

PreparedImport prepareHtPasswdFileImport(const QString &path, int mode, const QString &password,
                                          const ImportContext &ctx)
{
    return guardedPrepare(PreparedImport::NameList,
                          [&] { return unguardedHtpasswdFileImport(path, mode, password, ctx); });
}

PreparedImport prepareCsvImport(const QString &path, const ImportContext &ctx)
{
    return guardedPrepare(PreparedImport::Csv, [&] { return unguardedCsvFileImport(path, ctx); });
}

ImportResult applyImport(Document &doc, PreparedImport prepared, const ImportContext &ctx, Node *parentNode)
{
    ImportResult result;
    result.status = prepared.status;
    result.error = prepared.error;
    result.skipped = prepared.skipped;
    result.skippedLines = prepared.skipped.total();
    if (prepared.status == ImportResult::ReadFailed || prepared.status == ImportResult::Refused)
        return result;

    if (prepared.kind == PreparedImport::NameList) {
        if (prepared.status != ImportResult::Imported)
            return result;
        UpdateBatch batch(doc);
        batch.start();
        const PreparedImport::SiteGroup &group = prepared.groups.front();
        Node *site = parentNode ? Document::getSiteNode(parentNode) : doc.addSite(group.name);
        result.site = site;
        result.changed = true;
        result.usersAdded = int(group.users.size());
        addGroup(doc, site, prepared, group, true, ctx.sort);
        doc.clearSelection();
        doc.setSelected(site, true);
        doc.setExpanded(site, true);
        return result;
    }

    UpdateBatch batch(doc);
    // The first site of each name in tree order; sites made here are appended, so an
    // existing name keeps its first site.
    QHash<QString, Node *> sitesByName;
    for (int i = doc.siteCount() - 1; i >= 0; --i)
        sitesByName.insert(doc.site(i)->data.name, doc.site(i));
    const auto siteNamed = [&](const QString &name) {
        Node *site = sitesByName.value(name);
        if (!site) {
            batch.start();
            site = doc.addSite(name);
            sitesByName.insert(name, site);
            result.changed = true;
        }
        return site;
    };
    // A stopped import leaves every site as filled, unsorted.
    const bool sort = prepared.status == ImportResult::Imported;
    for (const PreparedImport::SiteGroup &group : prepared.groups) {
        Node *site = siteNamed(group.name);
        batch.start();
        result.usersAdded += int(group.users.size());
        result.changed = true;
        addGroup(doc, site, prepared, group, sort, ctx.sort);
    }
    if (prepared.status == ImportResult::Stopped)
        siteNamed(prepared.stopSite);
    return result;
}

ImportResult importTextAndHtFile(Document &doc, const QStringList &listOfUsers, int mode,
                                  const QString &password, const QString &origin, const ImportContext &ctx,
                                  Node *parentNode)
{
    return applyImport(doc, prepareNameListImport(listOfUsers, mode, password, origin, ctx), ctx, parentNode);
}

ImportResult importTextFile(Document &doc, const QString &path, int mode, const QString &password,
                             const ImportContext &ctx)
{
    return applyImport(doc, prepareTextFileImport(path, mode, password, ctx), ctx);
}

ImportResult importHtPasswdFile(Document &doc, const QString &path, int mode, const QString &password,
                                 const ImportContext &ctx)
{
    return applyImport(doc, prepareHtPasswdFileImport(path, mode, password, ctx), ctx);
}

ImportResult importCsvData(Document &doc, const QByteArray &bytes, const ImportContext &ctx)
{
    return applyImport(doc, prepareCsvDataImport(bytes, ctx), ctx);
}

ImportResult importCsv(Document &doc, const QString &path, const ImportContext &ctx)
{
    return applyImport(doc, prepareCsvImport(path, ctx), ctx);
}

} // namespace qg
