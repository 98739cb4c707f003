/*
 * Builds a pool of permitted characters from the chosen classes and draws the password from it,
 * one character at a time.
 */
#include "crypto/generator.h"

#include "crypto/random.h"

#include <QRegularExpression>

namespace qg {

QString generatePassword(bool upper, bool lower, bool numbers, bool symbols, int length, bool noLookAlikes)
{
    QString pool;
    if (upper)
        pool += QLatin1String("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (lower)
        pool += QLatin1String("abcdefghijklmnopqrstuvwxyz");
    if (numbers)
        pool += QLatin1String("0123456789");
    if (symbols)
        pool += QLatin1String("!\"#$%&()=?;,.");
    if (noLookAlikes)
        pool.remove(QRegularExpression(QStringLiteral("[lI1O0]")));
    // Must precede the loop, since an empty pool has no index to draw.
    if (pool.isEmpty() || length <= 0)
        return QString();

    QString password;
    password.reserve(length);
    // Separate draws, so characters may repeat and a chosen class may not appear.
    for (int i = 0; i < length; ++i)
        password += pool.at(randomUniform(static_cast<uint32_t>(pool.size())));
    return password;
}

} // namespace qg
