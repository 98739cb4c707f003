#pragma once
// Trust in an FTPS server's certificate that no certificate authority vouches for: the window
// shows its SHA-256 fingerprint the first time (and again when it changes), the way SSH shows
// a host key, and keeps the user's "trust" in the settings under the server's host and port.
#include <QByteArray>
#include <QString>

class QWidget;

namespace qg {

// The fingerprint trusted for the server of a site's host field and port; empty when none.
QByteArray trustedCertificateFor(const QString &hostField, int port);

// Asks whether to trust the refused certificate; on "trust" keeps it and returns true.
// previouslyTrusted tells a changed certificate from a server met for the first time.
bool askToTrustCertificate(QWidget *owner, const QString &hostField, int port, const QByteArray &fingerprint,
                           bool previouslyTrusted);

// The result of the question's trust button.
constexpr int TrustCertificateResult = 101;

} // namespace qg
