/*
 * Turns the users of a document into one CSV or HTML text and writes it to disk. Both builders let
 * a shared walk visit the users site by site and append each row to a single growing buffer, which
 * is handed over whole to the file writer. Dates go through a small per-export cache, while the
 * quoting and escaping helpers append straight into the buffer. The test for formula-like cells
 * serves both directions: the CSV writer adds an apostrophe by it and the import side removes one
 * by it, so the two have to change together.
 */
#include "interchange/export.h"
#include "interchange/import.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include "file/replacefile.h"

namespace qg {

namespace {

// Formatting a date through its format string is the slow part of a row; exports hold few
// distinct days, so each is formatted once.
class DayFormatter {
public:
    // Keeps a reference to the format, so the formatter must not outlive it; both builders hold it
    // as a local for one export.
    explicit DayFormatter(const LocaleFormat &fmt) : m_fmt(fmt) {}
    // The returned reference points into the hash and may dangle once a later call inserts another
    // day, so append the text before asking for the next date.
    const QString &operator()(DateTime value) {
        const auto day = qint64(dateOf(value));
        auto it = m_days.find(day);
        if (it == m_days.end())
            it = m_days.insert(day, m_fmt.formatDate(value));
        return *it;
    }

private:
    const LocaleFormat &m_fmt;
    QHash<qint64, QString> m_days;
};

// The guard apostrophe goes inside the quotes, before the value, so it reads as part of the cell.
// With doubleQuotes false the value is copied without a scan, which the CSV builder uses for
// formatted dates only.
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
                // The run is copied up to and including the quote, then a second quote follows.
                // For a"b the quote is at 1: two characters are copied, one quote added, and from
                // becomes 2, leaving b for the append after the loop.
                out.append(d + from, i + 1 - from);
                out += QLatin1Char('"');
                from = i + 1;
            }
        }
        out.append(d + from, value.size() - from);
    }
    out += QLatin1Char('"');
}

// Visits sites and their users in tree order, so rows come out grouped by site. The count runs on
// across sites, matching the total given to the progress steps, and a site without users adds no
// row.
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
    // Leading apostrophes are skipped, so '=1 needs a guard just as =1 does. It is exported as
    // ''=1 and the import takes one off again; without the skip it would go out unchanged and come
    // back as =1.
    qsizetype i = 0;
    while (i < value.size() && value[i] == u'\'')
        ++i;
    // An empty value, or one made of apostrophes alone, has no character left to test and needs no
    // guard.
    if (i == value.size())
        return false;
    switch (value[i].unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r': return true;
    default: return false;
    }
}

QString removeCsvFormulaGuard(const QString &cell)
{
    // Both conditions count: -5 has no apostrophe to drop, and 'abc has one that the export did
    // not add, so both come back unchanged. From '-5 one apostrophe goes, giving -5.
    if (cell.startsWith(u'\'') && csvValueNeedsFormulaGuard(cell))
        return cell.mid(1);
    return cell;
}

const QStringList &exportColumnTitles()
{
    // The order here is the column order of the files. The row code in both builders and
    // exportValues list the same nine columns by hand, so a new or moved column has to be changed
    // in each of them.
    static const QStringList titles = {
        QStringLiteral("Site"),       QStringLiteral("Username"), QStringLiteral("Password"),
        QStringLiteral("Disabled"),   QStringLiteral("Expires"),  QStringLiteral("Created on"),
        QStringLiteral("Name"),       QStringLiteral("e-mail/Site"), QStringLiteral("Notes"),
    };
    return titles;
}

// Gives the bare texts, without quotes, formula guard or HTML escapes. The builders do not call it
// but append the fields themselves to avoid a list per user, so a change to how a value is formed
// belongs there as well.
QStringList exportValues(const Record &site, const Record &user, const LocaleFormat &fmt)
{
    static const QString kCrLf = QStringLiteral("\r\n");
    return {
        site.name,
        user.username,
        hasKeptPassword(user) ? keptPasswordCsvCell(user) : user.password,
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
    DayFormatter date(fmt);
    static const QString kCrLf = QStringLiteral("\r\n");
    // These three already carry their quotes and are appended as they are; none can need a guard
    // or doubling.
    const QString yes = QStringLiteral("\"Yes\""), no = QStringLiteral("\"No\""), never = QStringLiteral("\"Never\"");

    QString text;
    // Only an estimate to save regrowing; longer rows simply make the string grow.
    text.reserve(64 + doc.userCount() * 128);
    // The byte order mark becomes the bytes EF BB BF in toUtf8 and has to stay the first character
    // of the text.
    text += QChar(0xFEFF);
    text += exportColumnTitles().join(sep);
    text += kCrLf;
    forEachUser(doc, progress, [&](const Record &site, const Record &user) {
        appendQuoted(text, site.name, true);
        text += sep;
        appendQuoted(text, user.username, true);
        text += sep;
        appendQuoted(text, hasKeptPassword(user) ? keptPasswordCsvCell(user) : user.password, true);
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

namespace {

// Appends UTF-16 code units known to be ASCII, narrowed.
void appendAscii(QByteArray &out, const char16_t *p, qsizetype n)
{
    // Empty runs are normal: in && nothing lies between the two specials, so the caller passes a
    // length of 0.
    if (n <= 0)
        return;
    const qsizetype at = out.size();
    out.resize(at + n);
    char *d = out.data() + at;
    for (qsizetype k = 0; k < n; ++k)
        d[k] = char(p[k]);
}

// Appends text as HTML shows it literally, ASCII only, straight into the output.
void appendHtmlEscaped(QByteArray &out, QStringView text)
{
    // Works on UTF-16 units and copies plain stretches in one go. From always marks the first unit
    // not yet written, so each path that writes a reference must also move it past what it
    // replaced.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype from = 0; // start of the current run of plain ASCII, appended in one go
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // Control characters other than tab and line breaks go out as references too: a raw
        // ESC or NUL in the file would reach whatever shows or pipes it.
        const bool control = (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F;
        if (c < 0x80 && !control && c != u'&' && c != u'<' && c != u'>' && c != u'"')
            continue;
        appendAscii(out, p + from, i - from);
        from = i + 1;
        // The continue in these cases goes on with the for loop, not the switch, so the four named
        // characters skip the numeric form below.
        switch (c) {
        case u'&': out.append("&amp;", 5); continue;
        case u'<': out.append("&lt;", 4); continue;
        case u'>': out.append("&gt;", 4); continue;
        case u'"': out.append("&quot;", 6); continue;
        default: break;
        }
        char32_t cp = c;
        // A surrogate pair is one character and gets one reference: D83D DE00 combines to 128512
        // and goes out as &#128512;. Stepping i and from past the second half keeps it from being
        // written again.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            cp = QChar::surrogateToUcs4(c, p[i + 1]);
            from = ++i + 1;
        }
        // Digits are filled in from the end of the buffer, so no reversal is needed. The largest
        // code point, 1114111, takes seven of the sixteen places, and the do loop writes one digit
        // even for NUL, giving &#0;.
        char digits[16];
        char *d = digits + sizeof digits;
        do
            *--d = char('0' + cp % 10);
        while (cp /= 10);
        out.append("&#", 2);
        out.append(d, digits + sizeof digits - d);
        out.append(';');
    }
    appendAscii(out, p + from, n - from);
}

// The lengths passed with the literals must match them; change the tag and its count together.
void appendCell(QByteArray &out, QStringView value)
{
    out.append("<td>", 4);
    appendHtmlEscaped(out, value);
    out.append("</td>", 5);
}

} // namespace

QString htmlEscape(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    appendHtmlEscaped(out, text);
    // The escaped bytes are pure ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(out);
}

QByteArray buildHtmlExport(const Document &doc, const LocaleFormat &fmt, const ProgressReport &progress)
{
    DayFormatter date(fmt);
    static const QString kCrLf = QStringLiteral("\r\n");

    // The rows are written into one growing buffer: no string per value, row or cell.
    QByteArray out;
    out.reserve(256 + doc.userCount() * 200);
    out.append("<html>\r\n<table>\r\n<tr>\r\n");
    for (const QString &t : exportColumnTitles()) {
        out.append("<th>", 4);
        appendHtmlEscaped(out, t);
        out.append("</th>", 5);
    }
    out.append("\r\n</tr>\r\n");
    forEachUser(doc, progress, [&](const Record &site, const Record &user) {
        out.append("<tr>\r\n", 6);
        appendCell(out, site.name);
        appendCell(out, user.username);
        appendCell(out, shownPassword(user));
        appendCell(out, user.disabled ? u"Yes" : u"No");
        // The view refers to the string in the date cache and is used up by this call, before the
        // next date can move that string.
        appendCell(out, user.neverExpires ? QStringView(u"Never") : QStringView(date(user.expiresOn)));
        appendCell(out, date(user.createdOn));
        appendCell(out, user.name);
        appendCell(out, user.email);
        // A lone line break is what an untouched notes box leaves behind.
        appendCell(out, user.comments == kCrLf ? QStringView() : QStringView(user.comments));
        out.append("\r\n</tr>\r\n", 9);
    });
    out.append("</table>\r\n</html>\r\n");
    return out;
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
    // The whole text is built in memory before the file is touched, so the disk sees just one
    // replace at the end.
    return writeWholeFile(path, buildCsvExport(doc, fmt, progress));
}

InterchangeResult exportHtmlFile(const Document &doc, const QString &path, const LocaleFormat &fmt,
                                  const ProgressReport &progress)
{
    return writeWholeFile(path, buildHtmlExport(doc, fmt, progress));
}

} // namespace qg
