#include "publish/servercertificate.h"
#include "publish/ftpclient.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace qg {

namespace {

bool certificateMatchesHost(X509 *cert, const QByteArray &host) {
    if (X509_check_ip_asc(cert, host.constData(), 0) == 1)
        return true;
    return X509_check_host(cert, host.constData(), size_t(host.size()), 0, nullptr) == 1;
}

} // namespace

QString formatFingerprint(const QByteArray &sha256) {
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

std::optional<QByteArray> parseFingerprint(const QString &text) {
    QString t = text.trimmed();
    for (const char *prefix : {"sha256 fingerprint=", "sha256:", "sha256="})
        if (t.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            t = t.mid(qsizetype(qstrlen(prefix))).trimmed();
    QByteArray hex;
    for (QChar c : t) {
        if (c == u':' || c == u' ')
            continue;
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return std::nullopt;
        hex += char(u);
    }
    if (hex.size() != 64)
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

QString certificateTrustKey(const QString &hostField, int port) {
    const auto parsed = parseFtpHost(hostField);
    if (!parsed)
        return {};
    const QString host = parsed->host.contains(u':') ? u'[' + parsed->host + u']' : parsed->host.toLower();
    return host + u':' + QString::number(port == 0 ? defaultFtpPort(parsed->security) : port);
}

int verifyServerCertificate(X509_STORE_CTX *store, const QByteArray &trusted, const QByteArray &host,
                            QByteArray *seen) {
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!leaf || X509_digest(leaf, EVP_sha256(), md, &n) != 1)
        return 0;
    *seen = QByteArray(reinterpret_cast<const char *>(md), int(n));
    int ok = X509_verify_cert(store);
    if (ok == 1 && !trusted.isEmpty() && !certificateMatchesHost(leaf, host)) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
        ok = 0;
    }
    if (ok == 1)
        return 1;
    if (!trusted.isEmpty() && *seen == trusted) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    return 0;
}

} // namespace qg
