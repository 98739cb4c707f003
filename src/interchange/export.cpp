#include "interchange/export.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace qg {

namespace {

void appendQuoted(QString &out, const QString &value, bool doubleQuotes)
{
    out += QLatin1Char('"');
    if (!doubleQuotes) {
        out += value;
    } else {
        const QChar *d = value.constData();
        qsizetype from = 0;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (d[i] == QLatin1Char('"')) {
                out.append(d + from, i + 1 - from);
                out += QLatin1Char('"');
                from = i + 1;
            }
        }
        out.append(d + from, value.size() - from);
    }
    out += QLatin1Char('"');
}

template <typename F>
void forEachUser(const TDocument &doc, const TProgressReport &report, F &&f)
{
    TProgressSteps progress(report, doc.UserCount());
    qint64 done = 0;
    for (int s = 0; s < doc.SiteCount(); ++s) {
        const TNode *site = doc.Site(s);
        for (int u = 0; u < site->ChildCount(); ++u) {
            f(site->Data, site->Child(u)->Data);
            progress.Done(++done);
        }
    }
    progress.Finish();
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

QByteArray BuildCsvExport(const TDocument &doc, const TLocaleFormat &fmt, const TProgressReport &progress)
{
    const QChar sep = fmt.ListSeparator;
    // Formatting a date through its format string is the slow part of a row; exports hold
    // few distinct days, so each is formatted once.
    QHash<qint64, QString> dates;
    const auto date = [&](TDateTime value) -> const QString & {
        const auto day = qint64(DateOf(value));
        auto it = dates.find(day);
        if (it == dates.end())
            it = dates.insert(day, fmt.FormatDate(value));
        return *it;
    };
    static const QString kCrLf = QStringLiteral("\r\n");
    const QString yes = QStringLiteral("\"Yes\""), no = QStringLiteral("\"No\""), never = QStringLiteral("\"Never\"");

    QString text;
    text.reserve(64 + doc.UserCount() * 128);
    text += QChar(0xFEFF);
    text += ExportColumnTitles().join(sep);
    text += kCrLf;
    forEachUser(doc, progress, [&](const TUsers &site, const TUsers &user) {
        appendQuoted(text, site.Name, true);
        text += sep;
        appendQuoted(text, user.Username, true);
        text += sep;
        appendQuoted(text, user.Password, true);
        text += sep;
        text += user.Disabled ? yes : no;
        text += sep;
        if (user.NeverExpires)
            text += never;
        else
            appendQuoted(text, date(user.ExpiresOn), false);
        text += sep;
        appendQuoted(text, date(user.CreatedOn), false);
        text += sep;
        appendQuoted(text, user.Name, true);
        text += sep;
        appendQuoted(text, user.Email, true);
        text += sep;
        // A lone line break is what an untouched notes box leaves behind.
        appendQuoted(text, user.Comments == kCrLf ? QString() : user.Comments, true);
        text += kCrLf;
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

QByteArray BuildHtmlExport(const TDocument &doc, const TLocaleFormat &fmt, const TProgressReport &progress)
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
    forEachUser(doc, progress, [&](const TUsers &site, const TUsers &user) {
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
    // commit() misses a failed flush of its own buffer (a full disk) and would rename a cut file
    // over the old one, so the flush is checked first.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit()) {
        const QString reason = f.errorString();
        if (created)
            QFile::remove(aFile);
        return failed(reason);
    }
    return TInterchangeResult::Success();
}

TInterchangeResult ExportCsvFile(const TDocument &doc, const QString &aFile, const TLocaleFormat &fmt,
                                 const TProgressReport &progress)
{
    return WriteWholeFile(aFile, BuildCsvExport(doc, fmt, progress));
}

TInterchangeResult ExportHtmlFile(const TDocument &doc, const QString &aFile, const TLocaleFormat &fmt,
                                  const TProgressReport &progress)
{
    return WriteWholeFile(aFile, BuildHtmlExport(doc, fmt, progress));
}

} // namespace qg
