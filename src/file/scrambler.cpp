#include "file/scrambler.h"
#include "crypto/random.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QG_UNSCRAMBLE_WIDE 1
#endif

namespace qg {

const QString ScrambleAlphabet =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._");
const QString ScrambleKey = QStringLiteral("q7Fm_R2xKd9TzwB4");

namespace {

// Uniform numbers from the process-wide generator, taken a block of bytes at a time: a
// scrambled password needs dozens of small draws, and one call per draw dominated saving. The
// block is sized to what the caller expects to need, since a save scrambles thousands of short
// passwords and fresh bytes cost more than the scrambling itself.
//
// The filler of a scrambled password only pads it: anyone with the program can unscramble the
// password itself, so the padding has nothing to keep secret and draws from a fast generator of
// this thread (seeded once from the process-wide one). Other draws keep the process-wide one.
class Draws {
public:
    enum Source { Strong, Padding };
    explicit Draws(int expected = int(sizeof m_buf), Source source = Strong)
        : m_want(std::clamp<size_t>(size_t(std::max(expected, 0)), 16, sizeof m_buf)), m_source(source) {}

    // Uniform 0..n-1, and 0 for n <= 0.
    int Random(int n)
    {
        if (n <= 1)
            return 0;
        if (n > 256)
            return int(randomUniform(uint32_t(n)));
        // Rejection keeps the result unbiased: bytes at or above the largest multiple of n
        // are drawn again.
        const int limit = 256 - 256 % n;
        for (;;) {
            if (m_pos == m_len) {
                m_len = m_want;
                if (m_source == Padding)
                    paddingBytes(m_buf, m_len);
                else
                    randomBytes(m_buf, m_len);
                m_pos = 0;
            }
            const int b = m_buf[m_pos++];
            if (b < limit)
                return b % n;
        }
    }

private:
    // xoshiro256**, one per thread.
    static void paddingBytes(unsigned char *out, size_t n)
    {
        thread_local uint64_t state[4] = {0, 0, 0, 0};
        thread_local bool seeded = false;
        if (!seeded) {
            do
                randomBytes(state, sizeof state);
            while (!(state[0] | state[1] | state[2] | state[3]));
            seeded = true;
        }
        const auto rotl = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
        for (size_t i = 0; i < n; i += 8) {
            const uint64_t result = rotl(state[1] * 5, 7) * 9;
            const uint64_t t = state[1] << 17;
            state[2] ^= state[0];
            state[3] ^= state[1];
            state[1] ^= state[2];
            state[0] ^= state[3];
            state[2] ^= t;
            state[3] = rotl(state[3], 45);
            std::memcpy(out + i, &result, std::min<size_t>(8, n - i));
        }
    }

    unsigned char m_buf[256];
    size_t m_want;
    Source m_source;
    size_t m_pos = 0, m_len = 0;
};

// What both operations need to know of a key: whether it is usable, the place of each of its
// characters, and the filler pool (the alphabet without the key's characters).
struct KeyInfo {
    bool usable = false;
    int8_t place[128];
    char16_t pool[64];
    int poolSize = 0;
};

KeyInfo makeKeyInfo(QStringView key)
{
    KeyInfo k;
    std::fill(std::begin(k.place), std::end(k.place), int8_t(-1));
    if (key.size() < 16)
        return k;
    bool member[128] = {};
    for (QChar c : ScrambleAlphabet)
        member[c.unicode()] = true;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        // Every character must be a member of the alphabet and occur once.
        if (c >= 128 || !member[c] || k.place[c] >= 0)
            return k;
        k.place[c] = int8_t(i);
    }
    for (QChar c : ScrambleAlphabet)
        if (k.place[c.unicode()] < 0)
            k.pool[k.poolSize++] = c.unicode();
    k.usable = true;
    return k;
}

const KeyInfo &builtInKey()
{
    static const KeyInfo key = makeKeyInfo(ScrambleKey);
    return key;
}

const KeyInfo &keyInfo(QStringView key, KeyInfo &scratch)
{
    if (key == QStringView(ScrambleKey))
        return builtInKey();
    scratch = makeKeyInfo(key);
    return scratch;
}

// Longest result Scramble can give for n clear characters with padding 0..maxPad.
int worstLength(int n, int maxPad)
{
    const int lead = std::max(maxPad, 1);
    const int between = std::max(maxPad - 1, 0);
    return lead + 2 * n * (1 + between);
}

// Draws without replacement: each draw is uniform over what is left, and the drawn character's
// place is taken by the last one left (the order of the pool does not matter to the draws).
// Writes at out and returns the end of what it wrote.
char16_t *pick(const char16_t *source, qsizetype size, int count, Draws &draws, char16_t *out)
{
    if (count <= 0 || size <= 0)
        return out;
    QVarLengthArray<char16_t, 64> pool(size);
    std::copy(source, source + size, pool.data());
    char16_t *p = pool.data();
    qsizetype k = size;
    for (int i = 0; i < count && k > 0; ++i) {
        const qsizetype j = draws.Random(int(k));
        *out++ = p[j];
        p[j] = p[--k];
    }
    return out;
}

} // namespace

QString pickRandomChars(QStringView source, int Count)
{
    const int count = int(std::min<qsizetype>(std::max(Count, 0), source.size()));
    Draws draws(count);
    QString result(count, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    const char16_t *end = pick(reinterpret_cast<const char16_t *>(source.utf16()), source.size(), count, draws, out);
    result.truncate(end - out);
    return result;
}

QString scramble(QStringView text, QStringView keyText, int minPad, int maxPad)
{
    if (maxPad < minPad)
        std::swap(minPad, maxPad);
    minPad = std::max(minPad, 0);
    maxPad = std::min(maxPad, 100);
    KeyInfo scratch;
    const KeyInfo &key = keyInfo(keyText, scratch);
    if (!key.usable)
        return {};
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return {};

    // The working key rotated right r times holds at place j the key's character (j - r) mod L.
    const qsizetype L = keyText.size();
    qsizetype r = 0;
    auto digit = [&](int place) {
        const QChar c = keyText[((place - r) % L + L) % L];
        ++r;
        return c;
    };

    // No filler is longer than the larger bound plus one, so this is room enough; the result is
    // written in place and cut to length once.
    const qsizetype slot = std::max(minPad, maxPad) + 1;
    const qsizetype room = slot + 2 * text.size() * slot;
    Draws draws(int(std::min<qsizetype>(room + 8, 256)), Draws::Padding);
    QString result(room, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    auto filler = [&](int count) { out = pick(key.pool, key.poolSize, count, draws, out); };
    filler(minPad + 1 + draws.Random(maxPad - minPad));
    for (QChar ch : text) {
        const int v = ch.unicode();
        *out++ = digit(v & 0x0F).unicode();
        filler(minPad + draws.Random(maxPad - minPad));
        *out++ = digit(v >> 4).unicode();
        filler(minPad + draws.Random(maxPad - minPad));
    }
    result.truncate(out - begin);
    return result;
}

namespace {

// The longest stored field (a text256 holds up to 255 bytes).
constexpr qsizetype kMaxField = 255;

// Decodes the digits found in text (any sequence of UTF-16 units or bytes); each pair of kept
// characters gives one clear character. Opening a file runs this for every user, and digits and
// filler alternate at random, so the first pass keeps digits without branching on which it is.
template <class Units> QString unscrambleWith(const Units &text, const KeyInfo &key, qsizetype L)
{
    const auto failure = [] { return QString(1, QChar(ScrambleFailure)); };
    if (!key.usable)
        return failure();

    // The key places of the digits in order; a filler character's is overwritten by the next.
    QVarLengthArray<int8_t, 256> places(text.size() + 1);
    qsizetype kept = 0;
    for (auto c : text) {
        const auto u = uint32_t(std::make_unsigned_t<decltype(c)>(c));
        const int place = u < 128 ? key.place[u] : -1;
        places[kept] = int8_t(place);
        kept += place >= 0;
    }
    if (kept % 2)
        return failure();

    // The i-th digit was written with the key rotated i times: the key character at place p
    // then sits at place (p + i) mod L.
    QString result(kept / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype rotation = 0;
    auto digit = [&](qsizetype i) {
        const qsizetype d = places[i] + rotation;
        rotation = rotation + 1 == L ? 0 : rotation + 1;
        return d >= L ? d - L : d;
    };
    for (qsizetype i = 0; i < kept; i += 2) {
        const qsizetype low = digit(i);
        *out++ = char16_t(low + 16 * digit(i + 1));
    }
    return result;
}

#ifdef QG_UNSCRAMBLE_WIDE
#define QG_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

QG_WIDE_TARGET inline __mmask64 firstBytes(qsizetype n) { return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1; }

// The same for a key of 16 characters, 64 bytes a step: a table lookup gives each byte's key
// place, the digits' places are packed together, and since the rotation is then the digit's
// index mod 16, each pair of digits becomes its UTF-16 unit in one multiply-add.
QG_WIDE_TARGET QString unscrambleWide(QByteArrayView text, const KeyInfo &key)
{
    const __m512i placesLow = _mm512_loadu_si512(key.place);
    const __m512i placesHigh = _mm512_loadu_si512(key.place + 64);
    alignas(64) int8_t places[kMaxField + 64];
    qsizetype kept = 0;
    for (qsizetype at = 0; at < text.size(); at += 64) {
        const __mmask64 in = firstBytes(text.size() - at);
        const __m512i bytes = _mm512_maskz_loadu_epi8(in, text.data() + at);
        const __m512i place = _mm512_permutex2var_epi8(placesLow, bytes, placesHigh);
        // Bytes from 128 up (their top bit set) and filler (place -1) are no digits.
        const __mmask64 digits = in & ~_mm512_movepi8_mask(bytes) & ~_mm512_movepi8_mask(place);
        _mm512_storeu_si512(places + kept, _mm512_maskz_compress_epi8(digits, place));
        kept += qsizetype(_mm_popcnt_u64(digits));
    }
    if (kept % 2)
        return QString(1, QChar(ScrambleFailure));
    QString result(kept / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    const __m512i index = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                          44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                          25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                          5, 4, 3, 2, 1, 0);
    const __m512i lowHigh = _mm512_set1_epi16(16 << 8 | 1);
    for (qsizetype i = 0; i < kept; i += 64) {
        const qsizetype n = std::min<qsizetype>(64, kept - i);
        const __m512i place = _mm512_maskz_loadu_epi8(firstBytes(n), places + i);
        const __m512i digit = _mm512_and_si512(_mm512_add_epi8(place, index), _mm512_set1_epi8(15));
        _mm512_mask_storeu_epi16(out + i / 2, __mmask32(firstBytes(n / 2)), _mm512_maddubs_epi16(digit, lowHigh));
    }
    return result;
}

bool hasWideUnscramble()
{
    static const bool yes = ScrambleKey.size() == 16 && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
                            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    return yes;
}
#endif

} // namespace

QString unscramble(QStringView text, QStringView keyText)
{
    KeyInfo scratch;
    const KeyInfo &key = keyInfo(keyText, scratch);
    QVarLengthArray<char16_t, 256> units;
    for (QChar c : text)
        units.append(c.unicode());
    return unscrambleWith(units, key, keyText.size());
}

QString unscrambleField(QByteArrayView stored)
{
#ifdef QG_UNSCRAMBLE_WIDE
    if (stored.size() <= kMaxField && hasWideUnscramble())
        return unscrambleWide(stored, builtInKey());
#endif
    return unscrambleWith(stored, builtInKey(), ScrambleKey.size());
}

bool isStorablePassword(QStringView password)
{
    if (password.size() > MaxStorablePasswordLength)
        return false;
    for (QChar c : password)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

std::optional<QString> scramblePasswordField(QStringView password)
{
    if (!isStorablePassword(password))
        return std::nullopt;
    int maxPad = 5;
    while (maxPad > 0 && worstLength(int(password.size()), maxPad) > ScrambleFieldLimit)
        --maxPad;
    return scramble(password, ScrambleKey, 0, maxPad);
}

} // namespace qg
