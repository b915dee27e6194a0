#include "fuzz/Finding.h"

#include "probes/HeapCheck.h"
#include "probes/Memcheck.h"

#include "commands/ExitStatus.h"
#include "fuzz/SessionsCommand.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace modhost::fuzz {

namespace {

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The rest of the first line of `err` holding `marker`, after it, or nothing.
std::optional<std::string> after(const std::vector<std::string> &err, const std::string &marker) {
    for (const std::string &line : err) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) {
            return line.substr(at + marker.size());
        }
    }
    return std::nullopt;
}

// "SEGV" from "SEGV on unknown address 0x000000000000 (pc ...)", the rest of a sanitizer's
// "ERROR: AddressSanitizer: " line.
std::string sanitizerKind(const std::string &rest) {
    std::size_t end = rest.size();
    for (const char *stop : {" on ", " (", ":"}) {
        end = std::min(end, rest.find(stop));
    }
    return rest.substr(0, end);
}

#if defined(_WIN32)
// The status of a process that Windows' heap checks ended.
constexpr uint32_t kHeapCorruptionStatus = 0xC0000374u;

// How a Windows process ended by an exception (or by abort(), 3) reads.
std::optional<std::string> windowsCrash(int code) {
    const uint32_t u = static_cast<uint32_t>(code);
    static const struct {
        uint32_t code;
        const char *meaning;
    } kCodes[] = {{3, "abort()"},
                  {0xC0000005u, "access violation"},
                  {0xC00000FDu, "stack overflow"},
                  {0xC0000409u, "stack buffer overrun or fail-fast"},
                  {0xC000001Du, "illegal instruction"},
                  {0xC0000094u, "integer division by zero"},
                  {kHeapCorruptionStatus, "heap corruption"}};
    if (u != 3 && u < 0x80000000u) {
        return std::nullopt;
    }
    char text[64];
    std::snprintf(text, sizeof text, u == 3 ? "exit status %u" : "exit status 0x%08x", static_cast<unsigned>(u));
    std::string out = text;
    for (const auto &c : kCodes) {
        if (c.code == u) {
            out += std::string(" (") + c.meaning + ")";
        }
    }
    return out;
}
#endif

// The C library's words when its heap checks find the heap broken (glibc's, before it aborts).
bool heapCheckLine(const std::string &line) {
    static const char *const kStarts[] = {"malloc(): ",
                                          "free(): ",
                                          "realloc(): ",
                                          "munmap_chunk(): ",
                                          "malloc_consolidate(): ",
                                          "tcache_thread_shutdown(): ",
                                          "double free or corruption",
                                          "corrupted size vs. prev_size",
                                          "corrupted double-linked list"};
    const std::size_t old_style = line.find("*** Error in `"); // older glibc: "*** Error in `PROGRAM': free(): ..."
    const std::size_t from = old_style == std::string::npos ? 0 : line.find("': ", old_style);
    if (from == std::string::npos) {
        return false;
    }
    const std::string_view words = std::string_view(line).substr(from == 0 ? 0 : from + 3);
    return std::any_of(std::begin(kStarts), std::end(kStarts),
                       [&](const char *start) { return words.rfind(start, 0) == 0; });
}

// The process ended by an abort (the way a C library's heap check ends it).
bool aborted(const ChildResult &child) {
    return (child.ending == ChildResult::Ending::Exited && child.exit_code == kExitModuleAbort) ||
           (child.ending == ChildResult::Ending::Signalled && child.signal == SIGABRT);
}

const char kHeapBrokenIdentity[] = "crashed: the module's memory fault broke the host's heap";

Finding heapBroken() { return Finding{harness::Status::Crashed, kHeapBrokenIdentity, false}; }

// glibc writes what its heap checks found on the terminal rather than on standard error, unless
// told otherwise.
std::vector<std::pair<std::string, std::string>> heapCheckWords() { return {{"LIBC_FATAL_STDERR_", "1"}}; }

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Added to the time-outs of a child of many sessions: starting it, loading the library again.
constexpr double kDefaultSlack = 30.0;

Finding modhostFailed(std::string what) { return Finding{harness::Status::Failed, "modhost failed: " + what, true}; }

} // namespace

std::string withoutNumbers(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto hexDigit = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "0x") == 0 && i + 2 < text.size() && hexDigit(text[i + 2])) {
            i += 2;
            while (i < text.size() && hexDigit(text[i])) {
                ++i;
            }
            out += "0xN";
        } else if (digit(text[i])) {
            while (i < text.size() && digit(text[i])) {
                ++i;
            }
            out += 'N';
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::optional<Finding> findingOf(const ChildResult &child) {
    using Ending = ChildResult::Ending;
    using harness::Status;
    if (child.ending == Ending::NotStarted) {
        return modhostFailed("the session's child could not be started: " + child.problem);
    }
    const std::vector<std::string> err = linesOf(child.err);
    if (child.ending == Ending::TimedOut) {
        if (const auto rest = after(err, kCallHangMark)) {
            return Finding{Status::TimedOut,
                           "timed out: the module's " + rest->substr(0, rest->find(kCallHangEnd)) +
                               " call did not return",
                           false, true};
        }
        return Finding{Status::TimedOut, "timed out", false};
    }
    for (const std::string sanitizer : {"AddressSanitizer", "LeakSanitizer"}) {
        if (const auto rest = after(err, "ERROR: " + sanitizer + ": ")) {
            return Finding{Status::Crashed, "sanitizer: " + sanitizer + ": " + withoutNumbers(sanitizerKind(*rest)),
                           false};
        }
    }
    if (const auto rest = after(err, "runtime error: ")) {
        return Finding{Status::Crashed, "sanitizer: runtime error: " + withoutNumbers(*rest), false};
    }
    if (after(err, kHeapBrokenMessage) || (aborted(child) && std::any_of(err.begin(), err.end(), heapCheckLine))) {
        return heapBroken();
    }
    if (const auto rest = after(err, "Assertion failed: ")) {
        return Finding{Status::Crashed, "failed contract check: " + *rest, false};
    }
    if (child.ending == Ending::Signalled) {
        return Finding{Status::Crashed, "crashed: " + child.describe(), false};
    }
#if defined(_WIN32)
    if (static_cast<uint32_t>(child.exit_code) == kHeapCorruptionStatus) {
        return heapBroken();
    }
    if (const auto crash = windowsCrash(child.exit_code)) {
        return Finding{Status::Crashed, "crashed: " + *crash, false};
    }
#endif
    switch (child.exit_code) {
    case kExitOk: return std::nullopt;
    case kExitModuleFault: {
        const auto fault = after(err, "modhost: module fault: ");
        return Finding{Status::Failed,
                       "broke a rule: " + (fault ? withoutNumbers(*fault) : std::string("(no message)")), false};
    }
    case kExitExpectFailed: return Finding{Status::Failed, "an expect failed", false};
    case kExitLoad: return Finding{Status::Failed, "the library could not be loaded again", false};
    case kExitUsage: {
        const auto problem = after(err, ": error: ");
        return modhostFailed("it refused the session's script: " + (problem ? *problem : child.err));
    }
    case kExitOutOfMemory: return modhostFailed("it ran out of memory");
    case kExitModuleCrash: {
        const auto crash = after(err, "modhost: the module crashed: ");
        return Finding{Status::Crashed, "crashed: " + (crash ? *crash : std::string("(no message)")), false};
    }
    case kExitModuleAbort: return Finding{Status::Crashed, "crashed: abort()", false};
    case kMemcheckErrorStatus: {
        const std::string error = memcheckError(child.err);
        return Finding{Status::Crashed,
                       "memcheck: " + (error.empty() ? std::string("a memory error") : withoutNumbers(error)), false};
    }
    default: return modhostFailed("the session ended with " + child.describe());
    }
}

ChildOptions sessionChild(const std::string &library, int32_t module, std::string script, double timeout_seconds,
                          TraceShown trace) {
    ChildOptions options;
    options.environment = heapCheckWords();
    options.arguments = {"run", library, "-", "--module", std::to_string(module)};
    if (trace == TraceShown::No) {
        options.arguments.insert(options.arguments.begin() + 3, "--quiet");
    } else {
        options.keep_output_end = true; // the calls before the end are the ones that matter
    }
    options.input = std::move(script);
    options.timeout_seconds = timeout_seconds;
    return options;
}

std::vector<std::string> traceTail(const std::string &out, std::size_t count) {
    // A trace line is a call, "host -> audio   DM_OPEN ...", or a callback, "audio   -> host  ...",
    // indented two spaces a level.
    const auto isCall = [](std::string_view line) {
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        return line.rfind("host -> ", 0) == 0 || line.find(" -> host  ") != std::string_view::npos;
    };
    std::vector<std::string> tail;
    std::size_t end = out.size();
    while (end > 0 && tail.size() < count) {
        const std::size_t start = out.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string_view line(out.data() + from, end - from);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (isCall(line)) {
            tail.emplace_back(line);
        }
        if (start == std::string::npos) {
            break;
        }
        end = start;
    }
    std::reverse(tail.begin(), tail.end());
    return tail;
}

ChildOptions sessionsChild(const std::string &library, int32_t module, const std::vector<std::string> &scripts,
                           double timeout_seconds, double call_timeout_seconds, TraceShown trace) {
    ChildOptions options;
    options.environment = heapCheckWords();
    options.arguments = {"__sessions",           library,     "--module",
                         std::to_string(module), "--timeout", seconds(timeout_seconds)};
    if (call_timeout_seconds > 0) {
        options.arguments.insert(options.arguments.end(), {"--call-timeout", seconds(call_timeout_seconds)});
    }
    if (trace == TraceShown::Yes) {
        options.arguments.push_back("--trace");
        options.keep_output_end = true; // the calls before the end are the ones that matter
    }
    std::size_t size = 0;
    for (const std::string &s : scripts) {
        size += s.size() + kSessionSeparator.size() + 1;
    }
    options.input.reserve(size);
    for (const std::string &s : scripts) {
        options.input += s;
        options.input += kSessionSeparator;
        options.input += '\n';
    }
    // The child's own limit only backs up its watchdog, which ends it at the first session that
    // runs past its time.
    options.timeout_seconds = timeout_seconds * static_cast<double>(scripts.size()) + kDefaultSlack;
    options.output_limit = std::size_t{1} << 24;
    return options;
}

std::vector<ChildResult> sessionsOf(const ChildResult &child, std::size_t count) {
    std::vector<ChildResult> results;
    std::size_t at_out = 0, at_err = 0;
    while (results.size() < count) {
        const std::optional<SessionOutcome> outcome = nextSessionResult(child.out, at_out);
        if (!outcome) {
            break;
        }
        ChildResult r;
        r.ending = ChildResult::Ending::Exited;
        r.exit_code = outcome->status;
        r.seconds = outcome->seconds;
        const std::size_t end = child.err.find(kSessionEndMark, at_err);
        r.err = child.err.substr(at_err, end == std::string::npos ? std::string::npos : end - at_err);
        const std::size_t line_end = end == std::string::npos ? end : child.err.find('\n', end);
        at_err = line_end == std::string::npos ? child.err.size() : line_end + 1;
        results.push_back(std::move(r));
    }
    // A child that stopped by itself after a session's status, or ended cleanly, blames no one.
    const bool stopped_after = !results.empty() && child.ending == ChildResult::Ending::Exited &&
                               (child.exit_code == kExitOk || child.exit_code == results.back().exit_code);
    if (stopped_after) {
        return results;
    }
    ChildResult ended = child;
    ended.out.clear();
    ended.err = child.err.substr(std::min(at_err, child.err.size()));
    if (ended.ending == ChildResult::Ending::Exited && ended.exit_code == kSessionsTimedOutStatus) {
        ended.ending = ChildResult::Ending::TimedOut;
    }
    if (results.size() == count) {
        // It ended badly once every session had said how it ended: the last one's doing (a heap
        // it broke fails only when the host frees what it used).
        ended.err = results.back().err + ended.err;
        results.back() = std::move(ended);
    } else {
        results.push_back(std::move(ended));
    }
    return results;
}

} // namespace modhost::fuzz
