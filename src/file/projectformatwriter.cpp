// Writing the project stream: strictly forward, in blocks, with every chunk's size known
// before the chunk is written.
#include "file/cp1252.h"
#include "file/projectformat.h"
#include "file/projectformat_p.h"
#include "file/scrambler.h"

#include <QtEndian>
#include <charconv>
#include <cstring>

namespace qg {

namespace {

using namespace projectstream;

// Collects the stream in a block, its own or one the receiver lends, and hands each full block
// on. Chunk sizes are computed before their chunks are written, so the stream is produced
// strictly forward and never needs to be held whole.
class Writer {
public:
    // The sink is kept by pointer, so it must outlive the writer.
    explicit Writer(const StreamSink &sink) : m_sink(&sink), m_buf(m_own), m_cap(sizeof m_own) {}
    // No block of its own is used here: the receiver's lend supplies both the address and, through
    // m_cap, the room in it.
    explicit Writer(StreamBuffer &target) : m_target(&target) { m_buf = m_target->lend(m_cap); }
    // Hands over the last, partly filled block. The output is complete only once the writer is
    // destroyed, so it must go out of scope before anyone reads the result.
    ~Writer() {
        if (m_target)
            m_target->commit(m_used);
        else if (m_used)
            (*m_sink)(m_buf, m_used);
    }

    // After this call, pointers returned earlier by reserve must not be used: the block has gone
    // to the receiver and will be refilled or exchanged.
    void flush() {
        if (m_target) {
            m_target->commit(m_used);
            m_buf = m_target->lend(m_cap);
        } else if (m_used) {
            (*m_sink)(m_buf, m_used);
        }
        m_used = 0;
    }
    // Room for n contiguous bytes (n at most 4 KiB).
    char *reserve(qsizetype n) {
        // A piece that does not fit is never split; the block goes out short instead. With 65400
        // of 65536 bytes used, asking for 256 sends 65400 and starts the piece in an empty block.
        // Room is not checked again after the flush, so a lent block must hold the largest piece
        // asked for.
        if (n > m_cap - m_used)
            flush();
        char *at = m_buf + m_used;
        m_used += n;
        return at;
    }
    // Unlike reserve, this may split the data over blocks, so its length is unlimited. With 100
    // bytes free, 250 bytes go out as 100, a flush, then 150.
    void bytes(const char *data, qsizetype n) {
        while (n > 0) {
            if (m_used == m_cap)
                flush();
            const qsizetype take = std::min(n, m_cap - m_used);
            std::memcpy(m_buf + m_used, data, size_t(take));
            m_used += take;
            data += take;
            n -= take;
        }
    }
    void i32(int32_t v) { qToLittleEndian(v, reserve(4)); }
    void u8(uint8_t v) { *reserve(1) = char(v); }

    // Writes a length byte, the text and zero padding, so the field has the same size whatever the
    // text: "abc" gives 3, three characters and 252 zeros. Longer text is cut.
    void text256(QStringView text) {
        char *field = reserve(Text256Size);
        // At most 255 UTF-16 units are taken, and each gives at most one byte.
        const qsizetype n = toCp1252(text.left(kMaxText), field + 1, kMaxText);
        field[0] = char(n);
        std::memset(field + 1 + n, 0, size_t(kMaxText - n));
    }
    void flag32(bool v) { i32(v ? 1 : 0); }
    // A field's stored bytes (at most 255) as they were read.
    void raw256(QByteArrayView stored) {
        char *field = reserve(Text256Size);
        const qsizetype n = std::min<qsizetype>(stored.size(), kMaxText);
        field[0] = char(n);
        std::memcpy(field + 1, stored.data(), size_t(n));
        std::memset(field + 1 + n, 0, size_t(kMaxText - n));
    }
    // Stores the date's eight bytes, reread as a signed integer, in decimal text. At most 20
    // characters are needed, so the number fits the field; a zero pattern becomes length 1 and
    // "0".
    void date256(DateTime v) {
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
    // One of m_sink and m_target is set by the constructor, and m_target decides which way blocks
    // go out. Neither is owned.
    const StreamSink *m_sink = nullptr;
    StreamBuffer *m_target = nullptr;
    char *m_buf = nullptr;
    qsizetype m_cap = 0, m_used = 0;
    char m_own[64 * 1024];
};

// The site password counts only with FTP settings, because writeRecord leaves it out otherwise.
bool recordStorable(const Record &u) {
    return isStorablePassword(u.password) && (!u.ftpSettings || isStorablePassword(u.sitePassword));
}

// The comments as stored: the user's notes, then the kept hash's line when there is one.
QByteArray storedComments(const Record &u) {
    // UTF-8 here, while the fixed fields use cp1252. The line break is added only after existing
    // notes, so a record without notes starts directly with the prefix.
    if (!hasKeptPassword(u))
        return u.comments.toUtf8();
    QString text = u.comments;
    if (!text.isEmpty())
        text += QLatin1String("\r\n");
    return (text + keptHashNotePrefix() + u.keptHash).toUtf8();
}

// Must agree to the byte with what writeRecord produces, since this number goes into the chunk
// header first. The test for two empty strings only spares the conversion; storedComments would
// give nothing then.
qsizetype recordSize(const Record &u) {
    return (u.ftpSettings ? NodeRecordFtpSize : NodeRecordBaseSize) +
           (u.comments.isEmpty() && u.keptHash.isEmpty() ? 0 : storedComments(u).size());
}

// Only called with storable passwords (checked before anything is written).
void writeRecord(Writer &w, const Record &u) {
    w.text256(u.username);
    // A damaged field goes back exactly as it was read instead of being scrambled again. Both
    // branches fill a field of equal size, so recordSize need not tell them apart.
    if (hasDamagedPassword(u))
        w.raw256(u.damagedPasswordField);
    else
        w.text256(scramblePasswordField(u.password).value_or(QString()));
    w.text256(u.name);
    w.text256(u.email);
    w.flag32(u.disabled);
    w.flag32(u.neverExpires);
    w.date256(u.expiresOn);
    w.date256(u.createdOn);
    const QByteArray comments = storedComments(u);
    w.i32(int32_t(comments.size()));
    w.bytes(comments.constData(), comments.size());
    w.flag32(u.isFolder);
    w.text256(u.localDir);
    w.flag32(u.ftpSettings);
    // The flag just written tells a reader whether these five fields follow. They account for the
    // difference between the two record sizes in recordSize.
    if (u.ftpSettings) {
        w.text256(u.siteAddr);
        w.i32(u.sitePort);
        w.text256(u.siteUser);
        if (hasDamagedSitePassword(u))
            w.raw256(u.damagedSitePasswordField);
        else
            w.text256(scramblePasswordField(u.sitePassword).value_or(QString()));
        w.text256(u.siteRemoteDir);
    }
}

QString nodeName(const Node *node) {
    return node->isSite() ? node->data.name : node->data.username;
}

QString passwordError(const Node *node) {
    const Node *site = Document::getSiteNode(const_cast<Node *>(node));
    if (node->isSite())
        return QStringLiteral("The FTP password of site \"%1\" cannot be stored in a project file.")
            .arg(site->data.name);
    // Both names go into a single arg call, so a "%2" inside a user name is not taken for a
    // placeholder.
    return QStringLiteral("The password of user \"%1\" of site \"%2\" cannot be stored in a project file.")
        .arg(node->data.username, site->data.name);
}

// Whole size of a node chunk, header included.
qsizetype nodeSize(const Node *node);

// Calls nodeSize for each child, which calls back here, so the whole subtree is counted; a leaf
// gives 0.
qsizetype childrenSize(const Node *node) {
    qsizetype n = 0;
    for (int i = 0; i < node->childCount(); ++i)
        n += nodeSize(node->child(i));
    return n;
}

// Three chunk headers of 8 bytes, the contents, and a caption chunk if there is a name. A leaf
// named "bob" takes 24 + kBaseFixedSize + its record + 14, the 14 being a header and three UTF-16
// units.
qsizetype nodeSize(const Node *node) {
    qsizetype n = 8 + 8 + kBaseFixedSize + childrenSize(node) + 8 + recordSize(node->data);
    const qsizetype caption = nodeName(node).size();
    if (caption)
        n += 8 + 2 * caption;
    return n;
}

void writeNode(Writer &w, const Node *node, uint32_t rowHeight, VisibleBits visible) {
    const qsizetype children = childrenSize(node);
    const qsizetype record = recordSize(node->data);
    const QString caption = nodeName(node);
    const qsizetype captionChunk = caption.isEmpty() ? 0 : 8 + 2 * caption.size();

    w.i32(kChunkNode);
    // The length excludes this chunk's own 8-byte header, so it is nodeSize less 8. A part added
    // to the node has to be added in both places.
    w.i32(int32_t(8 + kBaseFixedSize + children + 8 + record + captionChunk));

    w.i32(kChunkBase);
    w.i32(int32_t(kBaseFixedSize + children));
    uint32_t states = InitializedState;
    if (node->childCount())
        states |= HasChildrenState;
    if (node->expanded())
        states |= ExpandedState;
    // Sites are marked visible regardless of their own flag; AllShown extends that to users and
    // folders.
    if (node->visible() || node->isSite() || visible == VisibleBits::AllShown)
        states |= VisibleState;
    if (node->selected())
        states |= SelectedState;
    // From here to the reserved word 19 bytes are written, which kBaseFixedSize must match.
    w.i32(int32_t(node->childCount()));
    w.i32(int32_t(rowHeight));
    w.i32(int32_t(states));
    w.u8(50); // alignment
    w.u8(0);  // check state
    w.u8(0);  // check type
    w.i32(0); // reserved
    // Children are nested inside the base chunk, before this node's user chunk, which is why the
    // base length includes them.
    for (int i = 0; i < node->childCount(); ++i)
        writeNode(w, node->child(i), rowHeight, visible);

    w.i32(kChunkUser);
    w.i32(int32_t(record));
    writeRecord(w, node->data);

    // The caption holds the full name in UTF-16, without the 255-character limit of the record's
    // field. An empty one gets no chunk, matching the 0 counted above.
    if (!caption.isEmpty()) {
        w.i32(kChunkCaption);
        w.i32(int32_t(2 * caption.size()));
        for (QChar c : caption)
            qToLittleEndian<uint16_t>(c.unicode(), w.reserve(2));
    }
}

} // namespace

std::optional<QByteArray> encodeRecord(const Record &record) {
    if (!recordStorable(record))
        return std::nullopt;
    QByteArray out;
    out.reserve(recordSize(record));
    const StreamSink sink = [&out](const char *data, qsizetype n) { out.append(data, n); };
    {
        // The inner scope ends the writer, whose destructor appends the last block to out before
        // it is returned.
        Writer w(sink);
        writeRecord(w, record);
    }
    return out;
}

namespace {

// Refused before the first byte, so a receiver never sees half a stream.
QString unstorablePasswordError(const Document &doc) {
    // Stops at the first node that cannot be stored. Without this pass writeRecord would put an
    // empty field in place of the password.
    for (const Node *node = doc.getFirst(); node; node = doc.getNext(const_cast<Node *>(node)))
        if (!recordStorable(node->data))
            return passwordError(node);
    return QString();
}

// The order and widths here are what innerStreamSize adds up, so the two must change together.
void writeStream(Writer &w, const Document &doc, uint32_t rowHeight, VisibleBits visible) {
    char *header = w.reserve(ProjectHeaderSize);
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memset(header + sizeof kMagic, 0, ProjectHeaderSize - sizeof kMagic);
    for (uint16_t unit : kTreeMagic)
        qToLittleEndian(unit, w.reserve(2));
    w.i32(doc.siteCount());
    for (int i = 0; i < doc.siteCount(); ++i)
        writeNode(w, doc.site(i), rowHeight, visible);
}

} // namespace

// An empty string means success. The writer's last block reaches the sink before the caller
// regains control.
QString writeInnerStream(const Document &doc, const StreamSink &sink, uint32_t rowHeight, VisibleBits visible) {
    if (QString error = unstorablePasswordError(doc); !error.isEmpty())
        return error;
    Writer w(sink);
    writeStream(w, doc, rowHeight, visible);
    return QString();
}

// The writer is made after the check, so a refused document neither borrows nor commits a block.
QString writeInnerStream(const Document &doc, StreamBuffer &target, uint32_t rowHeight, VisibleBits visible) {
    if (QString error = unstorablePasswordError(doc); !error.isEmpty())
        return error;
    Writer w(target);
    writeStream(w, doc, rowHeight, visible);
    return QString();
}

qsizetype innerStreamSize(const Document &doc) {
    // Header, the tree's two magic words and the site count.
    qsizetype size = ProjectHeaderSize + 2 * qsizetype(std::size(kTreeMagic)) + 4;
    for (int i = 0; i < doc.siteCount(); ++i)
        size += nodeSize(doc.site(i));
    return size;
}

InnerStreamWrite writeInnerStream(const Document &doc, uint32_t rowHeight, VisibleBits visible) {
    QByteArray out;
    // Reserving the exact size up front spares the appends from reallocating as the blocks arrive.
    out.reserve(innerStreamSize(doc));
    const StreamSink sink = [&out](const char *data, qsizetype n) { out.append(data, n); };
    QString error = writeInnerStream(doc, sink, rowHeight, visible);
    if (!error.isEmpty())
        return {QByteArray(), error};
    return {std::move(out), QString()};
}

} // namespace qg
