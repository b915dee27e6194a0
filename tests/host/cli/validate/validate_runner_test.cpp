// The validator's machinery on placeholder checks: which checks a run selects, how a child's ending
// becomes an outcome, and checks run in children of this very program (passing, failing, crashing,
// hanging past a time limit, side by side) or all in this process.
#include "harness/ResultLine.h"
#include "platform/ChildProcess.h"
#include "validate/Runner.h"
#include "validate_test_support.h"
#include "validate_xml.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

using modhost::ChildResult;
using modhost::harness::Check;
using modhost::harness::Outcome;
using modhost::harness::Status;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using validate_test::CliRun;
using validate_test::exited;
using validate_test::outcome;
using validate_test::readFile;

namespace {

// The tests hand this to validate as the library argument and expect it back unchanged in the
// report's library field and in the header line.
const std::string kSem = TEXTSTASH_SEM;
// Reports are written here, and the support code builds its pid and rendezvous paths from the same
// macro.
const std::string kOutput = TEXTSTASH_TEST_OUTPUT;

// The command itself runs in this process with its output captured in strings. Without
// --in-process, only the checks go to children.
CliRun validate(const std::vector<std::string> &args) { return validate_test::runValidate(args); }

// Gives lookup by name where order does not matter. A repeated name would replace the earlier
// result, so duplicates show up only through names().
std::map<std::string, nlohmann::json> byCheck(const nlohmann::json &results) {
    std::map<std::string, nlohmann::json> out;
    for (const nlohmann::json &r : results) {
        out[r.at("check").get<std::string>()] = r;
    }
    return out;
}

// Keeps the report's order and any repeated name, so comparing the result with a list checks both.
std::vector<std::string> names(const nlohmann::json &results) {
    std::vector<std::string> out;
    for (const nlohmann::json &r : results) {
        out.push_back(r.at("check").get<std::string>());
    }
    return out;
}

// Asks without waiting whether a process is gone. On POSIX, signal 0 delivers nothing and only
// tests for existence. ESRCH alone counts as ended, so a refusal for lack of permission still
// means the process is there.
bool processHasEnded(long pid) {
#if defined(_WIN32)
    // A null handle is taken to mean that no such process is left.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) {
        return true;
    }
    // Opening the process is not proof that it runs, because its object lives on while another
    // handle to it is open. The object becomes signalled when the process ends, and a wait of 0 ms
    // only polls for that.
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
#else
    // A child that was ended but not waited for would still answer, as a zombie.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// --- selection -------------------------------------------------------------------------------

Outcome nothing(const modhost::harness::CheckContext &) { return {}; }

// Each row gives both pattern lists and the exact names expected. An empty include list selects
// everything, and an exclude match then removes a name even if an include pattern matched it. With
// include "^library" and excludes "time$" and "exports", three names match at first,
// library.scan-time and library.exports drop out, and library.scan remains.
TEST(ValidateSelection, IncludeAndExcludePatternsFoundAnywhereInTheNameExcludeWins) {
    const std::vector<Check> checks = {{"library.exports", "", nothing},   {"library.scan", "", nothing},
                                       {"library.scan-time", "", nothing}, {"records.audio", "", nothing},
                                       {"records.gui", "", nothing},       {"pins.stable", "", nothing}};
    const struct {
        std::vector<std::string> include, exclude;
        std::vector<std::string> selected;
    } cases[] = {
        {{},
         {},
         {"library.exports", "library.scan", "library.scan-time", "records.audio", "records.gui", "pins.stable"}},
        {{"^library\\."}, {}, {"library.exports", "library.scan", "library.scan-time"}},
        {{"scan"}, {}, {"library.scan", "library.scan-time"}},
        {{"^library\\.scan$"}, {}, {"library.scan"}},
        // In the checks' own order, not the patterns'.
        {{"pins", "records"}, {}, {"records.audio", "records.gui", "pins.stable"}},
        {{}, {"gui"}, {"library.exports", "library.scan", "library.scan-time", "records.audio", "pins.stable"}},
        {{"records"}, {"records"}, {}},
        {{"^library"}, {"time$", "exports"}, {"library.scan"}},
        {{"nothing-matches"}, {}, {}},
        {{"RECORDS"}, {}, {}}, // names are matched as written
    };
    // Comparing whole vectors checks the order as well as the membership, which is what the row
    // with "pins" before "records" depends on.
    for (const auto &c : cases) {
        std::vector<std::string> got;
        for (const Check *check : modhost::validate::selectChecks(checks, c.include, c.exclude)) {
            got.push_back(check->name);
        }
        EXPECT_EQ(got, c.selected) << "include " << ::testing::PrintToString(c.include) << " exclude "
                                   << ::testing::PrintToString(c.exclude);
    }
    // A malformed pattern has to surface as an exception and not as a pattern that matches
    // nothing, which would look like an empty selection. One is tried in each list, with the other
    // list left empty.
    EXPECT_THROW(modhost::validate::selectChecks(checks, {"("}, {}), std::regex_error);
    EXPECT_THROW(modhost::validate::selectChecks(checks, {}, {"[a-"}), std::regex_error);
}

// --- a child's ending ------------------------------------------------------------------------

TEST(ValidateChildOutcome, OneResultLineAndACleanEndIsTheOutcomeAnythingElseIsACrashOrATimeout) {
    // No process is started in this test: outcomeOfChild gets hand-built endings. The good line
    // comes from the real formatter, so the writing and reading sides are tested against each
    // other. Its details hold a line break, and its two calls are looked for again after the
    // table.
    const std::string failed_line =
        modhost::harness::formatResultLine(outcome(Status::Failed, "expected 1\nsaw 2", {"call a", "call b"}));
    // exited() can only build a normal exit, so the other endings are filled in by hand.
    ChildResult signalled;
    signalled.ending = ChildResult::Ending::Signalled;
    signalled.signal = 11;
    signalled.err = "last words\n";
    ChildResult timed_out;
    timed_out.ending = ChildResult::Ending::TimedOut;
    timed_out.seconds = 1.0;
    timed_out.err = "still going\n";
    // Only the problem text is set. The row that uses this relies on a fresh ChildResult counting
    // as a child that never started.
    ChildResult not_started;
    not_started.problem = "cannot start 'x' (error 2)";

    // The status must match exactly, while the details need only contain the given texts. A result
    // line counts only if it is the single one, stands at the start of a line, can be read and is
    // followed by exit status 0. Breaking any of these gives Crashed, even if the line itself
    // reported Failed.
    const struct {
        const char *what;
        ChildResult child;
        Status status;
        std::vector<std::string> details; // substrings
    } cases[] = {
        {"a result line among other output",
         exited(0, "noise\n\n" + failed_line + "\nmore\n"),
         Status::Failed,
         {"expected 1\nsaw 2"}},
        {"a line ending in CR LF", exited(0, failed_line + "\r\n"), Status::Failed, {"expected 1\nsaw 2"}},
        {"no line at all",
         exited(0, "noise\n", "said this\n"),
         Status::Crashed,
         {"exit status 0 without reporting a result", "standard error:\nsaid this"}},
        {"the prefix not at the start of a line",
         exited(0, "x " + failed_line + "\n"),
         Status::Crashed,
         {"without reporting a result"}},
        {"two result lines", exited(0, failed_line + "\n" + failed_line + "\n"), Status::Crashed, {"2 result lines"}},
        {"a line that is no JSON",
         exited(0, "modhost-check-result {\"status\":\n"),
         Status::Crashed,
         {"cannot be read (it is no JSON object)"}},
        {"a line with an unknown status",
         exited(0, "modhost-check-result {\"status\":\"great\"}\n"),
         Status::Crashed,
         {"cannot be read (it names no known status)"}},
        {"a trace tail that is no list of texts",
         exited(0, "modhost-check-result {\"status\":\"passed\",\"trace_tail\":[1]}\n"),
         Status::Crashed,
         {"cannot be read"}},
        {"a result, then a non-zero exit",
         exited(3, failed_line + "\n", "at exit\n"),
         Status::Crashed,
         {"the check reported failed, then the child ended with exit status 3", "at exit",
          "the check's details:\nexpected 1\nsaw 2"}},
        {"a non-zero exit without a result",
         exited(1, "", "AddressSanitizer: SEGV\n"),
         Status::Crashed,
         {"exit status 1 without reporting a result", "AddressSanitizer: SEGV"}},
        {"standard error of a Windows child",
         exited(1, "", "one\r\ntwo\r\n"),
         Status::Crashed,
         {"standard error:\none\ntwo"}},
        {"a signal", signalled, Status::Crashed, {"the child ended by signal 11", "last words"}},
        {"a timeout", timed_out, Status::TimedOut, {"timed out after 1 s and was ended", "still going"}},
        {"a child that ended itself at its time limit",
         exited(modhost::harness::kCheckTimedOutStatus, "", "modhost: the check timed out after 30 s; the call\n"),
         Status::TimedOut,
         {"ended itself at the check's time limit", "the check timed out after 30 s; the call"}},
        {"that status after a result line is the check's own exit",
         exited(modhost::harness::kCheckTimedOutStatus, failed_line + "\n"),
         Status::Crashed,
         {"the check reported failed, then the child ended with exit status 97"}},
        {"a child that never started", not_started, Status::Failed, {"modhost failed", "error 2"}},
    };
    for (const auto &c : cases) {
        const Outcome o = modhost::harness::outcomeOfChild(c.child);
        EXPECT_EQ(o.status, c.status) << c.what << ": " << o.details;
        for (const std::string &d : c.details) {
            EXPECT_THAT(o.details, HasSubstr(d)) << c.what;
        }
    }
    // The calls before the failure travel with it, also when the child then ended badly.
    EXPECT_EQ(modhost::harness::outcomeOfChild(exited(0, failed_line + "\n")).trace_tail,
              (std::vector<std::string>{"call a", "call b"}));
    // Exit status 5 turns the reported failure into a crash, yet the calls read from the line must
    // survive that.
    EXPECT_EQ(modhost::harness::outcomeOfChild(exited(5, failed_line + "\n")).trace_tail,
              (std::vector<std::string>{"call a", "call b"}));
#if defined(_WIN32)
    // On Windows some exit statuses get an explanation in parentheses, and abort() ends a process
    // with status 3.
    EXPECT_THAT(modhost::harness::outcomeOfChild(exited(3, "")).details,
                HasSubstr("exit status 3 (abort() or a failed assertion)"));
    // The exit code is held as an int, where 0xC0000005 becomes -1073741819. The message must
    // still show the unsigned hexadecimal form, by which the status is known.
    EXPECT_THAT(modhost::harness::outcomeOfChild(exited(static_cast<int>(0xC0000005u), "")).details,
                HasSubstr("exit status 0xc0000005 (access violation)"));
#endif
}

// The loop builds 34890 bytes: 32 fixed bytes in each of 1000 lines, plus 2890 digits. That is far
// above the 4096 bytes of the limit, so the start has to be dropped.
TEST(ValidateChildOutcome, OnlyTheEndOfALongStandardErrorIsKept) {
    std::string err;
    for (int i = 0; i < 1000; ++i) {
        err += "line " + std::to_string(i) + " of the child's complaints\n";
    }
    const Outcome o = modhost::harness::outcomeOfChild(exited(1, "", err));
    EXPECT_THAT(o.details, HasSubstr("line 999 of the child's complaints"));
    EXPECT_THAT(o.details, Not(HasSubstr("line 0 of")));
    // The note about dropped bytes must be followed directly by the start of a line, so that the
    // kept text does not begin in the middle of one.
    EXPECT_THAT(o.details, HasSubstr(" bytes before]\nline "));
    // The 200 bytes on top leave room for the sentence about the ending and the note about the
    // cut.
    EXPECT_LE(o.details.size(), 4096u + 200u);
    // Text below the limit comes back unchanged, without a note.
    EXPECT_EQ(modhost::harness::tailOf("short", 4096), "short");
}

TEST(ValidateChildOutcome, AResultLineReadsBackWhateverBytesTheDetailsHold) {
    // The NUL is appended as a one-character string because a literal converted from a char
    // pointer would stop at it. Together these characters cover what JSON has to escape: quote,
    // backslash and control characters.
    const Outcome sent = outcome(Status::Warning, "quote \" backslash \\ newline \n tab \t nul " + std::string(1, '\0'),
                                 {"\x01 control"});
    // outcomeOfChild searches the output line by line, so a raw line break from the details would
    // cut the record in two and leave it unreadable.
    const std::string line = modhost::harness::formatResultLine(sent);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const Outcome back = modhost::harness::outcomeOfChild(exited(0, line + "\n"));
    EXPECT_EQ(back.status, Status::Warning);
    EXPECT_EQ(back.details, sent.details);
    EXPECT_EQ(back.trace_tail, sent.trace_tail);
    // Bytes that are no UTF-8 cannot make the child fail to report.
    const Outcome odd = modhost::harness::outcomeOfChild(
        exited(0, modhost::harness::formatResultLine(outcome(Status::Failed, "saw \xff\xfe")) + "\n"));
    EXPECT_EQ(odd.status, Status::Failed);
    // Only the readable start is compared. What the two invalid bytes turn into is left open, as
    // long as the Failed status arrives.
    EXPECT_THAT(odd.details, StartsWith("saw "));
}

// The seed is 2^64 - 1, the largest 64-bit value, so a detour through a signed or floating-point
// type would change its digits. The space in the library path must not split it into two
// arguments.
TEST(ValidateChildOutcome, TheChildIsStartedWithItsPrefixLibraryNameModuleSeedAndTimeLimit) {
    modhost::validate::RunSettings s;
    s.library = "/x/y z.sem";
    s.module = 2;
    s.seed = 18446744073709551615ull;
    // These come before the library and the check name, so whatever the child program needs to
    // reach its check command belongs here.
    s.child.arguments = {"--flag", "__check"};
    s.timeout_seconds = 2.5;
    const Check check{"records.audio", "", nothing};
    EXPECT_EQ(modhost::validate::childArguments(s, check),
              (std::vector<std::string>{"--flag", "__check", "/x/y z.sem", "records.audio", "--module", "2", "--seed",
                                        "18446744073709551615", "--timeout", "2.5"}));
    // The list above has ten entries. Without "--timeout" and its value eight are left, so a limit
    // of zero is expressed by leaving the option out.
    s.timeout_seconds = 0; // no limit: the child keeps none
    EXPECT_EQ(modhost::validate::childArguments(s, check).size(), 8u);
}

// --- checks run in children of this program ----------------------------------------------------

TEST(ValidateRunner, EachCheckEndsInItsOwnChildAndTheRunReportsEveryOneInOrder) {
    // The rendezvous checks only look for each other's file. A file left by an earlier run would
    // let both pass without ever running side by side, so both must be gone before the run starts.
    std::remove(validate_test::rendezvousFile('a').c_str());
    std::remove(validate_test::rendezvousFile('b').c_str());
    const std::string json_file = kOutput + "/validate_all.json";
    const std::string junit_file = kOutput + "/validate_all.xml";
    // At least two jobs are needed, since each rendezvous check waits for the other. They give up
    // after 60 seconds, well inside the limit of 120, so a missing partner is reported as a
    // failure with its reason and not as a timeout. The hanging check is left out because it would
    // use up the whole limit.
    const CliRun r = validate({"validate", kSem, "--exclude", "hangs", "--jobs", "3", "--timeout", "120", "--seed",
                               "42", "--json", json_file, "--junit", junit_file});
    // Status 1 is expected because some checks fail by design. Standard error must stay empty
    // although several children write to theirs, so their output is captured and not passed
    // through.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");

    const nlohmann::json report = nlohmann::json::parse(readFile(json_file));
    // The run as a whole: what was run, with which seed, that it ran to its end.
    EXPECT_EQ(report.at("version"), 1);
    EXPECT_EQ(report.at("command"), "validate");
    EXPECT_EQ(report.at("library"), kSem);
    EXPECT_EQ(report.at("seed"), 42u);
    EXPECT_EQ(report.at("interrupted"), false);
    EXPECT_FALSE(report.at("modhost_version").get<std::string>().empty());
    EXPECT_GE(report.at("run_seconds").get<double>(), 0.0);
    const nlohmann::json &results = report.at("results");
    for (const nlohmann::json &o : results) {
        EXPECT_EQ(o.at("seed"), 42u) << o.dump();
        // A result cannot be found after the run has ended. The extra 1 ms absorbs rounding
        // between the two figures.
        EXPECT_LE(o.at("found_ms").get<double>(), report.at("run_seconds").get<double>() * 1000.0 + 1.0) << o.dump();
    }
    // The expected order is taken from the table itself, so a check added there is expected here
    // too. With three jobs the children may finish in another order, and the report must still
    // follow the table.
    std::vector<std::string> expected_order;
    for (const Check &c : validate_test::placeholderChecks()) {
        if (std::string(c.name) != "test.hangs") {
            expected_order.push_back(c.name);
        }
    }
    EXPECT_EQ(names(results), expected_order);
    auto all = byCheck(results);

    // The rows add up to the summary checked below: four passed, two failed, five crashed, one
    // skipped and two warnings make 14.
    const struct {
        const char *check;
        const char *status;
        std::vector<std::string> details; // substrings
    } expected[] = {
        {"test.rendezvous-a", "passed", {}}, // both ran at once
        {"test.rendezvous-b", "passed", {}},
        {"test.passes", "passed", {}},
        {"test.fails", "failed", {"the answer must be 1\nexpected 1, saw 2"}},
        {"test.skips", "skipped", {"needs a platform this is not"}},
        {"test.warns", "warning", {"slow: 150 ms"}},
        {"test.throws", "failed", {"modhost failed: exception: placeholder trouble"}},
        {"test.context", "warning", {"library=" + kSem + " module=0 seed=42"}},
        {"test.noisy", "passed", {}},
        {"test.fakes-result", "crashed", {"2 result lines"}},
        {"test.aborts", "crashed", {"placeholder check: about to abort"}},
        {"test.segfaults", "crashed", {}},
        {"test.exits-silently", "crashed", {"exit status 0 without reporting a result"}},
        {"test.fails-at-exit", "crashed", {"the check reported passed, then the child ended with exit status 5"}},
    };
    for (const auto &e : expected) {
        // Stops here if the name is missing, because the lookup with [] below would otherwise
        // insert an empty JSON value and fail in a confusing way.
        ASSERT_EQ(all.count(e.check), 1u) << e.check;
        const nlohmann::json &o = all[e.check];
        EXPECT_EQ(o.at("status"), e.status) << e.check << ": " << o.dump();
        EXPECT_EQ(o.at("module"), "zr_TextStash");
        for (const std::string &d : e.details) {
            EXPECT_THAT(o.at("details").get<std::string>(), HasSubstr(d)) << e.check;
        }
        // This matters for test.noisy, which writes to both streams: a passed check's own output
        // must not end up in its details.
        if (std::string(e.status) == "passed") {
            EXPECT_EQ(o.at("details"), "") << e.check;
        }
    }
    EXPECT_EQ(
        all["test.fails"].at("trace_tail"),
        nlohmann::json::array({"host -> audio   DM_OPEN  => 0", "audio   -> host  GAM_GET_PIN_VALUE pin=1  => 2"}));
#if defined(_WIN32)
    EXPECT_THAT(all["test.aborts"].at("details").get<std::string>(),
                HasSubstr("exit status 3 (abort() or a failed assertion)"));
    // Two texts are expected: the reading of the exit status, and a line naming the exception.
    EXPECT_THAT(all["test.segfaults"].at("details").get<std::string>(),
                AllOf(HasSubstr("exit status 0xc0000005 (access violation)"), HasSubstr("exception 0xc0000005")));
#else
    // Signal 6 is SIGABRT, raised by abort().
    EXPECT_THAT(all["test.aborts"].at("details").get<std::string>(), HasSubstr("the child ended by signal 6"));
#if !defined(__SANITIZE_ADDRESS__)
    // Left out under AddressSanitizer, which handles the bad write itself, so the child need not
    // end by signal 11. The table above still demands a crash.
    EXPECT_THAT(all["test.segfaults"].at("details").get<std::string>(), HasSubstr("the child ended by signal 11"));
#endif
#endif

    // The text on standard output: the header with the seed, a line per check, the summary.
    EXPECT_THAT(r.out, StartsWith("modhost validate " + kSem + " (module 0 zr_TextStash), seed 42, 3 jobs\n"));
    EXPECT_THAT(r.out, HasSubstr("\n  failed     test.fails "));
    // The indentation is part of the expected layout: six spaces for details and eight for the
    // calls beneath them.
    EXPECT_THAT(r.out,
                HasSubstr("\n      expected 1, saw 2\n      last calls:\n        host -> audio   DM_OPEN  => 0\n"));
    EXPECT_THAT(r.out, HasSubstr("\n14 checks: 4 passed, 2 failed, 5 crashed, 1 skipped, 2 warnings\n"));

    // The same results as JUnit.
    const validate_test::XmlElement junit = validate_test::parseXml(readFile(junit_file));
    // Failed checks count as JUnit failures and crashed ones as errors. The six tests in none of
    // the three other counts are the four passed and the two warnings.
    EXPECT_EQ(junit.attribute("tests"), "14");
    EXPECT_EQ(junit.attribute("failures"), "2");
    EXPECT_EQ(junit.attribute("errors"), "5");
    EXPECT_EQ(junit.attribute("skipped"), "1");
    EXPECT_EQ(junit.all("testsuite").at(0)->all("testcase").size(), 14u);
}

TEST(ValidateRunner, ACheckThatHangsIsEndedAtTheTimeLimitAndTheRunGoesOn) {
    // The pid read at the end must come from this run, not from a file left by an earlier one.
    std::remove(validate_test::hangPidFile().c_str());
    // With a single job and test.hangs first in the table, test.passes can start only once the
    // hanging child is out of the way. Its result therefore shows that the run went on.
    const CliRun r = validate(
        {"validate", kSem, "--include", "^test\\.(hangs|passes)$", "--jobs", "1", "--timeout", "1", "--json", "-"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const nlohmann::json results = nlohmann::json::parse(r.out).at("results"); // the JSON has standard output to itself
    EXPECT_EQ(names(results), (std::vector<std::string>{"test.hangs", "test.passes"}));
    EXPECT_EQ(results[0].at("status"), "timed-out");
    EXPECT_THAT(results[0].at("details").get<std::string>(), HasSubstr("timed out after 1"));
    // The child ended itself at the limit and said where the check was: not in a call into the module.
    EXPECT_THAT(results[0].at("details").get<std::string>(),
                HasSubstr("the child ended itself at the check's time limit"));
    EXPECT_THAT(results[0].at("details").get<std::string>(), HasSubstr("no call into the module was running"));
    EXPECT_EQ(results[1].at("status"), "passed");
    // ... and the text went to standard error.
    EXPECT_THAT(r.err, HasSubstr("  timed-out  test.hangs "));
    EXPECT_THAT(r.err, HasSubstr("\n2 checks: 1 passed, 1 timed-out\n"));

    // If the file is missing the read leaves 0, which the assertion below reports as a check that
    // never ran.
    long pid = 0;
    std::ifstream(validate_test::hangPidFile()) >> pid;
    ASSERT_GT(pid, 0) << "the hanging check never ran";
    EXPECT_TRUE(processHasEnded(pid)) << "process " << pid << " still runs";
}

// Only checks that return or throw are selected, because one that crashes or hangs would take this
// test program with it. Four jobs are asked for, yet the header must say "in process" and the
// results must follow the table's order.
TEST(ValidateRunner, InProcessRunsEveryCheckHereInOrder) {
    const CliRun r = validate({"validate", kSem, "--in-process", "--include",
                               "^test\\.(passes|fails|skips|warns|throws|context)$", "--seed", "7", "--jobs", "4"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = {
        "modhost validate " + kSem + " (module 0 zr_TextStash), seed 7, in process\n",
        "  passed     test.passes ",
        "  failed     test.fails ",
        "  skipped    test.skips ",
        "  warning    test.warns ",
        "  failed     test.throws ",
        "      modhost failed: exception: placeholder trouble\n",
        "  warning    test.context ",
        "      library=" + kSem + " module=0 seed=7\n",
        "6 checks: 1 passed, 2 failed, 1 skipped, 2 warnings\n",
    };
    // Each search starts where the last match ended, so a text that is present but too early
    // counts as missing.
    std::size_t at = 0;
    for (const std::string &line : lines) {
        const std::size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
        at = found + line.size();
    }
}

// A run whose process ends in the middle (a check crashes it with --in-process) leaves reports that
// are whole: the results before the crash, marked as interrupted; never an empty or cut file.
TEST(ValidateRunner, AnInProcessRunThatCrashesLeavesWholeReportsMarkedInterrupted) {
    const std::string json_file = kOutput + "/validate_crashed.json";
    const std::string junit_file = kOutput + "/validate_crashed.xml";
    // Reports from an earlier run could otherwise pass for those of this one.
    std::remove(json_file.c_str());
    std::remove(junit_file.c_str());
    // The crash takes its whole process down, so the in-process run is itself put into a child.
    // That child is this same executable, started with validate's own arguments.
    modhost::ChildOptions options;
    options.arguments = {"validate", kSem,      "--in-process", "--include", "^test\\.(passes|fails|segfaults)$",
                         "--json",   json_file, "--junit",      junit_file};
    options.timeout_seconds = 120;
    const modhost::ChildResult run = modhost::runChild(modhost::currentExecutable(), options);
    ASSERT_NE(run.ending, modhost::ChildResult::Ending::NotStarted) << run.problem;
    // How the crash ends the process differs by platform and sanitizer, so only a clean exit with
    // status 0 is ruled out.
    EXPECT_FALSE(run.ending == modhost::ChildResult::Ending::Exited && run.exit_code == 0) << run.out << run.err;

    // With exceptions turned off, a cut or empty file gives a value that is no object, and the
    // assertion below can then print the file's text.
    const nlohmann::json report = nlohmann::json::parse(readFile(json_file), nullptr, false);
    ASSERT_TRUE(report.is_object()) << readFile(json_file);
    EXPECT_EQ(report.at("interrupted"), true);
    // In table order test.segfaults comes after these two, so both were finished when it crashed.
    // The check that crashed has no entry of its own.
    EXPECT_EQ(names(report.at("results")), (std::vector<std::string>{"test.passes", "test.fails"}));
    const validate_test::XmlElement junit = validate_test::parseXml(readFile(junit_file));
    EXPECT_EQ(junit.attribute("tests"), "2");
}

} // namespace
