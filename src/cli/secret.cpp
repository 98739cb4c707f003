/*
 * Reads a secret from a file, from standard input or from a prompt, and gives nullopt when it gets
 * none. A flag shared by both readers records that standard input has been used; readSecretFile()
 * checks it, while readSecretLine() only sets it, so a prompt can be repeated after a wrong
 * password.
 */
#include "cli/secret.h"
#include "cli/output.h"

#include <QFile>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace qg::cli {

namespace {
// Standard input holds one secret: a second "-" would read nothing and pass an empty secret on.
bool gStdinUsed = false;

// Both "pw\r\n" and "pw\n" give "pw", while "pw\n\n" keeps one newline as part of the secret.
QString dropOneNewline(QByteArray bytes)
{
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
    QString s = QString::fromUtf8(bytes);
    bytes.fill('\0');
    return s;
}
} // namespace

std::optional<QString> readSecretFile(const QString &path, QString *error)
{
    QFile f;
    if (path == QLatin1String("-")) {
        if (gStdinUsed) {
            if (error)
                *error = QStringLiteral("standard input can give only one secret; name a file for the others");
            return std::nullopt;
        }
        gStdinUsed = true;
        if (!f.open(STDIN_FILENO, QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read standard input: %1").arg(f.errorString());
            return std::nullopt;
        }
        return dropOneNewline(f.readAll());
    }
    f.setFileName(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return dropOneNewline(f.readAll());
}

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<QString> readSecretLine(const QString &prompt, bool allowNonTerminal)
{
    const bool tty = stdinIsTerminal();
    if (!tty && !allowNonTerminal)
        return std::nullopt;
    gStdinUsed = true;
    termios old{};
    if (tty) {
        // The prompt goes to standard error, so redirected standard output does not contain it.
        std::fputs(escapeControls(prompt).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        // The old settings are saved so that echo can be restored after reading. TCSAFLUSH also
        // throws away input typed before the prompt.
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        // Tells an empty line from the end of input: pressing Enter alone gives an empty secret,
        // while end of input at once gives nullopt.
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fputs("\n", stderr);
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString s = QString::fromUtf8(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return s;
}

} // namespace qg::cli
