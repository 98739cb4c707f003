#pragma once
// The .htpasswd file Apache reads for basic authentication:
//
//   Username ":" bcrypt-hash-text CR LF      one line per active user of the site, in tree order
//   ...                                      (0 bytes when no user is active)
//
// UTF-8 without a byte-order mark; hash texts are "$2a$CC$" + 53 characters, a fresh salt per line.
#include "crypto/bcrypt.h"
#include "interchange/serverforms.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace qg {

class Node;

// Called on the caller's thread as hashes complete: done of total lines ready.
using HtPasswdProgress = std::function<void(int done, int total)>;

struct HtpasswdOptions {
    int cost = kBCryptDefaultCost;
    HtPasswdProgress progress;                 // optional
    const std::atomic_bool *cancel = nullptr;   // optional; set from anywhere to stop early
    int threads = 0;                            // 0: one per core
    ServerForm form = ServerForm::Apache;       // the web server's form the lines are written in
};

struct HtpasswdResult {
    QByteArray bytes;       // the whole file (buildHtPasswd only)
    int lines = 0;          // users written
    bool cancelled = false; // stopped by the cancel flag; nothing was written
    QString error;          // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Why the site of node cannot be published: the text naming its users whose password did not
// load from the project file (hasDamagedPassword) and has not been set since; empty when none.
// buildHtPasswd (and so every .htpasswd write and upload) refuses such a site with this text.
QString htpasswdDamagedPasswordRefusal(const Node *node);

// The .htpasswd bytes of the site of node (node is the site or one of its users), in the form
// of options.form. The users are hashed on every core; the lines keep the users' order. A user
// name the form cannot carry is refused before anything is hashed.
[[nodiscard]] HtpasswdResult buildHtPasswd(const Node *node, const HtpasswdOptions &options = {});

// Why a .htpasswd is not written at path: a symbolic link there could lead the write to any
// file the user may change, so every .htpasswd write refuses one with this text.
QString htPasswdLinkRefusal(const QString &path);

// Writes the .htpasswd of the site of node to path, creating or replacing it in one piece: on any
// failure (or cancel) the previous file is left as it was and Error tells the reason. A symbolic
// link at path is refused (htPasswdLinkRefusal).
[[nodiscard]] HtpasswdResult exportHtPasswdFile(const Node *node, const QString &path,
                                                 const HtpasswdOptions &options = {});
[[nodiscard]] HtpasswdResult exportHtPasswdFile(const Node *node, const QString &path, int cost);

} // namespace qg
