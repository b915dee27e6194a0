// RunEnding: how a run of many children (the validator's checks, the fuzzer's sessions) ends, the
// same for both: the reports' problems told, and the exit status picked from what the run saw.
#ifndef MODHOST_HARNESS_RUNENDING_H
#define MODHOST_HARNESS_RUNENDING_H

#include "harness/Report.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace modhost::harness {

// A report written besides the text one, and where it goes (a path, or "-" for standard output).
using ReportDocument = std::pair<const Reporter *, std::string>;

// "cannot write 'FILE': REASON" (or "to standard output") for the last failed system call.
std::string writeProblem(const std::string &path);

// Tells the first report that could not be written, on `err`; answers whether one could not.
bool reportFailed(const std::vector<ReportDocument> &documents, std::ostream &err);

// What a run saw, for its exit status.
struct RunEnd {
    std::vector<ReportDocument> documents;
    bool stopped_short = false; // an interruption left part of the run undone
    bool unwritten = false;     // a result of the run could not be written (a finding's script)
    bool interrupted = false;   // an interruption was seen when the run ended
    bool failed = false;        // a check failed, or a finding was made
};

// The exit status (commands/ExitStatus.h): 6 a report or standard output could not be written
// (told on `err`), 130 interrupted, 6 a result unwritten, 1 failed, else 0. Flushes `out` first.
int runEndingStatus(const RunEnd &end, std::ostream &out, std::ostream &err);

} // namespace modhost::harness

#endif
