/*
 * Looks up and records which certificate fingerprint the user accepts for a server. Both functions
 * build the settings key from host field and port in the same way, so what askToTrustCertificate
 * writes is what trustedCertificateFor later finds. Callers handle the fingerprint as bytes, while
 * the settings hold it as formatted text.
 */
#include "ui/dialogs/certificatetrust.h"

#include "app/settings.h"
#include "publish/ftpclient.h"
#include "ui/dialogs/taskmessage.h"

#include <QCoreApplication>

namespace qg {

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("CertificateTrust", text);
}

} // namespace

QByteArray trustedCertificateFor(const QString &hostField, int port) {
    const QString key = certificateTrustKey(hostField, port);
    if (key.isEmpty())
        return {};
    // Stored text that does not parse counts as no trust, so the caller gets the same empty array
    // as for an unknown server.
    return parseFingerprint(readTrustedCertificate(getSettingsFileName(), key)).value_or(QByteArray());
}

bool askToTrustCertificate(QWidget *owner, const QString &hostField, int port, const QByteArray &fingerprint,
                           bool previouslyTrusted) {
    const QString key = certificateTrustKey(hostField, port);
    // Without a key the answer could not be stored, so nothing is asked and the result is a
    // refusal.
    if (key.isEmpty() || fingerprint.isEmpty())
        return false;
    const QString instruction = previouslyTrusted ? tr("The server's certificate has changed")
                                                  : tr("The server's certificate is not known");
    const QString why = previouslyTrusted
                            ? tr("%1 shows a certificate other than the one you trusted before. This happens "
                                 "when the certificate was renewed, but also when someone is in between.")
                            : tr("No certificate authority known to this computer vouches for the certificate "
                                 "of %1. It may be a private or self-signed certificate.");
    const QString compare =
        tr("Trust it only if the server's administrator confirms this SHA-256 fingerprint:");
    // Cancel is the default button, so trusting takes a deliberate choice.
    const int answer = taskMessage(instruction)
                           .text(why.arg(key) + QStringLiteral("\n\n") + compare + QStringLiteral("\n") +
                                 formatFingerprint(fingerprint))
                           .windowCaption(tr("Server certificate"))
                           .warning()
                           .addButton(tr("&Trust and Connect"), TrustCertificateResult)
                           .cancel()
                           .defButton(CancelButton)
                           .execute(owner);
    if (answer != TrustCertificateResult)
        return false;
    QString error;
    // Trust counts only once it is stored: a failed write is shown and then returns false, just as
    // a refusal does.
    if (!writeTrustedCertificate(getSettingsFileName(), key, formatFingerprint(fingerprint), &error)) {
        (void)taskMessage(tr("The trust could not be kept")).text(error).error().ok().execute(owner);
        return false;
    }
    return true;
}

} // namespace qg
