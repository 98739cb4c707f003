#pragma once
// bcrypt (Provos-Mazieres, EksBlowfish) hashes for .htpasswd lines: "$2a$" hash texts, 60 characters.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qg {

constexpr int kBCryptDefaultCost = 4;
constexpr int kBCryptMinCost = 4;
constexpr int kBCryptMaxCost = 31;
constexpr int kBCryptSaltSize = 16;
constexpr int kBCryptMaxKeySize = 72;
constexpr int kBCryptRawSize = 24;
constexpr int kBCryptHashTextSize = 60;

struct BCryptResult {
    QString hash;  // "$2a$CC$" + 22 salt characters + 31 hash characters; empty on failure
    QString error; // why the hash could not be made; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Stateless: every operation keeps its secrets in locals and wipes them before returning.
class BCrypt {
public:
    BCrypt() = delete;

    // 16 fresh bytes from the kernel's random source.
    static QByteArray generateSalt();

    // Hash text of password under a fresh salt.
    [[nodiscard]] static BCryptResult hashPassword(const QString &password, int cost);
    // Hash text of password under the given salt (the text is folded and UTF-8 encoded first).
    [[nodiscard]] static BCryptResult hashPassword(const QString &password, const QByteArray &salt, int cost);
    // Hash texts of several passwords of one cost, each under its own salt (fresh ones when none
    // are given): a few are computed in lockstep in this thread, which hides the latency of the
    // S-box lookups one hash alone waits for. The same texts as hashPassword, one by one.
    [[nodiscard]] static std::vector<BCryptResult> hashPasswords(std::span<const QString *const> passwords, int cost);
    [[nodiscard]] static std::vector<BCryptResult> hashPasswords(std::span<const QString *const> passwords,
                                                                 std::span<const QByteArray> salts, int cost);
    // How many hashes hashPasswords computes in lockstep: a batch of this many is worth forming.
    static constexpr int lockstepWidth = 4;

    // Hash text of password bytes taken as they are, as a C library's crypt() takes its key: the bytes
    // plus a terminating zero, cut to 72 bytes.
    [[nodiscard]] static BCryptResult hashPasswordBytes(QByteArrayView password, const QByteArray &salt, int cost);

    // The EksBlowfish core on a prepared key (at most 72 bytes, possibly empty). Returns an error
    // text, empty on success, and fills raw with the 24 bytes of the final cipher text.
    [[nodiscard]] static QString hashRaw(QByteArrayView key, QByteArrayView salt, int cost,
                                         std::array<uint8_t, kBCryptRawSize> &raw);

    // The key bytes bcrypt hashes for password: compatibility characters U+F900..U+FFEF folded to
    // their standard form, UTF-8, one zero byte appended, cut to 72 bytes; empty for "".
    // The caller owns a secret: wipe it (wipeBytes) when done.
    static QByteArray passwordStringPrep(const QString &password);

    // bcrypt's own base-64 ("./A-Za-z0-9", no padding).
    static QByteArray encodeBase64(QByteArrayView bytes);
};

// The hash text of one .htpasswd line: a fresh salt, version "2a", cost 4 unless told otherwise.
[[nodiscard]] BCryptResult makeHtpasswdHash(const QString &password, int cost = kBCryptDefaultCost);

// Overwrites memory that held a secret so the compiler cannot drop the stores.
void wipeBytes(void *data, size_t n);
void wipeBytes(QByteArray &bytes);

} // namespace qg
