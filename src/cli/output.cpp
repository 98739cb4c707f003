#include "cli/output.h"

#include <QDate>
#include <cstdio>

namespace qg::cli {

QTextStream &out() {
    static QTextStream s(stdout);
    return s;
}

int fail(const QString &message) {
    out().flush();
    std::fprintf(stderr, "quillgate-cli: %s\n", message.toLocal8Bit().constData());
    return kExitError;
}

int usage(const QString &message) {
    out().flush();
    std::fprintf(stderr, "quillgate-cli: %s\nTry 'quillgate-cli --help'.\n", message.toLocal8Bit().constData());
    return kExitUsage;
}

QString escapeField(const QString &v) {
    QString r;
    r.reserve(v.size());
    for (QChar c : v) {
        switch (c.unicode()) {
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
            r += c;
        }
    }
    return r;
}

QString isoDate(DateTime value) {
    const QDate d = dateTimeToDate(value);
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace qg::cli
