// The command line of the validator: `modhost validate` and the hidden `modhost __check` that
// runs one check in a child process. modhostMain makes one ValidateCommands on its CLI::App before
// parsing and, when parsed() says one of them was given, answers run().
//
//   modhost validate LIB [--module N] [--include RE]... [--exclude RE]... [--jobs N] [--timeout S]
//                        [--seed S] [--json FILE|-] [--junit FILE|-] [--in-process] [--only-failed]
//   modhost validate --list [--json FILE|-]
//   modhost __check LIB NAME [--module N] [--seed S]
//
// Exit status of validate: 0 nothing failed, crashed or timed out; 1 something did; 2 a usage
// error (a bad pattern, no check selected); 3 the library cannot be loaded or has no such module;
// 6 a report file cannot be written.
#ifndef MODHOST_VALIDATE_VALIDATECLI_H
#define MODHOST_VALIDATE_VALIDATECLI_H

#include "validate/Runner.h"
#include "validate/checks/Checks.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace CLI {
class App;
}

namespace modhost::validate {

class ValidateCommands {
  public:
    // Adds both subcommands to `app`. `checks` is what they run (allChecks() in modhost) and must
    // outlive this object; `child` is how the runner starts a check's child.
    explicit ValidateCommands(CLI::App &app, const std::vector<Check> &checks = allChecks(), ChildCommand child = {});
    ~ValidateCommands();
    ValidateCommands(const ValidateCommands &) = delete;
    ValidateCommands &operator=(const ValidateCommands &) = delete;

    // After app.parse(): whether `validate` or `__check` was given.
    bool parsed() const;
    // Runs the one that was given; answers the exit status.
    int run(std::ostream &out, std::ostream &err);

  private:
    struct Options;
    int validate(std::ostream &out, std::ostream &err);
    int list(std::ostream &out, std::ostream &err);
    int check(std::ostream &out, std::ostream &err);

    const std::vector<Check> &m_checks;
    ChildCommand m_child;
    std::unique_ptr<Options> m_options;
};

} // namespace modhost::validate

#endif
