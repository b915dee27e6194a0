// A validator check: one rule of the host protocol that a module library is held to, run against
// any library. Checks know nothing of how they are run (in a child process or in this one) or
// reported; the runner and the reporters know nothing of any check.
#ifndef MODHOST_VALIDATE_CHECK_H
#define MODHOST_VALIDATE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace modhost::harness {

enum class Status {
    Passed,
    Failed,   // a rule was broken: details say which, what was expected and what was seen
    Crashed,  // the child ended by a signal, an abort, a failed contract check or exit status 3
    TimedOut, // the child ran past the time limit and was ended
    Skipped,  // the check cannot run here; details say why
    Warning   // the rule held, but something is worth a look (a slow scan)
};
const char *statusName(Status status); // "passed", "failed", "crashed", "timed-out", ...
bool statusFromName(const std::string &name, Status &status);

struct Outcome {
    Status status = Status::Passed;
    std::string details;                 // empty for a pass
    std::vector<std::string> trace_tail; // the last calls before the failure, formatted as in the trace
};

// What a check is run with.
struct CheckContext {
    std::string library; // path of the module library
    int32_t module = 0;  // index of the module in the library
    uint64_t seed = 0;   // every random choice comes from it
};

struct Check {
    const char *name;        // "group.name", e.g. "records.audio"
    const char *description; // the rule, in the words a module author reads
    Outcome (*run)(const CheckContext &context);
};

} // namespace modhost::harness

#endif
