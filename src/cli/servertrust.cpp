/*
 * Settles which certificate fingerprint and CA file a connection may rely on, and stores a newly
 * given fingerprint. readServerTrust() fills a ServerTrust before connecting; keepServerTrust()
 * belongs after a connection that worked, since it writes the fingerprint to the settings without
 * testing it.
 */
#include "cli/servertrust.h"

#include "app/settings.h"
#include "cli/output.h"
#include "publish/ftpclient.h"

#include <QFileInfo>

namespace qg::cli {

int readServerTrust(const Args &a, const Record &site, ServerTrust &trust) {
    trust = {};
    trust.serverKey = certificateTrustKey(site.siteAddr, site.sitePort);
    if (a.has(QStringLiteral("--ca-file"))) {
        trust.caFile = QFileInfo(a.value(QStringLiteral("--ca-file"))).absoluteFilePath();
        if (!QFileInfo(trust.caFile).isFile() || !QFileInfo(trust.caFile).isReadable())
            return fail(QStringLiteral("%1: not a readable file").arg(a.value(QStringLiteral("--ca-file"))));
    }
    if (a.has(QStringLiteral("--trust-fingerprint"))) {
        const auto fingerprint = parseFingerprint(a.value(QStringLiteral("--trust-fingerprint")));
        if (!fingerprint)
            return usage(QStringLiteral("--trust-fingerprint takes a SHA-256 fingerprint: 32 hex pairs, as in "
                                        "AB:CD:..."));
        trust.fingerprint = *fingerprint;
        // The flag lets keepServerTrust() store this fingerprint later. Returning here means that
        // the stored one is not read and the given one takes its place for this run.
        trust.given = true;
        return kExitOk;
    }
    // An entry that does not parse is passed over without an error and leaves the fingerprint
    // empty.
    if (const auto stored = parseFingerprint(readTrustedCertificate(getSettingsFileName(), trust.serverKey)))
        trust.fingerprint = *stored;
    return kExitOk;
}

void keepServerTrust(const ServerTrust &trust) {
    if (!trust.given || trust.serverKey.isEmpty())
        return;
    QString error;
    // A failure to store is only reported; nothing is returned that could change the command's
    // exit status.
    if (!writeTrustedCertificate(getSettingsFileName(), trust.serverKey, formatFingerprint(trust.fingerprint), &error))
        printError(QStringLiteral("quillgate-cli: the trusted certificate of %1 was not kept: %2")
                       .arg(trust.serverKey, error));
}

QString untrustedCertificateError(const QString &error, const QByteArray &fingerprint) {
    if (fingerprint.isEmpty())
        return error;
    return QStringLiteral("%1\nIf the server's administrator confirms this fingerprint, run again with "
                          "--trust-fingerprint %2")
        .arg(error, formatFingerprint(fingerprint));
}

} // namespace qg::cli
