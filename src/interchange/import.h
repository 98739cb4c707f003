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
#include "interchange/textlines.h"
#include "model/document.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace qg {

// The answer of the mode question.
// ImportKeepPasswords is for .htpasswd files only: each user keeps the hash text of its line.
enum ImportMode { ImportCancelled = 0, ImportGeneratePasswords = 1, ImportFixedPassword = 2, ImportKeepPasswords = 3 };

// How the list is currently sorted; Column < 0 means unsorted.
struct ImportSort {
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool passwordsHidden = false;
};

struct ImportContext {
    ImportSort sort;
    LocaleFormat format = LocaleFormat::system();
    // Gives each new user of a generated-password import its password; the window passes
    // generatePassword with the preferred classes and length.
    std::function<QString()> generatePassword;
    // Optional: told how far the preparation is, done of total (names or CSV rows), rising,
    // at most about a hundred times and once with done == total at the end. It runs on the
    // preparing thread. Nothing is reported when the file cannot be read or is refused.
    ProgressReport progress;
    // The preferences' colon rule for user names, as the user dialog applies it: without it a
    // name holding a colon stops the import (it would split the name's .htpasswd line).
    bool allowColonInUsername = false;
};

struct [[nodiscard]] ImportResult {
    enum Status {
        Imported,   // done (a CSV file with only its header imports nothing and is done too)
        ReadFailed, // the file could not be read; nothing was imported
        Refused,    // a CSV file without nine columns; nothing was imported
        Stopped,    // an error part-way; what came before it stays in the document
    };
    Status status = Imported;
    QString error;           // the reason, for ReadFailed and Stopped; for Refused, which row
                             // of the CSV file has another width (may be empty)
    Node *site = nullptr;   // the site a name-list import filled
    int usersAdded = 0;
    bool changed = false;    // the document changed (set Dirty), also after Stopped
    // The lines of a name list that gave no user, by kind (see importSkippedLinesNotice), and
    // their number.
    SkippedLines skipped;
    int skippedLines = 0;

    bool ok() const { return status == Imported; }
};

// An import read and prepared, waiting to be applied.
struct PreparedImport {
    enum Kind { NameList, Csv };
    Kind kind = NameList;
    // Imported, or the outcome that stops it: ReadFailed and Refused apply nothing; Stopped
    // applies nothing for a name list and, for a CSV file, the rows before the failing one.
    ImportResult::Status status = ImportResult::Imported;
    QString error;
    // Every new user, in file order, as the node the document will take.
    std::vector<std::unique_ptr<Node>> users;
    // Where they go: a name list's one group names the site to make; a CSV file has one group
    // per site name, in the order the names first appear. Positions in Users, in the order
    // the users are to be added: sorted when Sorted, else file order.
    struct SiteGroup {
        QString name;
        std::vector<size_t> users;
    };
    std::vector<SiteGroup> groups;
    bool sorted = false; // each group is in the order of ctx.Sort
    QString stopSite;    // Csv Stopped: the failing row's site, still made when missing
    SkippedLines skipped; // see ImportResult
};

// Texts of the messages the window shows for these results.
QString importErrorInstruction();     // name-list import Stopped: the error is the content
QString csvRefusedInstruction();      // CSV Refused
QString csvRefusedContent();
// The refusal's content with the reason (ImportResult::error) after it, when there is one.
QString csvRefusedContent(const QString &reason);
// What an import tells about the lines of its file that gave no user, each kind counted:
// "3 lines held no user and were skipped: 1 blank line, 2 comment lines."
QString importSkippedLinesNotice(const SkippedLines &skipped);
// The stop text of a name-list import with the fixed password empty.
QString importEmptyFixedPasswordMessage();
// The stop text for a user name with a colon where the colon rule forbids it.
QString importColonInUsernameMessage(const QString &username);

// Makes user log in with the .htpasswd hash text hash, kept as it stands: a fresh random secret
// bound to it goes into the password (see hasKeptPassword). hash must not be empty.
void keepHtpasswdHash(Record &user, const QString &hash);
// The CSV export's password cell of a user whose password is kept: the marker, a blank and the
// hash text, so that importing the export keeps the login instead of taking the text as a password.
QString keptPasswordCsvCell(const Record &user);

// The name of the site a name-list import makes.
QString importSiteName(const QString &origin, const LocaleFormat &fmt);

// Adds one user per entry of listOfUsers to parentNode, or to a new site named by
// importSiteName when parentNode is null; sorts that site, then selects and expands it.
// Entries of blanks only give no user (counted as blank lines). A fixed password must not be
// empty: every user would log in with an empty password; the import stops with nothing added.
ImportResult importTextAndHtFile(Document &doc, const QStringList &listOfUsers, int mode,
                                  const QString &password, const QString &origin,
                                  const ImportContext &ctx, Node *parentNode = nullptr);

// Reads the file and imports its lines: whole as user names (origin "file <name>") or the
// names before the first colon of a .htpasswd file (origin "HTPasswd file"), which alone takes
// ImportKeepPasswords.
ImportResult importTextFile(Document &doc, const QString &path, int mode, const QString &password,
                             const ImportContext &ctx);
ImportResult importHtPasswdFile(Document &doc, const QString &path, int mode, const QString &password,
                                 const ImportContext &ctx);

// Imports a CSV file in the export's nine-column layout, the list separator of ctx.Format
// as delimiter. Row 0 is skipped; each further row goes to the first site of its name, made
// when missing. A date that does not read stops the import (Stopped, the error names the
// text); earlier rows, and a site that row made, stay. The selection does not change.
ImportResult importCsv(Document &doc, const QString &path, const ImportContext &ctx);
ImportResult importCsvData(Document &doc, const QByteArray &bytes, const ImportContext &ctx);

// The preparing halves of the imports above; they read no document and may run on any thread
// (ctx.generatePassword and ctx.Progress are called on it).
PreparedImport prepareNameListImport(const QStringList &listOfUsers, int mode, const QString &password,
                                      const QString &origin, const ImportContext &ctx);
PreparedImport prepareTextFileImport(const QString &path, int mode, const QString &password,
                                      const ImportContext &ctx);
PreparedImport prepareHtPasswdFileImport(const QString &path, int mode, const QString &password,
                                          const ImportContext &ctx);
PreparedImport prepareCsvImport(const QString &path, const ImportContext &ctx);
PreparedImport prepareCsvDataImport(const QByteArray &bytes, const ImportContext &ctx);

// Adds a prepared import to the document, on the document's thread, with at most one reset
// of its views. ctx.Sort must be the one it was prepared with. A name list goes to
// parentNode's site, or to a new site when parentNode is null.
ImportResult applyImport(Document &doc, PreparedImport prepared, const ImportContext &ctx,
                          Node *parentNode = nullptr);

} // namespace qg
