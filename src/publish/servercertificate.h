#pragma once
// The certificate check the FTP client's TLS handshakes run (an OpenSSL certificate verify
// callback's work). The fingerprint helpers around it are declared in ftpclient.h.
#include <QByteArray>

typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace qg {

// The usual verification against the trusted CAs, else acceptance of a leaf whose SHA-256 is
// trusted. With a trusted fingerprint the caller turns libcurl's host name check off, so a
// CA-signed certificate's name is checked here against host. *seen receives the leaf's
// fingerprint either way. Returns 1 to accept, 0 to refuse.
int verifyServerCertificate(X509_STORE_CTX *store, const QByteArray &trusted, const QByteArray &host,
                            QByteArray *seen);

} // namespace qg
