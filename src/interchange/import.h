#pragma once
// Importing users into the document: from a list of user names (a text file or the names of
// a .htpasswd file) into a new site, and from a nine-column CSV file into the sites it names.
// The window asks the questions (password mode, fixed password) and shows the outcome; these
// functions take the answers and return what happened.
//
// An import runs in two steps. Preparing does everything slow (reading and decoding the file,
// parsing the CSV, reading the dates, generating the passwords, sorting) and touches no
// document, so it may run on a worker thread; applying adds the prepared users to the document
// in one update bracket and is quick. The Import* functions do both in turn.
#include "interchange/localeformat.h"
#include "interchange/result.h"
#include "model/document.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace qg {

// The answer of the mode question.
enum TImportMode { imCancel = 0, imGeneratePasswords = 1, imFixedPassword = 2 };

// How the list is currently sorted; Column < 0 means unsorted.
struct TImportSort {
    int Column = 0;
    Qt::SortOrder Order = Qt::AscendingOrder;
    bool PasswordsHidden = false;
};

struct TImportContext {
    TImportSort Sort;
    TLocaleFormat Format = TLocaleFormat::System();
    // Gives each new user of a generated-password import its password; the window passes
    // GeneratePassword with the preferred classes and length.
    std::function<QString()> GeneratePassword;
    // Optional: told how far the preparation is, done of total (names or CSV rows), rising,
    // at most about a hundred times and once with done == total at the end. It runs on the
    // preparing thread. Nothing is reported when the file cannot be read or is refused.
    TProgressReport Progress;
};

struct [[nodiscard]] TImportResult {
    enum TStatus {
        Imported,   // done (a CSV file with only its header imports nothing and is done too)
        ReadFailed, // the file could not be read; nothing was imported
        Refused,    // a CSV file without nine columns; nothing was imported
        Stopped,    // an error part-way; what came before it stays in the document
    };
    TStatus Status = Imported;
    QString Error;           // the reason, for ReadFailed and Stopped
    TNode *Site = nullptr;   // the site a name-list import filled
    int UsersAdded = 0;
    bool Changed = false;    // the document changed (set Dirty), also after Stopped

    bool Ok() const { return Status == Imported; }
};

// An import read and prepared, waiting to be applied.
struct TPreparedImport {
    enum TKind { NameList, Csv };
    TKind Kind = NameList;
    // Imported, or the outcome that stops it: ReadFailed and Refused apply nothing; Stopped
    // applies nothing for a name list and, for a CSV file, the rows before the failing one.
    TImportResult::TStatus Status = TImportResult::Imported;
    QString Error;
    // Every new user, in file order, as the node the document will take.
    std::vector<std::unique_ptr<TNode>> Users;
    // Where they go: a name list's one group names the site to make; a CSV file has one group
    // per site name, in the order the names first appear. Positions in Users, in the order
    // the users are to be added: sorted when Sorted, else file order.
    struct TSiteGroup {
        QString Name;
        std::vector<size_t> Users;
    };
    std::vector<TSiteGroup> Groups;
    bool Sorted = false; // each group is in the order of ctx.Sort
    QString StopSite;    // Csv Stopped: the failing row's site, still made when missing
};

// Texts of the messages the window shows for these results.
QString ImportErrorInstruction();     // name-list import Stopped: the error is the content
QString CsvRefusedInstruction();      // CSV Refused
QString CsvRefusedContent();

// The name of the site a name-list import makes.
QString ImportSiteName(const QString &sOrigin, const TLocaleFormat &fmt);

// Adds one user per entry of sListOfUsers to ParentNode, or to a new site named by
// ImportSiteName when ParentNode is null; sorts that site, then selects and expands it.
TImportResult ImportTextAndHtFile(TDocument &doc, const QStringList &sListOfUsers, int Mode,
                                  const QString &sPass, const QString &sOrigin,
                                  const TImportContext &ctx, TNode *ParentNode = nullptr);

// Reads the file and imports its lines: whole as user names (origin "file <name>") or the
// names before the first colon of a .htpasswd file (origin "HTPasswd file").
TImportResult ImportTextFile(TDocument &doc, const QString &aFileName, int Mode, const QString &sPass,
                             const TImportContext &ctx);
TImportResult ImportHtPasswdFile(TDocument &doc, const QString &aFileName, int Mode, const QString &sPass,
                                 const TImportContext &ctx);

// Imports a CSV file in the export's nine-column layout, the list separator of ctx.Format
// as delimiter. Row 0 is skipped; each further row goes to the first site of its name, made
// when missing. A date that does not read stops the import (Stopped, the error names the
// text); earlier rows, and a site that row made, stay. The selection does not change.
TImportResult ImportCSV(TDocument &doc, const QString &aFileName, const TImportContext &ctx);
TImportResult ImportCSVData(TDocument &doc, const QByteArray &bytes, const TImportContext &ctx);

// The preparing halves of the imports above; they read no document and may run on any thread
// (ctx.GeneratePassword and ctx.Progress are called on it).
TPreparedImport PrepareNameListImport(const QStringList &sListOfUsers, int Mode, const QString &sPass,
                                      const QString &sOrigin, const TImportContext &ctx);
TPreparedImport PrepareTextFileImport(const QString &aFileName, int Mode, const QString &sPass,
                                      const TImportContext &ctx);
TPreparedImport PrepareHtPasswdFileImport(const QString &aFileName, int Mode, const QString &sPass,
                                          const TImportContext &ctx);
TPreparedImport PrepareCSVImport(const QString &aFileName, const TImportContext &ctx);
TPreparedImport PrepareCSVDataImport(const QByteArray &bytes, const TImportContext &ctx);

// Adds a prepared import to the document, on the document's thread, with at most one reset
// of its views. ctx.Sort must be the one it was prepared with. A name list goes to
// ParentNode's site, or to a new site when ParentNode is null.
TImportResult ApplyImport(TDocument &doc, TPreparedImport prepared, const TImportContext &ctx,
                          TNode *ParentNode = nullptr);

} // namespace qg
