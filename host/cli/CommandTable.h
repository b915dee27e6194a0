// CommandTable: modhost's commands, each one row (CommandLine.h), and the command line that picks
// one of them. To add a command: its options struct and function below cli/, a CommandLine for it
// in the file of its family here, and a row in modhostCommands().
#ifndef MODHOST_CLI_COMMANDTABLE_H
#define MODHOST_CLI_COMMANDTABLE_H

#include "cli/CommandLine.h"
#include "validate/ValidateCommand.h"

#include <vector>

namespace modhost {

// The rows, one a command, by family (SessionCommandLines.cpp, MeasureCommandLines.cpp,
// HarnessCommandLines.cpp).
CommandEntry infoEntry();
CommandEntry newEntry();
CommandEntry runEntry();
CommandEntry sessionsEntry();
CommandEntry renderEntry();
CommandEntry benchEntry();
CommandEntry responseEntry();
CommandEntry fuzzEntry();
// `checks` must outlive the command line; `child` is how the runner starts a check's child.
CommandEntry validateEntry(const std::vector<validate::Check> &checks, validate::ChildCommand child = {});
CommandEntry checkEntry(const std::vector<validate::Check> &checks);

// Every command of modhost, in the order `modhost --help` lists them.
std::vector<CommandEntry> modhostCommands();

// Whether the command that `argv` names hosts the module in this process (CommandEntry::hosts), so
// that a crash of the module must end the process with the status of one.
bool hostsModuleInProcess(const std::vector<CommandEntry> &table, int argc, const char *const *argv);

// Declares the commands of `table` on one command line named `description`, parses the call's
// arguments and runs the command given; answers its exit status (0 for --help, 2 for a usage
// error, 5 when modhost ran out of memory).
int runCommandTable(const std::string &description, const std::vector<CommandEntry> &table, const Invocation &call);

} // namespace modhost

#endif
