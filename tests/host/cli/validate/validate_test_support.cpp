/*
 * Supplies placeholder checks that end in each way a validator must tell apart, and runs the real
 * command table over them with output captured in strings. The same table of checks goes to both
 * the validate and the check command, so a name selected by a run can be found again in a child.
 * Checks in separate processes share nothing but small files in the test output directory, used
 * for meeting each other and for leaving a pid. Their paths are fixed, so a test must remove old
 * files before it relies on them.
 */
#include "validate_test_support.h"

#include "cli/CommandTable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace validate_test {

using modhost::harness::Check;
using modhost::harness::CheckContext;
using modhost::harness::Outcome;
using modhost::harness::Status;

namespace {

bool exists(const std::string &path) { return static_cast<bool>(std::ifstream(path)); }

// Announces itself and waits for the other one of the pair.
Outcome rendezvous(char mine, char theirs) {
    // The file is written before the waiting starts, since otherwise both sides would wait for
    // each other in vain. The temporary stream closes at the end of the statement, so the file is
    // complete by then.
    std::ofstream(rendezvousFile(mine)) << "here\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (exists(rendezvousFile(theirs))) {
            return outcome(Status::Passed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached after 60 seconds without the partner, as happens when the pair runs one after the
    // other.
    return outcome(Status::Failed, std::string("the other check of the pair never ran alongside: ") +
                                       rendezvousFile(theirs) + " did not appear");
}

long processId() {
#if defined(_WIN32)
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

// Runs as an exit handler, where calling exit() again is undefined. _Exit ends the process at once
// and replaces the status with 5.
void endWithFive() { std::_Exit(5); }

// The order matters: reports are expected to follow it, and tests rely on test.hangs standing
// before test.passes and test.segfaults after test.fails.
const std::vector<Check> kChecks = {
    {"test.rendezvous-a", "runs alongside test.rendezvous-b",
     [](const CheckContext &) { return rendezvous('a', 'b'); }},
    {"test.rendezvous-b", "runs alongside test.rendezvous-a",
     [](const CheckContext &) { return rendezvous('b', 'a'); }},
    {"test.hangs", "never returns",
     [](const CheckContext &) -> Outcome {
         // The stream is closed before the loop begins, so the pid is on disk however abruptly the
         // process ends.
         std::ofstream(hangPidFile()) << processId() << '\n';
         while (true) {
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
     }},
    {"test.passes", "always holds", [](const CheckContext &) { return outcome(Status::Passed); }},
    {"test.fails", "never holds",
     [](const CheckContext &) {
         return outcome(Status::Failed, "the answer must be 1\nexpected 1, saw 2",
                        {"host -> audio   DM_OPEN  => 0", "audio   -> host  GAM_GET_PIN_VALUE pin=1  => 2"});
     }},
    {"test.skips", "cannot run here",
     [](const CheckContext &) { return outcome(Status::Skipped, "needs a platform this is not"); }},
    {"test.warns", "holds, slowly", [](const CheckContext &) { return outcome(Status::Warning, "slow: 150 ms"); }},
    {"test.throws", "ends in an exception",
     [](const CheckContext &) -> Outcome { throw std::runtime_error("placeholder trouble"); }},
    {"test.context", "tells what it was run with",
     [](const CheckContext &c) {
         return outcome(Status::Warning, "library=" + c.library + " module=" + std::to_string(c.module) +
                                             " seed=" + std::to_string(c.seed));
     }},
    {"test.noisy", "writes to both streams, then holds",
     [](const CheckContext &) {
         // The second line lacks the last letter of the result prefix and must not be taken for a
         // result. The text then stops without a line break, so the real result line has to start
         // on a line of its own to be recognised.
         std::printf("a line of a module's own\nmodhost-check-resul almost a result\nhalf a line");
         std::fprintf(stderr, "noise on standard error\n");
         return outcome(Status::Passed);
     }},
    {"test.fakes-result", "prints a result line of its own",
     [](const CheckContext &) {
         // Together with the real result this makes two result lines, so neither is believed and
         // the check counts as crashed.
         std::printf("modhost-check-result {\"status\":\"passed\"}\n");
         return outcome(Status::Failed, "the real result");
     }},
    {"test.aborts", "aborts",
     [](const CheckContext &) -> Outcome {
         std::fprintf(stderr, "placeholder check: about to abort\n");
         // abort() need not flush open streams, so the message is pushed out first.
         std::fflush(stderr);
         std::abort();
     }},
    {"test.segfaults", "writes through a null pointer",
     [](const CheckContext &) {
         // Being volatile, the address is unknown to the compiler, which could otherwise drop or
         // change a write through a constant null pointer.
         volatile uintptr_t address = 0;
         *reinterpret_cast<volatile int *>(address) = 1;
         return outcome(Status::Passed);
     }},
    {"test.exits-silently", "ends its process before reporting", [](const CheckContext &) -> Outcome { std::exit(0); }},
    {"test.fails-at-exit", "holds, then its process ends badly",
     [](const CheckContext &) {
         // The handler runs only when the process exits, after this check has returned Passed. The
         // result line and the exit status then contradict each other.
         std::atexit(endWithFive);
         return outcome(Status::Passed);
     }},
};

} // namespace

const std::vector<Check> &placeholderChecks() { return kChecks; }

Outcome outcome(Status status, std::string details, std::vector<std::string> tail) {
    Outcome o;
    o.status = status;
    o.details = std::move(details);
    o.trace_tail = std::move(tail);
    return o;
}

// Only a normal exit is described; the signal and the time keep their defaults.
modhost::ChildResult exited(int code, std::string out, std::string err) {
    modhost::ChildResult r;
    r.ending = modhost::ChildResult::Ending::Exited;
    r.exit_code = code;
    r.out = std::move(out);
    r.err = std::move(err);
    return r;
}

// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string,
// which callers notice when they parse it.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CliRun runValidate(const std::vector<std::string> &args) {
    std::ostringstream out, err;
    const int status = validateCli(args, out, err);
    return {status, out.str(), err.str()};
}

std::string hangPidFile() { return std::string(TEXTSTASH_TEST_OUTPUT) + "/validate_hang.pid"; }

std::string rendezvousFile(char which) { return std::string(TEXTSTASH_TEST_OUTPUT) + "/validate_rendezvous_" + which; }

int validateCli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    // Holds pointers into the strings of args, which outlive the call. The first entry takes the
    // place of the program name.
    std::vector<const char *> argv{"modhost"};
    for (const std::string &a : args) {
        argv.push_back(a.c_str());
    }
    std::istringstream in;
    return modhost::runCommandTable(
        "validate tests", {modhost::validateEntry(placeholderChecks()), modhost::checkEntry(placeholderChecks())},
        {static_cast<int>(argv.size()), argv.data(), in, out, err, false});
}

} // namespace validate_test
