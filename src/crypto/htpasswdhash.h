#pragma once
// Checking a password against the hash text of a .htpasswd line in any of the forms Apache's
// htpasswd writes: bcrypt ("$2y$", "$2a$", "$2b$"), "$apr1$" MD5, "{SHA}", SHA-256/512 crypt
// ("$5$", "$6$") and traditional crypt. The check is apr-util's, the code Apache itself runs, so
// a line Apache lets in is never called wrong here. Our own bcrypt stays the writer.
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <span>
#include <vector>

namespace qg {

// Above these a single check would take from seconds to days: a planted line must not stall a run.
constexpr int kHighestCheckedBCryptCost = 17;
constexpr int kHighestCheckedShaCryptRounds = 10'000'000;

enum class HashVerdict { Matches, DoesNotMatch, CannotCheck };

struct HashCheck {
    HashVerdict verdict = HashVerdict::CannotCheck;
    QString reason; // why it cannot be checked; empty otherwise
};

// Why hash cannot be checked (a form we do not know, or a cost above the limits), or empty when
// it can. Looks at the text only and hashes nothing, so it is cheap for any line.
QString htpasswdHashUncheckable(QByteArrayView hash);

// Checks password against hash (the text after the colon). A bcrypt hash is checked on the
// password as our bcrypt writer prepares it (compatibility folding, UTF-8), the other forms on its
// UTF-8 bytes, as a browser sends them. Safe to call from several threads at once.
[[nodiscard]] HashCheck checkHtpasswdHash(const QString &password, QByteArrayView hash);

// One password and the hash text it is checked against, for checkHtpasswdHashes.
struct HashCheckJob {
    const QString *password = nullptr;
    QByteArrayView hash;
};

// The verdicts of checkHtpasswdHash for several pairs. bcrypt lines that our own hashing
// reproduces exactly (a plain ASCII password, a salt in its canonical spelling) are hashed a few
// at a time in lockstep, as the writer hashes, at about half the cost of one by one; every other
// pair goes to checkHtpasswdHash. Safe to call from several threads at once.
[[nodiscard]] std::vector<HashCheck> checkHtpasswdHashes(std::span<const HashCheckJob> jobs);

// The form checkHtpasswdHash takes, so a caller can be given a counting or failing stand-in.
using HashCheckFn = std::function<HashCheck(const QString &password, QByteArrayView hash)>;

} // namespace qg
