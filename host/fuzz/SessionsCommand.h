// `modhost __sessions LIB --module N --timeout S [--call-timeout C] [--trace]`: the fuzzer's child
// that runs many sessions in a row, each from a freshly loaded library and a fresh pair of
// instances exactly as `modhost run LIB - --quiet` makes them (`--trace`: as `modhost run LIB -`,
// its trace on standard output), so that one process start serves many sessions.
//
// Standard input holds the sessions' scripts, each ended by the separator line. After each session
// the child writes a result line to standard output and an end line to standard error, so that the
// parent can split what the session wrote there from what the next one writes. The child stops at
// the first session that crashes it, that the module crashed or aborted (the process may no longer
// be sound) or that runs past its time limit (the child then ends with kSessionsTimedOutStatus).
// A call into the module that has not returned after the call time-out ends the child the same
// way, first naming the call on standard error (kCallHangMark), and with the trace shown also
// writing its trace line, for the parent to report the hang at once and by its call.
#ifndef MODHOST_FUZZ_SESSIONSCOMMAND_H
#define MODHOST_FUZZ_SESSIONSCOMMAND_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace modhost {

// Generated scripts are printable text: a line with a control character in it is never one of theirs.
inline const std::string kSessionSeparator = "\x01modhost next session";
// "\x01modhost session K STATUS SECONDS" on standard output, "\x01modhost session K ended" on
// standard error.
inline const std::string kSessionResultMark = "\x01modhost session ";
inline const std::string kSessionEndMark = "\x01modhost session end"; // then the end of the line
// The child's exit status when a session or one of its calls ran past its time limit.
constexpr int kSessionsTimedOutStatus = 97;
// "modhost: the module hung: its NAME call did not return within S s: TRACE LINE" on standard
// error, NAME as the trace names the call ("process", "DM_OPEN", "opcode 500", ...).
inline const std::string kCallHangMark = "modhost: the module hung: its ";
inline const std::string kCallHangEnd = " call did not return within ";

struct SessionsOptions {
    std::string library;
    int32_t module = 0;
    double timeout_seconds = 0.0;      // for each session; 0: none
    double call_timeout_seconds = 0.0; // for each call the host makes into the module; 0: none
    bool trace = false;                // each session's trace on standard output
};

// Runs every session of `in`; answers 0, or the status of a session that stopped the child.
int runSessions(const SessionsOptions &o, std::istream &in, std::ostream &out, std::ostream &err);

struct SessionOutcome {
    int status = 0;
    double seconds = 0.0;
};

// One result line of the child's standard output, from `at` on; advances `at` past it. Nothing
// once there is none.
std::optional<SessionOutcome> nextSessionResult(const std::string &out, std::size_t &at);

} // namespace modhost

#endif
