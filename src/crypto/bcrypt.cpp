#include "crypto/bcrypt.h"

#include "crypto/blowfish_tables.h"
#include "crypto/random.h"

#include <cstring>
#include <string.h>

namespace qg {

namespace {

struct BlowfishState {
    uint32_t P[18];
    uint32_t S[4][256];
};

inline uint32_t F(const BlowfishState &st, uint32_t x)
{
    return ((st.S[0][x >> 24] + st.S[1][(x >> 16) & 0xff]) ^ st.S[2][(x >> 8) & 0xff]) + st.S[3][x & 0xff];
}

// One block through the 16 Feistel rounds, unrolled; the halves trade places at the end.
inline void encrypt(const BlowfishState &st, uint32_t &l, uint32_t &r)
{
    uint32_t a = l ^ st.P[0];
    uint32_t b = r;
    b ^= F(st, a) ^ st.P[1];
    a ^= F(st, b) ^ st.P[2];
    b ^= F(st, a) ^ st.P[3];
    a ^= F(st, b) ^ st.P[4];
    b ^= F(st, a) ^ st.P[5];
    a ^= F(st, b) ^ st.P[6];
    b ^= F(st, a) ^ st.P[7];
    a ^= F(st, b) ^ st.P[8];
    b ^= F(st, a) ^ st.P[9];
    a ^= F(st, b) ^ st.P[10];
    b ^= F(st, a) ^ st.P[11];
    a ^= F(st, b) ^ st.P[12];
    b ^= F(st, a) ^ st.P[13];
    a ^= F(st, b) ^ st.P[14];
    b ^= F(st, a) ^ st.P[15];
    a ^= F(st, b) ^ st.P[16];
    l = b ^ st.P[17];
    r = a;
}

// Refills P and the S-boxes with the running encryption of a zero block (the zero-salt expansion).
inline void encryptState(BlowfishState &st)
{
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        encrypt(st, l, r);
        st.P[i] = l;
        st.P[i + 1] = r;
    }
    uint32_t *s = &st.S[0][0];
    for (int i = 0; i < 4 * 256; i += 2) {
        encrypt(st, l, r);
        s[i] = l;
        s[i + 1] = r;
    }
}

// The same, with the running block XORed with the salt's two halves in turn before each encryption.
void encryptStateSalted(BlowfishState &st, const uint32_t salt[4])
{
    uint32_t l = 0, r = 0;
    int half = 0;
    auto next = [&](uint32_t &outL, uint32_t &outR) {
        l ^= salt[half];
        r ^= salt[half + 1];
        half ^= 2;
        encrypt(st, l, r);
        outL = l;
        outR = r;
    };
    for (int i = 0; i < 18; i += 2)
        next(st.P[i], st.P[i + 1]);
    uint32_t *s = &st.S[0][0];
    for (int i = 0; i < 4 * 256; i += 2)
        next(s[i], s[i + 1]);
}

inline void xorP(BlowfishState &st, const uint32_t words[18])
{
    for (int i = 0; i < 18; ++i)
        st.P[i] ^= words[i];
}

// The key read cyclically as 18 big-endian words.
void cyclicWords(const uint8_t *key, size_t len, uint32_t out[18])
{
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

QString formatHashText(QByteArrayView salt, int cost, const std::array<uint8_t, kBCryptRawSize> &raw)
{
    QByteArray text;
    text.reserve(kBCryptHashTextSize);
    text += "$2a$";
    text += char('0' + cost / 10);
    text += char('0' + cost % 10);
    text += '$';
    text += BCrypt::encodeBase64(salt);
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

} // namespace

void wipeBytes(void *data, size_t n)
{
    if (data && n)
        explicit_bzero(data, n);
}

void wipeBytes(QByteArray &bytes)
{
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
    if (cost < kBCryptMinCost || cost > kBCryptMaxCost)
        return QStringLiteral("BCrypt cost factor must be between 4..31 (%1)").arg(cost);
    if (key.size() > kBCryptMaxKeySize)
        return QStringLiteral("Key must be between 0 and 72 bytes long (%1)").arg(key.size());
    if (salt.size() != kBCryptSaltSize)
        return QStringLiteral("Salt must be 16 bytes");

    BlowfishState st;
    std::memcpy(st.P, blowfish::kInitP, sizeof st.P);
    std::memcpy(st.S, blowfish::kInitS, sizeof st.S);

    uint32_t saltWords[4];
    for (int i = 0; i < 4; ++i) {
        const auto *s = reinterpret_cast<const uint8_t *>(salt.data()) + 4 * i;
        saltWords[i] = uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3];
    }
    // The empty key XORs like a single zero byte, that is not at all.
    uint32_t keyWords[18] = {};
    if (!key.isEmpty())
        cyclicWords(reinterpret_cast<const uint8_t *>(key.data()), size_t(key.size()), keyWords);
    uint32_t saltKeyWords[18];
    for (int i = 0; i < 18; ++i)
        saltKeyWords[i] = saltWords[i % 4];

    xorP(st, keyWords);
    encryptStateSalted(st, saltWords);
    const uint64_t rounds = uint64_t(1) << cost;
    for (uint64_t r = 0; r < rounds; ++r) {
        xorP(st, keyWords);
        encryptState(st);
        xorP(st, saltKeyWords);
        encryptState(st);
    }

    uint32_t ctext[6];
    const char magic[] = "OrpheanBeholderScryDoubt";
    for (int i = 0; i < 6; ++i) {
        const auto *m = reinterpret_cast<const uint8_t *>(magic) + 4 * i;
        ctext[i] = uint32_t(m[0]) << 24 | uint32_t(m[1]) << 16 | uint32_t(m[2]) << 8 | m[3];
    }
    for (int i = 0; i < 6; i += 2) {
        uint32_t l = ctext[i], r = ctext[i + 1];
        for (int k = 0; k < 64; ++k)
            encrypt(st, l, r);
        ctext[i] = l;
        ctext[i + 1] = r;
    }
    for (int i = 0; i < 6; ++i) {
        raw[size_t(4 * i)] = uint8_t(ctext[i] >> 24);
        raw[size_t(4 * i + 1)] = uint8_t(ctext[i] >> 16);
        raw[size_t(4 * i + 2)] = uint8_t(ctext[i] >> 8);
        raw[size_t(4 * i + 3)] = uint8_t(ctext[i]);
    }

    wipeBytes(&st, sizeof st);
    wipeBytes(keyWords, sizeof keyWords);
    wipeBytes(saltKeyWords, sizeof saltKeyWords);
    wipeBytes(saltWords, sizeof saltWords);
    wipeBytes(ctext, sizeof ctext);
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
    return hashPassword(password, generateSalt(), cost);
}

BCryptResult BCrypt::hashPasswordBytes(QByteArrayView password, const QByteArray &salt, int cost)
{
    uint8_t key[kBCryptMaxKeySize + 1];
    size_t n = std::min<size_t>(size_t(password.size()), kBCryptMaxKeySize);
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
