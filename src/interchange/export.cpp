#include "interchange/export.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include "file/replacefile.h"

namespace qg {

namespace {

void appendQuoted(QString &out, const QString &value, bool doubleQuotes)
{
    out += QLatin1Char('"');
    if (csvValueNeedsFormulaGuard(value))
        out += QLatin1Char('\'');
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
void forEachUser(const Document &doc, const ProgressReport &report, F &&f)
{
    ProgressSteps progress(report, doc.userCount());
    qint64 done = 0;
    for (int s = 0; s < doc.siteCount(); ++s) {
        const Node *site = doc.site(s);
        for (int u = 0; u < site->childCount(); ++u) {
            f(site->data, site->child(u)->data);
            progress.done(++done);
        }
    }
    progress.finish();
}

} // namespace

bool csvValueNeedsFormulaGuard(QStringView value)
{
    qsizetype i = 0;
    while (i < value.size() && value[i] == u'\'')
        ++i;
    if (i == value.size())
        return false;
    switch (value[i].unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r': return true;
    default: return false;
    }
}

QString removeCsvFormulaGuard(const QString &cell)
{
    if (cell.startsWith(u'\'') && csvValueNeedsFormulaGuard(cell))
        return cell.mid(1);
    return cell;
}

const QStringList &exportColumnTitles()
{
    static const QStringList titles = {
        QStringLiteral("Site"),       QStringLiteral("Username"), QStringLiteral("Password"),
        QStringLiteral("Disabled"),   QStringLiteral("Expires"),  QStringLiteral("Created on"),
        QStringLiteral("Name"),       QStringLiteral("e-mail/Site"), QStringLiteral("Notes"),
    };
    return titles;
}

QStringList exportValues(const Record &site, const Record &user, const LocaleFormat &fmt)
{
    static const QString kCrLf = QStringLiteral("\r\n");
    return {
        site.name,
        user.username,
        user.password,
        user.disabled ? QStringLiteral("Yes") : QStringLiteral("No"),
        user.neverExpires ? QStringLiteral("Never") : fmt.formatDate(user.expiresOn),
        fmt.formatDate(user.createdOn),
        user.name,
        user.email,
        // A lone line break is what an untouched notes box leaves behind.
        user.comments == kCrLf ? QString() : user.comments,
    };
}

QByteArray buildCsvExport(const Document &doc, const LocaleFormat &fmt, const ProgressReport &progress)
{
    const QChar sep = fmt.listSeparator;
    // Formatting a date through its format string is the slow part of a row; exports hold
    // few distinct days, so each is formatted once.
    QHash<qint64, QString> dates;
    const auto date = [&](DateTime value) -> const QString & {
        const auto day = qint64(dateOf(value));
        auto it = dates.find(day);
        if (it == dates.end())
            it = dates.insert(day, fmt.formatDate(value));
        return *it;
    };
    static const QString kCrLf = QStringLiteral("\r\n");
    const QString yes = QStringLiteral("\"Yes\""), no = QStringLiteral("\"No\""), never = QStringLiteral("\"Never\"");

    QString text;
    text.reserve(64 + doc.userCount() * 128);
    text += QChar(0xFEFF);
    text += exportColumnTitles().join(sep);
    text += kCrLf;
    forEachUser(doc, progress, [&](const Record &site, const Record &user) {
        appendQuoted(text, site.name, true);
        text += sep;
        appendQuoted(text, user.username, true);
        text += sep;
        appendQuoted(text, user.password, true);
        text += sep;
        text += user.disabled ? yes : no;
        text += sep;
        if (user.neverExpires)
            text += never;
        else
            appendQuoted(text, date(user.expiresOn), false);
        text += sep;
        appendQuoted(text, date(user.createdOn), false);
        text += sep;
        appendQuoted(text, user.name, true);
        text += sep;
        appendQuoted(text, user.email, true);
        text += sep;
        // A lone line break is what an untouched notes box leaves behind.
        appendQuoted(text, user.comments == kCrLf ? QString() : user.comments, true);
        text += kCrLf;
    });
    return text.toUtf8();
}

QString htmlEscape(const QString &text)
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

QByteArray buildHtmlExport(const Document &doc, const LocaleFormat &fmt, const ProgressReport &progress)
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
    for (const QString &t : exportColumnTitles())
        header += QLatin1String("<th>") + t + QLatin1String("</th>");
    line(header);
    line(QStringLiteral("</tr>"));
    forEachUser(doc, progress, [&](const Record &site, const Record &user) {
        line(QStringLiteral("<tr>"));
        QString cells;
        for (const QString &v : exportValues(site, user, fmt))
            cells += QLatin1String("<td>") + htmlEscape(v) + QLatin1String("</td>");
        line(cells);
        line(QStringLiteral("</tr>"));
    });
    line(QStringLiteral("</table>"));
    line(QStringLiteral("</html>"));
    return text.toLatin1(); // pure ASCII by construction
}

InterchangeResult writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const auto failed = [&path](const QString &reason) {
        return InterchangeResult::failure(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    };
    // The exports hold passwords in clear: a new file is readable by its owner only (a replaced
    // file keeps the permissions it had).
    const ReplaceFileResult written = replaceFileWith(path, bytes, NewFileAccess::OwnerOnly);
    if (!written.ok)
        return failed(written.error);
    return InterchangeResult::success();
}

InterchangeResult exportCsvFile(const Document &doc, const QString &path, const LocaleFormat &fmt,
                                 const ProgressReport &progress)
{
    return writeWholeFile(path, buildCsvExport(doc, fmt, progress));
}

InterchangeResult exportHtmlFile(const Document &doc, const QString &path, const LocaleFormat &fmt,
                                  const ProgressReport &progress)
{
    return writeWholeFile(path, buildHtmlExport(doc, fmt, progress));
}

} // namespace qg
