#pragma once
// One quillgate-cli command: its options, its arguments, its help and what it runs.
#include "cli/args.h"
#include "interchange/serverforms.h"
#include "model/users.h"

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
// The web server form named by option (--format, --server), when given; returns an exit code.
int readServerFormOption(const Args &a, const QString &option, std::optional<ServerForm> &form);
// The form a command writes and reads for site: --format when given, else the site's own.
int readSiteServerForm(const Args &a, const Record &site, ServerForm &form);
// Keeps the form of a site in the settings; returns an exit code.
int storeSiteServerForm(const Record &site, ServerForm form);

} // namespace qg::cli
