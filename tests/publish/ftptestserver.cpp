#include "ftptestserver.h"

#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

} // namespace

int ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd); // bound but never listened: connections are refused
    return port;
}

bool LoopbackPortAccepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

bool MakeTestCertificate(const QString &dir, QString *certFile, QString *keyFile) {
    *certFile = dir + QStringLiteral("/cert.pem");
    *keyFile = dir + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), *keyFile,
                   QStringLiteral("-out"), *certFile});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        qWarning("openssl failed: %s", openssl.readAll().constData());
        return false;
    }
    return true;
}

bool TestFtpServer::Start(const Options &options) {
    Stop();
    fOptions = options;
    fHome = std::make_unique<QTemporaryDir>();
    fProcess = std::make_unique<QProcess>();
    fProcess->setStandardErrorFile(fHome->path() + QStringLiteral(".log"));
    QStringList args{QStringLiteral(QG_PUBLISH_TESTS "/ftp_test_server.py"),
                     QStringLiteral("--home"),
                     fHome->path(),
                     QStringLiteral("--user"),
                     options.User,
                     QStringLiteral("--password"),
                     options.Password};
    if (!options.CertFile.isEmpty())
        args << QStringLiteral("--cert") << options.CertFile << QStringLiteral("--key") << options.KeyFile;
    if (options.ImplicitTls)
        args << QStringLiteral("--implicit");
    // The system interpreter, which has the Debian pyftpdlib package.
    fProcess->start(QStringLiteral("/usr/bin/python3"), args);
    if (!fProcess->waitForStarted(10000)) {
        fError = QStringLiteral("could not start python3: ") + fProcess->errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!fProcess->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        out += fProcess->readAllStandardOutput();
    }
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (words.size() != 2 || words[0] != "PORT") {
        fError = QStringLiteral("the FTP server did not report its port: ") + QString::fromLocal8Bit(out);
        Stop();
        return false;
    }
    fPort = words[1].toInt();
    while (!LoopbackPortAccepts(fPort)) {
        if (deadline.hasExpired()) {
            fError = QStringLiteral("the FTP server does not accept connections");
            Stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void TestFtpServer::Stop() {
    if (fProcess) {
        fProcess->kill();
        fProcess->waitForFinished(5000);
        fProcess.reset();
    }
    if (fHome)
        QFile::remove(fHome->path() + QStringLiteral(".log"));
    fHome.reset();
    fPort = 0;
}

bool TestSshServer::Start() {
    Stop();
    const QString key = fDir.path() + QStringLiteral("/host_key");
    QProcess keygen;
    keygen.start(QStringLiteral("dropbearkey"),
                 {QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-f"), key});
    if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0) {
        fError = QStringLiteral("dropbearkey failed: ") + keygen.errorString();
        return false;
    }
    QByteArray publicKey;
    for (const QByteArray &line : keygen.readAllStandardOutput().split('\n'))
        if (line.startsWith("ssh-ed25519 "))
            publicKey = line.split(' ').mid(0, 2).join(' ');
    if (publicKey.isEmpty()) {
        fError = QStringLiteral("dropbearkey printed no public key");
        return false;
    }
    // The port is free a moment before dropbear takes it; the server reports no port of its own.
    fPort = ClosedLoopbackPort();
    QFile known(KnownHostsFile());
    QFile empty(EmptyKnownHostsFile());
    if (!known.open(QIODevice::WriteOnly) || !empty.open(QIODevice::WriteOnly)) {
        fError = QStringLiteral("cannot write the known hosts files");
        return false;
    }
    known.write("[127.0.0.1]:" + QByteArray::number(fPort) + ' ' + publicKey + '\n');
    known.close();
    empty.close();

    fProcess = std::make_unique<QProcess>();
    fProcess->setStandardOutputFile(QProcess::nullDevice());
    fProcess->setStandardErrorFile(QProcess::nullDevice());
    fProcess->start(QStringLiteral("/usr/sbin/dropbear"),
                    {QStringLiteral("-F"), QStringLiteral("-E"), QStringLiteral("-s"), QStringLiteral("-p"),
                     QStringLiteral("127.0.0.1:%1").arg(fPort), QStringLiteral("-r"), key});
    if (!fProcess->waitForStarted(10000)) {
        fError = QStringLiteral("could not start dropbear: ") + fProcess->errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!LoopbackPortAccepts(fPort)) {
        if (deadline.hasExpired() || fProcess->state() != QProcess::Running) {
            fError = QStringLiteral("dropbear does not accept connections");
            Stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void TestSshServer::Stop() {
    if (fProcess) {
        fProcess->kill();
        fProcess->waitForFinished(5000);
        fProcess.reset();
    }
}
