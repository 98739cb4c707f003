#include "model/sort.h"

#include <cmath>

namespace qg {

namespace {
inline char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Dates within one millisecond of each other count as equal.
int compareDates(DateTime a, DateTime b)
{
    constexpr double oneMs = 1.0 / 86400000.0;
    if (std::fabs(a - b) < oneMs)
        return 0;
    return a < b ? -1 : 1;
}
} // namespace

int compareTextAsciiUpper(const QString &a, const QString &b)
{
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = upperAscii(pa[i]);
        const char16_t cb = upperAscii(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compareRecords(const Record &a, const Record &b, int column, bool passwordsHidden)
{
    if (a.isFolder || b.isFolder)
        return 0;
    switch (column) {
    case UsernameColumn:
        return compareTextAsciiUpper(a.username, b.username);
    case PasswordColumn:
        return passwordsHidden ? 0 : compareTextAsciiUpper(a.password, b.password);
    case DisabledColumn:
        // "No" < "Yes": enabled users first.
        return a.disabled == b.disabled ? 0 : (a.disabled ? 1 : -1);
    case ExpiresColumn:
        if (a.neverExpires || b.neverExpires)
            return a.neverExpires == b.neverExpires ? 0 : (a.neverExpires ? 1 : -1);
        return compareDates(a.expiresOn, b.expiresOn);
    case CreatedColumn:
        return compareDates(a.createdOn, b.createdOn);
    case NameColumn:
        return compareTextAsciiUpper(a.name, b.name);
    case EmailColumn:
        return compareTextAsciiUpper(a.email, b.email);
    case NotesColumn:
        return compareTextAsciiUpper(a.comments, b.comments);
    default:
        return 0;
    }
}

} // namespace qg
