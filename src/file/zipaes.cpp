/*
 * Encrypts and decrypts the data of one AES-protected ZIP entry and reads and writes the extra
 * field that describes it. Both directions derive one block of key material from password and
 * salt, then use its parts for the cipher, the authentication code and the password check.
 * Encrypting works in the caller's buffer and computes the code over the result. Decrypting goes
 * the other way round: verifier, code, and then the cipher on a copy, so the caller's data stays
 * unchanged.
 */
#include "file/zipaes.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace qg {

namespace {

// Part of the format: with another count the derived verifier would no longer match that of
// existing entries, and the right password would be refused.
constexpr int kIterations = 1000;
// Vendor version 2, the letters 'A' 'E' 2, strength 1, actual method 2.
constexpr int kExtraDataSize = 7;
constexpr int kBlock = 16;
constexpr int kMaxKey = 32;

// Key bytes by strength: 1 gives 16, 2 gives 24, 3 gives 32. The 0 for anything else is how
// callers recognise an unknown strength.
int keySize(int strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0; }

// The AES key, the HMAC key and the verifier, wiped when they go.
struct DerivedKeys {
    // Room for the largest strength, 2 * 32 + 2 = 66 bytes; smaller keys use the front part.
    unsigned char bytes[2 * kMaxKey + ZipAesVerifierSize] = {};
    int keyLen = 0;
    ~DerivedKeys() { OPENSSL_cleanse(bytes, sizeof bytes); }
    // The parts lie end to end, so their places depend on keyLen: for AES-128 the HMAC key starts
    // at 16 and the verifier at 32, for AES-256 at 32 and 64.
    const unsigned char *aesKey() const { return bytes; }
    const unsigned char *macKey() const { return bytes + keyLen; }
    const unsigned char *verifier() const { return bytes + 2 * keyLen; }
};

// Fills all three parts in one derivation. The strength must be a known one; zipAesDecrypt makes
// sure of that through the salt size before it calls.
bool deriveKeys(QByteArrayView password, QByteArrayView salt, int strength, DerivedKeys &keys)
{
    keys.keyLen = keySize(strength);
    return PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                             reinterpret_cast<const unsigned char *>(salt.data()), int(salt.size()), kIterations,
                             EVP_sha1(), 2 * keys.keyLen + ZipAesVerifierSize, keys.bytes) == 1;
}

// XORs data with the keystream: AES of the little-endian counter 1, 2, 3, ... Encrypting and
// decrypting are the same. Counter blocks are made in batches so OpenSSL gets long runs.
bool ctrXor(const DerivedKeys &keys, char *data, qsizetype size)
{
    const EVP_CIPHER *cipher = keys.keyLen == 16 ? EVP_aes_128_ecb()
                               : keys.keyLen == 24 ? EVP_aes_192_ecb()
                                                   : EVP_aes_256_ecb();
    // From here on failures go into ok instead of returning, so the keystream is wiped and the
    // context freed on each path.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    bool ok = EVP_EncryptInit_ex(ctx, cipher, nullptr, keys.aesKey(), nullptr) == 1
              && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    constexpr int kBatch = 4096;
    // The spare block is slack for EVP_EncryptUpdate, which may ask for more room than the input
    // length.
    unsigned char counters[kBatch], stream[kBatch + kBlock];
    // Runs on across batches: the first covers counters 1 to 256, the second starts at 257. The
    // upper 8 bytes of each counter block stay zero from the memset.
    uint64_t counter = 1;
    for (qsizetype at = 0; ok && at < size; at += kBatch) {
        const int take = int(std::min<qsizetype>(kBatch, size - at));
        // Rounded up for the tail: of 5000 bytes the second batch takes 904, which needs 57 blocks
        // (912 bytes), and the last 8 keystream bytes go unused.
        const int blocks = (take + kBlock - 1) / kBlock;
        std::memset(counters, 0, size_t(blocks) * kBlock);
        for (int b = 0; b < blocks; ++b)
            qToLittleEndian<uint64_t>(counter++, counters + b * kBlock);
        int produced = 0;
        ok = EVP_EncryptUpdate(ctx, stream, &produced, counters, blocks * kBlock) == 1
             && produced == blocks * kBlock;
        // A failed batch leaves its bytes alone, but earlier batches are already changed, so data
        // is of no use after a false result.
        for (int i = 0; ok && i < take; ++i)
            data[at + i] = char(uint8_t(data[at + i]) ^ stream[i]);
    }
    OPENSSL_cleanse(stream, sizeof stream);
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// SHA-1 gives 20 bytes; the callers use the first ZipAesMacSize of them.
bool mac(const DerivedKeys &keys, QByteArrayView encrypted, unsigned char (&out)[EVP_MAX_MD_SIZE])
{
    unsigned int len = 0;
    return HMAC(EVP_sha1(), keys.macKey(), keys.keyLen, reinterpret_cast<const unsigned char *>(encrypted.data()),
                size_t(encrypted.size()), out, &len)
           && len >= unsigned(ZipAesMacSize);
}

} // namespace

int zipAesSaltSize(int strength) { return keySize(strength) / 2; }

// Walks the records, each a 2-byte id, a 2-byte length and that many bytes. The first AES record
// decides the result, and the strength is passed on without a range check.
std::optional<ZipAesExtra> findZipAesExtra(QByteArrayView extra)
{
    for (qsizetype p = 0; p + 4 <= extra.size();) {
        const uint16_t id = qFromLittleEndian<uint16_t>(extra.data() + p);
        const qsizetype len = qFromLittleEndian<uint16_t>(extra.data() + p + 2);
        // A record that claims more bytes than are left makes the whole field malformed.
        if (p + 4 + len > extra.size())
            return std::nullopt;
        if (id == ZipAesExtraId) {
            const char *d = extra.data() + p + 4;
            if (len < kExtraDataSize || d[2] != 'A' || d[3] != 'E')
                return std::nullopt;
            ZipAesExtra aes;
            aes.vendorVersion = qFromLittleEndian<uint16_t>(d);
            aes.strength = uint8_t(d[4]);
            aes.actualMethod = qFromLittleEndian<uint16_t>(d + 5);
            return aes;
        }
        p += 4 + len;
    }
    return std::nullopt;
}

// The array starts uninitialised, so the writes below must cover all 11 bytes: 4 of header and 7
// of data.
QByteArray zipAesExtraField(uint16_t actualMethod)
{
    QByteArray f(4 + kExtraDataSize, Qt::Uninitialized);
    char *d = f.data();
    qToLittleEndian<uint16_t>(ZipAesExtraId, d);
    qToLittleEndian<uint16_t>(kExtraDataSize, d + 2);
    qToLittleEndian<uint16_t>(2, d + 4); // AE-2
    d[6] = 'A';
    d[7] = 'E';
    d[8] = char(ZipAes256Strength);
    qToLittleEndian<uint16_t>(actualMethod, d + 9);
    return f;
}

// When ok is false, data may already be encrypted in part or whole, and must not be written as an
// entry.
ZipAesSeal zipAesEncrypt(QByteArrayView password, char *data, qsizetype size)
{
    ZipAesSeal seal;
    const int saltSize = zipAesSaltSize(ZipAes256Strength);
    QByteArray salt(saltSize, Qt::Uninitialized);
    // The counter starts at 1 for each entry, so a repeated salt under the same password would
    // repeat the keystream.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), saltSize) != 1)
        return seal;
    DerivedKeys keys;
    unsigned char code[EVP_MAX_MD_SIZE];
    // The order counts: the code covers the encrypted bytes, so mac must follow ctrXor.
    if (!deriveKeys(password, salt, ZipAes256Strength, keys) || !ctrXor(keys, data, size)
        || !mac(keys, QByteArrayView(data, size), code))
        return seal;
    seal.prefix = salt + QByteArray(reinterpret_cast<const char *>(keys.verifier()), ZipAesVerifierSize);
    seal.mac = QByteArray(reinterpret_cast<const char *>(code), ZipAesMacSize);
    seal.ok = true;
    return seal;
}

ZipAesOpen zipAesDecrypt(QByteArrayView password, int strength, QByteArrayView entryData)
{
    const int saltSize = zipAesSaltSize(strength);
    // For strength 3 this is 16 + 2 + 10 = 28 bytes. An entry of 100 bytes then holds 72 encrypted
    // ones from offset 18, and the code from offset 90.
    const qsizetype overhead = saltSize + ZipAesVerifierSize + ZipAesMacSize;
    if (saltSize == 0 || entryData.size() < overhead)
        return {ZipError::ZipReadError, {}};
    DerivedKeys keys;
    if (!deriveKeys(password, entryData.first(saltSize), strength, keys))
        return {ZipError::ZipReadError, {}};
    // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp.
    if (CRYPTO_memcmp(keys.verifier(), entryData.data() + saltSize, ZipAesVerifierSize) != 0)
        return {ZipError::ZipInvalidPassword, {}};
    // The verifier lets about one wrong password in 65536 through; the code stops those too,
    // and any change to the data, before a byte of it is decrypted.
    const QByteArrayView encrypted = entryData.sliced(saltSize + ZipAesVerifierSize, entryData.size() - overhead);
    unsigned char code[EVP_MAX_MD_SIZE];
    if (!mac(keys, encrypted, code))
        return {ZipError::ZipReadError, {}};
    if (CRYPTO_memcmp(code, entryData.data() + entryData.size() - ZipAesMacSize, ZipAesMacSize) != 0)
        return {ZipError::ZipAuthenticationFailed, {}};
    ZipAesOpen open;
    open.clear = encrypted.toByteArray();
    if (!ctrXor(keys, open.clear.data(), open.clear.size()))
        return {ZipError::ZipReadError, {}};
    return open;
}

} // namespace qg
