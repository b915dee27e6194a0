// `modhost validate` and the hidden `modhost __check` that runs one check in a child process, as
// commands of plain options; their command line is in cli/.
//
//   modhost validate LIB [--module N] [--include RE]... [--exclude RE]... [--jobs N] [--timeout S]
//                        [--seed S] [--json FILE|-] [--junit FILE|-] [--in-process] [--only-failed]
//   modhost validate --list [--json FILE|-]
//   modhost __check LIB NAME [--module N] [--seed S]
//
// Exit status of validate: 0 nothing failed, crashed or timed out; 1 something did; 2 a usage
// error (a bad pattern, no check selected); 3 the library cannot be loaded or has no such module;
// 6 a report file cannot be written.
#ifndef MODHOST_VALIDATE_VALIDATECOMMAND_H
#define MODHOST_VALIDATE_VALIDATECOMMAND_H

#include "validate/Runner.h"
#include "validate/checks/Checks.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace modhost::validate {

struct ValidateOptions {
    std::string library; // empty: not given (only --list goes without)
    int32_t module = 0;
    int32_t jobs = 1;
    float timeout = 30.0f;
    std::optional<uint64_t> seed; // none: a new one, printed
    std::vector<std::string> include, exclude;
    std::string json, junit; // empty: none; "-": standard output
    bool in_process = false, only_failed = false, list = false, memcheck = false;
};

// Runs the selected checks of `checks`, each in a child started by `child` (or lists them with
// --list); answers the exit status.
int validate(const ValidateOptions &o, const std::vector<Check> &checks, const ChildCommand &child, std::ostream &out,
             std::ostream &err);

// The child's side: runs the check `name` of `checks` and prints its result line; past
// `limit_seconds` (0: no limit) it ends itself, saying which call into the module had not returned.
int checkOne(const std::vector<Check> &checks, const std::string &name, const CheckContext &context,
             double limit_seconds, std::ostream &out, std::ostream &err);

} // namespace modhost::validate

#endif
