// Findings that end a session's process: a call into the module that never returns, found and
// named as soon as the call time-out has passed and shrunk with that time-out; and a module's
// memory fault that broke the host's heap, blamed on the module, shrunk and replayed.
#include "fuzz/Finding.h"
#include "fuzz/SessionsCommand.h"
#include "harness/Check.h"
#include "platform/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using modhost::ChildResult;
using modhost::harness::Status;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBroken = BROKEN_MODULES_DIR;

// modhost, with glibc's heap checks writing what they find on standard error as the fuzzer's
// children do.
ChildResult modhost(std::vector<std::string> arguments) {
    modhost::ChildOptions options;
    options.arguments = std::move(arguments);
    options.environment = {{"LIBC_FATAL_STDERR_", "1"}};
    options.timeout_seconds = 600;
    options.output_limit = std::size_t{16} << 20;
    ChildResult r = modhost::runChild(TEXTSTASH_MODHOST, options);
    for (std::string *text : {&r.out, &r.err}) {
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    }
    return r;
}

std::string describe(const ChildResult &r) { return r.describe() + "\n" + r.out + r.err; }

// `modhost fuzz LIB` with `options`, writing into a fresh folder `name`, its one finding's report
// entry; the shrunk script's path in `script`.
nlohmann::json onlyFinding(const std::string &library, const std::string &name, std::vector<std::string> options,
                           std::string &script) {
    const std::string out = std::string(TEXTSTASH_TEST_OUTPUT) + "/" + name;
    fs::remove_all(out);
    std::vector<std::string> arguments = {"fuzz",           library, "--seed", "1", "--jobs", "3",
                                          "--max-findings", "1",     "--out",  out, "--json", "-"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ChildResult run = modhost(arguments);
    EXPECT_EQ(run.exit_code, 1) << describe(run);
    const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    if (!report.is_object() || !report.contains("results") || report["results"].size() != 1) {
        ADD_FAILURE() << "one finding: " << describe(run);
        return nlohmann::json::object();
    }
    script = report["results"][0].value("replay_path", std::string());
    return report["results"][0];
}

// The script's lines that are commands.
std::vector<std::string> commandLines(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

bool anyMatches(const std::vector<std::string> &lines, const std::string &pattern) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return std::regex_search(line, std::regex(pattern)); });
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

// With a session time-out of ten minutes the run ends only if each hang is seen at its call's.
TEST(FuzzHang, ACallThatDoesNotReturnIsNamedAtOnceAndShrunkToTheLinesThatMakeIt) {
    const struct {
        const char *module;
        const char *call;   // as the identity names it
        const char *needed; // a line the hang needs besides the call's own
        const char *hung;   // the hung call's own line
    } cases[] = {
        {"gain_hangs_at_zero", "process", "^(set GAIN (0|-0)|pulse GAIN)$", "^process [0-9]+$"},
        {"hangs_on_one_frame", "process", "^(block 1|event 1 .*)$", "^process [0-9]+$"},
        {"hangs_on_unknown_opcode", "opcode -?[0-9]+", "", "^dispatch gui -?[0-9]+"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.module);
        std::string script;
        const nlohmann::json finding =
            onlyFinding(kBroken + "/" + c.module + ".sem", std::string("fuzz-hang-") + c.module,
                        {"--runs", "40", "--timeout", "600", "--call-timeout", "1"}, script);
        ASSERT_FALSE(finding.empty());
        EXPECT_EQ(finding["status"], "timed-out");
        const std::string details = finding.value("details", std::string());
        EXPECT_TRUE(std::regex_search(
            details, std::regex(std::string("^timed out: the module's ") + c.call + " call did not return\n")))
            << details;
        EXPECT_TRUE(std::regex_search(details, std::regex(std::string("modhost: the module hung: its ") + c.call +
                                                          " call did not return within 1 s: host -> ")))
            << details;
        EXPECT_THAT(details, Not(HasSubstr("did not show the finding again"))) << details;
        const std::vector<std::string> lines = commandLines(script);
        EXPECT_LE(lines.size(), 3u) << joined(lines);
        EXPECT_TRUE(anyMatches(lines, c.hung)) << joined(lines);
        if (c.needed[0] != '\0') {
            EXPECT_TRUE(anyMatches(lines, c.needed)) << joined(lines);
        }
        // The replay's last call is the one that hung.
        const nlohmann::json &tail = finding["trace_tail"];
        ASSERT_FALSE(tail.empty()) << finding.dump(1);
        EXPECT_THAT(tail.back().get<std::string>(), HasSubstr("(no answer: the call did not return)"));
    }
}

// The sessions' child ends at the call that hangs, naming it; without a call time-out only the
// session's own ends it, and then nothing is named.
TEST(FuzzHang, TheSessionsChildEndsAtTheCallThatHangsAndRunsNoSessionAfterIt) {
    const std::string library = kBroken + "/gain_hangs_at_zero.sem";
    const std::vector<std::string> scripts = {"process 1\n", "set GAIN 0\nprocess 1\n", "process 1\n"};
    const struct {
        double session, call;
        const char *identity;
        bool named;
    } cases[] = {
        {600.0, 0.5, "timed out: the module's process call did not return", true},
        {1.0, 0.0, "timed out", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identity);
        const ChildResult child =
            modhost::runChild(TEXTSTASH_MODHOST, modhost::fuzz::sessionsChild(library, 0, scripts, c.session, c.call));
        const std::vector<ChildResult> endings = modhost::fuzz::sessionsOf(child, scripts.size());
        ASSERT_EQ(endings.size(), 2u) << describe(child);
        EXPECT_FALSE(modhost::fuzz::findingOf(endings[0])) << describe(endings[0]);
        const std::optional<modhost::fuzz::Finding> hang = modhost::fuzz::findingOf(endings[1]);
        ASSERT_TRUE(hang) << describe(endings[1]);
        EXPECT_EQ(hang->status, Status::TimedOut);
        EXPECT_EQ(hang->identity, c.identity);
        EXPECT_EQ(hang->call_hung, c.named);
        EXPECT_FALSE(hang->modhost_failed);
        if (c.named) {
            EXPECT_THAT(endings[1].err, HasSubstr(modhost::kCallHangMark + "process" + modhost::kCallHangEnd +
                                                  "0.5 s: host -> audio   process offset=0 frames="));
        }
    }
}

ChildResult exited(int code, std::string err) {
    ChildResult r;
    r.ending = ChildResult::Ending::Exited;
    r.exit_code = code;
    r.err = std::move(err);
    return r;
}

const char kHeapBroken[] = "crashed: the module's memory fault broke the host's heap";

// A broken heap is the module's crash where the host shows it was (a C library's heap check that
// aborted, a heap that no longer validates); the same words without such an ending, and a failure
// of modhost's own on a sound heap, blame no module.
TEST(FuzzHeap, AHeapTheModuleBrokeIsItsCrashAndModhostsOwnFailureStaysModhosts) {
    ChildResult hung;
    hung.ending = ChildResult::Ending::TimedOut;
    hung.err = modhost::kCallHangMark + "DM_OPEN" + modhost::kCallHangEnd + "2 s: host -> audio   DM_OPEN\n";
    const struct {
        ChildResult child;
        Status status;
        const char *identity; // "" for no finding
        bool modhost_failed;
    } cases[] = {
        {hung, Status::TimedOut, "timed out: the module's DM_OPEN call did not return", false},
        {exited(9, "free(): invalid pointer\nmodhost: the module ended the process with abort()\n"), Status::Crashed,
         kHeapBroken, false},
        {exited(9, "double free or corruption (out)\nmodhost: the module ended the process with abort()\n"),
         Status::Crashed, kHeapBroken, false},
        {exited(9, "*** Error in `modhost': free(): invalid next size (fast): 0x0804b008 ***\n"), Status::Crashed,
         kHeapBroken, false},
        {exited(8, "<stdin>:7: error: unknown pin 'LEVEL' (pins: LABEL)\nmodhost: the module's memory fault broke "
                   "the host's heap: the heap no longer validates at the end of the session\n"),
         Status::Crashed, kHeapBroken, false},
        // A module that only prints such words, and an abort without them.
        {exited(0, "free(): invalid pointer\n"), Status::Passed, "", false},
        {exited(9, "modhost: the module ended the process with abort()\n"), Status::Crashed, "crashed: abort()", false},
        {exited(5, "modhost: out of memory\n"), Status::Failed, "modhost failed: it ran out of memory", true},
#if defined(_WIN32)
        {exited(static_cast<int>(0xC0000374u), ""), Status::Crashed, kHeapBroken, false},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.child.err);
        const std::optional<modhost::fuzz::Finding> f = modhost::fuzz::findingOf(c.child);
        if (c.identity[0] == '\0') {
            EXPECT_FALSE(f);
            continue;
        }
        ASSERT_TRUE(f);
        EXPECT_EQ(f->identity, c.identity);
        EXPECT_EQ(f->status, c.status);
        EXPECT_EQ(f->modhost_failed, c.modhost_failed);
    }
}

// A child that ends badly after its last session said how it ended (the heap that session broke
// fails when the host frees what it used) ends that session so.
TEST(FuzzHeap, AChildThatEndsBadlyAfterItsLastSessionEndsThatSession) {
    ChildResult child = exited(9, modhost::kSessionEndMark + "\nfree(): invalid pointer\n");
    child.out = modhost::kSessionResultMark + "0 0 0.001\n";
    const std::vector<ChildResult> endings = modhost::fuzz::sessionsOf(child, 1);
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].exit_code, 9);
    const std::optional<modhost::fuzz::Finding> f = modhost::fuzz::findingOf(endings[0]);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->identity, kHeapBroken);
    // One that ended cleanly, or with its last session's own status, blames no one after it.
    for (int code : {0, 4}) {
        child.exit_code = code;
        child.out = modhost::kSessionResultMark + "0 4 0.001\n";
        EXPECT_EQ(modhost::fuzz::sessionsOf(child, 1).at(0).exit_code, 4);
    }
}

// The module writes zeros past a block of its own; the host's heap breaks. The finding is the
// module's crash (under AddressSanitizer, the overflow itself), shrunk to the text that sets it
// off and replayed by `modhost run`.
TEST(FuzzHeap, AModulesWritePastItsBlockIsItsCrashShrunkAndReplayed) {
    const std::string library = kBroken + "/overflows_heap_block.sem";
    std::string script;
    const nlohmann::json finding = onlyFinding(library, "fuzz-heap", {"--runs", "200"}, script);
    ASSERT_FALSE(finding.empty());
    EXPECT_EQ(finding["status"], "crashed");
    const std::string details = finding.value("details", std::string());
    const std::string identity = details.substr(0, details.find('\n'));
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(identity, "sanitizer: AddressSanitizer: heap-buffer-overflow");
#else
    EXPECT_EQ(identity, kHeapBroken);
#endif
    EXPECT_THAT(details, Not(HasSubstr("modhost's own")));
    EXPECT_THAT(details, Not(HasSubstr("did not show the finding again"))) << details;
    const std::vector<std::string> lines = commandLines(script);
    EXPECT_LE(lines.size(), 2u) << joined(lines);
    EXPECT_TRUE(anyMatches(lines, "^set LABEL \"")) << joined(lines);

    const ChildResult replay = modhost({"run", library, script, "--quiet"});
    const std::optional<modhost::fuzz::Finding> seen = modhost::fuzz::findingOf(replay);
    ASSERT_TRUE(seen) << describe(replay);
    EXPECT_EQ(seen->identity, identity) << describe(replay);
}

} // namespace
