#include "file/projectformat.h"
#include "file/cp1252.h"
#include "file/scrambler.h"

#include <QStringDecoder>
#include <QtEndian>
#include <charconv>
#include <cstring>

namespace qg {

const QString ErrTreeNotEnoughData = QStringLiteral("Unable to load tree structure, not enough data available.");
const QString ErrTreeVersionUnknown = QStringLiteral("Unable to load tree structure, the version is unknown.");
const QString ErrNodeAnchorMissing = QStringLiteral("Stream data corrupt. A node's anchor chunk is missing.");
const QString ErrNodeEndPosition = QStringLiteral("Stream data corrupt. Unexpected data after node's end position.");
const QString ErrStreamRead = QStringLiteral("Stream read error");
const QString ErrUserWithChildren = QStringLiteral("Stream data corrupt. A user's node holds child nodes.");

namespace {

constexpr char kMagic[7] = {6, 'Q', 'G', 'P', 'F', '1', '0'};
constexpr uint16_t kTreeMagic[6] = {0x2045, 0x0056, 0x0054, 0x0003, 0x0020, 0x2046};
constexpr int32_t kChunkNode = 1, kChunkBase = 2, kChunkCaption = 3, kChunkUser = 4;
constexpr int kBaseFixedSize = 19;
constexpr int kMaxText = 255;

// ---- writing ----

// Collects the stream in a small block and hands each full block to the sink. Chunk sizes are
// computed before their chunks are written, so the stream is produced strictly forward and
// never needs to be held whole.
class Writer {
public:
    explicit Writer(const TStreamSink &sink) : fSink(sink) {}
    ~Writer() { flush(); }

    void flush()
    {
        if (fUsed)
            fSink(fBuf, fUsed);
        fUsed = 0;
    }
    // Room for n contiguous bytes (n at most the block size).
    char *reserve(qsizetype n)
    {
        if (n > qsizetype(sizeof fBuf) - fUsed)
            flush();
        char *at = fBuf + fUsed;
        fUsed += n;
        return at;
    }
    void bytes(const char *data, qsizetype n)
    {
        while (n > 0) {
            if (fUsed == qsizetype(sizeof fBuf))
                flush();
            const qsizetype take = std::min(n, qsizetype(sizeof fBuf) - fUsed);
            std::memcpy(fBuf + fUsed, data, size_t(take));
            fUsed += take;
            data += take;
            n -= take;
        }
    }
    void i32(int32_t v) { qToLittleEndian(v, reserve(4)); }
    void u8(uint8_t v) { *reserve(1) = char(v); }

    void text256(QStringView text)
    {
        char *field = reserve(Text256Size);
        // At most 255 UTF-16 units are taken, and each gives at most one byte.
        const qsizetype n = ToCp1252(text.left(kMaxText), field + 1, kMaxText);
        field[0] = char(n);
        std::memset(field + 1 + n, 0, size_t(kMaxText - n));
    }
    void flag32(bool v) { i32(v ? 1 : 0); }
    void date256(TDateTime v)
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
    const TStreamSink &fSink;
    char fBuf[64 * 1024];
    qsizetype fUsed = 0;
};

bool recordStorable(const TUsers &u)
{
    return IsStorablePassword(u.Password) && (!u.FTPSettings || IsStorablePassword(u.SitePassword));
}

qsizetype recordSize(const TUsers &u)
{
    return (u.FTPSettings ? NodeRecordFtpSize : NodeRecordBaseSize) +
           (u.Comments.isEmpty() ? 0 : u.Comments.toUtf8().size());
}

// Only called with storable passwords (checked before anything is written).
void writeRecord(Writer &w, const TUsers &u)
{
    w.text256(u.Username);
    w.text256(ScramblePasswordField(u.Password).value_or(QString()));
    w.text256(u.Name);
    w.text256(u.Email);
    w.flag32(u.Disabled);
    w.flag32(u.NeverExpires);
    w.date256(u.ExpiresOn);
    w.date256(u.CreatedOn);
    const QByteArray comments = u.Comments.toUtf8();
    w.i32(int32_t(comments.size()));
    w.bytes(comments.constData(), comments.size());
    w.flag32(u.isFolder);
    w.text256(u.LocalDir);
    w.flag32(u.FTPSettings);
    if (u.FTPSettings) {
        w.text256(u.SiteAddr);
        w.i32(u.SitePort);
        w.text256(u.SiteUser);
        w.text256(ScramblePasswordField(u.SitePassword).value_or(QString()));
        w.text256(u.SiteRemoteDir);
    }
}

QString nodeName(const TNode *node) { return node->IsSite() ? node->Data.Name : node->Data.Username; }

QString passwordError(const TNode *node)
{
    const TNode *site = TDocument::GetSiteNode(const_cast<TNode *>(node));
    if (node->IsSite())
        return QStringLiteral("The FTP password of site \"%1\" cannot be stored in a project file.")
            .arg(site->Data.Name);
    return QStringLiteral("The password of user \"%1\" of site \"%2\" cannot be stored in a project file.")
        .arg(node->Data.Username, site->Data.Name);
}

// Whole size of a node chunk, header included.
qsizetype nodeSize(const TNode *node);

qsizetype childrenSize(const TNode *node)
{
    qsizetype n = 0;
    for (int i = 0; i < node->ChildCount(); ++i)
        n += nodeSize(node->Child(i));
    return n;
}

qsizetype nodeSize(const TNode *node)
{
    qsizetype n = 8 + 8 + kBaseFixedSize + childrenSize(node) + 8 + recordSize(node->Data);
    const qsizetype caption = nodeName(node).size();
    if (caption)
        n += 8 + 2 * caption;
    return n;
}

void writeNode(Writer &w, const TNode *node, uint32_t rowHeight)
{
    const qsizetype children = childrenSize(node);
    const qsizetype record = recordSize(node->Data);
    const QString caption = nodeName(node);
    const qsizetype captionChunk = caption.isEmpty() ? 0 : 8 + 2 * caption.size();

    w.i32(kChunkNode);
    w.i32(int32_t(8 + kBaseFixedSize + children + 8 + record + captionChunk));

    w.i32(kChunkBase);
    w.i32(int32_t(kBaseFixedSize + children));
    uint32_t states = vsInitialized;
    if (node->ChildCount())
        states |= vsHasChildren;
    if (node->Expanded())
        states |= vsExpanded;
    if (node->Visible() || node->IsSite())
        states |= vsVisible;
    if (node->Selected())
        states |= vsSelected;
    w.i32(int32_t(node->ChildCount()));
    w.i32(int32_t(rowHeight));
    w.i32(int32_t(states));
    w.u8(50); // alignment
    w.u8(0);  // check state
    w.u8(0);  // check type
    w.i32(0); // reserved
    for (int i = 0; i < node->ChildCount(); ++i)
        writeNode(w, node->Child(i), rowHeight);

    w.i32(kChunkUser);
    w.i32(int32_t(record));
    writeRecord(w, node->Data);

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
    Reader(const TStreamSource &s, qint64 declared) : source(&s), size(declared) {}

    const char *direct = nullptr;
    const TStreamSource *source = nullptr;
    qint64 size;
    qint64 pos = 0;
    // While set, the window keeps the bytes from here on: a record that overruns its chunk
    // sends the position back to the chunk's end.
    qint64 mark = -1;
    QString error;

    bool fail(const QString &text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }
    bool take(qint64 n, const char *&at)
    {
        if (n < 0 || pos < 0 || pos > size || n > size - pos)
            return fail(ErrStreamRead);
        if (direct) {
            at = direct + pos;
        } else {
            if (!fill(pos, n))
                return fail(ErrStreamRead);
            at = fWin.constData() + (pos - fWinBegin);
        }
        pos += n;
        return true;
    }

private:
    static constexpr qint64 kWindow = 256 * 1024;

    // Makes the bytes [from, from + n) available in the window.
    bool fill(qint64 from, qint64 n)
    {
        const qint64 keepFrom = mark >= 0 ? std::min(mark, from) : from;
        if (keepFrom < fWinBegin)
            return false; // positions only go back as far as the mark
        const qint64 winEnd = fWinBegin + fWinLen;
        if (from + n <= winEnd)
            return true;
        if (keepFrom >= winEnd) {
            // Everything held lies before what is wanted: skip the bytes in between.
            fWinBegin = winEnd;
            fWinLen = 0;
            char scratch[16 * 1024];
            while (fWinBegin < keepFrom) {
                const qsizetype got = (*source)(scratch, qsizetype(std::min<qint64>(keepFrom - fWinBegin, sizeof scratch)));
                if (got <= 0)
                    return false;
                fWinBegin += got;
            }
        } else if (keepFrom > fWinBegin) {
            const qint64 keep = winEnd - keepFrom;
            std::memmove(fWin.data(), fWin.constData() + (keepFrom - fWinBegin), size_t(keep));
            fWinBegin = keepFrom;
            fWinLen = keep;
        }
        const qint64 need = from + n - fWinBegin;
        if (fWin.size() < std::max(need, kWindow))
            fWin.resize(qsizetype(std::max(need, kWindow)));
        while (fWinLen < need) {
            const qsizetype got = (*source)(fWin.data() + fWinLen, qsizetype(fWin.size() - fWinLen));
            if (got <= 0)
                return false;
            fWinLen += got;
        }
        return true;
    }

    QByteArray fWin;
    qint64 fWinBegin = 0, fWinLen = 0;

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
        v = QByteArrayView(at + 1, uint8_t(at[0]));
        return true;
    }
    bool text256(QString &v)
    {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        v = FromCp1252(at + 1, uint8_t(at[0]));
        return true;
    }
    bool flag32(bool &v)
    {
        int32_t raw;
        if (!i32(raw))
            return false;
        v = raw == 1;
        return true;
    }
    bool date256(TDateTime &v)
    {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        bool ok = false;
        const qint64 bits = QByteArrayView(at + 1, uint8_t(at[0])).toLongLong(&ok, 10);
        const qint64 use = ok ? bits : 0;
        std::memcpy(&v, &use, sizeof v);
        return true;
    }
    bool comments(QString &v)
    {
        int32_t n;
        if (!i32(n))
            return false;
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
        v = utf8.hasError() ? QString() : std::move(text);
        return true;
    }
};

bool readRecord(Reader &r, TUsers &u)
{
    QByteArrayView scrambled;
    if (!r.text256(u.Username) || !r.raw256(scrambled))
        return false;
    u.Password = UnscrambleField(scrambled);
    if (!r.text256(u.Name) || !r.text256(u.Email) || !r.flag32(u.Disabled) || !r.flag32(u.NeverExpires) ||
        !r.date256(u.ExpiresOn) || !r.date256(u.CreatedOn) || !r.comments(u.Comments) || !r.flag32(u.isFolder) ||
        !r.text256(u.LocalDir) || !r.flag32(u.FTPSettings))
        return false;
    if (!u.FTPSettings)
        return true;
    if (!r.text256(u.SiteAddr) || !r.i32(u.SitePort) || !r.text256(u.SiteUser) || !r.raw256(scrambled))
        return false;
    u.SitePassword = UnscrambleField(scrambled);
    return r.text256(u.SiteRemoteDir);
}

bool readNode(Reader &r, TDocument &doc, TNode *node)
{
    int32_t type, size;
    if (!r.i32(type) || !r.i32(size))
        return false;
    if (type != kChunkNode)
        return r.fail(ErrNodeAnchorMissing);
    const qint64 end = r.pos + size;
    while (r.pos < end) {
        int32_t t, s;
        if (!r.i32(t) || !r.i32(s))
            return false;
        if (t == kChunkBase) {
            uint32_t count, rowHeight, states;
            const char *fixed;
            if (!r.u32(count) || !r.u32(rowHeight) || !r.u32(states) || !r.take(kBaseFixedSize - 12, fixed))
                return false;
            if (node->IsSite())
                doc.SetExpanded(node, states & vsExpanded);
            doc.SetVisible(node, states & vsVisible);
            doc.SetSelected(node, states & vsSelected);
            if (count && !node->IsSite())
                return r.fail(ErrUserWithChildren);
            // Each child needs at least a chunk header, so a bogus count ends at the data's end.
            for (uint32_t i = 0; i < count; ++i)
                if (!readNode(r, doc, doc.AddUserNode(node)))
                    return false;
        } else if (t == kChunkUser) {
            if (s > 0) {
                const qint64 q = r.pos;
                r.mark = q;
                const bool ok = readRecord(r, node->Data);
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
            if (t == kChunkCaption && r.pos > r.size)
                return r.fail(ErrStreamRead);
        }
    }
    if (r.pos != end)
        return r.fail(ErrNodeEndPosition);
    return true;
}

void addTextIssues(QList<TStorageIssue> &issues, const TNode *node, const QString &field, const QString &text)
{
    const TNode *site = TDocument::GetSiteNode(const_cast<TNode *>(node));
    const QString user = node->IsSite() ? QString() : node->Data.Username;
    if (!IsCp1252Text(text))
        issues.append({TStorageIssueKind::NotInCodePage, site->Data.Name, user, field});
    if (text.size() > kMaxText)
        issues.append({TStorageIssueKind::TextTooLong, site->Data.Name, user, field});
}

void addNodeIssues(QList<TStorageIssue> &issues, const TNode *node)
{
    const TUsers &u = node->Data;
    const TNode *site = TDocument::GetSiteNode(const_cast<TNode *>(node));
    const QString user = node->IsSite() ? QString() : u.Username;
    addTextIssues(issues, node, QStringLiteral("Username"), u.Username);
    if (!IsStorablePassword(u.Password))
        issues.append({TStorageIssueKind::PasswordNotStorable, site->Data.Name, user, QStringLiteral("Password")});
    addTextIssues(issues, node, QStringLiteral("Name"), u.Name);
    addTextIssues(issues, node, QStringLiteral("Email"), u.Email);
    addTextIssues(issues, node, QStringLiteral("LocalDir"), u.LocalDir);
    if (u.FTPSettings) {
        addTextIssues(issues, node, QStringLiteral("SiteAddr"), u.SiteAddr);
        addTextIssues(issues, node, QStringLiteral("SiteUser"), u.SiteUser);
        if (!IsStorablePassword(u.SitePassword))
            issues.append(
                {TStorageIssueKind::PasswordNotStorable, site->Data.Name, user, QStringLiteral("SitePassword")});
        addTextIssues(issues, node, QStringLiteral("SiteRemoteDir"), u.SiteRemoteDir);
    }
}

} // namespace

bool IsStorableFilePassword(const QString &password) { return IsCp1252Text(password); }

QList<TStorageIssue> FindStorageIssues(const TDocument &doc, const QString &filePassword)
{
    QList<TStorageIssue> issues;
    if (!IsStorableFilePassword(filePassword))
        issues.append({TStorageIssueKind::PasswordNotStorable, {}, {}, QStringLiteral("FilePassword")});
    for (int s = 0; s < doc.SiteCount(); ++s) {
        const TNode *site = doc.Site(s);
        addNodeIssues(issues, site);
        for (int u = 0; u < site->ChildCount(); ++u)
            addNodeIssues(issues, site->Child(u));
    }
    return issues;
}

std::optional<QByteArray> ListaSaveNode(const TUsers &record)
{
    if (!recordStorable(record))
        return std::nullopt;
    QByteArray out;
    out.reserve(recordSize(record));
    const TStreamSink sink = [&out](const char *data, qsizetype n) { out.append(data, n); };
    {
        Writer w(sink);
        writeRecord(w, record);
    }
    return out;
}

QString WriteInnerStream(const TDocument &doc, const TStreamSink &sink, uint32_t rowHeight)
{
    // Refused before the first byte, so a sink never sees half a stream.
    for (const TNode *node = doc.GetFirst(); node; node = doc.GetNext(const_cast<TNode *>(node)))
        if (!recordStorable(node->Data))
            return passwordError(node);

    Writer w(sink);
    char *header = w.reserve(ProjectHeaderSize);
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memset(header + sizeof kMagic, 0, ProjectHeaderSize - sizeof kMagic);
    for (uint16_t unit : kTreeMagic)
        qToLittleEndian(unit, w.reserve(2));
    w.i32(doc.SiteCount());
    for (int i = 0; i < doc.SiteCount(); ++i)
        writeNode(w, doc.Site(i), rowHeight);
    return QString();
}

TInnerStreamWrite WriteInnerStream(const TDocument &doc, uint32_t rowHeight)
{
    qsizetype size = ProjectHeaderSize + 16;
    for (int i = 0; i < doc.SiteCount(); ++i)
        size += nodeSize(doc.Site(i));
    QByteArray out;
    out.reserve(size);
    const TStreamSink sink = [&out](const char *data, qsizetype n) { out.append(data, n); };
    QString error = WriteInnerStream(doc, sink, rowHeight);
    if (!error.isEmpty())
        return {QByteArray(), error};
    return {std::move(out), QString()};
}

bool HasProjectHeader(QByteArrayView inner)
{
    return inner.size() >= ProjectHeaderSize && std::memcmp(inner.data(), kMagic, sizeof kMagic) == 0;
}

std::optional<qsizetype> ListaLoadNode(QByteArrayView data, TUsers &record)
{
    Reader r(data);
    if (!readRecord(r, record))
        return std::nullopt;
    return qsizetype(r.pos);
}

namespace {

TInnerStreamRead readTree(Reader &r, TDocument &doc)
{
    const char *header = nullptr;
    if (r.size < ProjectHeaderSize || !r.take(ProjectHeaderSize, header) ||
        !HasProjectHeader(QByteArrayView(header, ProjectHeaderSize)))
        return {TInnerStreamStatus::InvalidHeader, QString()};

    doc.BeginUpdate();
    doc.Clear();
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
        while (count != 0 && r.pos < r.size) {
            --count;
            TNode *site = doc.AddSite(QString());
            site->Data = TUsers();
            if (!readNode(r, doc, site))
                return false;
        }
        return true;
    }();
    doc.EndUpdate();
    if (!result)
        return {TInnerStreamStatus::Corrupt, r.error};
    return {};
}

} // namespace

TInnerStreamRead ReadInnerStream(QByteArrayView inner, TDocument &doc)
{
    Reader r(inner);
    return readTree(r, doc);
}

TInnerStreamRead ReadInnerStream(const TStreamSource &source, qint64 size, TDocument &doc)
{
    Reader r(source, size);
    return readTree(r, doc);
}

} // namespace qg
