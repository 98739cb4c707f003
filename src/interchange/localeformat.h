#pragma once
// The system's short date and list separator as the exports and imports use them.
// The short date is the locale's own with a two-digit year widened to four, so that dates
// written to a CSV file read back as the same day; the list separator is ";" where the
// decimal separator is ",", else ",".
#include "model/users.h"

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

namespace qg {

struct LocaleFormat {
    QString shortDateFormat = QStringLiteral("yyyy-MM-dd"); // a QDate format string
    QChar listSeparator = QLatin1Char(',');

    static LocaleFormat fromLocale(const QLocale &locale);
    static LocaleFormat system() { return fromLocale(QLocale::system()); }

    QString formatDate(const QDate &date) const;
    QString formatDate(DateTime value) const { return formatDate(dateTimeToDate(value)); }
    // Reads text written in the short date format; leading and trailing blanks are ignored.
    // Numeric formats also take fewer digits ("1/2/24" for "dd/MM/yyyy").
    std::optional<QDate> parseDate(const QString &text) const;
};

// Widens every year field of one or two letters ("y", "yy") to "yyyy"; quoted text is kept.
QString widenYear(const QString &qdateFormat);

// The message of a text that is not a date, naming the text.
QString invalidDateMessage(const QString &text);

} // namespace qg
