/*
 * Supplies random bytes and unbiased numbers from one ChaCha20 keystream, built on first use and
 * shared by the whole process. Requests copy from a 64-byte block under a mutex, and a new block
 * is computed whenever the old one is used up. A second source reads the kernel directly and turns
 * to the keystream only for bytes the kernel did not deliver.
 */
#include "crypto/random.h"

#include <QMutex>
#include <chrono>
#include <cstring>
#include <sys/random.h>

namespace qg {

namespace {

// ChaCha20 keystream generator, keyed once per run from the kernel (clock mixed in when the
// kernel source fails). Passwords drawn from it are not predictable from the start time.
class ChaChaGenerator {
public:
    ChaChaGenerator()
    {
        uint8_t seed[32] = {};
        size_t got = 0;
        while (got < sizeof seed) {
            // getrandom may return fewer bytes than asked, so the loop goes on from got; an error
            // ends it and leaves the rest of seed zero.
            const ssize_t r = getrandom(seed + got, sizeof seed - got, 0);
            if (r <= 0)
                break;
            got += size_t(r);
        }
        // XOR keeps whatever the kernel put in these eight bytes and still varies a seed that
        // stayed zero.
        const uint64_t clock = uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        for (int i = 0; i < 8; ++i)
            seed[i] ^= uint8_t(clock >> (8 * i));
        state[0] = 0x61707865;
        state[1] = 0x3320646e;
        state[2] = 0x79622d32;
        state[3] = 0x6b206574;
        std::memcpy(&state[4], seed, 32);
        // Words 12 and 13 count blocks, starting at zero; 14 and 15 stay zero.
        state[12] = state[13] = state[14] = state[15] = 0;
        std::memset(seed, 0, sizeof seed);
    }

    void fill(uint8_t *out, size_t n)
    {
        // Held for the whole request, so two threads cannot be handed the same bytes.
        QMutexLocker lock(&mutex);
        while (n) {
            if (pos == sizeof block)
                refill();
            const size_t take = std::min(n, sizeof block - pos);
            std::memcpy(out, block + pos, take);
            std::memset(block + pos, 0, take); // a byte is handed out once
            pos += take;
            out += take;
            n -= take;
        }
    }

private:
    static uint32_t rotl(uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }
    static void quarter(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d)
    {
        a += b; d ^= a; d = rotl(d, 16);
        c += d; b ^= c; b = rotl(b, 12);
        a += b; d ^= a; d = rotl(d, 8);
        c += d; b ^= c; b = rotl(b, 7);
    }
    void refill()
    {
        uint32_t x[16];
        std::memcpy(x, state, sizeof x);
        for (int i = 0; i < 10; ++i) {
            quarter(x[0], x[4], x[8], x[12]);
            quarter(x[1], x[5], x[9], x[13]);
            quarter(x[2], x[6], x[10], x[14]);
            quarter(x[3], x[7], x[11], x[15]);
            quarter(x[0], x[5], x[10], x[15]);
            quarter(x[1], x[6], x[11], x[12]);
            quarter(x[2], x[7], x[8], x[13]);
            quarter(x[3], x[4], x[9], x[14]);
        }
        for (int i = 0; i < 16; ++i) {
            // Adding the input state back is what keeps the rounds from being run backwards to the
            // key.
            const uint32_t v = x[i] + state[i];
            for (int b = 0; b < 4; ++b)
                block[4 * i + b] = uint8_t(v >> (8 * b));
        }
        // The carry makes the counter 64 bits wide; a repeated counter would repeat the keystream.
        if (++state[12] == 0)
            ++state[13];
        pos = 0;
    }

    QMutex mutex;
    uint32_t state[16];
    uint8_t block[64] = {};
    // Starts as used up, so the first fill computes a block before it copies.
    size_t pos = sizeof block;
};

ChaChaGenerator &generator()
{
    static ChaChaGenerator g;
    return g;
}

} // namespace

void randomBytes(void *buf, size_t n) { generator().fill(static_cast<uint8_t *>(buf), n); }

uint32_t randomUniform(uint32_t range)
{
    if (range <= 1)
        return 0;
    // The limit is a multiple of range, so each remainder is equally likely below it. For range 10
    // it is 4294967290, and the draws from there up are repeated.
    const uint32_t limit = UINT32_MAX - (UINT32_MAX % range); // reject the biased tail
    uint32_t v;
    do {
        randomBytes(&v, sizeof v);
    } while (v >= limit);
    return v % range;
}

QByteArray systemRandomBytes(size_t n)
{
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(out.data() + got, n - got, 0);
        if (r <= 0)
            break;
        got += size_t(r);
    }
    if (got < n)
        randomBytes(out.data() + got, n - got);
    return out;
}

} // namespace qg
