#include "interchange/import.h"
#include "interchange/csvdata.h"
#include "interchange/textlines.h"
#include "model/clock.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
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

TImportResult ImportTextAndHtFile(TDocument &doc, const QStringList &sListOfUsers, int Mode,
                                  const QString &sPass, const QString &sOrigin, const TImportContext &ctx,
                                  TNode *ParentNode)
{
    TImportResult result;
    if (Mode == imGeneratePasswords && !ctx.GeneratePassword) {
        result.Status = TImportResult::Stopped;
        result.Error = QStringLiteral("No password generator is available");
        return result;
    }
    TUpdateBatch batch(doc);
    batch.Start();
    TNode *site = ParentNode ? TDocument::GetSiteNode(ParentNode) : doc.AddSite(ImportSiteName(sOrigin, ctx.Format));
    result.Site = site;
    result.Changed = true;

    const TDateTime today = DateToDateTime(Clock::Today());
    for (const QString &name : sListOfUsers) {
        TUsers &u = doc.AddUserNode(site)->Data;
        u.Username = name;
        u.Password = Mode == imGeneratePasswords ? ctx.GeneratePassword() : sPass;
        u.Disabled = false;
        u.NeverExpires = true;
        u.CreatedOn = today;
        u.isFolder = false;
        ++result.UsersAdded;
    }
    sortSite(doc, site, ctx.Sort);
    doc.ClearSelection();
    doc.SetSelected(site, true);
    doc.SetExpanded(site, true);
    return result;
}

TImportResult ImportTextFile(TDocument &doc, const QString &aFileName, int Mode, const QString &sPass,
                             const TImportContext &ctx)
{
    QStringList lines;
    if (auto r = ReadTextLinesFromFile(aFileName, lines); !r)
        return {TImportResult::ReadFailed, r.Error};
    return ImportTextAndHtFile(doc, lines, Mode, sPass, QStringLiteral("file ") + QFileInfo(aFileName).fileName(),
                               ctx);
}

TImportResult ImportHtPasswdFile(TDocument &doc, const QString &aFileName, int Mode, const QString &sPass,
                                 const TImportContext &ctx)
{
    QStringList lines;
    if (auto r = ReadTextLinesFromFile(aFileName, lines); !r)
        return {TImportResult::ReadFailed, r.Error};
    return ImportTextAndHtFile(doc, HtpasswdUserNames(lines), Mode, sPass, QStringLiteral("HTPasswd file"), ctx);
}

namespace {

TImportResult importCsvTable(TDocument &doc, const TCSVData &csv, const TImportContext &ctx)
{
    TImportResult result;
    if (csv.Cols() != kCsvColumns) {
        result.Status = TImportResult::Refused;
        return result;
    }
    TUpdateBatch batch(doc);
    // The first site of each name in tree order; sites made here are appended, so an
    // existing name keeps its first site.
    QHash<QString, TNode *> sitesByName;
    for (int i = doc.SiteCount() - 1; i >= 0; --i)
        sitesByName.insert(doc.Site(i)->Data.Name, doc.Site(i));
    std::vector<TNode *> filled; // sites that received users, in the order first filled
    QSet<TNode *> filledSet;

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
    for (int row = 1; row < csv.Rows(); ++row) {
        const QString siteName = csv.GetCell(row, 0);
        TNode *site = sitesByName.value(siteName);
        if (!site) {
            batch.Start();
            site = doc.AddSite(siteName);
            sitesByName.insert(siteName, site);
            result.Changed = true;
        }
        // Both dates are read before the user is added, so a row that fails leaves no
        // half-filled user behind.
        const QString expiresCell = csv.GetCell(row, 4);
        const bool never = expiresCell == kNever;
        std::optional<QDate> expires;
        if (!never && !(expires = parseDate(expiresCell))) {
            result.Status = TImportResult::Stopped;
            result.Error = InvalidDateMessage(expiresCell);
            break;
        }
        const QString createdCell = csv.GetCell(row, 5);
        const std::optional<QDate> created = parseDate(createdCell);
        if (!created) {
            result.Status = TImportResult::Stopped;
            result.Error = InvalidDateMessage(createdCell);
            break;
        }
        batch.Start();
        TUsers &u = doc.AddUserNode(site)->Data;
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
        ++result.UsersAdded;
        result.Changed = true;
        if (!filledSet.contains(site)) {
            filledSet.insert(site);
            filled.push_back(site);
        }
    }
    if (result.Status == TImportResult::Imported)
        for (TNode *site : filled)
            sortSite(doc, site, ctx.Sort);
    return result;
}

} // namespace

TImportResult ImportCSVData(TDocument &doc, const QByteArray &bytes, const TImportContext &ctx)
{
    TCSVData csv;
    csv.Delim = ctx.Format.ListSeparator;
    csv.Quote = QLatin1Char('"');
    csv.LoadFromBytes(bytes);
    return importCsvTable(doc, csv, ctx);
}

TImportResult ImportCSV(TDocument &doc, const QString &aFileName, const TImportContext &ctx)
{
    QByteArray bytes;
    if (auto r = ReadFileBytes(aFileName, bytes); !r)
        return {TImportResult::ReadFailed, r.Error};
    return ImportCSVData(doc, bytes, ctx);
}

} // namespace qg
