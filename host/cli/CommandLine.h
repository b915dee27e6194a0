// CommandLine: one modhost command on the command line. Each command below cli/ is a plain options
// struct and a function that checks its files and runs; its CommandLine declares its options on
// CLI11, keeps their texts, and when the command is given reads them into the struct (OptionChecks)
// and calls it. The commands themselves are listed once, in CommandTable.
#ifndef MODHOST_CLI_COMMANDLINE_H
#define MODHOST_CLI_COMMANDLINE_H

#include <CLI/CLI.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

// What a command is run with: the program's arguments and streams; `interactive` says that `in` is
// a terminal.
struct Invocation {
    int argc;
    const char *const *argv;
    std::istream &in;
    std::ostream &out;
    std::ostream &err;
    bool interactive;
};

class CommandLine {
  public:
    virtual ~CommandLine() = default;
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;
    // After parsing: whether this command was given.
    bool parsed() const { return m_command.parsed(); }
    // Reads the option texts into the command's options and runs it; answers the exit status.
    virtual int run(const Invocation &call) = 0;

  protected:
    explicit CommandLine(CLI::App &command) : m_command(command) {}
    CLI::App &m_command;
};

// Declares a command's options on its subcommand.
using CommandDeclaration = std::function<std::unique_ptr<CommandLine>(CLI::App &command)>;

// The declaration of a CommandLine made from its subcommand alone.
template <class Line> CommandDeclaration declareLine() {
    return [](CLI::App &command) { return std::make_unique<Line>(command); };
}

// Whether a command hosts the module in modhost's own process, where a crash or abort() of the
// module ends modhost with the status that says so (the others host it in children, or not at all).
enum class HostsModule { No, Yes, WithInProcessOption };

// One row of the table of commands.
struct CommandEntry {
    const char *name;
    const char *summary; // the line `modhost --help` shows
    bool hidden;         // a child modhost starts, not for people: not listed
    CommandDeclaration declare;
    HostsModule hosts = HostsModule::No;
};

// The option groups several commands share, declared once. `check` is the command's own
// (notEmpty or notAnOption).
CLI::Option *libraryArgument(CLI::App &command, std::string &library);
CLI::Option *moduleOption(CLI::App &command, std::string &text, const CLI::Validator &check);

} // namespace modhost

#endif
