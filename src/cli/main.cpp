// quillgate-cli: scripting a Quillgate workspace from the shell with the desktop program's core.
// This file reads the global options and hands the rest to the command named; the commands
// themselves live in one file per group.
#include "cli/command.h"
#include "cli/output.h"
#include "cli/projectaccess.h"
#include "cli/session.h"

#include "model/clock.h"

#include <QCoreApplication>
#include <cstdio>

using namespace qg;
using namespace qg::cli;

namespace {

// The text goes out through fputs, so a percent sign needs no doubling; %COMMANDS% is a marker
// that usageText() replaces. Backslashes are escaped once for C++: the four in the note on
// listings print as two.
const char kUsage[] =
    "Usage: quillgate-cli [--password-file F] [--wait SECONDS] [--accept-changes] COMMAND ...\n"
    "       quillgate-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "%COMMANDS%"
    "\n"
    "OUT given as - is standard output. --cost N (4-17) is the bcrypt cost of new hashes; without\n"
    "it the cost set in the program's settings is used.\n"
    "\n"
    "The password of a protected FILE comes from --password-file F, else the environment variable\n"
    "QUILLGATE_PASSWORD, else a prompt without echo when standard input is a terminal. `new` protects\n"
    "the new file with that password when one is given. Secrets are never taken as plain arguments;\n"
    "a password file's content counts without one trailing newline.\n"
    "\n"
    "Sites are named by their exact name; the first in tree order wins. Listings are tab-separated;\n"
    "a backslash, tab, CR or LF inside a value is written as \\\\, \\t, \\r or \\n.\n"
    "\n"
    "Options for every command that opens FILE (before or after the command name):\n"
    "  --wait SECONDS    wait up to SECONDS (default 10) while another command or the window holds\n"
    "                    FILE locked; 0 fails at once. A command that changes FILE holds the lock\n"
    "                    from reading it to saving it, so parallel commands do not lose changes.\n"
    "  --accept-changes  save even when the file cannot hold a value as it is (a character outside\n"
    "                    Windows-1252 becomes '?', a text is cut to 255 characters); the values are\n"
    "                    named on standard error. Without it such a save fails and names them.\n"
    "                    Passwords are never changed: a password that cannot be stored is refused.\n"
    "\n"
    "A password that cannot be read from FILE is reported on standard error; htpasswd and upload\n"
    "refuse its site until the password is set again.\n"
    "\n"
    "Exit status: 0 success, 1 error (one line on standard error), 2 usage error, 3 differences\n"
    "found (verify, sync --dry-run).\n"
    "Run `quillgate-cli COMMAND --help` for one command.\n";

// The order of the groups is the order of the synopses in --help and of the search for a name,
// where the first match wins. The list is built anew on each call, so a reference into it must not
// outlive the caller's loop.
QList<Command> allCommands() {
    return fileCommands() + listingCommands() + siteCommands() + userCommands() + interchangeCommands() +
           uploadCommands() + deployCommands();
}

// The usage text with each command's synopsis (the lines of its help before the description).
QByteArray usageText() {
    QByteArray synopses;
    for (const Command &cmd : allCommands())
        for (const QByteArray &line : QByteArray(cmd.help).split('\n')) {
            // The description starts at the first line indented by exactly two spaces. A line
            // indented by six spaces is still taken as a continuation of the synopsis. The size
            // test keeps line[2] within the line.
            if (line.startsWith("  ") && line.size() > 2 && line[2] != ' ')
                break;
            synopses += "  " + line + '\n';
        }
    return QByteArray(kUsage).replace("%COMMANDS%", synopses);
}

// Returns null for an unknown name, which the help command turns into a usage error. The pointer
// is used after the temporary list is gone, so a command's help must be text that lives on without
// it, such as a string literal.
const char *commandHelp(const QString &name) {
    for (const Command &cmd : allCommands())
        if (name == QLatin1String(cmd.name))
            return cmd.help;
    return nullptr;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillgate"));
    QStringList args = app.arguments().mid(1);
    // For tests only: pins "today" (YYYY-MM-DD) so expiry can be checked on any day.
    if (const QDate today = QDate::fromString(qEnvironmentVariable("QUILLGATE_TEST_TODAY"), Qt::ISODate);
        today.isValid())
        Clock::setNowForTesting([today] { return QDateTime(today, QTime(12, 0)); });

    QString passwordFile;
    ProjectAccessOptions accessOptions;
    // Has to run before the loop below, which would reject --wait and --accept-changes as unknown.
    // It also takes them from behind the command name, so the command's own parser does not meet
    // them unless they follow a "--".
    if (const QString bad = takeProjectAccessOptions(args, accessOptions); !bad.isEmpty())
        return usage(bad);
    // Global options stand before the command.
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
            std::fputs(usageText().constData(), stdout);
            return kExitOk;
        }
        if (opt == QLatin1String("--version")) {
            std::fputs("quillgate-cli " QG_VERSION "\n", stdout);
            return kExitOk;
        }
        if (opt == QLatin1String("--password-file")) {
            if (args.isEmpty())
                return usage(QStringLiteral("--password-file needs a value"));
            // The next argument is taken whatever it looks like, so "--password-file -" works and
            // reads the password from standard input. When the option is repeated, the last one
            // counts.
            passwordFile = args.takeFirst();
        } else if (opt.startsWith(QLatin1String("--password-file="))) {
            // 16 is the length of "--password-file=", so "--password-file=pw.txt" leaves "pw.txt".
            passwordFile = opt.mid(16);
        } else {
            return usage(QStringLiteral("unknown option %1").arg(opt));
        }
    }
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString name = args.takeFirst();
    if (name == QLatin1String("help")) {
        // A null help text makes an empty QByteArray, which marks the name as unknown. The full
        // usage text is not empty, so the error below calls args.first() only when a name was
        // given.
        const QByteArray text = args.isEmpty() ? usageText() : QByteArray(commandHelp(args.first()));
        if (text.isEmpty())
            return usage(QStringLiteral("unknown command %1").arg(args.first()));
        std::fputs(text.constData(), stdout);
        return kExitOk;
    }
    for (const Command &cmd : allCommands()) {
        if (name != QLatin1String(cmd.name))
            continue;
        // Looked for before parsing, so "COMMAND --help" works without the arguments the command
        // otherwise requires.
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            std::fputs(commandHelp(name), stdout);
            return kExitOk;
        }
        Args parsed;
        QSet<QString> values = cmd.valueOptions;
        if (!parsed.parse(args, values, cmd.flagOptions, repeatableOptions(name)))
            return usage(QStringLiteral("%1: %2").arg(name, parsed.error()));
        const int n = int(parsed.positional().size());
        if (n < cmd.minArgs || n > cmd.maxArgs)
            return usage(QStringLiteral("%1: wrong number of arguments\n%2")
                             .arg(name, QString::fromLatin1(commandHelp(name)).trimmed()));
        // Built only after the options and the argument count have passed, so these usage errors
        // end before a project file is opened. The last argument tells the session whether the
        // command needs the lock beyond reading.
        Session session(passwordFile, accessOptions, commandChangesProject(name));
        const int rc = cmd.run(parsed, session);
        // The stream buffers, so the listing is pushed out before the session is destroyed and the
        // exit status returned.
        out().flush();
        return rc;
    }
    return usage(QStringLiteral("unknown command %1").arg(name));
}
