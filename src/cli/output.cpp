/*
 * Turns values into printable text and reports errors together with the exit code to return. The
 * escape functions each walk the string once and differ in which control characters they let
 * through. fail() and usage() both go through printError(), which first flushes the stream shared
 * through out(), so that earlier output comes before the error.
 */
#include "cli/output.h"

#include <QDate>
#include <cstdio>

namespace qg::cli {

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Two digits suffice, as isControl() accepts nothing above U+009F: U+0007 becomes \x07 and U+009B
// becomes \x9b.
void appendHex(QString &r, char16_t c) {
    r += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
}

} // namespace

QTextStream &out() {
    static QTextStream s(stdout);
    return s;
}

void printError(const QString &line) {
    out().flush();
    // Line feeds stay, because some messages span several lines, such as the usage error that
    // carries a command's help.
    std::fprintf(stderr, "%s\n", escapeControls(line, true).toLocal8Bit().constData());
}

int fail(const QString &message) {
    printError(QStringLiteral("quillgate-cli: ") + message);
    return kExitError;
}

int usage(const QString &message) {
    printError(QStringLiteral("quillgate-cli: ") + message);
    std::fputs("Try 'quillgate-cli --help'.\n", stderr);
    return kExitUsage;
}

QString escapeControls(const QString &v, bool keepLineFeeds) {
    QString r;
    r.reserve(v.size());
    for (QChar c : v) {
        if (isControl(c.unicode()) && !(keepLineFeeds && c == u'\n'))
            appendHex(r, c.unicode());
        else
            r += c;
    }
    return r;
}

QString escapeCsvControls(const QString &v) {
    QString r;
    r.reserve(v.size());
    for (QChar c : v) {
        const char16_t u = c.unicode();
        if (isControl(u) && u != u'\r' && u != u'\n' && u != u'\t')
            appendHex(r, u);
        else
            r += c;
    }
    return r;
}

QString escapeField(const QString &v) {
    QString r;
    r.reserve(v.size());
    for (QChar c : v) {
        switch (c.unicode()) {
        // The backslash is doubled so that a reader can tell a tab, written \t, from a backslash
        // followed by a t, written \\t.
        case '\\':
            r += QLatin1String("\\\\");
            break;
        case '\t':
            r += QLatin1String("\\t");
            break;
        case '\r':
            r += QLatin1String("\\r");
            break;
        case '\n':
            r += QLatin1String("\\n");
            break;
        default:
            if (isControl(c.unicode()))
                appendHex(r, c.unicode());
            else
                r += c;
        }
    }
    return r;
}

QString escapeJsonControls(const QString &json) {
    QString r;
    r.reserve(json.size());
    for (QChar c : json) {
        if (c.unicode() >= 0x7F && c.unicode() <= 0x9F)
            r += QStringLiteral("\\u%1").arg(unsigned(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            r += c;
    }
    return r;
}

QString isoDate(DateTime value) {
    const QDate d = dateTimeToDate(value);
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace qg::cli
