/*
 * Picks the one exit status of a run from everything that went wrong in it. Several conditions can
 * hold at once, so the order of the tests is the precedence: the first that applies decides.
 */
#include "harness/RunEnding.h"

#include "commands/ExitStatus.h"
#include "platform/ChildProcess.h"
#include "trace/TraceOutput.h"

#include <ostream>

namespace modhost::harness {

namespace {

constexpr int kExitRunFailed = 1; // a check failed, crashed or timed out; a finding was made

} // namespace

std::string writeProblem(const std::string &path) {
    return path == "-" ? "cannot write to standard output" + because(systemReason()) : cannotWrite("'" + path + "'");
}

bool reportFailed(const std::vector<ReportDocument> &documents, std::ostream &err) {
    for (const auto &[report, path] : documents) {
        if (!report->problem().empty()) {
            err << "modhost: cannot write " << describeOutput(path) << ": " << report->problem() << '\n';
            return true;
        }
    }
    return false;
}

int runEndingStatus(const RunEnd &end, std::ostream &out, std::ostream &err) {
    // Buffered output can fail only when it is flushed, so this must come before `out` is tested
    // below.
    out.flush();
    if (reportFailed(end.documents, err)) {
        return kExitOutput;
    }
    if (end.stopped_short) {
        return kExitInterrupted;
    }
    if (!out) {
        err << "modhost: " << writeProblem("-") << '\n';
        return kExitOutput;
    }
    // Asked anew here, so an interruption counts even when `end.interrupted` was not set.
    if (interruption() != 0) {
        return kExitInterrupted;
    }
    if (end.unwritten) {
        return kExitOutput;
    }
    if (end.interrupted) {
        return kExitInterrupted;
    }
    return end.failed ? kExitRunFailed : kExitOk;
}

} // namespace modhost::harness
