#pragma once
// Which FTPS server certificate a command trusts besides those a CA vouches for: the one the
// settings keep for the site's server, or the one given with --trust-fingerprint, which is
// kept in the settings once a connection with it worked (like a host key SSH has accepted).
#include "cli/args.h"
#include "model/users.h"

#include <QByteArray>
#include <QString>

namespace qg::cli {

struct ServerTrust {
    QString serverKey;      // "host:port" of the site's server
    QByteArray fingerprint; // SHA-256; empty when none is trusted
    bool given = false;     // from --trust-fingerprint, not yet kept
    QString caFile;         // --ca-file: the certificates of a private CA (PEM)
};

// Reads --trust-fingerprint (a usage error when it is not a SHA-256 fingerprint) or the stored
// fingerprint for the site's server, and --ca-file (which must be a readable file). Returns an
// exit code.
int readServerTrust(const Args &a, const Record &site, ServerTrust &trust);
// Keeps a given fingerprint after a connection with it worked; a failure to write is reported.
void keepServerTrust(const ServerTrust &trust);
// The error of a refused certificate with what to do about it.
QString untrustedCertificateError(const QString &error, const QByteArray &fingerprint);

} // namespace qg::cli
