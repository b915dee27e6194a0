/*
 * Carries a check's outcome from a child process to the runner as one line of JSON, and judges how
 * the child ended. The child's side turns an Outcome into the prefixed line. The runner's side
 * takes the finished child's captured output and first settles endings other than an exit, then
 * gathers the prefixed lines, parses the single one it accepts and looks at the exit status last.
 * The reported outcome stands only when all of these steps agree; otherwise an outcome is built
 * here, and for a child that did start it quotes the tail of its standard error.
 */
#include "harness/ResultLine.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

namespace modhost::harness {

// The indent of -1 keeps the dump on one line, and JSON escapes line breaks inside strings, so
// details of several lines still travel as a single result line.
std::string formatResultLine(const Outcome &outcome) {
    nlohmann::ordered_json o;
    o["status"] = statusName(outcome.status);
    o["details"] = outcome.details;
    o["trace_tail"] = outcome.trace_tail;
    // A check may quote bytes a module wrote that are no UTF-8; they travel as U+FFFD rather than
    // end the child with an exception.
    return kResultLinePrefix + o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string tailOf(const std::string &text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // With 5000 bytes and a limit of 4096 the cut falls at 904. A newline at 1000 is 96 bytes
    // further, less than 1024, so the text starts at 1001 and the note says 1001 bytes. Were the
    // next newline at 2500, the cut would stay at 904, within a line.
    std::size_t start = text.size() - limit;
    // Start at a line when one begins in the first quarter of what is kept.
    const std::size_t newline = text.find('\n', start);
    if (newline != std::string::npos && newline - start < limit / 4) {
        start = newline + 1;
    }
    // The note comes on top of the limit, so the returned text can be slightly longer than
    // `limit`.
    return "[... " + std::to_string(start) + " bytes before]\n" + text.substr(start);
}

namespace {

// The lines of a child's standard output that begin with the prefix (a line may end in \r\n on
// Windows).
std::vector<std::string> resultLines(const std::string &out) {
    std::vector<std::string> lines;
    const std::size_t prefix = std::strlen(kResultLinePrefix);
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // A last line without a newline still counts: a child may end before writing one.
        if (end == std::string::npos) {
            end = out.size();
        }
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A line shorter than the prefix compares unequal, so it needs no length check. Other
        // output of the child is skipped.
        if (line.compare(0, prefix, kResultLinePrefix) == 0) {
            lines.push_back(line.substr(prefix));
        }
        start = end + 1;
    }
    return lines;
}

// "exit status 3", with what the code means where the platform gives it one.
std::string exitDescription(int code) {
#if defined(_WIN32)
    // The codes from 0x80000000 up are negative as an int; the table is compared with the unsigned
    // form.
    const uint32_t u = static_cast<uint32_t>(code);
    static const struct {
        uint32_t code;
        const char *meaning;
    } kCodes[] = {{3, "abort() or a failed assertion"}, {0xC0000005u, "access violation"},
                  {0xC00000FDu, "stack overflow"},      {0xC0000409u, "stack buffer overrun or fail-fast"},
                  {0xC000001Du, "illegal instruction"}, {0xC0000094u, "integer division by zero"},
                  {0xC0000374u, "heap corruption"},     {0xC0000096u, "privileged instruction"},
                  {0x80000003u, "breakpoint"}};
    char text[96];
    // Large codes are shown in hex, as in "exit status 0xc0000005 (access violation)", small ones
    // in decimal.
    if (u >= 0x80000000u) {
        std::snprintf(text, sizeof text, "exit status 0x%08x", static_cast<unsigned>(u));
    } else {
        std::snprintf(text, sizeof text, "exit status %d", code);
    }
    std::string out = text;
    for (const auto &c : kCodes) {
        if (c.code == u) {
            out += std::string(" (") + c.meaning + ")";
        }
    }
    return out;
#else
    return "exit status " + std::to_string(code);
#endif
}

// Builds the outcome for a child whose own report is missing or does not stand. The trace tail
// stays empty; a caller that has one adds it.
Outcome withStandardError(Status status, std::string what, const ChildResult &child) {
    Outcome o;
    o.status = status;
    o.details = std::move(what);
    if (!child.err.empty()) {
        // Lines a Windows child wrote end in \r\n.
        std::string err;
        err.reserve(child.err.size());
        for (std::size_t i = 0; i < child.err.size(); ++i) {
            // Only a \r directly before a \n is dropped; a lone one is kept. This runs before
            // tailOf(), so the limit counts the bytes that are kept.
            if (!(child.err[i] == '\r' && i + 1 < child.err.size() && child.err[i + 1] == '\n')) {
                err.push_back(child.err[i]);
            }
        }
        o.details += "\nstandard error:\n" + tailOf(err);
        if (o.details.back() == '\n') {
            o.details.pop_back();
        }
    }
    return o;
}

// Fills `outcome` while it checks, so after a false answer it may be partly filled and only
// `problem` is to be used. The status is required; details and trace_tail may be absent, but must
// have the right type when present.
bool readResult(const std::string &json, Outcome &outcome, std::string &problem) {
    // The last argument turns parse exceptions off: malformed text gives a discarded value, tested
    // next.
    const nlohmann::json o = nlohmann::json::parse(json, nullptr, false);
    if (o.is_discarded() || !o.is_object()) {
        problem = "it is no JSON object";
        return false;
    }
    const auto status = o.find("status");
    if (status == o.end() || !status->is_string() || !statusFromName(status->get<std::string>(), outcome.status)) {
        problem = "it names no known status";
        return false;
    }
    const auto details = o.find("details");
    if (details != o.end()) {
        if (!details->is_string()) {
            problem = "its details are no text";
            return false;
        }
        outcome.details = details->get<std::string>();
    }
    const auto tail = o.find("trace_tail");
    if (tail != o.end()) {
        if (!tail->is_array()) {
            problem = "its trace_tail is no array";
            return false;
        }
        for (const nlohmann::json &call : *tail) {
            if (!call.is_string()) {
                problem = "its trace_tail holds something other than text";
                return false;
            }
            outcome.trace_tail.push_back(call.get<std::string>());
        }
    }
    return true;
}

} // namespace

// The order of the tests matters: the output and exit status are looked at only for a child that
// exited by itself, and the exit status can overrule a result that was read.
Outcome outcomeOfChild(const ChildResult &child) {
    using Ending = ChildResult::Ending;
    switch (child.ending) {
    case Ending::NotStarted: {
        Outcome o;
        o.status = Status::Failed;
        o.details = "modhost failed: it could not start the child process for this check: " + child.problem;
        return o;
    }
    case Ending::TimedOut:
        return withStandardError(Status::TimedOut, "the child " + child.describe() + " and was ended", child);
    case Ending::Signalled: return withStandardError(Status::Crashed, "the child ended by " + child.describe(), child);
    case Ending::Exited: break;
    }
    const std::vector<std::string> lines = resultLines(child.out);
    // This status means a timeout only when no result line was printed. After a readable result it
    // is treated as any other non-zero status, below.
    if (lines.empty() && child.exit_code == kCheckTimedOutStatus) {
        return withStandardError(Status::TimedOut, "the child ended itself at the check's time limit", child);
    }
    if (lines.size() != 1) {
        const std::string said =
            lines.empty() ? "without reporting a result"
                          : "having printed " + std::to_string(lines.size()) + " result lines; a check prints one";
        return withStandardError(Status::Crashed,
                                 "the child ended with " + exitDescription(child.exit_code) + ' ' + said, child);
    }
    Outcome reported;
    std::string problem;
    if (!readResult(lines[0], reported, problem)) {
        return withStandardError(Status::Crashed, "the child's result line cannot be read (" + problem + ")", child);
    }
    if (child.exit_code != 0) {
        // It got as far as its result and then did not end cleanly: freeing the library, static
        // destructors or exit handlers went wrong.
        Outcome o = withStandardError(Status::Crashed,
                                      std::string("the check reported ") + statusName(reported.status) +
                                          ", then the child ended with " + exitDescription(child.exit_code),
                                      child);
        // What the check found is kept behind the reason for the crash: a check that reported
        // "failed" and then exited with 3 becomes crashed, with its own details and last calls
        // still shown.
        if (!reported.details.empty()) {
            o.details += "\nthe check's details:\n" + reported.details;
        }
        o.trace_tail = reported.trace_tail;
        return o;
    }
    return reported;
}

} // namespace modhost::harness
