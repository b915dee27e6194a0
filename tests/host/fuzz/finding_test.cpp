// A fuzz session's ending as a finding, with an identity that shrinking leaves alone.
#include "fuzz/Finding.h"
#include "platform/ChildProcess.h"

#include <gmock/gmock.h>

#include <string>

using modhost::ChildResult;
using ::testing::StartsWith;

namespace {

// Builds by hand the ending of a child that exited by itself, so findingOf can be tried on it
// without running a process. Fields not set here keep their defaults.
ChildResult exited(int code, std::string err) {
    ChildResult r;
    r.ending = ChildResult::Ending::Exited;
    r.exit_code = code;
    r.err = std::move(err);
    return r;
}

// Each ending goes through findingOf and must give the expected identity, status and blame. A
// broken rule loses its numbers: "callback 14 names pin 7" becomes "callback N names pin N", so a
// shrunk session that names another pin is still the same finding. A signal's number stays, since
// it tells one crash from another.
TEST(FuzzFinding, EachEndingHasAnIdentityWithoutTheNumbersThatShrinkingChanges) {
    using modhost::harness::Status;
    // These two endings carry no exit status and no error text, so their identity can come only
    // from the ending itself and, for the first, the signal.
    ChildResult signalled;
    signalled.ending = ChildResult::Ending::Signalled;
    signalled.signal = 11;
    ChildResult timed_out;
    timed_out.ending = ChildResult::Ending::TimedOut;
    struct Case {
        ChildResult child;
        Status status;
        const char *identity; // "" for a clean session
        // Needed beside the status: a module's broken rule (exit status 4) and modhost's own
        // failures (2 and 5) are all Status::Failed, and only this flag tells whom to blame.
        bool modhost_failed;
    };
    // Exit status 1 occurs with several different reports, so the error text has to decide there.
    // What precedes the report's name, such as the process id in "==4242==ERROR: " or the position
    // "module.cpp:25:28: ", must not reach the identity. Where two module faults are printed, the
    // first names the finding.
    const Case cases[] = {
        {exited(0, ""), Status::Passed, "", false},
        {exited(0, "audio 13 => 0\n"), Status::Passed, "", false},
        {signalled, Status::Crashed, "crashed: signal 11", false},
        {timed_out, Status::TimedOut, "timed out", false},
        {exited(1, "==4242==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000 (pc 0x7f12 bp 0x1)\n"),
         Status::Crashed, "sanitizer: AddressSanitizer: SEGV", false},
        {exited(1, "=1=ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020 at pc 0x55\n"), Status::Crashed,
         "sanitizer: AddressSanitizer: heap-buffer-overflow", false},
        {exited(23, "==9==ERROR: LeakSanitizer: detected memory leaks\n"), Status::Crashed,
         "sanitizer: LeakSanitizer: detected memory leaks", false},
        {exited(1, "module.cpp:25:28: runtime error: store to null pointer of type 'int'\n"), Status::Crashed,
         "sanitizer: runtime error: store to null pointer of type 'int'", false},
        {exited(3, "Assertion failed: e->time_stamp == SampleClock(), file sdk/se_sdk2/SEModule_base, line 83\n"),
         Status::Crashed,
         "failed contract check: e->time_stamp == SampleClock(), file sdk/se_sdk2/SEModule_base, line 83", false},
        {exited(4, "modhost: module fault: callback 14 names pin 7, which the host does not hold\nmodhost: module "
                   "fault: another\n"),
         Status::Failed, "broke a rule: callback N names pin N, which the host does not hold", false},
        {exited(2, "<stdin>:3: error: unknown command 'frob' (try: help)\n"), Status::Failed,
         "modhost failed: it refused the session's script: unknown command 'frob' (try: help)", true},
        {exited(5, "modhost: out of memory\n"), Status::Failed, "modhost failed: it ran out of memory", true},
        // modhost's own statuses for a module's crash and abort, the same on every target.
        {exited(8, "modhost: the module crashed: signal 11 (SIGSEGV, a bad memory access)\n"), Status::Crashed,
         "crashed: signal 11 (SIGSEGV, a bad memory access)", false},
        {exited(8, "modhost: the module crashed: exception 0xc0000005 (access violation)\n"), Status::Crashed,
         "crashed: exception 0xc0000005 (access violation)", false},
        {exited(9, "modhost: the module ended the process with abort()\n"), Status::Crashed, "crashed: abort()", false},
    };
    for (const Case &c : cases) {
        const std::optional<modhost::fuzz::Finding> f = modhost::fuzz::findingOf(c.child);
        // Clean sessions are settled here: they have no finding to dereference below, and
        // StartsWith("") would match any identity.
        if (c.identity[0] == '\0') {
            EXPECT_FALSE(f) << c.child.err;
            continue;
        }
        // Asserted, not expected, because the lines below dereference f.
        ASSERT_TRUE(f) << c.identity;
        // Only the beginning is compared, so a row leaves open whether more text follows, as after
        // "SEGV".
        EXPECT_THAT(f->identity, StartsWith(c.identity));
        EXPECT_EQ(f->status, c.status) << c.identity;
        EXPECT_EQ(f->modhost_failed, c.modhost_failed) << c.identity;
    }
    // A hexadecimal number goes as a whole, letters included, but keeps its prefix: 0x7ffe3a
    // becomes 0xN. Digits that touch a letter are replaced too, so 4294967295x becomes Nx.
    EXPECT_EQ(modhost::fuzz::withoutNumbers("pin 12 at 0x7ffe3a, clock 4294967295x"), "pin N at 0xN, clock Nx");
}

} // namespace
