#include "file/projectformat.h"
#include "file/cp1252.h"
#include "file/scrambler.h"

#include <QStringDecoder>
#include <QtEndian>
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

class Writer {
public:
    QByteArray out;

    void i32(int32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    void u8(uint8_t v) { out.append(char(v)); }
    void patch(qsizetype at, int32_t v) { qToLittleEndian(v, out.data() + at); }

    void text256(QStringView text)
    {
        const QByteArray bytes = ToCp1252(text.left(kMaxText)).left(kMaxText);
        const qsizetype at = out.size();
        out.resize(at + Text256Size, '\0');
        out[at] = char(bytes.size());
        std::memcpy(out.data() + at + 1, bytes.constData(), size_t(bytes.size()));
    }
    void flag32(bool v) { i32(v ? 1 : 0); }
    void date256(TDateTime v)
    {
        qint64 bits;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        text256(QString::number(bits));
    }
};

bool writeRecord(Writer &w, const TUsers &u)
{
    const std::optional<QString> pass = ScramblePasswordField(u.Password);
    std::optional<QString> sitePass;
    if (u.FTPSettings)
        sitePass = ScramblePasswordField(u.SitePassword);
    if (!pass || (u.FTPSettings && !sitePass))
        return false;
    w.text256(u.Username);
    w.text256(*pass);
    w.text256(u.Name);
    w.text256(u.Email);
    w.flag32(u.Disabled);
    w.flag32(u.NeverExpires);
    w.date256(u.ExpiresOn);
    w.date256(u.CreatedOn);
    const QByteArray comments = u.Comments.toUtf8();
    w.i32(int32_t(comments.size()));
    w.out.append(comments);
    w.flag32(u.isFolder);
    w.text256(u.LocalDir);
    w.flag32(u.FTPSettings);
    if (u.FTPSettings) {
        w.text256(u.SiteAddr);
        w.i32(u.SitePort);
        w.text256(u.SiteUser);
        w.text256(*sitePass);
        w.text256(u.SiteRemoteDir);
    }
    return true;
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

bool writeNode(Writer &w, const TNode *node, uint32_t rowHeight, QString &error)
{
    const qsizetype p1 = w.out.size();
    w.i32(kChunkNode);
    w.i32(0);

    const qsizetype p2 = w.out.size();
    w.i32(kChunkBase);
    w.i32(0);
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
        if (!writeNode(w, node->Child(i), rowHeight, error))
            return false;
    w.patch(p2 + 4, int32_t(w.out.size() - p2 - 8));

    const qsizetype p3 = w.out.size();
    w.i32(kChunkUser);
    w.i32(0);
    if (!writeRecord(w, node->Data)) {
        error = passwordError(node);
        return false;
    }
    w.patch(p3 + 4, int32_t(w.out.size() - p3 - 8));

    const QString caption = nodeName(node);
    if (!caption.isEmpty()) {
        w.i32(kChunkCaption);
        w.i32(int32_t(2 * caption.size()));
        const qsizetype at = w.out.size();
        w.out.resize(at + 2 * caption.size());
        qToLittleEndian<char16_t>(caption.utf16(), caption.size(), w.out.data() + at);
    }
    w.patch(p1 + 4, int32_t(w.out.size() - p1 - 8));
    return true;
}

// ---- reading ----

class Reader {
public:
    Reader(QByteArrayView d) : data(d.data()), size(d.size()) {}

    const char *data;
    qint64 size;
    qint64 pos = 0;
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
        at = data + pos;
        pos += n;
        return true;
    }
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
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(QByteArrayView(at, n));
        v = utf8.hasError() ? QString() : std::move(text);
        return true;
    }
};

bool readRecord(Reader &r, TUsers &u)
{
    QString scrambled;
    if (!r.text256(u.Username) || !r.text256(scrambled))
        return false;
    u.Password = Unscramble(scrambled, ScrambleKey);
    if (!r.text256(u.Name) || !r.text256(u.Email) || !r.flag32(u.Disabled) || !r.flag32(u.NeverExpires) ||
        !r.date256(u.ExpiresOn) || !r.date256(u.CreatedOn) || !r.comments(u.Comments) || !r.flag32(u.isFolder) ||
        !r.text256(u.LocalDir) || !r.flag32(u.FTPSettings))
        return false;
    if (!u.FTPSettings)
        return true;
    if (!r.text256(u.SiteAddr) || !r.i32(u.SitePort) || !r.text256(u.SiteUser) || !r.text256(scrambled))
        return false;
    u.SitePassword = Unscramble(scrambled, ScrambleKey);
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
                if (!readRecord(r, node->Data))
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
    Writer w;
    if (!writeRecord(w, record))
        return std::nullopt;
    return w.out;
}

TInnerStreamWrite WriteInnerStream(const TDocument &doc, uint32_t rowHeight)
{
    Writer w;
    w.out.reserve(qsizetype(ProjectHeaderSize + 16) +
                  qsizetype(doc.SiteCount() + doc.UserCount()) * (NodeRecordBaseSize + 80));
    w.out.append(kMagic, sizeof kMagic);
    w.out.append(ProjectHeaderSize - int(sizeof kMagic), '\0');
    for (uint16_t unit : kTreeMagic) {
        char b[2];
        qToLittleEndian(unit, b);
        w.out.append(b, 2);
    }
    w.i32(doc.SiteCount());
    QString error;
    for (int i = 0; i < doc.SiteCount(); ++i)
        if (!writeNode(w, doc.Site(i), rowHeight, error))
            return {QByteArray(), error};
    return {std::move(w.out), QString()};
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

TInnerStreamRead ReadInnerStream(QByteArrayView inner, TDocument &doc)
{
    if (!HasProjectHeader(inner))
        return {TInnerStreamStatus::InvalidHeader, QString()};
    Reader r(inner);
    r.pos = ProjectHeaderSize;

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

} // namespace qg
