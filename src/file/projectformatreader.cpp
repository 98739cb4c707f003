// Reading the project stream, from bytes held whole or from an archive entry as it inflates.
#include "file/cp1252.h"
#include "file/projectformat.h"
#include "file/projectformat_p.h"
#include "file/scrambler.h"

#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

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
const QString StreamErrorSiteCount =
    QStringLiteral("Stream data corrupt. The number of sites does not match the sites the stream holds.");
const QString StreamErrorTrailingData = QStringLiteral("Stream data corrupt. Unexpected data after the last site.");

namespace {

using namespace projectstream;

bool isAscii(QByteArrayView bytes) {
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
    Reader(const StreamSource &s, qint64 declared) : source(&s), size(declared) {}

    const char *direct = nullptr;
    const StreamSource *source = nullptr;
    qint64 size;
    qint64 pos = 0;
    // While set, the window keeps the bytes from here on: a record that overruns its chunk
    // sends the position back to the chunk's end.
    qint64 mark = -1;
    QString error;
    qint64 nodes = 0; // nodes made so far

    // Counts one more node; fails when the stream is too short to hold that many.
    bool countNode() {
        if (++nodes > size / kMinNodeBytes + kNodeSlack)
            return fail(StreamErrorTooManyNodes);
        return true;
    }

    bool fail(const QString &text) {
        if (error.isEmpty())
            error = text;
        return false;
    }
    bool take(qint64 n, const char *&at) {
        if (n < 0 || pos < 0 || pos > size || n > size - pos)
            return fail(ErrStreamRead);
        if (direct) {
            at = direct + pos;
        } else {
            // Only what the window holds skips fill(); a position before it is refused there.
            if ((pos < m_winBegin || pos + n > m_winBegin + m_winLen) && !fill(pos, n))
                return fail(ErrStreamRead);
            at = m_win.constData() + (pos - m_winBegin);
        }
        pos += n;
        return true;
    }

private:
    static constexpr qint64 kWindow = 256 * 1024;

    // Makes the bytes [from, from + n) available in the window.
    bool fill(qint64 from, qint64 n) {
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
            char scratch[16 * 1024];
            while (m_winBegin < keepFrom) {
                const qsizetype got =
                    (*source)(scratch, qsizetype(std::min<qint64>(keepFrom - m_winBegin, sizeof scratch)));
                if (got <= 0)
                    return false;
                m_winBegin += got;
            }
        } else if (keepFrom > m_winBegin) {
            const qint64 keep = winEnd - keepFrom;
            std::memmove(m_win.data(), m_win.constData() + (keepFrom - m_winBegin), size_t(keep));
            m_winBegin = keepFrom;
            m_winLen = keep;
        }
        const qint64 need = from + n - m_winBegin;
        if (m_win.size() < std::max(need, kWindow))
            m_win.resize(qsizetype(std::max(need, kWindow)));
        while (m_winLen < need) {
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
    bool i32(int32_t &v) {
        const char *at;
        if (!take(4, at))
            return false;
        v = qFromLittleEndian<int32_t>(at);
        return true;
    }
    bool u32(uint32_t &v) {
        const char *at;
        if (!take(4, at))
            return false;
        v = qFromLittleEndian<uint32_t>(at);
        return true;
    }
    // The stored bytes of a text256 field, valid until the next read.
    bool raw256(QByteArrayView &v) {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        v = QByteArrayView(at + 1, uint8_t(at[0]));
        return true;
    }
    bool text256(QString &v) {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        v = fromCp1252(at + 1, uint8_t(at[0]));
        return true;
    }
    bool flag32(bool &v) {
        int32_t raw;
        if (!i32(raw))
            return false;
        v = raw == 1;
        return true;
    }
    bool date256(DateTime &v) {
        const char *at;
        if (!take(Text256Size, at))
            return false;
        const QByteArrayView text(at + 1, uint8_t(at[0]));
        qint64 bits = 0;
        if (!plainDecimal(text, bits)) {
            bool ok = false;
            bits = text.toLongLong(&ok, 10);
            bits = ok ? bits : 0;
        }
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    // Reads text that is only digits, perhaps after a minus, as toLongLong does, at a fraction of
    // its cost (two dates per user, each the 19 digits of a double's bits); false for anything
    // else, which is left to toLongLong.
    static bool plainDecimal(QByteArrayView text, qint64 &v) {
        const bool negative = !text.isEmpty() && text.front() == '-';
        const qsizetype from = negative ? 1 : 0;
        const qsizetype digits = text.size() - from;
        if (digits < 1 || digits > 19) // 19 digits cannot overflow 64 unsigned bits
            return false;
        uint64_t n = 0;
        qsizetype i = from;
        for (const qsizetype lead = from + digits % 8; i < lead; ++i) {
            const unsigned d = unsigned(uint8_t(text[i])) - '0';
            if (d > 9)
                return false;
            n = n * 10 + d;
        }
        for (; i < text.size(); i += 8) {
            uint32_t eight;
            if (!eightDigits(text.data() + i, eight))
                return false;
            n = n * 100000000 + eight;
        }
        if (n > uint64_t(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
            return false;
        v = qint64(negative ? 0 - n : n);
        return true;
    }
    // Eight decimal digits at once, the first the most significant: each byte is checked to be
    // a digit, then pairs, fours and eights are merged with three multiplications.
    static bool eightDigits(const char *at, uint32_t &v) {
        uint64_t x;
        std::memcpy(&x, at, 8);
        x = qFromLittleEndian(x);
        const uint64_t d = x - 0x3030303030303030u;
        // A byte below '0' borrows (its top bit set), one above '9' reaches 0x0A and more.
        if (((d | (d + 0x7676767676767676u)) & 0x8080808080808080u) != 0)
            return false;
        uint64_t y = d * 10 + (d >> 8);
        y = (((y & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
             (((y >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
        v = uint32_t(y);
        return true;
    }
    bool comments(QString &v) {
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
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8.decode(bytes);
        v = utf8.hasError() ? QString() : std::move(text);
        return true;
    }
};

// A field that does not unscramble gives no password; its bytes are kept to be written back.
void unscrambleInto(QByteArrayView scrambled, QString &password, QByteArray &damaged) {
    password = unscrambleField(scrambled);
    damaged.clear();
    if (password.size() == 1 && password.front() == QChar(ScrambleFailure)) {
        password.clear();
        damaged = scrambled.toByteArray();
    }
}

// Takes a kept hash's line off the end of the comments when it belongs to the password read;
// a line whose check fails (the password was changed by a copy that knows nothing of it) stays
// as an ordinary note.
void takeKeptHash(Record &u) {
    u.keptHash.clear();
    const qsizetype at = u.comments.lastIndexOf(keptHashNotePrefix());
    if (at < 0 || (at > 0 && !QStringView(u.comments).left(at).endsWith(u"\r\n")))
        return;
    const QStringView hash = QStringView(u.comments).sliced(at + keptHashNotePrefix().size());
    if (hash.isEmpty() || hash.contains(u'\r') || hash.contains(u'\n'))
        return;
    u.keptHash = hash.toString();
    if (!hasKeptPassword(u)) {
        u.keptHash.clear();
        return;
    }
    u.comments.truncate(at > 0 ? at - 2 : 0);
}

bool readRecord(Reader &r, Record &u) {
    QByteArrayView scrambled;
    if (!r.text256(u.username) || !r.raw256(scrambled))
        return false;
    unscrambleInto(scrambled, u.password, u.damagedPasswordField);
    if (!r.text256(u.name) || !r.text256(u.email) || !r.flag32(u.disabled) || !r.flag32(u.neverExpires) ||
        !r.date256(u.expiresOn) || !r.date256(u.createdOn))
        return false;
    // A date that is no number would show as blank and never expire.
    if (!std::isfinite(u.expiresOn) || !std::isfinite(u.createdOn)) {
        u.expiresOn = std::isfinite(u.expiresOn) ? u.expiresOn : 0;
        u.createdOn = std::isfinite(u.createdOn) ? u.createdOn : 0;
        return r.fail(StreamErrorDateNotFinite);
    }
    if (!r.comments(u.comments) || !r.flag32(u.isFolder) || !r.text256(u.localDir) || !r.flag32(u.ftpSettings))
        return false;
    takeKeptHash(u);
    if (!u.ftpSettings)
        return true;
    if (!r.text256(u.siteAddr) || !r.i32(u.sitePort) || !r.text256(u.siteUser) || !r.raw256(scrambled))
        return false;
    unscrambleInto(scrambled, u.sitePassword, u.damagedSitePasswordField);
    return r.text256(u.siteRemoteDir);
}

bool readNode(Reader &r, Document &doc, Node *node) {
    int32_t type, size;
    if (!r.i32(type) || !r.i32(size))
        return false;
    if (type != kChunkNode)
        return r.fail(ErrNodeAnchorMissing);
    const qint64 end = r.pos + size;
    bool hasRecord = false;
    while (r.pos < end) {
        int32_t t, s;
        if (!r.i32(t) || !r.i32(s))
            return false;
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
                r.mark = q;
                const bool ok = readRecord(r, node->data);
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
    // Every node carries its record; a run of bare node chunks would only eat memory.
    if (!hasRecord)
        return r.fail(StreamErrorNoUserData);
    return true;
}

} // namespace

bool hasProjectHeader(QByteArrayView inner) {
    return inner.size() >= ProjectHeaderSize && std::memcmp(inner.data(), kMagic, sizeof kMagic) == 0;
}

std::optional<qsizetype> decodeRecord(QByteArrayView data, Record &record) {
    Reader r(data);
    if (!readRecord(r, record))
        return std::nullopt;
    return qsizetype(r.pos);
}

namespace {

InnerStreamRead readTree(Reader &r, Document &doc) {
    const char *header = nullptr;
    if (r.size < ProjectHeaderSize || !r.take(ProjectHeaderSize, header) ||
        !hasProjectHeader(QByteArrayView(header, ProjectHeaderSize)))
        return {InnerStreamStatus::InvalidHeader, QString()};

    doc.beginUpdate();
    doc.clear();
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
        // A count the data cannot hold, or bytes after the last site, mean a damaged file:
        // loading it quietly would lose whatever the damage hid.
        if (count < 0 || count > r.size / kMinNodeBytes + kNodeSlack)
            return r.fail(StreamErrorSiteCount);
        while (count != 0 && r.pos < r.size) {
            --count;
            if (!r.countNode())
                return false;
            Node *site = doc.addSite(QString());
            site->data = Record();
            if (!readNode(r, doc, site))
                return false;
        }
        if (count != 0)
            return r.fail(StreamErrorSiteCount);
        if (r.pos != r.size)
            return r.fail(StreamErrorTrailingData);
        return true;
    }();
    doc.endUpdate();
    if (!result)
        return {InnerStreamStatus::Corrupt, r.error};
    return {};
}

} // namespace

InnerStreamRead readInnerStream(QByteArrayView inner, Document &doc) {
    Reader r(inner);
    return readTree(r, doc);
}

InnerStreamRead readInnerStream(const StreamSource &source, qint64 size, Document &doc) {
    Reader r(source, size);
    return readTree(r, doc);
}

} // namespace qg
