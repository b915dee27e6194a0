// What a fuzz session's child process shows about the module, and how that child is started.
//
// A session runs in a child `modhost __sessions`, which runs it exactly as `modhost run LIB -
// --quiet --module N` does with its script on standard input, so that `modhost run` replays a
// written finding as the fuzzer ran it. Its ending is a finding when the module
//   crashed                 a signal, or on Windows an exception's exit status
//   failed a contract check "Assertion failed: ..." on standard error (the framework's checks)
//   set off a sanitizer     "ERROR: AddressSanitizer: <kind>", "runtime error: ..." (native build)
//   broke a rule            exit status 4, with the host's "module fault: ..." lines
//   timed out               it ran past the time limit, or one call into the module did (the
//                           child of `modhost __sessions` names it)
// A module's memory fault that broke the host's heap (a C library's heap check that aborted, a
// Windows heap that no longer validates at the end of the session) is the module's crash, not a
// failure of modhost's own.
// Each finding has an identity: two endings with the same identity show the same fault, however
// different the sessions. Numbers in it (pin indices, addresses, counts) are left out, so that
// shrinking a session keeps its identity; a contract check keeps its source line.
#ifndef MODHOST_FUZZ_FINDING_H
#define MODHOST_FUZZ_FINDING_H

#include "harness/Check.h"
#include "platform/ChildProcess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modhost::fuzz {

struct Finding {
    harness::Status status = harness::Status::Crashed; // crashed, failed or timed-out
    std::string identity;                              // "crashed: signal 11 (Segmentation fault)", ...
    // The session showed no fault of the module's but one of modhost's own (a script it refused,
    // memory it could not get); such a finding is reported, never shrunk.
    bool modhost_failed = false;
    // A timed-out finding of one call into the module that did not return (the identity names it).
    bool call_hung = false;
};

// What the child's ending shows, or nothing when the session ran clean.
std::optional<Finding> findingOf(const ChildResult &child);

// The child `modhost run` of one session of module `module` of `library`, its script on standard
// input; its trace goes to its standard output when shown.
enum class TraceShown { No, Yes };
ChildOptions sessionChild(const std::string &library, int32_t module, std::string script, double timeout_seconds,
                          TraceShown trace = TraceShown::No);

// The last `count` calls of a trace shown on a child's standard output (what else it wrote left out).
std::vector<std::string> traceTail(const std::string &out, std::size_t count = 20);

// The child of several sessions in a row (`modhost __sessions`), their scripts on standard input,
// each given `timeout_seconds`, and each call into the module `call_timeout_seconds` (0: no limit
// of its own). The fuzzer runs a session alone as such a child of one, read with sessionsOf.
ChildOptions sessionsChild(const std::string &library, int32_t module, const std::vector<std::string> &scripts,
                           double timeout_seconds, double call_timeout_seconds = 0.0,
                           TraceShown trace = TraceShown::No);

// The endings of the sessions such a child was given, as far as it got: each as the ending of a
// child of its own would read (its status, what it wrote on standard error), the one that ended
// the child with the child's own ending. Never empty: a child that got nowhere is its first
// session's ending.
std::vector<ChildResult> sessionsOf(const ChildResult &child, std::size_t count);

// `text` with every number in it written as N (0x... as 0xN), for identities.
std::string withoutNumbers(const std::string &text);

} // namespace modhost::fuzz

#endif
