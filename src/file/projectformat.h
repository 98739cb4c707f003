#pragma once
// The inner stream of a project file: the entry "UserFile.ctl" inside the archive.
//
//   offset 0    256  project header: length byte 6, "QGPF10", 249 zero bytes
//   offset 256  12   tree-stream magic 45 20 56 00 54 00 03 00 20 00 46 20 (version 3)
//               4    int32 number of sites
//               ...  one node chunk per site
//
//   chunk       int32 type, int32 size of the body, body
//   node (1)    base chunk, user-data chunk, caption chunk when the caption is not empty
//   base (2)    uint32 child count, uint32 row height, uint32 states, uint8 alignment 50,
//               uint8 check state 0, uint8 check type 0, uint32 reserved 0; child node chunks
//   user (4)    the node record (below)
//   caption (3) UTF-16LE caption, no terminator (a site's Name, a user's Username; ignored)
//
//   record      Username, Password*, Name, Email (text256), Disabled, NeverExpires (flag32),
//               ExpiresOn, CreatedOn (date256), Comments (int32 n + n bytes UTF-8),
//               isFolder (flag32), LocalDir (text256), FTPSettings (flag32), and when it is 1:
//               SiteAddr (text256), SitePort (int32), SiteUser, SitePassword*, SiteRemoteDir
//               (text256).  * scrambled.  1812 + n bytes, 2840 + n with the FTP fields.
//   text256     length byte L, L bytes Windows-1252, zero bytes up to 256
//   flag32      int32, exactly 1 is true
//   date256     text256 of the decimal int64 holding the bits of the double date-time
//
// All integers little-endian.
#include "model/document.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace qg {

inline constexpr int ProjectHeaderSize = 256;
inline constexpr int TreeStreamVersion = 3;
inline constexpr int Text256Size = 256;
// Record size without the comments' bytes, without and with the FTP fields.
inline constexpr int NodeRecordBaseSize = 1812;
inline constexpr int NodeRecordFtpSize = 2840;

// Tree-state bits of the base chunk that this program keeps.
enum TNodeStateBit : uint32_t {
    vsInitialized = 1u << 0,
    vsExpanded = 1u << 5,
    vsHasChildren = 1u << 6,
    vsVisible = 1u << 7,
    vsSelected = 1u << 8,
};

// Texts of the tree reader's failures.
extern const QString ErrTreeNotEnoughData;   // "Unable to load tree structure, not enough data available."
extern const QString ErrTreeVersionUnknown;  // "Unable to load tree structure, the version is unknown."
extern const QString ErrNodeAnchorMissing;   // "Stream data corrupt. A node's anchor chunk is missing."
extern const QString ErrNodeEndPosition;     // "Stream data corrupt. Unexpected data after node's end position."
extern const QString ErrStreamRead;          // "Stream read error" (the stream ends inside a field)
extern const QString ErrUserWithChildren;    // a user's node chunk holds child nodes

// --- values a project file cannot hold as they are -------------------------------------------

enum class TStorageIssueKind {
    NotInCodePage,      // a text256 field holds characters Windows-1252 lacks: they become '?'
    TextTooLong,        // a text256 field is longer than 255 characters: it is cut
    PasswordNotStorable // a password with a character above U+00FF or too long: the save is refused
};

struct TStorageIssue {
    TStorageIssueKind Kind;
    QString Site;  // the site's Name; empty for the file password
    QString User;  // the user's Username; empty for a site's own field and the file password
    QString Field; // "Username", "Password", "Name", "Email", "LocalDir", "SiteAddr", "SiteUser",
                   // "SitePassword", "SiteRemoteDir", or "FilePassword"
    // True when the save refuses to go on (a secret would be lost or silently weakened).
    bool Blocking() const { return Kind == TStorageIssueKind::PasswordNotStorable; }
};

// Every value of the document (and the file password) that the project file cannot hold as it
// is, in tree order, so the window can warn and name the users before saving.
QList<TStorageIssue> FindStorageIssues(const TDocument &doc, const QString &filePassword = {});
// The file password is turned into Windows-1252 bytes for the archive cipher; a character the
// code page lacks would silently become '?', so such a password is refused.
bool IsStorableFilePassword(const QString &password);

// --- writer -----------------------------------------------------------------------------------

struct [[nodiscard]] TInnerStreamWrite {
    QByteArray Data;
    QString Error; // empty on success
    bool Ok() const { return Error.isEmpty(); }
};

// The node record of one node (what ListaSaveNode writes); nothing when a password of it
// cannot be stored.
std::optional<QByteArray> ListaSaveNode(const TUsers &record);
// The whole inner stream of the document. Sites are always written visible (the site tabs'
// filter is a view matter, not part of the document); rowHeight is the list's row height.
TInnerStreamWrite WriteInnerStream(const TDocument &doc, uint32_t rowHeight = 25);

// --- reader -----------------------------------------------------------------------------------

// True when the data starts with the project header: length byte 6 and "QGPF10".
bool HasProjectHeader(QByteArrayView inner);

enum class TInnerStreamStatus { Ok, InvalidHeader, Corrupt };

struct [[nodiscard]] TInnerStreamRead {
    TInnerStreamStatus Status = TInnerStreamStatus::Ok;
    QString Error; // the reader's text for Corrupt
    bool Ok() const { return Status == TInnerStreamStatus::Ok; }
};

// Reads a record from the start of data into record (ListaLoadNode); returns the number of
// bytes taken, or nothing when the data ends inside a field (record then holds what was read).
std::optional<qsizetype> ListaLoadNode(QByteArrayView data, TUsers &record);
// Clears doc and rebuilds it from the inner stream inside one BeginUpdate/EndUpdate bracket.
// On Corrupt the document holds what was read before the failure.
TInnerStreamRead ReadInnerStream(QByteArrayView inner, TDocument &doc);

} // namespace qg
