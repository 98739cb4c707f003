/*
 * Gives tests live peers on the loopback interface: bare ports, a self-signed certificate, an FTP
 * server run by a Python script and an SSH server run by dropbear. Both start() methods first stop
 * what ran before, then launch the process and poll loopbackPortAccepts() until a connection
 * succeeds or a deadline passes. When start() returns false, the reason is in m_error. The FTP
 * server reports its own port, while the SSH port has to be chosen before launch.
 */
#include "ftptestserver.h"

#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Port and address are stored in network byte order. Port 0 asks the system to pick a free one.
sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

} // namespace

namespace {

// Binds a socket to a port of the system's choosing; returns the socket, or -1.
int bindLoopback(int *port) {
    // Close-on-exec keeps the socket out of the programs that the tests start, which would
    // otherwise hold the port as well.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    // bind() with port 0 makes the system choose, and getsockname() then overwrites addr with the
    // number chosen. *port is written only after both succeed, so a caller that starts from 0
    // still has 0 after a failure.
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    // The caller now owns the socket; the port stays reserved as long as it is open.
    return fd;
}

} // namespace

int closedLoopbackPort() {
    // Bound but never listened: connections are refused. The socket stays open until the
    // process ends, so no other test process can be given the port and start listening there.
    int port = 0;
    // The descriptor is not kept, so each successful call holds one more port until the process
    // ends.
    bindLoopback(&port);
    return port;
}

int freeLoopbackPort() {
    int port = 0;
    const int fd = bindLoopback(&port);
    // The socket never had a connection, so closing it leaves nothing behind that would delay the
    // next bind to this port.
    if (fd >= 0)
        close(fd);
    return port;
}

bool loopbackPortAccepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(port);
    // This is a real connection, closed again at once: the server sees a client that comes and
    // goes without sending a byte.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Both paths are filled in before openssl runs, so they are set even when the result is false.
bool makeTestCertificate(const QString &dir, QString *certFile, QString *keyFile) {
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

bool TestFtpServer::start(const Options &options) {
    stop();
    m_options = options;
    m_home = std::make_unique<QTemporaryDir>();
    m_process = std::make_unique<QProcess>();
    // The log lies beside the home folder, not in it, so the server's files are not mixed with it.
    // The temporary folder does not remove it for that reason; stop() does.
    m_process->setStandardErrorFile(m_home->path() + QStringLiteral(".log"));
    QStringList args{QStringLiteral(QG_PUBLISH_TESTS "/ftp_test_server.py"),
                     QStringLiteral("--home"),
                     m_home->path(),
                     QStringLiteral("--user"),
                     options.user,
                     QStringLiteral("--password"),
                     options.password};
    if (!options.certFile.isEmpty())
        args << QStringLiteral("--cert") << options.certFile << QStringLiteral("--key") << options.keyFile;
    if (options.implicitTls)
        args << QStringLiteral("--implicit");
    // 0 is a real limit, so only a negative number, the default -1, means that uploads are not
    // cut.
    if (options.dropUploadAfter >= 0)
        args << QStringLiteral("--drop-upload-after") << QString::number(options.dropUploadAfter);
    if (options.dropControl)
        args << QStringLiteral("--drop-control");
    if (options.dropTlsData)
        args << QStringLiteral("--drop-tls-data");
    // The system interpreter, which has the Debian pyftpdlib package.
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("could not start python3: ") + m_process->errorString();
        return false;
    }
    // One limit of 20 seconds covers both the wait for the port line and the wait for the first
    // connection.
    QDeadlineTimer deadline(20000);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired()) {
        // The line may arrive in pieces, so output is collected until a newline is seen. The wait
        // is at least 1 ms, since the deadline can run out between the two checks. A false result
        // means that time ran out or the process ended, and what was read so far is judged below.
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        out += m_process->readAllStandardOutput();
    }
    // "PORT 40123" gives two words and port 40123. Empty output gives one empty word and so ends
    // in the error branch.
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (words.size() != 2 || words[0] != "PORT") {
        m_error = QStringLiteral("the FTP server did not report its port: ") + QString::fromLocal8Bit(out);
        stop();
        return false;
    }
    m_port = words[1].toInt();
    while (!loopbackPortAccepts(m_port)) {
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("the FTP server does not accept connections");
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void TestFtpServer::stop() {
    if (m_process) {
        m_process->kill();
        // Waiting after the kill makes sure the server has let go of its port and files before the
        // folder is removed.
        m_process->waitForFinished(5000);
        m_process.reset();
    }
    // The log's name is derived from the folder's path, so it has to go before m_home is reset.
    // m_error is left alone, which lets a failed start() call stop() and still report its reason.
    if (m_home)
        QFile::remove(m_home->path() + QStringLiteral(".log"));
    m_home.reset();
    m_port = 0;
}

bool TestSshServer::start() {
    stop();
    const QString key = m_dir.path() + QStringLiteral("/host_key");
    QProcess keygen;
    keygen.start(QStringLiteral("dropbearkey"),
                 {QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-f"), key});
    if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0) {
        m_error = QStringLiteral("dropbearkey failed: ") + keygen.errorString();
        return false;
    }
    QByteArray publicKey;
    // dropbearkey prints other lines too. Of the key line only the type and the key itself are
    // kept; the comment after them is dropped.
    for (const QByteArray &line : keygen.readAllStandardOutput().split('\n'))
        if (line.startsWith("ssh-ed25519 "))
            publicKey = line.split(' ').mid(0, 2).join(' ');
    if (publicKey.isEmpty()) {
        m_error = QStringLiteral("dropbearkey printed no public key");
        return false;
    }
    // The port is free a moment before dropbear takes it; the server reports no port of its own.
    m_port = freeLoopbackPort();
    QFile known(knownHostsFile());
    // Opened for writing only so that the file exists; nothing is put in it.
    QFile empty(emptyKnownHostsFile());
    if (!known.open(QIODevice::WriteOnly) || !empty.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the known hosts files");
        return false;
    }
    // The entry names the port as well, which is why the port is chosen before this file is
    // written. Brackets are the known_hosts form for a port other than the standard one.
    known.write("[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + publicKey + '\n');
    // Closing writes out the buffered line, so a client can read it once the server is up.
    known.close();
    empty.close();

    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // -F keeps dropbear in the foreground, so the process that stop() kills is the server itself
    // and not a parent that has already left. -s turns off password logins.
    m_process->start(QStringLiteral("/usr/sbin/dropbear"),
                    {QStringLiteral("-F"), QStringLiteral("-E"), QStringLiteral("-s"), QStringLiteral("-p"),
                     QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-r"), key});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("could not start dropbear: ") + m_process->errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!loopbackPortAccepts(m_port)) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("dropbear does not accept connections");
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// The folder belongs to the object and not to the run, so the known hosts paths stay valid after
// this.
void TestSshServer::stop() {
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}
