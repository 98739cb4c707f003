#pragma once
// What the test servers that check logins with their own PAM file share: one user in a
// pam_userdb list, the server started in a private mount namespace where that file lies over
// the system's /etc/pam.d/SERVICE (the system's files are never changed), and the wait until
// it accepts connections on its loopback port.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qgtest {

bool writeText(const QString &path, const QByteArray &text);
// Runs a tool to its end; output gets what it printed (and why it failed).
bool runTool(const QString &program, const QStringList &args, QString *output);

// Why a server with its own PAM file cannot run here (not root, no private mount namespace);
// empty when it can.
QString pamServerUnavailableReason(const QString &server);

// Writes dir/users (user -> password, as pam_userdb reads it) and the PAM file dir/pam with
// pamRules, in which "DB" stands for the user list's path. Empty on success, else why not.
QString writePamUserDb(const QString &dir, const QString &user, const QString &password, QByteArray pamRules);

// Starts program with args in a private mount namespace where pamFile lies over
// /etc/pam.d/service, then waits until 127.0.0.1:port accepts connections. Empty when it
// serves, else why not (with what the server printed).
QString startWithPamFile(QProcess &process, const QString &service, const QString &pamFile, const QString &program,
                         const QStringList &args, int port);

} // namespace qgtest
