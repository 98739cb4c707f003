#include "model/sort.h"

#include <cmath>

namespace qg {

namespace {
inline char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Dates within one millisecond of each other count as equal.
int compareDates(TDateTime a, TDateTime b)
{
    constexpr double oneMs = 1.0 / 86400000.0;
    if (std::fabs(a - b) < oneMs)
        return 0;
    return a < b ? -1 : 1;
}
} // namespace

int CompareTextAsciiUpper(const QString &a, const QString &b)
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

int ListaCompareNodes(const TUsers &a, const TUsers &b, int column, bool passwordsHidden)
{
    if (a.isFolder || b.isFolder)
        return 0;
    switch (column) {
    case colUsername:
        return CompareTextAsciiUpper(a.Username, b.Username);
    case colPassword:
        return passwordsHidden ? 0 : CompareTextAsciiUpper(a.Password, b.Password);
    case colDisabled:
        // "No" < "Yes": enabled users first.
        return a.Disabled == b.Disabled ? 0 : (a.Disabled ? 1 : -1);
    case colExpires:
        if (a.NeverExpires || b.NeverExpires)
            return a.NeverExpires == b.NeverExpires ? 0 : (a.NeverExpires ? 1 : -1);
        return compareDates(a.ExpiresOn, b.ExpiresOn);
    case colCreated:
        return compareDates(a.CreatedOn, b.CreatedOn);
    case colName:
        return CompareTextAsciiUpper(a.Name, b.Name);
    case colEmail:
        return CompareTextAsciiUpper(a.Email, b.Email);
    case colNotes:
        return CompareTextAsciiUpper(a.Comments, b.Comments);
    default:
        return 0;
    }
}

} // namespace qg
