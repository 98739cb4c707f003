#include "interchange/export.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qg {

namespace {

enum : int { vSite, vUsername, vPassword, vDisabled, vExpires, vCreated, vName, vEmail, vNotes };

void appendQuoted(QString &out, const QString &value, bool doubleQuotes)
{
    out += QLatin1Char('"');
    if (doubleQuotes && value.contains(QLatin1Char('"'))) {
        QString v = value;
        v.replace(QLatin1Char('"'), QLatin1String("\"\""));
        out += v;
    } else {
        out += value;
    }
    out += QLatin1Char('"');
}

template <typename F>
void forEachUser(const TDocument &doc, F &&f)
{
    for (int s = 0; s < doc.SiteCount(); ++s) {
        const TNode *site = doc.Site(s);
        for (int u = 0; u < site->ChildCount(); ++u)
            f(site->Data, site->Child(u)->Data);
    }
}

} // namespace

const QStringList &ExportColumnTitles()
{
    static const QStringList titles = {
        QStringLiteral("Site"),       QStringLiteral("Username"), QStringLiteral("Password"),
        QStringLiteral("Disabled"),   QStringLiteral("Expires"),  QStringLiteral("Created on"),
        QStringLiteral("Name"),       QStringLiteral("e-mail/Site"), QStringLiteral("Notes"),
    };
    return titles;
}

QStringList ExportValues(const TUsers &site, const TUsers &user, const TLocaleFormat &fmt)
{
    static const QString kCrLf = QStringLiteral("\r\n");
    return {
        site.Name,
        user.Username,
        user.Password,
        user.Disabled ? QStringLiteral("Yes") : QStringLiteral("No"),
        user.NeverExpires ? QStringLiteral("Never") : fmt.FormatDate(user.ExpiresOn),
        fmt.FormatDate(user.CreatedOn),
        user.Name,
        user.Email,
        // A lone line break is what an untouched notes box leaves behind.
        user.Comments == kCrLf ? QString() : user.Comments,
    };
}

QByteArray BuildCsvExport(const TDocument &doc, const TLocaleFormat &fmt)
{
    const QChar sep = fmt.ListSeparator;
    QString text;
    text.reserve(64 + doc.UserCount() * 96);
    text += QChar(0xFEFF);
    text += ExportColumnTitles().join(sep);
    text += QLatin1String("\r\n");
    forEachUser(doc, [&](const TUsers &site, const TUsers &user) {
        const QStringList v = ExportValues(site, user, fmt);
        for (int i = 0; i < v.size(); ++i) {
            if (i)
                text += sep;
            // The fixed texts and dates are written as formed.
            appendQuoted(text, v[i], i != vDisabled && i != vExpires && i != vCreated);
        }
        text += QLatin1String("\r\n");
    });
    return text.toUtf8();
}

QString HtmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        default: break;
        }
        if (c < 0x80) {
            out += QChar(c);
            continue;
        }
        char32_t cp = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            ++i;
        }
        out += QLatin1String("&#") + QString::number(uint(cp)) + QLatin1Char(';');
    }
    return out;
}

QByteArray BuildHtmlExport(const TDocument &doc, const TLocaleFormat &fmt)
{
    QString text;
    const auto line = [&text](const QString &s) {
        text += s;
        text += QLatin1String("\r\n");
    };
    line(QStringLiteral("<html>"));
    line(QStringLiteral("<table>"));
    line(QStringLiteral("<tr>"));
    QString header;
    for (const QString &t : ExportColumnTitles())
        header += QLatin1String("<th>") + t + QLatin1String("</th>");
    line(header);
    line(QStringLiteral("</tr>"));
    forEachUser(doc, [&](const TUsers &site, const TUsers &user) {
        line(QStringLiteral("<tr>"));
        QString cells;
        for (const QString &v : ExportValues(site, user, fmt))
            cells += QLatin1String("<td>") + HtmlEscape(v) + QLatin1String("</td>");
        line(cells);
        line(QStringLiteral("</tr>"));
    });
    line(QStringLiteral("</table>"));
    line(QStringLiteral("</html>"));
    return text.toLatin1(); // pure ASCII by construction
}

TInterchangeResult WriteWholeFile(const QString &aFile, const QByteArray &bytes)
{
    const auto failed = [&aFile](const QString &reason) {
        return TInterchangeResult::Failure(QStringLiteral("Cannot create file \"%1\". %2").arg(aFile, reason));
    };
    // The exports hold passwords in clear: a new file is made readable by its owner only
    // before anything is written (a replaced file keeps the permissions it had).
    bool created = false;
    if (!QFileInfo::exists(aFile)) {
        QFile stub(aFile);
        if (!stub.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return failed(stub.errorString());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        stub.close();
        created = true;
    }
    QSaveFile f(aFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        const QString reason = f.errorString();
        if (created)
            QFile::remove(aFile);
        return failed(reason);
    }
    return TInterchangeResult::Success();
}

TInterchangeResult ExportCsvFile(const TDocument &doc, const QString &aFile, const TLocaleFormat &fmt)
{
    return WriteWholeFile(aFile, BuildCsvExport(doc, fmt));
}

TInterchangeResult ExportHtmlFile(const TDocument &doc, const QString &aFile, const TLocaleFormat &fmt)
{
    return WriteWholeFile(aFile, BuildHtmlExport(doc, fmt));
}

} // namespace qg
