/*
 * Translates between Status values and their words through a single table, so that both directions
 * agree; a new status needs a row there.
 */
#include "harness/Check.h"

namespace modhost::harness {

namespace {

struct StatusName {
    Status status;
    const char *name;
};

constexpr StatusName kNames[] = {{Status::Passed, "passed"},   {Status::Failed, "failed"},
                                 {Status::Crashed, "crashed"}, {Status::TimedOut, "timed-out"},
                                 {Status::Skipped, "skipped"}, {Status::Warning, "warning"}};

} // namespace

const char *statusName(Status status) {
    for (const StatusName &n : kNames) {
        if (n.status == status) {
            return n.name;
        }
    }
    // Reached for a value without a row; statusFromName() does not accept this word.
    return "unknown";
}

// The match is exact, and `status` is left untouched when it fails.
bool statusFromName(const std::string &name, Status &status) {
    for (const StatusName &n : kNames) {
        if (name == n.name) {
            status = n.status;
            return true;
        }
    }
    return false;
}

} // namespace modhost::harness
