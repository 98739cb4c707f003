#include "interchange/import.h"
#include "interchange/csvdata.h"
#include "interchange/textlines.h"
#include "model/clock.h"
#include "model/sort.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <optional>
#include <vector>

namespace qg {

namespace {

// Batches the document's notifications from the first change on; one reset at the end.
class TUpdateBatch {
public:
    explicit TUpdateBatch(TDocument &doc) : fDoc(doc) {}
    ~TUpdateBatch()
    {
        if (fStarted)
            fDoc.EndUpdate();
    }
    void Start()
    {
        if (!fStarted) {
            fDoc.BeginUpdate();
            fStarted = true;
        }
    }
    TUpdateBatch(const TUpdateBatch &) = delete;
    TUpdateBatch &operator=(const TUpdateBatch &) = delete;

private:
    TDocument &fDoc;
    bool fStarted = false;
};

void sortSite(TDocument &doc, TNode *site, const TImportSort &sort)
{
    if (sort.Column >= 0)
        doc.SortSite(site, sort.Column, sort.Order, sort.PasswordsHidden);
}

// Puts the positions in the order SortSite gives their records. A site that receives users
// only from the import then needs no sorting on the document's thread.
void sortPositions(std::vector<size_t> &positions, const std::vector<std::unique_ptr<TNode>> &users,
                   const TImportSort &sort)
{
    if (sort.Column < 0)
        return;
    const int column = sort.Column;
    const bool hidden = sort.PasswordsHidden;
    if (sort.Order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
            return ListaCompareNodes(users[a]->Data, users[b]->Data, column, hidden) < 0;
        });
    else
        std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
            return ListaCompareNodes(users[a]->Data, users[b]->Data, column, hidden) > 0;
        });
}

constexpr int kCsvColumns = 9;

} // namespace

QString ImportErrorInstruction() { return QStringLiteral("Could not import from file"); }

QString CsvRefusedInstruction() { return QStringLiteral("Not a valid CSV File to import"); }

QString CsvRefusedContent()
{
    return QStringLiteral("CSV file requires the following 9 columns: \r\n"
                          "Site - Username - Password - Disabled - Expires - Created on - Name - e-mail/Site - Notes");
}

QString ImportSiteName(const QString &sOrigin, const TLocaleFormat &fmt)
{
    return QStringLiteral("Import from ") + sOrigin + QStringLiteral(" - ") + fmt.FormatDate(Clock::Today());
}

TPreparedImport PrepareNameListImport(const QStringList &sListOfUsers, int Mode, const QString &sPass,
                                      const QString &sOrigin, const TImportContext &ctx)
{
    TPreparedImport prepared;
    prepared.Kind = TPreparedImport::NameList;
    if (Mode == imGeneratePasswords && !ctx.GeneratePassword) {
        prepared.Status = TImportResult::Stopped;
        prepared.Error = QStringLiteral("No password generator is available");
        return prepared;
    }
    TPreparedImport::TSiteGroup &group = prepared.Groups.emplace_back();
    group.Name = ImportSiteName(sOrigin, ctx.Format);
    const TDateTime today = DateToDateTime(Clock::Today());
    const bool generate = Mode == imGeneratePasswords;
    TProgressSteps progress(ctx.Progress, sListOfUsers.size());
    prepared.Users.reserve(size_t(sListOfUsers.size()));
    group.Users.reserve(size_t(sListOfUsers.size()));
    for (const QString &name : sListOfUsers) {
        group.Users.push_back(prepared.Users.size());
        TUsers &u = prepared.Users.emplace_back(std::make_unique<TNode>())->Data;
        u.Username = name;
        u.Password = generate ? ctx.GeneratePassword() : sPass;
        u.Disabled = false;
        u.NeverExpires = true;
        u.CreatedOn = today;
        u.isFolder = false;
        progress.Done(qint64(prepared.Users.size()));
    }
    sortPositions(group.Users, prepared.Users, ctx.Sort);
    prepared.Sorted = true;
    progress.Finish();
    return prepared;
}

TPreparedImport PrepareTextFileImport(const QString &aFileName, int Mode, const QString &sPass,
                                      const TImportContext &ctx)
{
    QStringList lines;
    if (auto r = ReadTextLinesFromFile(aFileName, lines); !r) {
        TPreparedImport failed;
        failed.Status = TImportResult::ReadFailed;
        failed.Error = r.Error;
        return failed;
    }
    return PrepareNameListImport(lines, Mode, sPass, QStringLiteral("file ") + QFileInfo(aFileName).fileName(),
                                 ctx);
}

TPreparedImport PrepareHtPasswdFileImport(const QString &aFileName, int Mode, const QString &sPass,
                                          const TImportContext &ctx)
{
    QStringList lines;
    if (auto r = ReadTextLinesFromFile(aFileName, lines); !r) {
        TPreparedImport failed;
        failed.Status = TImportResult::ReadFailed;
        failed.Error = r.Error;
        return failed;
    }
    return PrepareNameListImport(HtpasswdUserNames(lines), Mode, sPass, QStringLiteral("HTPasswd file"), ctx);
}

namespace {

TPreparedImport prepareCsvTable(const TCSVData &csv, const TImportContext &ctx)
{
    TPreparedImport prepared;
    prepared.Kind = TPreparedImport::Csv;
    if (csv.Cols() != kCsvColumns) {
        prepared.Status = TImportResult::Refused;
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
            it = dates.insert(text, ctx.Format.ParseDate(text));
        return *it;
    };
    const QString kYes = QStringLiteral("Yes");
    const QString kNever = QStringLiteral("Never");
    TProgressSteps progress(ctx.Progress, std::max(0, csv.Rows() - 1));
    prepared.Users.reserve(size_t(std::max(0, csv.Rows() - 1)));
    for (int row = 1; row < csv.Rows(); ++row) {
        const QString siteName = csv.GetCell(row, 0);
        const auto stop = [&](const QString &badDate) {
            prepared.Status = TImportResult::Stopped;
            prepared.Error = InvalidDateMessage(badDate);
            prepared.StopSite = siteName;
        };
        // Both dates are read before the user is kept, so a row that fails leaves no
        // half-filled user behind; its site is still made.
        const QString expiresCell = csv.GetCell(row, 4);
        const bool never = expiresCell == kNever;
        std::optional<QDate> expires;
        if (!never && !(expires = parseDate(expiresCell))) {
            stop(expiresCell);
            break;
        }
        const QString createdCell = csv.GetCell(row, 5);
        const std::optional<QDate> created = parseDate(createdCell);
        if (!created) {
            stop(createdCell);
            break;
        }
        auto it = groupOf.constFind(siteName);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(siteName, prepared.Groups.size());
            prepared.Groups.push_back({siteName, {}});
        }
        prepared.Groups[*it].Users.push_back(prepared.Users.size());
        TUsers &u = prepared.Users.emplace_back(std::make_unique<TNode>())->Data;
        u.Username = csv.GetCell(row, 1);
        u.Password = csv.GetCell(row, 2);
        u.Disabled = csv.GetCell(row, 3) == kYes;
        u.NeverExpires = never;
        if (!never)
            u.ExpiresOn = DateToDateTime(*expires);
        u.CreatedOn = DateToDateTime(*created);
        u.Name = csv.GetCell(row, 6);
        u.Email = csv.GetCell(row, 7);
        u.Comments = csv.GetCell(row, 8);
        u.isFolder = false;
        progress.Done(row);
    }
    // A stopped import leaves its rows in file order.
    if (prepared.Status == TImportResult::Imported) {
        for (TPreparedImport::TSiteGroup &group : prepared.Groups)
            sortPositions(group.Users, prepared.Users, ctx.Sort);
        prepared.Sorted = true;
    }
    progress.Finish();
    return prepared;
}

// Appends a group's users to the site, in the group's order; sorts the site when asked, or
// when it held users before (a merge, as both runs are in order).
void addGroup(TDocument &doc, TNode *site, TPreparedImport &prepared, const TPreparedImport::TSiteGroup &group,
              bool sort, const TImportSort &order)
{
    const bool hadUsers = site->ChildCount() > 0;
    for (size_t i : group.Users)
        doc.AddUserNode(site, std::move(prepared.Users[i]));
    if (sort && (!prepared.Sorted || hadUsers))
        sortSite(doc, site, order);
}

} // namespace

TPreparedImport PrepareCSVDataImport(const QByteArray &bytes, const TImportContext &ctx)
{
    TCSVData csv;
    csv.Delim = ctx.Format.ListSeparator;
    csv.Quote = QLatin1Char('"');
    csv.LoadFromBytes(bytes);
    return prepareCsvTable(csv, ctx);
}

TPreparedImport PrepareCSVImport(const QString &aFileName, const TImportContext &ctx)
{
    QByteArray bytes;
    if (auto r = ReadFileBytes(aFileName, bytes); !r) {
        TPreparedImport failed;
        failed.Kind = TPreparedImport::Csv;
        failed.Status = TImportResult::ReadFailed;
        failed.Error = r.Error;
        return failed;
    }
    return PrepareCSVDataImport(bytes, ctx);
}

TImportResult ApplyImport(TDocument &doc, TPreparedImport prepared, const TImportContext &ctx, TNode *ParentNode)
{
    TImportResult result;
    result.Status = prepared.Status;
    result.Error = prepared.Error;
    if (prepared.Status == TImportResult::ReadFailed || prepared.Status == TImportResult::Refused)
        return result;

    if (prepared.Kind == TPreparedImport::NameList) {
        if (prepared.Status != TImportResult::Imported)
            return result;
        TUpdateBatch batch(doc);
        batch.Start();
        const TPreparedImport::TSiteGroup &group = prepared.Groups.front();
        TNode *site = ParentNode ? TDocument::GetSiteNode(ParentNode) : doc.AddSite(group.Name);
        result.Site = site;
        result.Changed = true;
        result.UsersAdded = int(group.Users.size());
        addGroup(doc, site, prepared, group, true, ctx.Sort);
        doc.ClearSelection();
        doc.SetSelected(site, true);
        doc.SetExpanded(site, true);
        return result;
    }

    TUpdateBatch batch(doc);
    // The first site of each name in tree order; sites made here are appended, so an
    // existing name keeps its first site.
    QHash<QString, TNode *> sitesByName;
    for (int i = doc.SiteCount() - 1; i >= 0; --i)
        sitesByName.insert(doc.Site(i)->Data.Name, doc.Site(i));
    const auto siteNamed = [&](const QString &name) {
        TNode *site = sitesByName.value(name);
        if (!site) {
            batch.Start();
            site = doc.AddSite(name);
            sitesByName.insert(name, site);
            result.Changed = true;
        }
        return site;
    };
    // A stopped import leaves every site as filled, unsorted.
    const bool sort = prepared.Status == TImportResult::Imported;
    for (const TPreparedImport::TSiteGroup &group : prepared.Groups) {
        TNode *site = siteNamed(group.Name);
        batch.Start();
        result.UsersAdded += int(group.Users.size());
        result.Changed = true;
        addGroup(doc, site, prepared, group, sort, ctx.Sort);
    }
    if (prepared.Status == TImportResult::Stopped)
        siteNamed(prepared.StopSite);
    return result;
}

TImportResult ImportTextAndHtFile(TDocument &doc, const QStringList &sListOfUsers, int Mode,
                                  const QString &sPass, const QString &sOrigin, const TImportContext &ctx,
                                  TNode *ParentNode)
{
    return ApplyImport(doc, PrepareNameListImport(sListOfUsers, Mode, sPass, sOrigin, ctx), ctx, ParentNode);
}

TImportResult ImportTextFile(TDocument &doc, const QString &aFileName, int Mode, const QString &sPass,
                             const TImportContext &ctx)
{
    return ApplyImport(doc, PrepareTextFileImport(aFileName, Mode, sPass, ctx), ctx);
}

TImportResult ImportHtPasswdFile(TDocument &doc, const QString &aFileName, int Mode, const QString &sPass,
                                 const TImportContext &ctx)
{
    return ApplyImport(doc, PrepareHtPasswdFileImport(aFileName, Mode, sPass, ctx), ctx);
}

TImportResult ImportCSVData(TDocument &doc, const QByteArray &bytes, const TImportContext &ctx)
{
    return ApplyImport(doc, PrepareCSVDataImport(bytes, ctx), ctx);
}

TImportResult ImportCSV(TDocument &doc, const QString &aFileName, const TImportContext &ctx)
{
    return ApplyImport(doc, PrepareCSVImport(aFileName, ctx), ctx);
}

} // namespace qg
