#include "interchange/localeformat.h"

namespace qg {

QString WidenYear(const QString &fmt)
{
    QString out;
    out.reserve(fmt.size() + 4);
    bool quoted = false;
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == QLatin1Char('y')) {
            qsizetype j = i;
            while (j < fmt.size() && fmt[j] == QLatin1Char('y'))
                ++j;
            out += (j - i) < 4 ? QStringLiteral("yyyy") : fmt.mid(i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

TLocaleFormat TLocaleFormat::FromLocale(const QLocale &locale)
{
    TLocaleFormat f;
    f.ShortDateFormat = WidenYear(locale.dateFormat(QLocale::ShortFormat));
    f.ListSeparator = locale.decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
    return f;
}

QString TLocaleFormat::FormatDate(const QDate &date) const
{
    return date.isValid() ? date.toString(ShortDateFormat) : QString();
}

std::optional<QDate> TLocaleFormat::ParseDate(const QString &text) const
{
    const QDate d = QDate::fromString(text.trimmed(), ShortDateFormat);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString InvalidDateMessage(const QString &text) { return QStringLiteral("'%1' is not a valid date").arg(text); }

} // namespace qg
