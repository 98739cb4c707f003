#pragma once
// AES encryption of a ZIP entry, as WinZip defines it and 7-Zip and others read it.
//
//   entry header     method 99, flag bit 0 set, CRC-32 0 (AE-2: the authentication code
//                    replaces it), extra field 0x9901:
//                      01 99  07 00  02 00 ("AE-2")  'A' 'E'  strength (3 = AES-256)  actual method
//   entry data       salt (8/12/16 bytes by strength)  password verifier (2)
//                    compressed data encrypted by AES-CTR  authentication code (10)
//
// Keys: PBKDF2-HMAC-SHA1 of the password and salt, 1000 iterations, giving the AES key, the
// HMAC-SHA1 key (both the key size) and the verifier. The counter is a 128-bit little-endian
// number starting at 1, which is why OpenSSL's big-endian CTR mode cannot be used as it stands.
// The code is the first 10 bytes of HMAC-SHA1 over the encrypted data.
//
// The password's bytes are its UTF-8 form, as current ZIP tools take them for AES entries.
#include "file/zipcontainer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace qg {

inline constexpr uint16_t ZipMethodAes = 99;
inline constexpr uint16_t ZipAesExtraId = 0x9901;
// Version needed to extract an AES entry.
inline constexpr uint16_t ZipAesVersion = 51;
inline constexpr int ZipAesVerifierSize = 2;
inline constexpr int ZipAesMacSize = 10;
inline constexpr int ZipAes256Strength = 3;

struct ZipAesExtra {
    uint16_t vendorVersion = 0; // 1: AE-1 (the CRC-32 is kept), 2: AE-2 (CRC-32 field 0)
    int strength = 0;           // 1, 2, 3: AES-128, -192, -256
    uint16_t actualMethod = 0;  // the compression under the encryption
};
// The AES field among an entry's extra fields; nothing when there is none or it is malformed.
std::optional<ZipAesExtra> findZipAesExtra(QByteArrayView extraFields);
// The extra field (header included) of an AE-2, AES-256 entry compressed by actualMethod.
QByteArray zipAesExtraField(uint16_t actualMethod);
// Salt bytes for a strength (0 when the strength is unknown).
int zipAesSaltSize(int strength);

// Encrypts data in place with AES-256 under a fresh random salt. On success prefix holds the
// salt and verifier to put before the data, and mac the code to put after it.
struct [[nodiscard]] ZipAesSeal {
    QByteArray prefix;
    QByteArray mac;
    bool ok = false;
};
ZipAesSeal zipAesEncrypt(QByteArrayView password, char *data, qsizetype size);

// Checks the verifier (a wrong password: ZipInvalidPassword), then the authentication code over
// all of the encrypted data (ZipAuthenticationFailed), and only then decrypts. entryData is the
// whole entry data: salt, verifier, encrypted data, code.
struct [[nodiscard]] ZipAesOpen {
    ZipError error = ZipError::None;
    QByteArray clear; // the compressed data in clear
};
ZipAesOpen zipAesDecrypt(QByteArrayView password, int strength, QByteArrayView entryData);

} // namespace qg
