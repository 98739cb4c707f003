#include "interchange/localeformat.h"

namespace qg {

QString widenYear(const QString &fmt)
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

LocaleFormat LocaleFormat::fromLocale(const QLocale &locale)
{
    LocaleFormat f;
    f.shortDateFormat = widenYear(locale.dateFormat(QLocale::ShortFormat));
    f.listSeparator = locale.decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
    return f;
}

QString LocaleFormat::formatDate(const QDate &date) const
{
    return date.isValid() ? date.toString(shortDateFormat) : QString();
}

namespace {

// The order of the day, month and year fields of a numeric format ("dd.MM.yyyy" gives
// "dMy"); empty when the format holds anything but those three and separators.
QString numericFieldOrder(const QString &fmt)
{
    QString order;
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        if (c.isLetter() || c == QLatin1Char('\'')) {
            if (c != QLatin1Char('d') && c != QLatin1Char('M') && c != QLatin1Char('y'))
                return {};
            qsizetype j = i;
            while (j < fmt.size() && fmt[j] == c)
                ++j;
            if (order.contains(c) || (c != QLatin1Char('y') && j - i > 2))
                return {}; // repeated field, or a day or month name
            order += c;
            i = j;
        } else {
            ++i;
        }
    }
    return order.size() == 3 ? order : QString();
}

} // namespace

std::optional<QDate> LocaleFormat::parseDate(const QString &text) const
{
    const QString t = text.trimmed();
    const QDate d = QDate::fromString(t, shortDateFormat);
    if (d.isValid())
        return d;
    // A file edited by hand or by a spreadsheet may drop leading zeros or shorten the year:
    // three numbers in the format's order are read as well, a year of one or two digits
    // taken within fifty years of today.
    const QString order = numericFieldOrder(shortDateFormat);
    if (order.isEmpty())
        return std::nullopt;
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int field = 0;
    for (qsizetype i = 0; i < t.size();) {
        if (!t[i].isDigit()) {
            if (t[i].isLetterOrNumber())
                return std::nullopt;
            ++i;
            continue;
        }
        if (field == 3)
            return std::nullopt;
        for (; i < t.size() && t[i].isDigit(); ++i) {
            if (++digits[field] > 4)
                return std::nullopt;
            values[field] = values[field] * 10 + t[i].digitValue();
        }
        ++field;
    }
    if (field != 3)
        return std::nullopt;
    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
        const QChar f = order[k];
        if (f == QLatin1Char('d'))
            day = values[k];
        else if (f == QLatin1Char('M'))
            month = values[k];
        else if (digits[k] <= 2) {
            const int now = QDate::currentDate().year();
            year = now - now % 100 + values[k];
            if (year > now + 49)
                year -= 100;
            else if (year < now - 50)
                year += 100;
        } else {
            year = values[k];
        }
    }
    const QDate lenient(year, month, day);
    if (!lenient.isValid())
        return std::nullopt;
    return lenient;
}

QString invalidDateMessage(const QString &text) { return QStringLiteral("'%1' is not a valid date").arg(text); }

} // namespace qg
