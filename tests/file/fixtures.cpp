#include "fixtures.h"
#include "file/projectformat.h"

#include <QtEndian>

using namespace qg;

namespace qgtest {

QByteArray Le32(int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray Le16(uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray Chunk(int32_t type, const QByteArray &body, int32_t sizeAdjust)
{
    return Le32(type) + Le32(int32_t(body.size()) + sizeAdjust) + body;
}

QByteArray BaseFixed(uint32_t childCount, uint32_t states)
{
    return Le32(int32_t(childCount)) + Le32(25) + Le32(int32_t(states)) + QByteArray("\x32\0\0", 3) + Le32(0);
}

QByteArray NodeChunk(const QByteArray &record, const QByteArray &children, uint32_t childCount, uint32_t states)
{
    return Chunk(1, Chunk(2, BaseFixed(childCount, states) + children) + Chunk(4, record));
}

QByteArray ProjectHeader()
{
    QByteArray h("\x06QGPF10", 7);
    h.append(256 - 7, '\0');
    return h;
}

QByteArray TreeMagic(uint16_t version, uint16_t blank)
{
    return Le16(0x2045) + Le16(0x0056) + Le16(0x0054) + Le16(version) + Le16(blank) + Le16(0x2046);
}

QByteArray InnerStream(int32_t siteCount, const QByteArray &nodes)
{
    return ProjectHeader() + TreeMagic() + Le32(siteCount) + nodes;
}

QByteArray Record(const TUsers &u) { return *ListaSaveNode(u); }

void FillSampleDocument(TDocument &doc)
{
    doc.BeginUpdate();
    doc.Clear();
    TNode *a = doc.AddSite(QStringLiteral("Intranet"), QStringLiteral("/srv/www/intranet"), true,
                           QStringLiteral("ftp.example.org"), QStringLiteral("2121"), QStringLiteral("deploy"),
                           QStringLiteral("ftp-p\u00e4ss"), QStringLiteral("/htdocs/private"));
    a->Data.Comments = QStringLiteral("Main site\r\nsecond line \u65e5\u672c");
    a->Data.CreatedOn = 45000.5;
    TNode *u1 = doc.AddUserNode(a);
    u1->Data.Username = QStringLiteral("alice");
    u1->Data.Password = QStringLiteral("S3cr\u00e9t!");
    u1->Data.Name = QStringLiteral("Alice \u00c5berg");
    u1->Data.Email = QStringLiteral("alice@example.org");
    u1->Data.ExpiresOn = 46000;
    u1->Data.CreatedOn = 45123.123456789;
    u1->Data.Comments = QStringLiteral("line 1\r\nline 2 \u20ac \U0001F600");
    TNode *u2 = doc.AddUserNode(a);
    u2->Data.Username = QStringLiteral("bob");
    u2->Data.Password = QString(40, QLatin1Char('b'));
    u2->Data.Disabled = true;
    u2->Data.NeverExpires = true;
    TNode *b = doc.AddSite(QStringLiteral("Shop"), QStringLiteral("/srv/www/shop"));
    TNode *u3 = doc.AddUserNode(b);
    u3->Data.Username = QStringLiteral("carol");
    u3->Data.Password = QString();
    doc.AddSite(QStringLiteral("Empty"));
    doc.SetExpanded(a, true);
    doc.SetSelected(u2, true);
    doc.SetVisible(u3, false);
    doc.EndUpdate();
}

bool SameDocument(const TDocument &a, const TDocument &b, QString *why)
{
    auto differ = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (a.SiteCount() != b.SiteCount())
        return differ(QStringLiteral("site count %1 vs %2").arg(a.SiteCount()).arg(b.SiteCount()));
    for (int s = 0; s < a.SiteCount(); ++s) {
        const TNode *x = a.Site(s), *y = b.Site(s);
        if (!(x->Data == y->Data) || x->Expanded() != y->Expanded() || x->Selected() != y->Selected() ||
            x->ChildCount() != y->ChildCount())
            return differ(QStringLiteral("site %1").arg(s));
        for (int u = 0; u < x->ChildCount(); ++u) {
            const TNode *p = x->Child(u), *q = y->Child(u);
            if (!(p->Data == q->Data) || p->Selected() != q->Selected() || p->Visible() != q->Visible())
                return differ(QStringLiteral("site %1 user %2").arg(s).arg(u));
        }
    }
    return true;
}

} // namespace qgtest
