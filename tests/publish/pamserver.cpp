/*
 * Runs a server under a PAM file of its own while the system's /etc/pam.d stays as it is.
 * writePamUserDb() makes the user database and the rules file, and startWithPamFile() mounts that
 * file over the service's entry in a private mount namespace before the server starts there.
 * pamServerUnavailableReason() tells beforehand whether the machine allows this. These three
 * return an empty string for success and otherwise the reason.
 */
#include "pamserver.h"
#include "ftptestserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <unistd.h>

namespace qgtest {

bool writeText(const QString &path, const QByteArray &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

bool runTool(const QString &program, const QStringList &args, QString *output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The exit code means something only after a normal end, so a crash is ruled out first.
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()) + (ok ? QString() : p.errorString());
    return ok;
}

QString pamServerUnavailableReason(const QString &server) {
    if (geteuid() != 0)
        return QStringLiteral("%1 with its own PAM file needs root").arg(server);
    QString output;
    // Being root is not enough in some containers, so the namespace is tried out with a command
    // that does nothing.
    if (!runTool(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}, &output))
        return QStringLiteral("no private mount namespace here: ") + output.trimmed();
    return {};
}

QString writePamUserDb(const QString &dir, const QString &user, const QString &password, QByteArray pamRules) {
    // pam_userdb reads a Berkeley DB hash of user -> password; the system's Python writes one.
    QString output;
    // Name and password are passed as arguments and not pasted into the script, so quotes in them
    // need no escaping.
    if (!runTool(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbm.ndbm, sys\n"
                                 "d = dbm.ndbm.open(sys.argv[1], 'n', 0o600)\n"
                                 "d[sys.argv[2].encode()] = sys.argv[3].encode()\n"
                                 "d.close()\n"),
                  dir + QStringLiteral("/users"), user, password},
                 &output))
        return QStringLiteral("cannot write the user list: ") + output;
    // Each "DB" in the rules becomes the database path, so these letters must not occur there for
    // another purpose. The path has no .db ending because pam_userdb adds that itself.
    if (!writeText(dir + QStringLiteral("/pam"), pamRules.replace("DB", QFile::encodeName(dir + QStringLiteral("/users")))))
        return QStringLiteral("cannot write the PAM file");
    return {};
}

QString startWithPamFile(QProcess &process, const QString &service, const QString &pamFile, const QString &program,
                         const QStringList &args, int port) {
    process.setProcessChannelMode(QProcess::MergedChannels);
    // After the script, "sh" fills $0, the PAM file is $1 and the service $2. shift 2 leaves the
    // program with its arguments, and exec puts it in the shell's place, so process refers to the
    // server itself. Private propagation keeps the mount from showing outside.
    process.start(QStringLiteral("unshare"),
                  QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                              QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mount --bind \"$1\" \"/etc/pam.d/$2\" && shift 2 && exec \"$@\""),
                              QStringLiteral("sh"), pamFile, service, program} +
                      args);
    if (!process.waitForStarted(10000))
        return QStringLiteral("could not start %1: %2").arg(program, process.errorString());
    QDeadlineTimer deadline(20000);
    while (!loopbackPortAccepts(port)) {
        if (process.state() != QProcess::Running)
            return QStringLiteral("%1 ended: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
        if (deadline.hasExpired())
            return QStringLiteral("%1 does not accept connections").arg(program);
        // Paces the loop and also lets QProcess notice that the program has ended, which a plain
        // sleep would not do without an event loop.
        process.waitForFinished(20);
    }
    return {};
}

} // namespace qgtest
