#include "file/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QG_CRC_CLMUL 1
#endif

namespace qg {

namespace {

uint32_t crcTable(uint32_t crc, const unsigned char *p, size_t n)
{
    while (n > 0) {
        const size_t part = n > 0x40000000 ? 0x40000000 : n;
        crc = uint32_t(crc32_z(crc, p, part));
        p += part;
        n -= part;
    }
    return crc;
}

#ifdef QG_CRC_CLMUL

// Folding constants for the reflected polynomial: x^(4*128+32) and x^(4*128-32) mod P for the
// 64-byte step, x^(128+32) and x^(128-32) for the 16-byte step, x^64 for the last fold, then
// P and its Barrett quotient for the final reduction (all bit-reflected, shifted by one).
constexpr long long kFold4Lo = 0x154442bd4, kFold4Hi = 0x1c6e41596;
constexpr long long kFold1Lo = 0x1751997d0, kFold1Hi = 0x0ccaa009e;
constexpr long long kFold64 = 0x163cd6124;
constexpr long long kPoly = 0x1db710641, kMu = 0x1f7011641;
// x^(8*128+32) and x^(8*128-32) for the 128-byte step of the wide path.
constexpr long long kFold8Lo = 0x1e88ef372, kFold8Hi = 0x14a7fe880;

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// The 16-byte blocks left after the folded part, then the reduction to 32 bits.
__attribute__((target("pclmul,sse4.1"))) uint32_t finish(__m128i x, const unsigned char *p, size_t n)
{
    const __m128i k1 = _mm_set_epi64x(kFold1Hi, kFold1Lo);
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, k1, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));

    // 128 bits to 64, appending the 32 zero bits the definition of the CRC wants.
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(k1, x, 0x01));
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_set_epi64x(0, kFold64), 0x00));
    // Barrett reduction of the remaining 64 bits to 32.
    const __m128i poly = _mm_set_epi64x(kMu, kPoly);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// The raw register (no inversions) over n bytes, n a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t crcClmul(uint32_t state, const unsigned char *p, size_t n)
{
    auto load = [](const unsigned char *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    const __m128i k4 = _mm_set_epi64x(kFold4Hi, kFold4Lo);
    const __m128i k1 = _mm_set_epi64x(kFold1Hi, kFold1Lo);
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(state)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = fold(x0, k4, load(p));
        x1 = fold(x1, k4, load(p + 16));
        x2 = fold(x2, k4, load(p + 32));
        x3 = fold(x3, k4, load(p + 48));
    }
    return finish(fold(fold(fold(x0, k1, x1), k1, x2), k1, x3), p, n);
}

#define QG_CRC_WIDE __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

QG_CRC_WIDE inline __m256i loadWide(const unsigned char *q)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
}

QG_CRC_WIDE inline __m256i foldWide(__m256i y, __m256i k, __m256i next)
{
    const __m256i lo = _mm256_clmulepi64_epi128(y, k, 0x00);
    const __m256i hi = _mm256_clmulepi64_epi128(y, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

// Folds both 16-byte lanes of y, in the order of their bytes, into x.
QG_CRC_WIDE inline __m128i foldLanes(__m128i x, __m128i k1, __m256i y)
{
    return fold(fold(x, k1, _mm256_castsi256_si128(y)), k1, _mm256_extracti128_si256(y, 1));
}

// The same folding on two 16-byte lanes per register: eight blocks of 16 bytes are folded at
// once, 128 bytes apart, which doubles what a core sums per cycle. n is at least 128.
QG_CRC_WIDE uint32_t crcWide(uint32_t state, const unsigned char *p, size_t n)
{
    const __m256i k8 = _mm256_set_epi64x(kFold8Hi, kFold8Lo, kFold8Hi, kFold8Lo);
    __m256i y0 = _mm256_xor_si256(loadWide(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(state))));
    __m256i y1 = loadWide(p + 32), y2 = loadWide(p + 64), y3 = loadWide(p + 96);
    p += 128;
    n -= 128;
    for (; n >= 128; p += 128, n -= 128) {
        y0 = foldWide(y0, k8, loadWide(p));
        y1 = foldWide(y1, k8, loadWide(p + 32));
        y2 = foldWide(y2, k8, loadWide(p + 64));
        y3 = foldWide(y3, k8, loadWide(p + 96));
    }
    const __m128i k1 = _mm_set_epi64x(kFold1Hi, kFold1Lo);
    __m128i x = fold(_mm256_castsi256_si128(y0), k1, _mm256_extracti128_si256(y0, 1));
    x = foldLanes(foldLanes(foldLanes(x, k1, y1), k1, y2), k1, y3);
    return finish(x, p, n);
}

#undef QG_CRC_WIDE

bool hasClmul()
{
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return yes;
}

bool hasWideClmul()
{
    static const bool yes = hasClmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    return yes;
}

#endif

} // namespace

uint32_t crc32(uint32_t crc, const void *data, size_t size)
{
    auto p = static_cast<const unsigned char *>(data);
#ifdef QG_CRC_CLMUL
    if (size >= 64 && hasClmul()) {
        const size_t bulk = size & ~size_t(15);
        crc = ~(bulk >= 256 && hasWideClmul() ? crcWide(~crc, p, bulk) : crcClmul(~crc, p, bulk));
        p += bulk;
        size -= bulk;
    }
#endif
    return crcTable(crc, p, size);
}

} // namespace qg
