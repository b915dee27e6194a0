/*
 * Picks checks by pattern, then either runs them one after another here or turns each into a job
 * for the child pool. Both paths build a CheckResult, hand it to `done` and then append it to the
 * answer. selectChecks() compiles patterns without looking at their size or nesting, so
 * patternProblem() has to accept them first. An interruption leaves fewer results than checks, and
 * a caller can tell a stopped run by that difference.
 */
#include "validate/Runner.h"

#include "harness/ChildPool.h"
#include "harness/ResultLine.h"
#include "probes/Memcheck.h"
#include "validate/CheckChild.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace modhost::validate {

namespace {

// How much longer than the check's time limit its child is given before it is ended from outside.
constexpr double kChildGraceSeconds = 10.0;

std::vector<std::regex> compile(const std::vector<std::string> &patterns) {
    std::vector<std::regex> out;
    out.reserve(patterns.size());
    for (const std::string &p : patterns) {
        // Throws std::regex_error at the first pattern that does not parse; selectChecks() lets it
        // through to its caller.
        out.emplace_back(p, std::regex::ECMAScript);
    }
    return out;
}

bool anyMatches(const std::vector<std::regex> &patterns, const std::string &name) {
    for (const std::regex &r : patterns) {
        if (std::regex_search(name, r)) {
            return true;
        }
    }
    return false;
}

// Whole milliseconds, rounded down: 1.9 ms gives 1. The times of children are rounded to the
// nearest instead.
int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::vector<CheckResult> runInProcess(const std::vector<const Check *> &checks, const RunSettings &settings,
                                      const std::function<void(const CheckResult &)> &done) {
    const CheckContext context{settings.library, settings.module, settings.seed};
    std::vector<CheckResult> results;
    for (const Check *check : checks) {
        // Looked at between checks, so a check that has begun here runs to its end and its result
        // is kept.
        if (interruption() != 0) {
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        CheckResult r;
        r.check = check;
        r.outcome = runGuarded(*check, context);
        r.duration_ms = millisecondsSince(start);
        if (done) {
            done(r);
        }
        results.push_back(std::move(r));
    }
    return results;
}

} // namespace

// Follows the brackets in one pass without compiling anything: "(a(b)|[(])" reaches depth 2, as
// the parenthesis inside the class is a plain character. Whether the groups balance is not judged
// here; that is left to the regular expression reader.
std::string patternProblem(const std::string &pattern) {
    if (pattern.size() > kPatternLengthLimit) {
        return "a pattern of --include or --exclude is " + std::to_string(pattern.size()) +
               " bytes long; modhost reads patterns of up to " + std::to_string(kPatternLengthLimit);
    }
    int depth = 0, deepest = 0;
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i; // an escaped character opens and closes nothing
        } else if (in_class) {
            in_class = c != ']';
        } else if (c == '[') {
            in_class = true;
        } else if (c == '(') {
            // The depth is raised before it is compared, so a single group counts as depth 1.
            deepest = std::max(deepest, ++depth);
        } else if (c == ')') {
            --depth;
        }
    }
    if (deepest > kPatternDepthLimit) {
        return "a pattern of --include or --exclude nests its groups " + std::to_string(deepest) +
               " deep; modhost reads patterns nested up to " + std::to_string(kPatternDepthLimit) + " deep";
    }
    return {};
}

std::vector<const Check *> selectChecks(const std::vector<Check> &checks, const std::vector<std::string> &include,
                                        const std::vector<std::string> &exclude) {
    // Both lists are compiled before a name is looked at, so a malformed --exclude pattern throws
    // even when no check would have reached it.
    const std::vector<std::regex> in = compile(include), out = compile(exclude);
    std::vector<const Check *> selected;
    for (const Check &c : checks) {
        // With include "a" and exclude "^b", the name "ab" is taken and "ba" is not, although both
        // contain an "a".
        if ((in.empty() || anyMatches(in, c.name)) && !anyMatches(out, c.name)) {
            // The pointers lead into `checks`, so that vector must outlive the selection and must
            // not be changed meanwhile.
            selected.push_back(&c);
        }
    }
    return selected;
}

std::vector<std::string> childArguments(const RunSettings &settings, const Check &check) {
    std::vector<std::string> args = settings.child.arguments;
    // The configured arguments come first, since they choose the subcommand that reads the rest.
    args.insert(args.end(), {settings.library, check.name, "--module", std::to_string(settings.module), "--seed",
                             std::to_string(settings.seed)});
    if (settings.timeout_seconds > 0) {
        char limit[32];
        // Seventeen significant digits are enough for a double to be read back unchanged.
        std::snprintf(limit, sizeof limit, "%.17g", settings.timeout_seconds);
        args.insert(args.end(), {"--timeout", limit});
    }
    return args;
}

std::vector<CheckResult> runChecks(const std::vector<const Check *> &checks, const RunSettings &settings,
                                   const std::function<void(const CheckResult &result)> &done) {
    if (settings.in_process) {
        return runInProcess(checks, settings, done);
    }
    const std::string program = settings.child.program.empty() ? currentExecutable() : settings.child.program;
    std::vector<harness::ChildJob> jobs;
    for (const Check *check : checks) {
        harness::ChildJob job;
        job.program = program;
        job.options.arguments = childArguments(settings, *check);
        job.options.environment = settings.child.environment;
#if defined(__SANITIZE_ADDRESS__)
        // A check may leave a broken module's instance unclosed on purpose; leaks are the
        // lifecycle checks' to find, not the sanitizer's at the child's exit.
        const char *asan = std::getenv("ASAN_OPTIONS");
        job.options.environment.emplace_back("ASAN_OPTIONS",
                                             std::string(asan != nullptr ? asan : "") + ":detect_leaks=0");
#endif
        // The child keeps the check's time limit itself and says where it was; it is ended from
        // outside only when it could not (kChildGraceSeconds later).
        job.options.timeout_seconds =
            settings.timeout_seconds > 0 ? settings.timeout_seconds + kChildGraceSeconds : 0.0;
        // Comes once the program and its arguments are complete, as both are handed over to be run
        // under memcheck.
        if (settings.memcheck) {
            underMemcheck(job.program, job.options.arguments);
        }
        jobs.push_back(std::move(job));
    }
    std::vector<CheckResult> results;
    harness::runChildren(
        jobs, settings.jobs,
        [&](std::size_t index, const ChildResult &child) {
            CheckResult r;
            // The jobs were made in the order of `checks`, so the job's index also finds its
            // check.
            r.check = checks[index];
            r.outcome = harness::outcomeOfChild(child);
            // Memcheck's own exit status overrides what the child reported, even a passed result.
            // A fresh outcome is built, and the trace tail is the one thing carried over from the
            // old one.
            if (settings.memcheck && child.ending == ChildResult::Ending::Exited &&
                child.exit_code == kMemcheckErrorStatus) {
                Outcome o;
                o.status = Status::Failed;
                o.details = "memcheck found a memory error in the check's process: " + memcheckError(child.err) +
                            "\nvalgrind's report of it (the first error; later ones may follow from it):\n" +
                            memcheckFirstReport(child.err);
                o.trace_tail = r.outcome.trace_tail;
                r.outcome = std::move(o);
            }
            // Adding a half before the cut rounds to the nearest millisecond: 1.2346 s becomes
            // 1235.
            r.duration_ms = static_cast<int64_t>(child.seconds * 1000.0 + 0.5);
            // Has to come before the push below, which moves the result away.
            if (done) {
                done(r);
            }
            results.push_back(std::move(r));
        },
        [&](std::size_t index) {
            if (settings.waiting) {
                settings.waiting(*checks[index], index);
            }
        });
    return results;
}

} // namespace modhost::validate
