// modhost's command line: its subcommands, options and help, the top of the host.
#ifndef MODHOST_CLI_MODHOSTCLI_H
#define MODHOST_CLI_MODHOSTCLI_H

#include "commands/ExitStatus.h"

#include <iosfwd>

namespace modhost {

// The whole program; `interactive` says that `in` is a terminal (then `run` prompts).
int modhostMain(int argc, const char *const *argv, std::istream &in, std::ostream &out, std::ostream &err,
                bool interactive);

// Whether the command line names a command that hosts the module in this process (the table's
// CommandEntry::hosts), so that a crash of the module must end the process with the status of one.
bool modhostHostsModule(int argc, const char *const *argv);

} // namespace modhost

#endif
