#pragma once
// The .htpasswd file Apache reads for basic authentication:
//
//   Username ":" bcrypt-hash-text CR LF      one line per active user of the site, in tree order
//   ...                                      (0 bytes when no user is active)
//
// UTF-8 without a byte-order mark; hash texts are "$2a$CC$" + 53 characters, a fresh salt per line.
#include "crypto/bcrypt.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace qg {

class TNode;

// Called on the caller's thread as hashes complete: done of total lines ready.
using THtPasswdProgress = std::function<void(int done, int total)>;

struct THtPasswdOptions {
    int Cost = kBCryptDefaultCost;
    THtPasswdProgress Progress;                 // optional
    const std::atomic_bool *Cancel = nullptr;   // optional; set from anywhere to stop early
    int Threads = 0;                            // 0: one per core
};

struct THtPasswdResult {
    QByteArray Bytes;       // the whole file (BuildHtPasswd only)
    int Lines = 0;          // users written
    bool Cancelled = false; // stopped by the cancel flag; nothing was written
    QString Error;          // empty on success
    bool ok() const { return Error.isEmpty(); }
};

// The .htpasswd bytes of the site of node (node is the site or one of its users). The users are
// hashed on every core; the lines keep the users' order.
[[nodiscard]] THtPasswdResult BuildHtPasswd(const TNode *node, const THtPasswdOptions &options = {});

// Writes the .htpasswd of the site of node to aFile, creating or replacing it in one piece: on any
// failure (or cancel) the previous file is left as it was and Error tells the reason.
[[nodiscard]] THtPasswdResult ExportHtPasswdFile(const TNode *node, const QString &aFile,
                                                 const THtPasswdOptions &options = {});
[[nodiscard]] THtPasswdResult ExportHtPasswdFile(const TNode *node, const QString &aFile, int cost);

} // namespace qg
