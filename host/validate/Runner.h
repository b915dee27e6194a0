// Runner: picks checks by name and runs each in a child process of its own (or all in this one),
// turning how each ended into its outcome. It knows nothing of any particular check.
#ifndef MODHOST_VALIDATE_RUNNER_H
#define MODHOST_VALIDATE_RUNNER_H

#include "validate/checks/Checks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace modhost::validate {

// How a check's child is started: `program arguments... LIB NAME --module N --seed S`. modhost
// starts itself with `__check`; a test program can start itself with its own placeholder checks.
struct ChildCommand {
    std::string program;                                          // empty: this program
    std::vector<std::string> arguments{"__check"};                // before LIB NAME
    std::vector<std::pair<std::string, std::string>> environment; // added to the child's
};

struct RunSettings {
    std::string library;
    int32_t module = 0;
    uint64_t seed = 0;
    int jobs = 1;                  // children at once
    double timeout_seconds = 30.0; // for each child; 0: no limit
    bool in_process = false;       // every check in this process, in order: a crash ends the run
    bool memcheck = false;         // each child under valgrind's memcheck (Memcheck.h)
    ChildCommand child;
    // Hears now and then, while the checks run in children, the check whose result is awaited next
    // and how many results have been heard.
    std::function<void(const Check &awaited, std::size_t heard)> waiting;
};

struct CheckResult {
    const Check *check = nullptr;
    Outcome outcome;
    int64_t duration_ms = 0; // the child's whole life, from start to end
};

// Patterns no longer and no deeper than these are read; a longer or deeper one (which the regular
// expression reader would follow into a stack overflow) is refused before it is read.
constexpr std::size_t kPatternLengthLimit = 1024;
constexpr int kPatternDepthLimit = 32;
// What is wrong with a pattern's size or nesting, or an empty text.
std::string patternProblem(const std::string &pattern);

// The checks whose names match one of `include` (every check when it is empty) and none of
// `exclude`, in the order of `checks`. A pattern is an ECMAScript regular expression found
// anywhere in the name (^ and $ anchor it). Throws std::regex_error for a pattern that is none.
std::vector<const Check *> selectChecks(const std::vector<Check> &checks, const std::vector<std::string> &include,
                                        const std::vector<std::string> &exclude);

// Runs `checks`; `done` hears of each result in the order of `checks`, as soon as it and every one
// before it are known. Answers every result, in that order. An interrupted run (Interrupt.h) stops:
// only the results known by then are heard of and answered.
std::vector<CheckResult> runChecks(const std::vector<const Check *> &checks, const RunSettings &settings,
                                   const std::function<void(const CheckResult &result)> &done = {});

// The arguments of the child that runs `check`.
std::vector<std::string> childArguments(const RunSettings &settings, const Check &check);

} // namespace modhost::validate

#endif
