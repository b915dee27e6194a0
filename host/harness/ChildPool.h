// ChildPool: many child processes run side by side, at most so many at once, their endings handed
// back in the order the jobs were given. The validator runs each check in one, the fuzzer each
// session; a module that crashes or hangs ends only its own child.
#ifndef MODHOST_VALIDATE_CHILDPOOL_H
#define MODHOST_VALIDATE_CHILDPOOL_H

#include "platform/ChildProcess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace modhost::harness {

struct ChildJob {
    std::string program;
    ChildOptions options; // its time limit included
};

// Runs every job, at most `parallel` (at least 1) at once. `done(index, result)` hears of each job
// in the order of `jobs`, as soon as it and every job before it have ended; a job that could not
// be started is heard of with its NotStarted result. Answers false when the run was interrupted
// (see endChildrenOnInterrupt): the children still running are ended and the jobs not yet heard
// of never are. `waiting(index)`, when given, hears every few milliseconds which job the run waits
// for to be heard of next (for a progress line). `stop()`, when given, is asked as often and after
// each job heard of: once it answers true the run ends as an interrupted one does (the children
// still running are ended, the jobs not yet heard of never are), and answers true.
bool runChildren(const std::vector<ChildJob> &jobs, int parallel,
                 const std::function<void(std::size_t index, const ChildResult &result)> &done,
                 const std::function<void(std::size_t index)> &waiting = nullptr,
                 const std::function<bool()> &stop = nullptr);

// Children side by side by default: one a core.
int defaultJobs();
// A seed for a run that names none; printed by the caller so that the run can be repeated.
uint64_t randomSeed();

} // namespace modhost::harness

#endif
