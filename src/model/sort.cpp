#include "model/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
// A text's first eight code units, upper-cased and packed big-endian into two words (zeros past
// its end), so most comparisons of a sort are two integer comparisons.
struct TextKey {
    uint64_t hi, lo;
    const QString *text;
    int pos;
};

TextKey makeKey(const QString &text, int pos)
{
    uint64_t unit[8] = {};
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = std::min<qsizetype>(text.size(), 8);
    for (qsizetype i = 0; i < n; ++i)
        unit[i] = upperAscii(p[i]);
    return {unit[0] << 48 | unit[1] << 32 | unit[2] << 16 | unit[3], unit[4] << 48 | unit[5] << 32 | unit[6] << 16 | unit[7],
            &text, pos};
}

// compareTextAsciiUpper for texts whose keys are equal: their first eight code units (or all,
// where shorter) are known to match.
int compareKeyed(const TextKey &a, const TextKey &b)
{
    if (a.hi != b.hi)
        return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo)
        return a.lo < b.lo ? -1 : 1;
    const QString &x = *a.text, &y = *b.text;
    const char16_t *px = reinterpret_cast<const char16_t *>(x.constData());
    const char16_t *py = reinterpret_cast<const char16_t *>(y.constData());
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 8; i < n; ++i) {
        const char16_t cx = upperAscii(px[i]), cy = upperAscii(py[i]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

const QString *textOf(const Record &r, int column)
{
    static const QString keptMarker = keptPasswordMarker();
    switch (column) {
    case UsernameColumn: return &r.username;
    case PasswordColumn: return hasKeptPassword(r) ? &keptMarker : &r.password;
    case NameColumn: return &r.name;
    case EmailColumn: return &r.email;
    case NotesColumn: return &r.comments;
    default: return nullptr;
    }
}

} // namespace

std::vector<int> sortedByText(const std::vector<const Record *> &records, int column, bool descending)
{
    std::vector<TextKey> keys;
    keys.reserve(records.size());
    // Each key is two pointer hops away (record, then its text's characters), and the records lie
    // scattered on the heap: fetching ahead keeps those misses off the loop's path.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i + 2 * ahead < records.size())
            __builtin_prefetch(textOf(*records[i + 2 * ahead], column));
        if (i + ahead < records.size()) {
            if (const QString *later = textOf(*records[i + ahead], column))
                __builtin_prefetch(later->constData());
        }
        const QString *text = textOf(*records[i], column);
        if (!text || records[i]->isFolder)
            return {};
        keys.push_back(makeKey(*text, int(i)));
    }
    // Ties keep their places, so an unstable sort with the position as last key is stable.
    if (descending)
        std::sort(keys.begin(), keys.end(), [](const TextKey &a, const TextKey &b) {
            const int c = compareKeyed(a, b);
            return c != 0 ? c > 0 : a.pos < b.pos;
        });
    else
        std::sort(keys.begin(), keys.end(), [](const TextKey &a, const TextKey &b) {
            const int c = compareKeyed(a, b);
            return c != 0 ? c < 0 : a.pos < b.pos;
        });
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].pos;
    return order;
}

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
        return passwordsHidden ? 0 : compareTextAsciiUpper(shownPassword(a), shownPassword(b));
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
