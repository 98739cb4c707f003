#pragma once
// quillgate-cli run by a test as a script would run it: in the test's folder, with settings of
// its own there and no password from the caller's environment, standard input closed.
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qgtest {

struct CliRun {
    int code = -1; // -1: crashed or did not finish within a minute
    QByteArray out;
    QByteArray err;
};

// env adds variables; launcher, when given, runs the program under another one (its words
// first, then the program and args).
inline CliRun runCli(const QString &folder, const QStringList &args, const QHash<QString, QString> &env = {},
                     const QStringList &launcher = {}) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUILLGATE_PASSWORD"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    p.setProcessEnvironment(environment);
    p.setWorkingDirectory(folder);
    const QString program = QStringLiteral(QG_BIN_DIR "/quillgate-cli");
    if (launcher.isEmpty())
        p.start(program, args);
    else
        p.start(launcher.first(), launcher.mid(1) + QStringList{program} + args);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace qgtest
