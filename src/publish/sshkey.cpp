#include "publish/sshkey.h"

#include "publish/ftpclient.h"

#include <QFile>
#include <QtEndian>

namespace qg {

namespace {

// A key file is a few kilobytes; anything much larger is not one.
constexpr qint64 kMaxKeyFileSize = 64 * 1024;

// The body between the BEGIN and END lines of a PEM-style block, base64-decoded.
QByteArray pemBody(const QByteArray &text, const QByteArray &label) {
    const QByteArray begin = "-----BEGIN " + label + "-----";
    const QByteArray end = "-----END " + label + "-----";
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : text.indexOf(end, from);
    if (to < 0)
        return {};
    return QByteArray::fromBase64(text.mid(from + begin.size(), to - from - begin.size()).simplified());
}

} // namespace

std::optional<bool> sshKeyIsEncrypted(const QString &path, QString *error) {
    auto fail = [error](const QString &text) -> std::optional<bool> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The SSH key file %1 cannot be read: %2").arg(path, file.errorString()));
    const QByteArray text = file.read(kMaxKeyFileSize);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("The SSH key file %1 cannot be read: %2").arg(path, file.errorString()));

    // OpenSSH's format names its cipher after the magic: "none" when the key is not encrypted.
    if (text.contains("-----BEGIN OPENSSH PRIVATE KEY-----")) {
        const QByteArray body = pemBody(text, "OPENSSH PRIVATE KEY");
        static const QByteArray magic("openssh-key-v1\0", 15);
        if (!body.startsWith(magic) || body.size() < magic.size() + 4)
            return fail(QStringLiteral("The SSH key file %1 is damaged.").arg(path));
        const quint32 length = qFromBigEndian<quint32>(body.constData() + magic.size());
        if (qsizetype(length) > body.size() - magic.size() - 4)
            return fail(QStringLiteral("The SSH key file %1 is damaged.").arg(path));
        return body.mid(magic.size() + 4, qsizetype(length)) != "none";
    }
    // PKCS#8 says so in its label; the older PEM keys in a header line.
    if (text.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----"))
        return true;
    if (text.contains(" PRIVATE KEY-----"))
        return text.contains("Proc-Type: 4,ENCRYPTED");
    return fail(QStringLiteral("%1 holds no SSH private key (the key file is the one without \".pub\").").arg(path));
}

QString sshKeyPassphrasePromptText(const QString &path) {
    return QStringLiteral("Enter passphrase for SSH key %1").arg(path);
}

QString sshKeyFileKey(const QString &hostField, int port, const QString &user) {
    const QString server = certificateTrustKey(hostField, port);
    return server.isEmpty() ? QString() : user + u'@' + server;
}

} // namespace qg
