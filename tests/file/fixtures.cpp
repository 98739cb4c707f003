/*
 * Supplies shared test material: hand-built project bytes, a filled sample document with a
 * comparison for it, and small file, process and zip helpers. The byte builders nest, from a
 * record through a node chunk to a stream with header and site count. Counts and sizes are written
 * as the caller gives them, so a test can also build streams that contradict themselves.
 */
#include "fixtures.h"
#include "file/projectformat.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

using namespace qg;

namespace qgtest {

// Writes the low byte first on any host: 25 becomes 19 00 00 00. The explicit length keeps the
// zero bytes.
QByteArray le32(int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray le16(uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

// A chunk is type, body length, body. A nonzero sizeAdjust changes only the declared length: 10
// bytes with an adjustment of 5 claim to be 15.
QByteArray chunk(int32_t type, const QByteArray &body, int32_t sizeAdjust)
{
    return le32(type) + le32(int32_t(body.size()) + sizeAdjust) + body;
}

// Always 19 bytes: four 32-bit values with three single bytes before the last.
QByteArray baseFixed(uint32_t childCount, uint32_t states)
{
    return le32(int32_t(childCount)) + le32(25) + le32(int32_t(states)) + QByteArray("\x32\0\0", 3) + le32(0);
}

// Children sit inside chunk 2, right behind the fixed part, and the node's own record follows in
// chunk 4. Without children and with a 10-byte record the inner chunks take 27 and 18 bytes, so
// the outer one declares 45.
QByteArray nodeChunk(const QByteArray &record, const QByteArray &children, uint32_t childCount, uint32_t states)
{
    return chunk(1, chunk(2, baseFixed(childCount, states) + children) + chunk(4, record));
}

// The first byte, 6, is the length of the text after it; zeros fill the header up to 256 bytes.
QByteArray projectHeader()
{
    QByteArray h("\x06QGPF10", 7);
    h.append(256 - 7, '\0');
    return h;
}

QByteArray treeMagic(uint16_t version, uint16_t blank)
{
    return le16(0x2045) + le16(0x0056) + le16(0x0054) + le16(version) + le16(blank) + le16(0x2046);
}

// Nodes start at offset 272: 256 bytes of header, 12 of tree magic and 4 of site count.
QByteArray innerStream(int32_t siteCount, const QByteArray &nodes)
{
    return projectHeader() + treeMagic() + le32(siteCount) + nodes;
}

// The encoder's result is dereferenced directly, so u must be a record that can be encoded.
QByteArray record(const Record &u) { return *encodeRecord(u); }

// Replaces whatever doc held with three sites of two, one and no users. Between them they cover
// non-ASCII text, line breaks, a leading byte order mark, a character beyond the BMP, an empty
// password and changed expanded, selected and visible flags.
void fillSampleDocument(Document &doc)
{
    doc.beginUpdate();
    doc.clear();
    Node *a = doc.addSite(QStringLiteral("Intranet"), QStringLiteral("/srv/www/intranet"), true,
                           QStringLiteral("ftp.example.org"), QStringLiteral("2121"), QStringLiteral("deploy"),
                           QStringLiteral("ftp-p\u00e4ss"), QStringLiteral("/htdocs/private"));
    a->data.comments = QStringLiteral("Main site\r\nsecond line \u65e5\u672c");
    a->data.createdOn = 45000.5;
    Node *u1 = doc.addUserNode(a);
    u1->data.username = QStringLiteral("alice");
    u1->data.password = QStringLiteral("S3cr\u00e9t!");
    u1->data.name = QStringLiteral("Alice \u00c5berg");
    u1->data.email = QStringLiteral("alice@example.org");
    u1->data.expiresOn = 46000;
    // The long fraction can reveal lost precision; 45000.5 cannot, being exact in binary.
    u1->data.createdOn = 45123.123456789;
    u1->data.comments = QStringLiteral("\ufeffline 1\r\nline 2 \u20ac \U0001F600");
    Node *u2 = doc.addUserNode(a);
    u2->data.username = QStringLiteral("bob");
    u2->data.password = QString(40, QLatin1Char('b'));
    u2->data.disabled = true;
    u2->data.neverExpires = true;
    Node *b = doc.addSite(QStringLiteral("Shop"), QStringLiteral("/srv/www/shop"));
    Node *u3 = doc.addUserNode(b);
    u3->data.username = QStringLiteral("carol");
    u3->data.password = QString();
    doc.addSite(QStringLiteral("Empty"));
    doc.setExpanded(a, true);
    doc.setSelected(u2, true);
    doc.setVisible(u3, false);
    doc.endUpdate();
}

// Walks both trees by index and stops at the first difference. The reason goes to why, which may
// be null and stays untouched when the documents are equal.
bool sameDocument(const Document &a, const Document &b, QString *why)
{
    auto differ = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (a.siteCount() != b.siteCount())
        return differ(QStringLiteral("site count %1 vs %2").arg(a.siteCount()).arg(b.siteCount()));
    for (int s = 0; s < a.siteCount(); ++s) {
        const Node *x = a.site(s), *y = b.site(s);
        // The child counts must agree before the loop below, which uses x's count to index y's
        // children.
        if (!(x->data == y->data) || x->expanded() != y->expanded() || x->selected() != y->selected() ||
            x->childCount() != y->childCount())
            return differ(QStringLiteral("site %1").arg(s));
        for (int u = 0; u < x->childCount(); ++u) {
            const Node *p = x->child(u), *q = y->child(u);
            if (!(p->data == q->data) || p->selected() != q->selected() || p->visible() != q->visible())
                return differ(QStringLiteral("site %1 user %2").arg(s).arg(u));
        }
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Run run(const QString &program, const QStringList &args, const QString &dir, int waitMs)
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    // False covers a program that did not start as well as one still running after waitMs; the
    // latter is killed when p is destroyed.
    if (!p.waitForFinished(waitMs))
        return {-1, {}};
    // A crash is reported as -1 too, since its exit code means nothing.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

qg::ZipExtract openAndExtract(const QByteArray &archive, const QString &password)
{
    qg::EncryptedZipFile zip(password);
    // Any failure to open is reported as ZipReadError with no data; otherwise the first entry is
    // extracted.
    if (!zip.open(archive))
        return {QByteArray(), qg::ZipError::ZipReadError};
    return zip.extract(0);
}

} // namespace qgtest
