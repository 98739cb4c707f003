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
//   record      Username, Password*, Name, Email (text256), Disabled, neverExpires (flag32),
//               expiresOn, createdOn (date256), Comments (int32 n + n bytes UTF-8),
//               isFolder (flag32), localDir (text256), ftpSettings (flag32), and when it is 1:
//               siteAddr (text256), sitePort (int32), siteUser, sitePassword*, siteRemoteDir
//               (text256).  * scrambled.  1812 + n bytes, 2840 + n with the FTP fields.
//   text256     length byte L, L bytes Windows-1252, zero bytes up to 256
//   flag32      int32, exactly 1 is true
//   date256     text256 of the decimal int64 holding the bits of the double date-time
//
// All integers little-endian.
#include "file/fileprotection.h"
#include "model/document.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qg {

inline constexpr int ProjectHeaderSize = 256;
inline constexpr int TreeStreamVersion = 3;
inline constexpr int Text256Size = 256;
// Record size without the comments' bytes, without and with the FTP fields.
inline constexpr int NodeRecordBaseSize = 1812;
inline constexpr int NodeRecordFtpSize = 2840;

// Tree-state bits of the base chunk that this program keeps.
enum NodeStateBit : uint32_t {
    InitializedState = 1u << 0,
    ExpandedState = 1u << 5,
    HasChildrenState = 1u << 6,
    VisibleState = 1u << 7,
    SelectedState = 1u << 8,
};

// Texts of the tree reader's failures.
extern const QString ErrTreeNotEnoughData;   // "Unable to load tree structure, not enough data available."
extern const QString ErrTreeVersionUnknown;  // "Unable to load tree structure, the version is unknown."
extern const QString ErrNodeAnchorMissing;   // "Stream data corrupt. A node's anchor chunk is missing."
extern const QString ErrNodeEndPosition;     // "Stream data corrupt. Unexpected data after node's end position."
extern const QString ErrStreamRead;          // "Stream read error" (the stream ends inside a field)
extern const QString ErrUserWithChildren;    // a user's node chunk holds child nodes
extern const QString StreamErrorNoUserData;     // a node chunk without its user-data chunk
extern const QString StreamErrorTooManyNodes;   // more nodes than the stream's length can hold
extern const QString StreamErrorDateNotFinite;  // a date that is NaN or infinite
extern const QString StreamErrorSiteCount;      // a site count below 0 or beyond the sites the stream holds
extern const QString StreamErrorTrailingData;   // bytes after the last site

// --- values a project file cannot hold as they are -------------------------------------------

enum class StorageIssueKind {
    NotInCodePage,      // a text256 field holds characters Windows-1252 lacks: they become '?'
    TextTooLong,        // a text256 field is longer than 255 characters: it is cut
    PasswordNotStorable // a password with a character above U+00FF or too long: the save is refused
};

struct StorageIssue {
    StorageIssueKind kind;
    QString site;  // the site's Name; empty for the file password
    QString user;  // the user's Username; empty for a site's own field and the file password
    QString field; // "Username", "Password", "Name", "Email", "LocalDir", "SiteAddr", "SiteUser",
                   // "SitePassword", "SiteRemoteDir", or "FilePassword"
    // True when the save refuses to go on (a secret would be lost or silently weakened).
    bool blocking() const { return kind == StorageIssueKind::PasswordNotStorable; }
};

// Every value of the document (and the file password) that the project file cannot hold as it
// is, in tree order, so the window can warn and name the users before saving.
QList<StorageIssue> findStorageIssues(const Document &doc, const QString &filePassword = {},
                                     FileProtection protection = FileProtection::Legacy);
// The traditional cipher takes the file password as Windows-1252 bytes; a character the code
// page lacks would silently become '?', so such a password is refused. AES takes UTF-8 and
// stores every password.
bool isStorableFilePassword(const QString &password, FileProtection protection = FileProtection::Legacy);

// --- passwords that did not unscramble ---------------------------------------------------------

struct DamagedPasswordEntry {
    QString site;  // the site's Name
    QString user;  // the user's Username; empty for the site's FTP password
    QString field; // "Password" or "sitePassword"
};
// Every password field of the document that was loaded damaged and not set since, in tree
// order (hasDamagedPassword, hasDamagedSitePassword).
QList<DamagedPasswordEntry> findDamagedPasswords(const Document &doc);

// --- writer -----------------------------------------------------------------------------------

struct [[nodiscard]] InnerStreamWrite {
    QByteArray data;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Receives a stream piece by piece, in order.
using StreamSink = std::function<void(const char *data, qsizetype size)>;

// The node record of one node (what encodeRecord writes); nothing when a password of it
// cannot be stored.
std::optional<QByteArray> encodeRecord(const Record &record);
// Which users are written visible: as the document holds them, or all of them. The window's
// search and view filter hide users only for the moment; a file written while they hide
// some must not open with those users still hidden.
enum class VisibleBits { AsHeld, AllShown };

// The whole inner stream of the document. Sites are always written visible (the site tabs'
// filter is a view matter, not part of the document); rowHeight is the list's row height.
InnerStreamWrite writeInnerStream(const Document &doc, uint32_t rowHeight = 25,
                                  VisibleBits visible = VisibleBits::AsHeld);
// The exact number of bytes writeInnerStream produces for the document, so a receiver can take
// its room once instead of growing into it.
qsizetype innerStreamSize(const Document &doc);
// The same, handed to sink in blocks as it is produced, so it need not be held whole. Returns
// the error text (naming site and user) of a password that cannot be stored, in which case
// nothing was handed to the sink; empty on success.
[[nodiscard]] QString writeInnerStream(const Document &doc, const StreamSink &sink, uint32_t rowHeight = 25,
                                       VisibleBits visible = VisibleBits::AsHeld);

// A receiver that lends its own memory for the stream to be written in place, which saves
// copying every byte once more on its way to the compressor.
class StreamBuffer {
public:
    virtual ~StreamBuffer() = default;
    // Room for the next bytes of the stream, at least 4 KiB of it.
    virtual char *lend(qsizetype &size) = 0;
    // The first n bytes of the room last lent hold the next bytes of the stream.
    virtual void commit(qsizetype n) = 0;
};
// The same, written into target's memory.
[[nodiscard]] QString writeInnerStream(const Document &doc, StreamBuffer &target, uint32_t rowHeight = 25,
                                       VisibleBits visible = VisibleBits::AsHeld);

// --- reader -----------------------------------------------------------------------------------

// True when the data starts with the project header: length byte 6 and "QGPF10".
bool hasProjectHeader(QByteArrayView inner);

enum class InnerStreamStatus { Ok, InvalidHeader, Corrupt };

struct [[nodiscard]] InnerStreamRead {
    InnerStreamStatus status = InnerStreamStatus::Ok;
    QString error; // the reader's text for Corrupt
    bool ok() const { return status == InnerStreamStatus::Ok; }
};

// Reads a record from the start of data into record (decodeRecord); returns the number of
// bytes taken, or nothing when the data ends inside a field or a date is not a finite number
// (record then holds what was read). A password field that does not unscramble reads as an
// empty password with the stored bytes kept (Record::damagedPasswordField).
std::optional<qsizetype> decodeRecord(QByteArrayView data, Record &record);
// Clears doc and rebuilds it from the inner stream inside one beginUpdate/endUpdate bracket.
// On Corrupt the document holds what was read before the failure; on InvalidHeader it is
// untouched.
InnerStreamRead readInnerStream(QByteArrayView inner, Document &doc);
// Gives up to n next bytes of a stream; 0 at its end.
using StreamSource = std::function<qsizetype(char *buf, qsizetype n)>;
// The same from a stream of the declared size delivered piece by piece; only a window of it is
// held. Reading may stop before the end: the caller checks the rest (the archive's CRC-32).
InnerStreamRead readInnerStream(const StreamSource &source, qint64 size, Document &doc);

} // namespace qg
