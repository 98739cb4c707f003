#pragma once
// One quillgate-cli command: its options, its arguments, its help and what it runs.
#include "cli/args.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>

namespace qg::cli {

class Session;

struct Command {
    const char *name;
    QSet<QString> valueOptions; // options that take the next argument
    QSet<QString> flagOptions;
    int minArgs; // positional arguments after the command name
    int maxArgs;
    std::function<int(Args &, Session &)> run;
    const char *help; // what `quillgate-cli COMMAND --help` prints
};

inline QSet<QString> optionSet(std::initializer_list<const char *> names) {
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QLatin1String(name));
    return set;
}

// The commands, by group.
QList<Command> fileCommands();
QList<Command> listingCommands();
QList<Command> siteCommands();
QList<Command> userCommands();
QList<Command> interchangeCommands();
QList<Command> uploadCommands();
QList<Command> deployCommands();

// Options a command takes more than once (sync's --site).
QSet<QString> repeatableOptions(const QString &command);
// The bcrypt cost from --cost N (4-17), else the settings' cost; returns an exit code.
int readCost(const Args &a, int &cost);

} // namespace qg::cli
