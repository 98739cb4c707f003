/*
 * Turns a document into the project's inner byte stream and back, and lists the values that stream
 * cannot hold. Writing first checks the passwords, then walks sites and users, computing each
 * chunk's size before its bytes go through a block buffer to the sink. Reading checks the header,
 * then rebuilds the nodes recursively from bytes held whole or delivered by a source. Both
 * directions share one record layout, so a change to the writing side needs the same change in the
 * size computation and the reader. The first read error is kept and becomes the result's text.
 */
#include "file/projectformat.h"
#include "file/cp1252.h"
#include "file/scrambler.h"

#include <QStringDecoder>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qg {

const QString ErrTreeNotEnoughData = QStringLiteral("Unable to load tree structure, not enough data available.");
const QString ErrTreeVersionUnknown = QStringLiteral("Unable to load tree structure, the version is unknown.");
const QString ErrNodeAnchorMissing = QStringLiteral("Stream data corrupt. A node's anchor chunk is missing.");
const QString ErrNodeEndPosition = QStringLiteral("Stream data corrupt. Unexpected data after node's end position.");
const QString ErrStreamRead = QStringLiteral("Stream read error");
const QString ErrUserWithChildren = QStringLiteral("Stream data corrupt. A user's node holds child nodes.");
const QString StreamErrorNoUserData = QStringLiteral("Stream data corrupt. A node's user data chunk is missing.");
const QString StreamErrorTooManyNodes =
    QStringLiteral("Stream data corrupt. The stream holds more nodes than its length allows.");
const QString StreamErrorDateNotFinite = QStringLiteral("Stream data corrupt. A date is not a finite number.");

namespace {

// The leading 6 is the length of the six characters after it. Only these seven bytes identify a
// project; the rest of the header is written as zeros and not checked on reading.
constexpr char kMagic[7] = {6, 'Q', 'G', 'P', 'F', '1', '0'};
// Stored as twelve little-endian bytes. The fourth unit is the version, which readTree compares
// with TreeStreamVersion, so the two must stay equal or the program refuses its own files.
constexpr uint16_t kTreeMagic[6] = {0x2045, 0x0056, 0x0054, 0x0003, 0x0020, 0x2046};
// Every chunk starts with two 32-bit integers, one of these types and a size. The size leaves out
// those eight header bytes.
constexpr int32_t kChunkNode = 1, kChunkBase = 2, kChunkCaption = 3, kChunkUser = 4;
// Child count, row height and states take 12 bytes, three single bytes follow, then a reserved
// 32-bit integer: 12 + 3 + 4 = 19. Children come after this and are not included.
constexpr int kBaseFixedSize = 19;
// The length of a text field is stored in one byte, which limits it to 255.
constexpr int kMaxText = 255;
// The least a node takes in a stream this program writes: node and user-data chunk headers and
// a record without comments (the base chunk comes on top). Records that overrun a short chunk
// into the next node are read as well, so a few nodes more are let through; many more than
// the stream's length allows for can only come from a crafted file.
constexpr qint64 kMinNodeBytes = 8 + 8 + NodeRecordBaseSize;
constexpr qint64 kNodeSlack = 64;

// ---- writing ----

// Collects the stream in a small block and hands each full block to the sink. Chunk sizes are
// computed before their chunks are written, so the stream is produced strictly forward and
// never needs to be held whole.
class Writer {
public:
    // The sink is kept by reference and must outlive the writer, whose destructor still calls it.
    explicit Writer(const StreamSink &sink) : m_sink(sink) {}
    ~Writer() { flush(); }

    void flush()
    {
        if (m_used)
            m_sink(m_buf, m_used);
        m_used = 0;
    }
    // Room for n contiguous bytes (n at most the block size).
    char *reserve(qsizetype n)
    {
        // The space returned holds leftovers of earlier output, so the caller must fill all n
        // bytes, and do so before the next reserve or flush.
        if (n > qsizetype(sizeof m_buf) - m_used)
            flush();
        char *at = m_buf + m_used;
        m_used += n;
        return at;
    }
    void bytes(const char *data, qsizetype n)
    {
        // Data of any length is split over blocks, unlike in reserve. With an empty block, 100,000
        // bytes become 65,536, a flush, and 34,464 that wait for the next flush.
        while (n > 0) {
            if (m_used == qsizetype(sizeof m_buf))
                flush();
            const qsizetype take = std::min(n, qsizetype(sizeof m_buf) - m_used);
            std::memcpy(m_buf + m_used, data, size_t(take));
            m_used += take;
            data += take;
            n -= take;
        }
    }
    void i32(int32_t v) { qToLittleEndian(v, reserve(4)); }
    void u8(uint8_t v) { *reserve(1) = char(v); }

    // Writes a length byte, the CP1252 text and zeros up to the full field: "abc" becomes 3, the
    // three letters and 252 zeros.
    void text256(QStringView text)
    {
        char *field = reserve(Text256Size);
        // At most 255 UTF-16 units are taken, and each gives at most one byte.
        const qsizetype n = toCp1252(text.left(kMaxText), field + 1, kMaxText);
        field[0] = char(n);
        // The padding is written explicitly because the block is reused and would otherwise put
        // older stream bytes into the file.
        std::memset(field + 1 + n, 0, size_t(kMaxText - n));
    }
    void flag32(bool v) { i32(v ? 1 : 0); }
    // A field's stored bytes (at most 255) as they were read.
    void raw256(QByteArrayView stored)
    {
        char *field = reserve(Text256Size);
        const qsizetype n = std::min<qsizetype>(stored.size(), kMaxText);
        field[0] = char(n);
        std::memcpy(field + 1, stored.data(), size_t(n));
        std::memset(field + 1 + n, 0, size_t(kMaxText - n));
    }
    // Stores the eight bytes of the date as a decimal 64-bit integer, so no rounding takes place.
    // The bits of a double 1.0, for example, are written as 4607182418800017408. Reader::date256
    // reverses this.
    void date256(DateTime v)
    {
        qint64 bits;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        char *field = reserve(Text256Size);
        const auto [end, ec] = std::to_chars(field + 1, field + Text256Size, bits);
        const qsizetype n = ec == std::errc() ? end - (field + 1) : 0;
        field[0] = char(n);
        std::memset(field + 1 + n, 0, size_t(kMaxText - n));
    }

private:
    const StreamSink &m_sink;
    char m_buf[64 * 1024];
    qsizetype m_used = 0;
};

// The site password counts only with ftpSettings, because writeRecord leaves it out otherwise.
bool recordStorable(const Record &u)
{
    return isStorablePassword(u.password) && (!u.ftpSettings || isStorablePassword(u.sitePassword));
}

// Must agree with writeRecord byte for byte, as the result is written as the chunk size before the
// record itself. Comments are counted in UTF-8 bytes, not characters: "é" adds 2.
qsizetype recordSize(const Record &u)
{
    return (u.ftpSettings ? NodeRecordFtpSize : NodeRecordBaseSize) +
           (u.comments.isEmpty() ? 0 : u.comments.toUtf8().size());
}

// Only called with storable passwords (checked before anything is written).
void writeRecord(Writer &w, const Record &u)
{
    w.text256(u.username);
    // A stored password that could not be unscrambled goes back with the bytes it was read with,
    // so opening and saving the project does not replace it by an empty one.
    if (hasDamagedPassword(u))
        w.raw256(u.m_damagedPasswordField);
    else
        w.text256(scramblePasswordField(u.password).value_or(QString()));
    w.text256(u.name);
    w.text256(u.email);
    w.flag32(u.disabled);
    w.flag32(u.neverExpires);
    w.date256(u.expiresOn);
    w.date256(u.createdOn);
    const QByteArray comments = u.comments.toUtf8();
    w.i32(int32_t(comments.size()));
    w.bytes(comments.constData(), comments.size());
    w.flag32(u.isFolder);
    w.text256(u.localDir);
    // This flag tells readRecord whether the five site fields follow, so it has to come before
    // them.
    w.flag32(u.ftpSettings);
    if (u.ftpSettings) {
        w.text256(u.siteAddr);
        w.i32(u.sitePort);
        w.text256(u.siteUser);
        if (hasDamagedSitePassword(u))
            w.raw256(u.m_damagedSitePasswordField);
        else
            w.text256(scramblePasswordField(u.sitePassword).value_or(QString()));
        w.text256(u.siteRemoteDir);
    }
}

// The caption stored for a node. nodeSize and writeNode both take it from here, which keeps the
// computed and the written size equal.
QString nodeName(const Node *node) { return node->isSite() ? node->data.name : node->data.username; }

QString passwordError(const Node *node)
{
    const Node *site = Document::getSiteNode(const_cast<Node *>(node));
    if (node->isSite())
        return QStringLiteral("The FTP password of site \"%1\" cannot be stored in a project file.")
            .arg(site->data.name);
    return QStringLiteral("The password of user \"%1\" of site \"%2\" cannot be stored in a project file.")
        .arg(node->data.username, site->data.name);
}

// Whole size of a node chunk, header included.
qsizetype nodeSize(const Node *node);

qsizetype childrenSize(const Node *node)
{
    qsizetype n = 0;
    for (int i = 0; i < node->childCount(); ++i)
        n += nodeSize(node->child(i));
    return n;
}

// Adds the node header, the base chunk with all children nested in it, the user chunk and an
// optional caption chunk. For a childless user "bob" without comments or site fields, the record
// is 1812 bytes, so the node takes 8 + 8 + 19 + 8 + 1812 + 8 + 6 = 1869.
qsizetype nodeSize(const Node *node)
{
    qsizetype n = 8 + 8 + kBaseFixedSize + childrenSize(node) + 8 + recordSize(node->data);
    const qsizetype caption = nodeName(node).size();
    if (caption)
        n += 8 + 2 * caption;
    return n;
}

void writeNode(Writer &w, const Node *node, uint32_t rowHeight, VisibleBits visible)
{
    const qsizetype children = childrenSize(node);
    const qsizetype record = recordSize(node->data);
    const QString caption = nodeName(node);
    const qsizetype captionChunk = caption.isEmpty() ? 0 : 8 + 2 * caption.size();

    w.i32(kChunkNode);
    // This is nodeSize less the node's own 8-byte header. readNode requires the node to end
    // exactly here, so each chunk written below must be counted in it.
    w.i32(int32_t(8 + kBaseFixedSize + children + 8 + record + captionChunk));

    w.i32(kChunkBase);
    w.i32(int32_t(kBaseFixedSize + children));
    uint32_t states = InitializedState;
    if (node->childCount())
        states |= HasChildrenState;
    if (node->expanded())
        states |= ExpandedState;
    // Sites are marked visible whatever they hold; AllShown extends that to users, while AsHeld
    // keeps a hidden user hidden.
    if (node->visible() || node->isSite() || visible == VisibleBits::AllShown)
        states |= VisibleState;
    if (node->selected())
        states |= SelectedState;
    w.i32(int32_t(node->childCount()));
    w.i32(int32_t(rowHeight));
    w.i32(int32_t(states));
    w.u8(50); // alignment
    w.u8(0);  // check state
    w.u8(0);  // check type
    w.i32(0); // reserved
    // Children lie inside the base chunk, ahead of this node's own record. On reading, a site's
    // users are therefore filled in before the site's name is known.
    for (int i = 0; i < node->childCount(); ++i)
        writeNode(w, node->child(i), rowHeight, visible);

    w.i32(kChunkUser);
    w.i32(int32_t(record));
    writeRecord(w, node->data);

    // A node without a name gets no caption chunk at all, matching nodeSize. The reader skips
    // captions and takes the name from the record.
    if (!caption.isEmpty()) {
        w.i32(kChunkCaption);
        w.i32(int32_t(2 * caption.size()));
        for (QChar c : caption)
            qToLittleEndian<uint16_t>(c.unicode(), w.reserve(2));
    }
}

// ---- reading ----

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// Reads either bytes held whole or a source that delivers them piece by piece (an archive
// entry as it is inflated). For a source only a window is kept, so the clear-text stream is
// never held whole and the bytes parsed are still in the cache.
class Reader {
public:
    explicit Reader(QByteArrayView d) : direct(d.data()), size(d.size()) {}
    // The declared size bounds every position, so it has to be known before the first read. The
    // source is kept by pointer and must outlive the reader.
    Reader(const StreamSource &s, qint64 declared) : source(&s), size(declared) {}

    const char *direct = nullptr;
    const StreamSource *source = nullptr;
    qint64 size;
    // May be set past the end when a chunk is skipped; take refuses to read from such a position.
    qint64 pos = 0;
    // While set, the window keeps the bytes from here on: a record that overruns its chunk
    // sends the position back to the chunk's end.
    qint64 mark = -1;
    QString error;
    qint64 nodes = 0; // nodes made so far

    // Counts one more node; fails when the stream is too short to hold that many.
    bool countNode()
    {
        // Limits what a bogus child count can allocate. With a 1812-byte base record the least
        // node is 1828 bytes, so a stream of 18,280 bytes may hold 10 + 64 = 74 nodes.
        if (++nodes > size / kMinNodeBytes + kNodeSlack)
            return fail(StreamErrorTooManyNodes);
        return true;
    }

    bool fail(const QString &text)
    {
        // The first error wins, so the text set where the damage was found survives while the
        // failure travels up through the recursion.
        if (error.isEmpty())
            error = text;
        return false;
    }
    bool take(qint64 n, const char *&at)
    {
        // Compares n with the bytes left instead of adding it to the position, so a huge length
        // cannot overflow. The position advances only on success, and with a source the pointer
        // handed out holds only until the next take, which may move the window.
        if (n < 0 || pos < 0 || pos > size || n > size - pos)
            return fail(ErrStreamRead);
        if (direct) {
            at = direct + pos;
        } else {
            if (!fill(pos, n))
                return fail(ErrStreamRead);
            at = m_win.constData() + (pos - m_winBegin);
        }
        pos += n;
        return true;
    }

private:
    static constexpr qint64 kWindow = 256 * 1024;

    // Makes the bytes [from, from + n) available in the window.
    bool fill(qint64 from, qint64 n)
    {
        // The window holds m_winLen stream bytes starting at position m_winBegin. Whatever lies
        // before the mark, or before the wanted position when no mark is set, may be dropped.
        const qint64 keepFrom = mark >= 0 ? std::min(mark, from) : from;
        if (keepFrom < m_winBegin)
            return false; // positions only go back as far as the mark
        const qint64 winEnd = m_winBegin + m_winLen;
        if (from + n <= winEnd)
            return true;
        if (keepFrom >= winEnd) {
            // Everything held lies before what is wanted: skip the bytes in between.
            m_winBegin = winEnd;
            m_winLen = 0;
            // A source only delivers forward, so bytes to be skipped still have to be fetched and
            // thrown away.
            char scratch[16 * 1024];
            while (m_winBegin < keepFrom) {
                const qsizetype got = (*source)(scratch, qsizetype(std::min<qint64>(keepFrom - m_winBegin, sizeof scratch)));
                if (got <= 0)
                    return false;
                m_winBegin += got;
            }
        } else if (keepFrom > m_winBegin) {
            // Moves the part still needed to the front; the ranges can overlap, hence memmove.
            // With 262,144 bytes held from 0 and 256 wanted at 262,000, the last 144 are kept and
            // 112 more are needed.
            const qint64 keep = winEnd - keepFrom;
            std::memmove(m_win.data(), m_win.constData() + (keepFrom - m_winBegin), size_t(keep));
            m_winBegin = keepFrom;
            m_winLen = keep;
        }
        const qint64 need = from + n - m_winBegin;
        // The window grows beyond its usual size only when one request, together with what the
        // mark holds back, does not fit, as with very long comments.
        if (m_win.size() < std::max(need, kWindow))
            m_win.resize(qsizetype(std::max(need, kWindow)));
        while (m_winLen < need) {
            // Asks for as much as the window has room for but stops once the need is met, so short
            // deliveries are fine. Zero or less before that counts as a failed read.
            const qsizetype got = (*source)(m_win.data() + m_winLen, qsizetype(m_win.size() - m_winLen));
            if (got <= 0)
                return false;
            m_winLen += got;
        }
        return true;
    }

    QByteArray m_win;
    qint64 m_winBegin = 0, m_winLen = 0;

public:
    bool i32(int32_t &v)
    {
        const char *at;
        if (!take(4, at))
            return false;
        v = qFromLittleEndian<int32_t>(at);
        return true;
    }
    bool u32(uint32_t &v)
    {
        const char *at;
        if (!take(4, at))
            return false;
        v = qFromLittleEndian<uint32_t>(at);
        return true;
    }
    // The stored bytes of a text256 field, valid until the next read.
    bool raw256(QByteArrayView &v)
    {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        // The cast matters where char is signed: a length byte of 200 would otherwise become -56.
        v = QByteArrayView(at + 1, uint8_t(at[0]));
        return true;
    }
    bool text256(QString &v)
    {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        v = fromCp1252(at + 1, uint8_t(at[0]));
        return true;
    }
    bool flag32(bool &v)
    {
        int32_t raw;
        if (!i32(raw))
            return false;
        // Just the value 1 means true; 2 or -1 reads as false.
        v = raw == 1;
        return true;
    }
    bool date256(DateTime &v)
    {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        bool ok = false;
        const qint64 bits = QByteArrayView(at + 1, uint8_t(at[0])).toLongLong(&ok, 10);
        // An empty or unreadable number gives the date 0 instead of an error. A number that parses
        // can still be the bits of an infinity or NaN, which readRecord rejects.
        const qint64 use = ok ? bits : 0;
        std::memcpy(&v, &use, sizeof v);
        return true;
    }
    bool comments(QString &v)
    {
        int32_t n;
        if (!i32(n))
            return false;
        // A negative length is treated like zero: empty comments, and nothing more is consumed.
        if (n <= 0) {
            v.clear();
            return true;
        }
        const char *at;
        if (!take(n, at))
            return false;
        const QByteArrayView bytes(at, n);
        if (isAscii(bytes)) {
            v = QString::fromLatin1(bytes);
            return true;
        }
        // A leading U+FEFF is part of the text, not a byte-order mark to drop.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8.decode(bytes);
        // Malformed UTF-8 gives empty comments, and reading goes on with the next field.
        v = utf8.hasError() ? QString() : std::move(text);
        return true;
    }
};

// A field that does not unscramble gives no password; its bytes are kept to be written back.
void unscrambleInto(QByteArrayView scrambled, QString &password, QByteArray &damaged)
{
    // Failure is recognised by a result of exactly one ScrambleFailure character. The damaged
    // bytes are cleared first, so a record that is read into again does not keep those of an
    // earlier read.
    password = unscrambleField(scrambled);
    damaged.clear();
    if (password.size() == 1 && password.front() == QChar(ScrambleFailure)) {
        password.clear();
        damaged = scrambled.toByteArray();
    }
}

bool readRecord(Reader &r, Record &u)
{
    QByteArrayView scrambled;
    if (!r.text256(u.username) || !r.raw256(scrambled))
        return false;
    // Has to happen before the next read, because the view points into the reader's window, which
    // that read may move.
    unscrambleInto(scrambled, u.password, u.m_damagedPasswordField);
    if (!r.text256(u.name) || !r.text256(u.email) || !r.flag32(u.disabled) || !r.flag32(u.neverExpires) ||
        !r.date256(u.expiresOn) || !r.date256(u.createdOn))
        return false;
    // A date that is no number would show as blank and never expire.
    if (!std::isfinite(u.expiresOn) || !std::isfinite(u.createdOn)) {
        // The record keeps its finite date and gets 0 for the other, so no NaN or infinity stays
        // in it although the read fails.
        u.expiresOn = std::isfinite(u.expiresOn) ? u.expiresOn : 0;
        u.createdOn = std::isfinite(u.createdOn) ? u.createdOn : 0;
        return r.fail(StreamErrorDateNotFinite);
    }
    if (!r.comments(u.comments) || !r.flag32(u.isFolder) || !r.text256(u.localDir) || !r.flag32(u.ftpSettings))
        return false;
    // The site fields of the record are then left as they were, not cleared.
    if (!u.ftpSettings)
        return true;
    if (!r.text256(u.siteAddr) || !r.i32(u.sitePort) || !r.text256(u.siteUser) || !r.raw256(scrambled))
        return false;
    unscrambleInto(scrambled, u.sitePassword, u.m_damagedSitePasswordField);
    return r.text256(u.siteRemoteDir);
}

// Reads one node chunk into a node the caller has already added. Sub-chunks are taken in whatever
// order they come until the node's end, and users are read by recursion from the base chunk. Since
// a user with children is refused, the recursion goes no deeper than site and user.
bool readNode(Reader &r, Document &doc, Node *node)
{
    int32_t type, size;
    if (!r.i32(type) || !r.i32(size))
        return false;
    if (type != kChunkNode)
        return r.fail(ErrNodeAnchorMissing);
    // Computed in 64 bits, so a large size cannot overflow. A negative size puts the end before
    // the position: the loop is skipped and the end check below fails.
    const qint64 end = r.pos + size;
    bool hasRecord = false;
    while (r.pos < end) {
        int32_t t, s;
        if (!r.i32(t) || !r.i32(s))
            return false;
        // The stored size of a base chunk is not used; the child count decides how far it reaches.
        if (t == kChunkBase) {
            uint32_t count, rowHeight, states;
            const char *fixed;
            if (!r.u32(count) || !r.u32(rowHeight) || !r.u32(states) || !r.take(kBaseFixedSize - 12, fixed))
                return false;
            if (node->isSite())
                doc.setExpanded(node, states & ExpandedState);
            doc.setVisible(node, states & VisibleState);
            doc.setSelected(node, states & SelectedState);
            if (count && !node->isSite())
                return r.fail(ErrUserWithChildren);
            // Each child needs at least a chunk header, so a bogus count ends at the data's end.
            for (uint32_t i = 0; i < count; ++i)
                if (!r.countNode() || !readNode(r, doc, doc.addUserNode(node)))
                    return false;
        } else if (t == kChunkUser) {
            if (s > 0) {
                hasRecord = true;
                const qint64 q = r.pos;
                // The record is read by its own layout, then the position is set by the chunk
                // size. If the chunk says 1000 and the record took 1812 bytes, reading resumes 812
                // bytes back, which the window must still hold. A longer chunk has its remainder
                // skipped.
                r.mark = q;
                const bool ok = readRecord(r, node->data);
                // Reset on failure too; a mark left set would make the window keep everything read
                // from then on.
                r.mark = -1;
                if (!ok)
                    return false;
                r.pos = q + s;
            }
        } else {
            // Captions and unknown chunks are skipped; a negative size skips nothing, so the
            // reader always moves forward.
            if (s > 0)
                r.pos += s;
            // Skipping moves the position without reading anything, so a caption cut off by the
            // end of the data has to be noticed here.
            if (t == kChunkCaption && r.pos > r.size)
                return r.fail(ErrStreamRead);
        }
    }
    // The loop also ends when a chunk or child ran past the node's end, and this catches that
    // case.
    if (r.pos != end)
        return r.fail(ErrNodeEndPosition);
    // Every node carries its record; a run of bare node chunks would only eat memory.
    if (!hasRecord)
        return r.fail(StreamErrorNoUserData);
    return true;
}

void addTextIssues(QList<StorageIssue> &issues, const Node *node, const QString &field, const QString &text)
{
    const Node *site = Document::getSiteNode(const_cast<Node *>(node));
    const QString user = node->isSite() ? QString() : node->data.username;
    // Both checks run, so one field can be reported twice, for its characters and for its length.
    if (!isCp1252Text(text))
        issues.append({StorageIssueKind::NotInCodePage, site->data.name, user, field});
    if (text.size() > kMaxText)
        issues.append({StorageIssueKind::TextTooLong, site->data.name, user, field});
}

// An empty user name in an entry means that it concerns the site itself. Site fields are checked
// only when they would be written, and comments not at all, since they are stored as UTF-8 with a
// 32-bit length.
void addNodeIssues(QList<StorageIssue> &issues, const Node *node)
{
    const Record &u = node->data;
    const Node *site = Document::getSiteNode(const_cast<Node *>(node));
    const QString user = node->isSite() ? QString() : u.username;
    addTextIssues(issues, node, QStringLiteral("Username"), u.username);
    if (!isStorablePassword(u.password))
        issues.append({StorageIssueKind::PasswordNotStorable, site->data.name, user, QStringLiteral("Password")});
    addTextIssues(issues, node, QStringLiteral("Name"), u.name);
    addTextIssues(issues, node, QStringLiteral("Email"), u.email);
    addTextIssues(issues, node, QStringLiteral("LocalDir"), u.localDir);
    if (u.ftpSettings) {
        addTextIssues(issues, node, QStringLiteral("SiteAddr"), u.siteAddr);
        addTextIssues(issues, node, QStringLiteral("SiteUser"), u.siteUser);
        if (!isStorablePassword(u.sitePassword))
            issues.append(
                {StorageIssueKind::PasswordNotStorable, site->data.name, user, QStringLiteral("SitePassword")});
        addTextIssues(issues, node, QStringLiteral("SiteRemoteDir"), u.siteRemoteDir);
    }
}

} // namespace

bool isStorableFilePassword(const QString &password) { return isCp1252Text(password); }

QList<StorageIssue> findStorageIssues(const Document &doc, const QString &filePassword)
{
    // Gathers all issues instead of stopping at the first. Text issues are only reported here:
    // writeInnerStream refuses a document for its passwords alone.
    QList<StorageIssue> issues;
    if (!isStorableFilePassword(filePassword))
        issues.append({StorageIssueKind::PasswordNotStorable, {}, {}, QStringLiteral("FilePassword")});
    for (int s = 0; s < doc.siteCount(); ++s) {
        const Node *site = doc.site(s);
        addNodeIssues(issues, site);
        for (int u = 0; u < site->childCount(); ++u)
            addNodeIssues(issues, site->child(u));
    }
    return issues;
}

QList<DamagedPasswordEntry> findDamagedPasswords(const Document &doc)
{
    QList<DamagedPasswordEntry> found;
    for (int s = 0; s < doc.siteCount(); ++s) {
        const Node *site = doc.site(s);
        if (hasDamagedSitePassword(site->data))
            found.append({site->data.name, QString(), QStringLiteral("SitePassword")});
        if (hasDamagedPassword(site->data))
            found.append({site->data.name, QString(), QStringLiteral("Password")});
        for (int u = 0; u < site->childCount(); ++u) {
            const Record &user = site->child(u)->data;
            if (hasDamagedPassword(user))
                found.append({site->data.name, user.username, QStringLiteral("Password")});
            if (hasDamagedSitePassword(user))
                found.append({site->data.name, user.username, QStringLiteral("SitePassword")});
        }
    }
    return found;
}

std::optional<QByteArray> listaSaveNode(const Record &record)
{
    if (!recordStorable(record))
        return std::nullopt;
    QByteArray out;
    out.reserve(recordSize(record));
    const StreamSink sink = [&out](const char *data, qsizetype n) { out.append(data, n); };
    {
        // The inner scope makes the writer's destructor deliver the last block before the result
        // is returned.
        Writer w(sink);
        writeRecord(w, record);
    }
    return out;
}

QString writeInnerStream(const Document &doc, const StreamSink &sink, uint32_t rowHeight, VisibleBits visible)
{
    // Refused before the first byte, so a sink never sees half a stream.
    for (const Node *node = doc.getFirst(); node; node = doc.getNext(const_cast<Node *>(node)))
        if (!recordStorable(node->data))
            return passwordError(node);

    Writer w(sink);
    char *header = w.reserve(ProjectHeaderSize);
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memset(header + sizeof kMagic, 0, ProjectHeaderSize - sizeof kMagic);
    for (uint16_t unit : kTreeMagic)
        qToLittleEndian(unit, w.reserve(2));
    w.i32(doc.siteCount());
    for (int i = 0; i < doc.siteCount(); ++i)
        writeNode(w, doc.site(i), rowHeight, visible);
    return QString();
}

InnerStreamWrite writeInnerStream(const Document &doc, uint32_t rowHeight, VisibleBits visible)
{
    // The 16 bytes are the twelve of the tree magic and four for the site count. Reserving the
    // full size avoids reallocating while the blocks are appended.
    qsizetype size = ProjectHeaderSize + 16;
    for (int i = 0; i < doc.siteCount(); ++i)
        size += nodeSize(doc.site(i));
    QByteArray out;
    out.reserve(size);
    const StreamSink sink = [&out](const char *data, qsizetype n) { out.append(data, n); };
    QString error = writeInnerStream(doc, sink, rowHeight, visible);
    if (!error.isEmpty())
        return {QByteArray(), error};
    return {std::move(out), QString()};
}

bool hasProjectHeader(QByteArrayView inner)
{
    return inner.size() >= ProjectHeaderSize && std::memcmp(inner.data(), kMagic, sizeof kMagic) == 0;
}

// Returns the number of bytes the record took; data after it is allowed. On failure the record may
// already be partly overwritten.
std::optional<qsizetype> listaLoadNode(QByteArrayView data, Record &record)
{
    Reader r(data);
    if (!readRecord(r, record))
        return std::nullopt;
    return qsizetype(r.pos);
}

namespace {

InnerStreamRead readTree(Reader &r, Document &doc)
{
    // The header is checked before the document is touched, so InvalidHeader leaves the content
    // alone. After that the document is cleared, and a Corrupt result leaves it with whatever was
    // read so far; callers that must keep the old content need to read into a separate document.
    const char *header = nullptr;
    if (r.size < ProjectHeaderSize || !r.take(ProjectHeaderSize, header) ||
        !hasProjectHeader(QByteArrayView(header, ProjectHeaderSize)))
        return {InnerStreamStatus::InvalidHeader, QString()};

    doc.beginUpdate();
    doc.clear();
    // Wrapped in a lambda so that each early return still reaches endUpdate.
    auto result = [&]() -> bool {
        const char *magic = nullptr;
        if (r.size - r.pos < 12 || !r.take(12, magic))
            return r.fail(ErrTreeNotEnoughData);
        uint16_t units[6];
        for (int i = 0; i < 6; ++i)
            units[i] = qFromLittleEndian<uint16_t>(magic + 2 * i);
        // The fifth unit (a blank) is not checked. Versions 1 and 2 had other base-chunk layouts
        // that this program never wrote; they are not read.
        if (units[0] != kTreeMagic[0] || units[1] != kTreeMagic[1] || units[2] != kTreeMagic[2] ||
            units[5] != kTreeMagic[5] || units[3] != TreeStreamVersion)
            return r.fail(ErrTreeVersionUnknown);
        int32_t count;
        if (!r.i32(count))
            return false;
        // Stops at the stored count or at the end of the data, whichever comes first: a count of 5
        // with only three sites present gives three sites and no error.
        while (count != 0 && r.pos < r.size) {
            --count;
            if (!r.countNode())
                return false;
            Node *site = doc.addSite(QString());
            // Starts from a blank record, so nothing set when the site was added can remain.
            site->data = Record();
            if (!readNode(r, doc, site))
                return false;
        }
        return true;
    }();
    doc.endUpdate();
    if (!result)
        return {InnerStreamStatus::Corrupt, r.error};
    return {};
}

} // namespace

InnerStreamRead readInnerStream(QByteArrayView inner, Document &doc)
{
    Reader r(inner);
    return readTree(r, doc);
}

InnerStreamRead readInnerStream(const StreamSource &source, qint64 size, Document &doc)
{
    Reader r(source, size);
    return readTree(r, doc);
}

} // namespace qg
