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

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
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
    __m128i x = fold(fold(fold(x0, k1, x1), k1, x2), k1, x3);
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, k1, load(p));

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

bool hasClmul()
{
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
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
        crc = ~crcClmul(~crc, p, bulk);
        p += bulk;
        size -= bulk;
    }
#endif
    return crcTable(crc, p, size);
}

} // namespace qg
