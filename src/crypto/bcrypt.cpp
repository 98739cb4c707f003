/*
 * Turns passwords into bcrypt hash texts, one at a time or up to four in lockstep. The QString
 * entry points get their key from prepareKey, at most 72 bytes; hashPasswordBytes builds its own.
 * hashLanes then runs the cipher with a separate state for each hash, and formatHashText joins
 * cost, salt and raw bytes into the text. hashRaw and the batch path check cost and salt length
 * beforehand, because hashLanes reads through plain pointers without checking. No mutable state is
 * kept here between calls, and local key buffers are wiped before returning.
 */
#include "crypto/bcrypt.h"

#include "crypto/blowfish_tables.h"
#include "crypto/random.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace qg {

namespace {

// The cipher's key-dependent state, 72 bytes of P and 4096 of S. encryptState rewrites it in
// place, so two hashes can never share one.
struct BlowfishState {
    uint32_t P[18];
    uint32_t S[4][256];
};

// The Feistel round function: each byte of x, highest first, picks a word from its own S-box, so
// 0x01020304 reads S[0][1], S[1][2], S[2][3] and S[3][4]. The additions rely on unsigned
// wrap-around modulo 2^32.
inline uint32_t F(const BlowfishState &st, uint32_t x)
{
    return ((st.S[0][x >> 24] + st.S[1][(x >> 16) & 0xff]) ^ st.S[2][(x >> 8) & 0xff]) + st.S[3][x & 0xff];
}

// N blocks, one per state, through the 16 Feistel rounds in lockstep; the halves trade places at
// the end. One block is a serial chain of S-box loads; N independent chains let the processor
// overlap their latencies, so N hashes in one thread cost far less than N times one.
template <int N> inline void encrypt(BlowfishState *const st[N], uint32_t (&l)[N], uint32_t (&r)[N])
{
    uint32_t a[N], b[N];
    for (int k = 0; k < N; ++k) {
        a[k] = l[k] ^ st[k]->P[0];
        b[k] = r[k];
    }
#pragma GCC unroll 16
    // Two rounds per pass: a and b swap roles, not values. i = 1 uses P[1] and P[2], i = 15 uses
    // P[15] and P[16]; P[0] and P[17] are applied outside the loop. The second inner loop needs
    // the b values the first has just produced.
    for (int i = 1; i < 17; i += 2) {
        for (int k = 0; k < N; ++k)
            b[k] ^= F(*st[k], a[k]) ^ st[k]->P[i];
        for (int k = 0; k < N; ++k)
            a[k] ^= F(*st[k], b[k]) ^ st[k]->P[i + 1];
    }
    for (int k = 0; k < N; ++k) {
        l[k] = b[k] ^ st[k]->P[17];
        r[k] = a[k];
    }
}

inline void encrypt(BlowfishState &st, uint32_t &l, uint32_t &r)
{
    BlowfishState *const one[1] = {&st};
    uint32_t l1[1] = {l}, r1[1] = {r};
    encrypt<1>(one, l1, r1);
    l = l1[0];
    r = r1[0];
}

// Refills P and the S-boxes with the running encryption of a zero block (the zero-salt expansion),
// or with the running block XORed with the salt's two halves in turn before each encryption.
template <int N, bool Salted> void encryptState(BlowfishState *const st[N], const uint32_t (*salt)[4] = nullptr)
{
    // The block carries over from step to step, so each pair of words written depends on all the
    // pairs before it.
    uint32_t l[N] = {}, r[N] = {};
    int half = 0;
    auto step = [&] {
        // The first block takes salt words 0 and 1, the second 2 and 3, the third 0 and 1 again.
        // half is not reset between P and the S-boxes: the nine P blocks leave it at 2, so the
        // S-boxes start with words 2 and 3.
        if constexpr (Salted) {
            for (int k = 0; k < N; ++k) {
                l[k] ^= salt[k][half];
                r[k] ^= salt[k][half + 1];
            }
            half ^= 2;
        }
        encrypt<N>(st, l, r);
    };
    // The words are stored right after each step because the next encryption must already run with
    // them. Nine steps refill P and 512 the S-boxes, 521 encryptions per lane and call.
    for (int i = 0; i < 18; i += 2) {
        step();
        for (int k = 0; k < N; ++k) {
            st[k]->P[i] = l[k];
            st[k]->P[i + 1] = r[k];
        }
    }
    for (int i = 0; i < 4 * 256; i += 2) {
        step();
        for (int k = 0; k < N; ++k) {
            // The four boxes are filled as one run of 1024 words: words[256] is S[1][0].
            uint32_t *words = &st[k]->S[0][0];
            words[i] = l[k];
            words[i + 1] = r[k];
        }
    }
}

// The key read cyclically as 18 big-endian words.
void cyclicWords(const uint8_t *key, size_t len, uint32_t out[18])
{
    // len must be at least 1, since key[pos] is read before the wrap test; hashLanes skips the
    // call for an empty key. The bytes 61 62 00 give the words 0x61620061, 0x62006162 and so on.
    size_t pos = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) {
            w = (w << 8) | key[pos];
            pos = pos + 1 == len ? 0 : pos + 1;
        }
        out[i] = w;
    }
}

const char kBase64[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// UTF-8 of text into out (at most cap bytes); returns the bytes written. A lone surrogate becomes
// U+FFFD, as the system's own converter does. Written by hand so no unwiped copy of the secret is left.
size_t encodeUtf8(const QString &text, uint8_t *out, size_t cap)
{
    // n may run past cap when the last character straddles it: put drops the surplus bytes and the
    // return value is clamped. The cut therefore falls between bytes, possibly inside a character.
    size_t n = 0;
    auto put = [&](uint8_t b) {
        if (n < cap)
            out[n] = b;
        ++n;
    };
    const qsizetype len = text.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < len && n < cap; ++i) {
        uint32_t cp = p[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < len && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is then
            // written as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            put(uint8_t(cp));
        } else if (cp < 0x800) {
            put(uint8_t(0xC0 | (cp >> 6)));
            put(uint8_t(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            put(uint8_t(0xE0 | (cp >> 12)));
            put(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
            put(uint8_t(0x80 | (cp & 0x3F)));
        } else {
            put(uint8_t(0xF0 | (cp >> 18)));
            put(uint8_t(0x80 | ((cp >> 12) & 0x3F)));
            put(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
            put(uint8_t(0x80 | (cp & 0x3F)));
        }
    }
    return n < cap ? n : cap;
}

// Lets prepareKey encode the usual password directly, without building a folded copy that would
// have to be wiped.
bool needsFolding(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0xF900 && c.unicode() <= 0xFFEF)
            return true;
    }
    return false;
}

// Compatibility characters U+F900..U+FFEF (CJK compatibility ideographs, presentation forms,
// half- and full-width forms) replaced by their standard equivalents; everything else kept.
QString foldCompatibilityZone(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Going unit by unit does not split surrogate pairs, as both halves lie below U+F900 and
        // are copied unchanged. Full-width U+FF21 becomes a plain "A".
        if (c.unicode() >= 0xF900 && c.unicode() <= 0xFFEF)
            out += QString(c).normalized(QString::NormalizationForm_KC);
        else
            out += c;
    }
    return out;
}

void wipeString(QString &s)
{
    if (!s.isEmpty() && !s.isDetached())
        s.clear(); // shared with the caller's copy: not ours to overwrite
    else if (!s.isEmpty())
        wipeBytes(s.data(), size_t(s.size()) * sizeof(QChar));
    s.clear();
}

// The prepared key for password into key[0..72]; returns its length (0 for the empty password).
size_t prepareKey(const QString &password, uint8_t key[kBCryptMaxKeySize + 1])
{
    // The buffer stays unwritten here and no terminating zero is added, so callers must go by the
    // returned length alone.
    if (password.isEmpty())
        return 0;
    size_t n;
    if (needsFolding(password)) {
        QString folded = foldCompatibilityZone(password);
        n = encodeUtf8(folded, key, kBCryptMaxKeySize + 1);
        wipeString(folded);
    } else {
        n = encodeUtf8(password, key, kBCryptMaxKeySize + 1);
    }
    // The terminating zero belongs to the key; past 72 bytes it is cut off with the rest.
    if (n < size_t(kBCryptMaxKeySize))
        key[n++] = 0;
    return n < size_t(kBCryptMaxKeySize) ? n : size_t(kBCryptMaxKeySize);
}

// Expects a checked cost of at most 31, which fits two digits: 4 is written as "04". The parts add
// up to 7 + 22 + 31 = 60 characters.
QString formatHashText(QByteArrayView salt, int cost, const std::array<uint8_t, kBCryptRawSize> &raw)
{
    QByteArray text;
    text.reserve(kBCryptHashTextSize);
    text += "$2a$";
    text += char('0' + cost / 10);
    text += char('0' + cost % 10);
    text += '$';
    text += BCrypt::encodeBase64(salt);
    // The last of the 24 raw bytes is left out; the other 23 encode to 31 characters.
    text += BCrypt::encodeBase64(QByteArrayView(raw.data(), kBCryptRawSize - 1));
    return QString::fromLatin1(text);
}

BCryptResult hashKey(const uint8_t *key, size_t keyLen, const QByteArray &salt, int cost)
{
    std::array<uint8_t, kBCryptRawSize> raw{};
    BCryptResult result;
    result.error = BCrypt::hashRaw(QByteArrayView(key, qsizetype(keyLen)), salt, cost, raw);
    if (result.ok())
        result.hash = formatHashText(salt, cost, raw);
    wipeBytes(raw.data(), raw.size());
    return result;
}

// One hash of a group computed in lockstep: its prepared key, 16 salt bytes and where the 24 raw
// bytes go.
struct Lane {
    // The pointers are borrowed: the key, salt and raw buffers must outlive the hashLanes call.
    const uint8_t *key;
    size_t keyLen;
    const uint8_t *salt;
    std::array<uint8_t, kBCryptRawSize> *raw;
};

uint32_t bigEndianWord(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The EksBlowfish core for N hashes of the same cost at once; the arguments are already checked.
template <int N> void hashLanes(const Lane *lanes, int cost)
{
    // Everything derived from key and salt sits in one struct so that a single wipe at the end
    // covers it. It lives on the stack and takes 4352 bytes per lane, about 17 KB for four.
    struct Secrets {
        BlowfishState st[N];
        uint32_t saltWords[N][4];
        uint32_t keyWords[N][18];
        uint32_t saltKeyWords[N][18];
        uint32_t ctext[N][6];
    };
    Secrets x;
    BlowfishState *st[N];
    for (int k = 0; k < N; ++k) {
        st[k] = &x.st[k];
        std::memcpy(x.st[k].P, blowfish::kInitP, sizeof x.st[k].P);
        std::memcpy(x.st[k].S, blowfish::kInitS, sizeof x.st[k].S);
        for (int i = 0; i < 4; ++i)
            x.saltWords[k][i] = bigEndianWord(lanes[k].salt + 4 * i);
        // The empty key XORs like a single zero byte, that is not at all.
        std::memset(x.keyWords[k], 0, sizeof x.keyWords[k]);
        if (lanes[k].keyLen)
            cyclicWords(lanes[k].key, lanes[k].keyLen, x.keyWords[k]);
        // The 16 salt bytes repeated over the length of P: word 4 is salt word 0 again, and word
        // 17 is salt word 1.
        for (int i = 0; i < 18; ++i)
            x.saltKeyWords[k][i] = x.saltWords[k][i % 4];
    }
    auto xorP = [&](const uint32_t (&words)[N][18]) {
        for (int k = 0; k < N; ++k)
            for (int i = 0; i < 18; ++i)
                x.st[k].P[i] ^= words[k][i];
    };

    // The order is part of the algorithm: key into P, one salted expansion, then key and salt in
    // turn, each followed by an unsalted expansion. Swapping any of these steps yields different
    // hashes.
    xorP(x.keyWords);
    encryptState<N, true>(st, x.saltWords);
    // Cost is an exponent: 4 means 16 rounds, or 32 expansions, and one more doubles the work. At
    // 31 the count is 2147483648, beyond the range of int.
    const uint64_t rounds = uint64_t(1) << cost;
    for (uint64_t round = 0; round < rounds; ++round) {
        xorP(x.keyWords);
        encryptState<N, false>(st);
        xorP(x.saltKeyWords);
        encryptState<N, false>(st);
    }

    // The 24 letters make six words, the first being "Orph" = 0x4F727068; the string's own
    // terminating zero is not read.
    const char magic[] = "OrpheanBeholderScryDoubt";
    for (int k = 0; k < N; ++k)
        for (int i = 0; i < 6; ++i)
            x.ctext[k][i] = bigEndianWord(reinterpret_cast<const uint8_t *>(magic) + 4 * i);
    // Three independent blocks of two words, each encrypted 64 times over with the finished state,
    // which no longer changes.
    for (int i = 0; i < 6; i += 2) {
        uint32_t l[N], r[N];
        for (int k = 0; k < N; ++k) {
            l[k] = x.ctext[k][i];
            r[k] = x.ctext[k][i + 1];
        }
        for (int n = 0; n < 64; ++n)
            encrypt<N>(st, l, r);
        for (int k = 0; k < N; ++k) {
            x.ctext[k][i] = l[k];
            x.ctext[k][i + 1] = r[k];
        }
    }
    for (int k = 0; k < N; ++k) {
        std::array<uint8_t, kBCryptRawSize> &raw = *lanes[k].raw;
        for (int i = 0; i < 6; ++i) {
            raw[size_t(4 * i)] = uint8_t(x.ctext[k][i] >> 24);
            raw[size_t(4 * i + 1)] = uint8_t(x.ctext[k][i] >> 16);
            raw[size_t(4 * i + 2)] = uint8_t(x.ctext[k][i] >> 8);
            raw[size_t(4 * i + 3)] = uint8_t(x.ctext[k][i]);
        }
    }
    explicit_bzero(&x, sizeof x);
}

} // namespace

void wipeBytes(void *data, size_t n)
{
    if (data && n)
        explicit_bzero(data, n);
}

void wipeBytes(QByteArray &bytes)
{
    // Calling data() on a shared array would detach it and wipe a fresh copy, so shared bytes are
    // merely released. The secret is overwritten only if the caller holds the sole reference.
    if (!bytes.isEmpty() && bytes.isDetached())
        wipeBytes(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

QByteArray BCrypt::generateSalt()
{
    return systemRandomBytes(kBCryptSaltSize);
}

QByteArray BCrypt::encodeBase64(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    // Three bytes become four characters. A last group of one byte gives two characters and one of
    // two bytes gives three, missing bits counting as zero: 16 bytes make 22 characters.
    for (qsizetype i = 0; i < n; i += 3) {
        const uint32_t a = p[i];
        const uint32_t b = i + 1 < n ? p[i + 1] : 0;
        const uint32_t c = i + 2 < n ? p[i + 2] : 0;
        out += kBase64[a >> 2];
        out += kBase64[((a & 3) << 4) | (b >> 4)];
        if (i + 1 < n)
            out += kBase64[((b & 15) << 2) | (c >> 6)];
        if (i + 2 < n)
            out += kBase64[c & 63];
    }
    return out;
}

QString BCrypt::hashRaw(QByteArrayView key, QByteArrayView salt, int cost, std::array<uint8_t, kBCryptRawSize> &raw)
{
    // On an error raw is left untouched. These checks are what lets hashLanes copy the key and
    // read 16 salt bytes unchecked.
    if (cost < kBCryptMinCost || cost > kBCryptMaxCost)
        return QStringLiteral("BCrypt cost factor must be between 4..31 (%1)").arg(cost);
    if (key.size() > kBCryptMaxKeySize)
        return QStringLiteral("Key must be between 0 and 72 bytes long (%1)").arg(key.size());
    if (salt.size() != kBCryptSaltSize)
        return QStringLiteral("Salt must be 16 bytes");
    const Lane lane{reinterpret_cast<const uint8_t *>(key.data()), size_t(key.size()),
                    reinterpret_cast<const uint8_t *>(salt.data()), &raw};
    hashLanes<1>(&lane, cost);
    return QString();
}

QByteArray BCrypt::passwordStringPrep(const QString &password)
{
    uint8_t key[kBCryptMaxKeySize + 1];
    const size_t n = prepareKey(password, key);
    QByteArray out(reinterpret_cast<const char *>(key), qsizetype(n));
    wipeBytes(key, sizeof key);
    return out;
}

BCryptResult BCrypt::hashPassword(const QString &password, const QByteArray &salt, int cost)
{
    uint8_t key[kBCryptMaxKeySize + 1];
    const size_t n = prepareKey(password, key);
    BCryptResult result = hashKey(key, n, salt, cost);
    wipeBytes(key, sizeof key);
    return result;
}

BCryptResult BCrypt::hashPassword(const QString &password, int cost)
{
    // A salt that is not 16 bytes long comes back as the error text of hashRaw.
    return hashPassword(password, generateSalt(), cost);
}

std::vector<BCryptResult> BCrypt::hashPasswords(std::span<const QString *const> passwords, int cost)
{
    std::vector<QByteArray> salts;
    salts.reserve(passwords.size());
    for (size_t i = 0; i < passwords.size(); ++i)
        salts.push_back(generateSalt());
    return hashPasswords(passwords, salts, cost);
}

std::vector<BCryptResult> BCrypt::hashPasswords(std::span<const QString *const> passwords,
                                                std::span<const QByteArray> salts, int cost)
{
    std::vector<BCryptResult> results(passwords.size());
    // One unsuitable salt sends the whole batch down the one-by-one path, where passwords with
    // good salts still get their hashes. A password without a salt gets an empty one and thus an
    // error.
    bool checked = salts.size() == passwords.size() && cost >= kBCryptMinCost && cost <= kBCryptMaxCost;
    for (size_t i = 0; checked && i < salts.size(); ++i)
        checked = salts[i].size() == kBCryptSaltSize;
    if (!checked) {
        // One by one, for the error texts.
        for (size_t i = 0; i < passwords.size(); ++i)
            results[i] = hashPassword(*passwords[i], i < salts.size() ? salts[i] : QByteArray(), cost);
        return results;
    }
    constexpr int width = lockstepWidth;
    static_assert(width >= 1 && width <= 4, "the switch below instantiates widths 1 to 4");
    // Ten passwords run as groups of 4, 4 and 2. Results keep the order of the input.
    for (size_t from = 0; from < passwords.size(); from += width) {
        const int n = int(std::min<size_t>(width, passwords.size() - from));
        uint8_t keys[width][kBCryptMaxKeySize + 1];
        std::array<uint8_t, kBCryptRawSize> raw[width];
        Lane lanes[width];
        for (int k = 0; k < n; ++k) {
            const size_t len = prepareKey(*passwords[from + size_t(k)], keys[k]);
            lanes[k] = {keys[k], len, reinterpret_cast<const uint8_t *>(salts[from + size_t(k)].constData()), &raw[k]};
        }
        // The lane count is a template argument, so the run-time n has to select an instantiation;
        // default serves a single leftover password.
        switch (n) {
        case 4: hashLanes<4>(lanes, cost); break;
        case 3: hashLanes<3>(lanes, cost); break;
        case 2: hashLanes<2>(lanes, cost); break;
        default: hashLanes<1>(lanes, cost); break;
        }
        // The errors stay empty, so ok() holds for these results. The texts must be made before
        // raw is wiped below.
        for (int k = 0; k < n; ++k)
            results[from + size_t(k)].hash = formatHashText(salts[from + size_t(k)], cost, raw[k]);
        wipeBytes(keys, sizeof keys);
        wipeBytes(raw, sizeof raw);
    }
    return results;
}

BCryptResult BCrypt::hashPasswordBytes(QByteArrayView password, const QByteArray &salt, int cost)
{
    uint8_t key[kBCryptMaxKeySize + 1];
    size_t n = std::min<size_t>(size_t(password.size()), kBCryptMaxKeySize);
    // Empty input may come with a null pointer, which memcpy must not be given. The key is then
    // one zero byte, and the hash equals that of the empty QString.
    if (n)
        std::memcpy(key, password.data(), n);
    if (n < size_t(kBCryptMaxKeySize))
        key[n++] = 0;
    BCryptResult result = hashKey(key, n, salt, cost);
    wipeBytes(key, sizeof key);
    return result;
}

BCryptResult makeHtpasswdHash(const QString &password, int cost)
{
    return BCrypt::hashPassword(password, cost);
}

} // namespace qg
