// The validator proves itself on module libraries broken in one known way each: for each of them
// `modhost validate LIB --json - --timeout 60` must report the checks that the fault breaks, each
// ending in the status it must end in, and every other check passed, skipped or warned. The
// correct minimal module and zr_TextStash pass everything.
//
// The report read here: a JSON object whose "results" are the check results, each
//   {"module": "broken_test", "check": "records.audio", "status": "failed", "details": "...",
//    "duration_ms": 12, "trace_tail": ["...", ...]}
// where the module is named (or given by its index) and the status is one of passed, failed,
// crashed, timed-out, skipped and warning. The exit status is 0 when nothing failed, crashed or
// timed out, else 1.
#include "media/SoundFile.h"
#include "platform/ChildProcess.h"
#include "probes/Memcheck.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Every check of the validator, by its fixed name.
const std::vector<std::string> kAllChecks = {
    "library.exports",
    "library.scan",
    "library.scan-time",
    "library.property-words",
    "library.unknown-module",
    "library.independent-instances",
    "library.load-cycles",
    "records.audio",
    "records.gui",
    "records.quiet-construction",
    "pins.descriptions",
    "pins.untouched-on-false",
    "pins.stable",
    "lifecycle.settings",
    "lifecycle.cycles",
    "lifecycle.many-instances",
    "discipline.host-calls",
    "process.no-allocation",
    "dispatch.unknown-audio",
    "dispatch.unknown-gui",
    "gui.pin-values",
    "host.careless-answers",
    "host.failing-allocation",
    "audio.outputs-written",
    "audio.finite",
    "audio.no-subnormals",
    "audio.edge-values",
    "audio.guard-zones",
    "audio.inputs-untouched",
    "audio.settings",
    "audio.block-size-independence",
    "audio.no-subnormal-arithmetic",
    "audio.stretches",
    "audio.rate-change",
    "audio.change-on-sample",
};

const std::set<std::string> kStatuses = {"passed", "failed", "crashed", "timed-out", "skipped", "warning"};
// What every check that the library's fault does not concern may end in.
const std::set<std::string> kHolds = {"passed", "skipped", "warning"};

struct Expected {
    const char *check;
    const char *status;                  // on Linux
    const char *windows_status;          // on Windows, where a fault may show another way
    const char *windows_cause = nullptr; // a text the failure's details must hold on Windows: its cause
};

struct Case {
    const char *name;
    std::string library;
    std::vector<Expected> broken;
};

std::string broken(const char *name) { return std::string(BROKEN_MODULES_DIR) + "/" + name + ".sem"; }

const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        {"good_minimal", broken("good_minimal"), {}},
        {"zr_TextStash", TEXTSTASH_SEM, {}},
        {"wrong_magic", broken("wrong_magic"), {{"records.audio", "failed", "failed"}}},
        {"host_call_in_constructor",
         broken("host_call_in_constructor"),
         {{"records.quiet-construction", "failed", "failed"}}},
        {"crash_on_unknown_opcode",
         broken("crash_on_unknown_opcode"),
         {{"dispatch.unknown-audio", "crashed", "crashed"}}},
        // Each load-cycle of the library opens an instance, so it leaks there too.
        {"leak_on_close",
         broken("leak_on_close"),
         {{"lifecycle.cycles", "failed", "failed"}, {"library.load-cycles", "failed", "failed"}}},
        {"alloc_in_process", broken("alloc_in_process"), {{"process.no-allocation", "failed", "failed"}}},
        {"endless_descriptions", broken("endless_descriptions"), {{"pins.descriptions", "failed", "failed"}}},
        {"description_gap", broken("description_gap"), {{"pins.descriptions", "failed", "failed"}}},
        {"foreign_record",
         broken("foreign_record"),
         {{"discipline.host-calls", "failed", "failed"},
          {"lifecycle.many-instances", "failed", "failed"},
          {"host.careless-answers", "failed", "failed"}}},
        {"reads_missing_pin",
         broken("reads_missing_pin"),
         {{"gui.pin-values", "failed", "failed"}, {"discipline.host-calls", "failed", "failed"}}},
        {"hangs_on_unknown_opcode",
         broken("hangs_on_unknown_opcode"),
         {{"dispatch.unknown-gui", "timed-out", "timed-out"}}},
        {"endless_modules", broken("endless_modules"), {{"library.scan", "failed", "failed"}}},
        {"makes_unknown_kind", broken("makes_unknown_kind"), {{"library.unknown-module", "failed", "failed"}}},
        {"no_property_words", broken("no_property_words"), {{"library.property-words", "warning", "warning"}}},
        {"unchecked_allocation", broken("unchecked_allocation"), {{"host.failing-allocation", "crashed", "crashed"}}},
        {"posix_threads", broken("posix_threads"), {{"library.load-cycles", "passed", "failed", "posix thread model"}}},
        {"good_audio", broken("good_audio"), {}},
        {"audio_skips_samples",
         broken("audio_skips_samples"),
         {{"audio.outputs-written", "failed", "failed"},
          {"audio.block-size-independence", "failed", "failed"},
          {"audio.stretches", "failed", "failed"}}},
        {"audio_nan_output", broken("audio_nan_output"), {{"audio.finite", "failed", "failed"}}},
        {"audio_subnormal_tail",
         broken("audio_subnormal_tail"),
         {{"audio.no-subnormals", "failed", "failed"}, {"audio.no-subnormal-arithmetic", "failed", "failed"}}},
        {"audio_hidden_subnormals",
         broken("audio_hidden_subnormals"),
         {{"audio.no-subnormal-arithmetic", "failed", "failed"}}},
        {"audio_writes_past_block", broken("audio_writes_past_block"), {{"audio.guard-zones", "failed", "failed"}}},
        {"audio_writes_input", broken("audio_writes_input"), {{"audio.inputs-untouched", "failed", "failed"}}},
        {"audio_small_scratch",
         broken("audio_small_scratch"),
         {{"audio.settings", "crashed", "crashed"},
          {"lifecycle.settings", "crashed", "crashed"},
          {"audio.guard-zones", "crashed", "crashed"}}},
        {"audio_block_dependent",
         broken("audio_block_dependent"),
         {{"audio.block-size-independence", "failed", "failed"}, {"audio.stretches", "failed", "failed"}}},
        // With a float input the audio side reads: faults only a comparison of two renders shows.
        {"good_gain", broken("good_gain"), {}},
        // A change inside a block splits it too.
        {"gain_ignores_offset",
         broken("gain_ignores_offset"),
         {{"audio.stretches", "failed", "failed"}, {"audio.change-on-sample", "failed", "failed"}}},
        {"gain_nan_at_zero", broken("gain_nan_at_zero"), {{"audio.edge-values", "failed", "failed"}}},
        {"gain_late_change", broken("gain_late_change"), {{"audio.change-on-sample", "failed", "failed"}}},
        {"gain_rate_ignored", broken("gain_rate_ignored"), {{"audio.rate-change", "failed", "failed"}}},
        {"alloc_every_1000th", broken("alloc_every_1000th"), {{"process.no-allocation", "failed", "failed"}}},
        // Callbacks with a record the host never handed out: a variable of the module's, none at all.
        {"open_calls_with_own_variable",
         broken("open_calls_with_own_variable"),
         {{"discipline.host-calls", "failed", "failed"},
          {"lifecycle.many-instances", "failed", "failed"},
          {"host.careless-answers", "failed", "failed"}}},
        {"make_calls_with_null_record",
         broken("make_calls_with_null_record"),
         {{"records.quiet-construction", "failed", "failed"}}},
        {"answers_one_undefined_opcode",
         broken("answers_one_undefined_opcode"),
         {{"dispatch.unknown-gui", "failed", "failed"}}},
        {"writes_through_unknown_value",
         broken("writes_through_unknown_value"),
         {{"dispatch.unknown-audio", "crashed", "crashed"}}},
        {"adds_event_while_processing",
         broken("adds_event_while_processing"),
         {{"discipline.host-calls", "failed", "failed"}, {"process.no-allocation", "failed", "failed"}}},
        // Every check that holds the module to the protocol's rules while it runs.
        {"buffer_for_value_pin",
         broken("buffer_for_value_pin"),
         {{"discipline.host-calls", "failed", "failed"},
          {"audio.outputs-written", "failed", "failed"},
          {"audio.finite", "failed", "failed"},
          {"audio.no-subnormals", "failed", "failed"},
          {"audio.guard-zones", "failed", "failed"},
          {"audio.inputs-untouched", "failed", "failed"},
          {"audio.settings", "failed", "failed"},
          {"audio.no-subnormal-arithmetic", "failed", "failed"},
          {"audio.edge-values", "failed", "failed"}}},
        // Every check that needs an instance fails, as the module's fault.
        {"makes_no_instance",
         broken("makes_no_instance"),
         {{"library.independent-instances", "failed", "failed"},
          {"library.load-cycles", "failed", "failed"},
          {"records.audio", "failed", "failed"},
          {"records.gui", "failed", "failed"},
          {"records.quiet-construction", "failed", "failed"},
          {"pins.descriptions", "failed", "failed"},
          {"pins.untouched-on-false", "failed", "failed"},
          {"pins.stable", "failed", "failed"},
          {"lifecycle.settings", "failed", "failed"},
          {"lifecycle.cycles", "failed", "failed"},
          {"lifecycle.many-instances", "failed", "failed"},
          {"discipline.host-calls", "failed", "failed"},
          {"process.no-allocation", "failed", "failed"},
          {"dispatch.unknown-audio", "failed", "failed"},
          {"dispatch.unknown-gui", "failed", "failed"},
          {"gui.pin-values", "failed", "failed"},
          {"host.careless-answers", "failed", "failed"},
          {"audio.outputs-written", "failed", "failed"},
          {"audio.finite", "failed", "failed"},
          {"audio.no-subnormals", "failed", "failed"},
          {"audio.edge-values", "failed", "failed"},
          {"audio.guard-zones", "failed", "failed"},
          {"audio.inputs-untouched", "failed", "failed"},
          {"audio.settings", "failed", "failed"},
          {"audio.block-size-independence", "failed", "failed"},
          {"audio.no-subnormal-arithmetic", "failed", "failed"},
          {"audio.stretches", "failed", "failed"},
          {"audio.rate-change", "failed", "failed"},
          {"audio.change-on-sample", "failed", "failed"}}},
        {"set_text_with_foreign_record",
         broken("set_text_with_foreign_record"),
         {{"discipline.host-calls", "failed", "failed"},
          {"lifecycle.many-instances", "failed", "failed"},
          {"host.careless-answers", "failed", "failed"}}},
    };
    return all;
}

// The status the check must end in on this platform.
std::string expectedStatus(const Expected &expected) {
#if defined(_WIN32)
    return expected.windows_status;
#else
    return expected.status;
#endif
}

struct Result {
    std::string module, check, status, details;
    std::vector<std::string> trace_tail;
};

std::string describe(const Result &r) {
    std::string out = r.check + " (module " + r.module + "): " + r.status;
    if (!r.details.empty()) {
        out += ": " + r.details;
    }
    for (const std::string &line : r.trace_tail) {
        out += "\n    " + line;
    }
    return out;
}

// One check result, or what is wrong with its shape.
bool readResult(const json &object, Result &result, std::string &problem) {
    if (!object.is_object()) {
        problem = "a result is not an object: " + object.dump();
        return false;
    }
    const auto field = [&](const char *name, bool (json::*is)() const noexcept) -> const json * {
        const auto it = object.find(name);
        if (it == object.end() || !((*it).*is)()) {
            problem = std::string("result without a proper \"") + name + "\": " + object.dump();
            return nullptr;
        }
        return &*it;
    };
    // The module: its name, or its index.
    const auto module = object.find("module");
    if (module == object.end() || !(module->is_string() || module->is_number_integer())) {
        problem = "result without a proper \"module\": " + object.dump();
        return false;
    }
    const json *check = field("check", &json::is_string);
    const json *status = check != nullptr ? field("status", &json::is_string) : nullptr;
    const json *details = status != nullptr ? field("details", &json::is_string) : nullptr;
    const json *duration = details != nullptr ? field("duration_ms", &json::is_number) : nullptr;
    const json *tail = duration != nullptr ? field("trace_tail", &json::is_array) : nullptr;
    if (tail == nullptr) {
        return false;
    }
    result.module = module->is_string() ? module->get<std::string>() : std::to_string(module->get<int64_t>());
    result.check = check->get<std::string>();
    result.status = status->get<std::string>();
    result.details = details->get<std::string>();
    for (const json &line : *tail) {
        if (!line.is_string()) {
            problem = "a trace_tail entry is not a text: " + object.dump();
            return false;
        }
        result.trace_tail.push_back(line.get<std::string>());
    }
    return true;
}

// The whole report: one JSON object, its results in "results", the run not interrupted.
bool readReport(const std::string &text, std::vector<Result> &results, std::string &problem) {
    const json whole = json::parse(text, nullptr, false);
    if (whole.is_discarded() || !whole.is_object() || !whole.contains("results") || !whole["results"].is_array()) {
        problem = "the report is not one JSON object with a \"results\" list";
        return false;
    }
    if (whole.value("interrupted", true)) {
        problem = "the report says the run was interrupted";
        return false;
    }
    const std::vector<json> objects(whole["results"].begin(), whole["results"].end());
    for (const json &object : objects) {
        Result result;
        if (!readResult(object, result, problem)) {
            return false;
        }
        results.push_back(std::move(result));
    }
    if (results.empty()) {
        problem = "the report holds no check result";
        return false;
    }
    return true;
}

// gtest names a case by its library rather than by its bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class Validator : public ::testing::TestWithParam<Case> {};

TEST_P(Validator, ReportsExactlyTheChecksTheFaultBreaks) {
    const Case &c = GetParam();
    modhost::ChildOptions options;
    // A check's child may take many seconds on a loaded machine under Wine: only a hang reaches this.
    options.arguments = {"validate", c.library, "--json", "-", "--timeout", "60"};
    options.timeout_seconds = 600;
    options.output_limit = std::size_t{16} << 20;
    const modhost::ChildResult run = modhost::runChild(TEXTSTASH_MODHOST, options);

    // The validator itself must survive every library: the module's faults end its children only.
    ASSERT_EQ(run.ending, modhost::ChildResult::Ending::Exited)
        << "modhost validate " << c.name << ": " << run.describe() << "\n"
        << run.err;
    if (run.exit_code == 2 && run.out.find('{') == std::string::npos) {
        FAIL() << "modhost refused `validate " << c.library << " --json - --timeout 60` as a usage error "
               << "(exit status 2): is the validate command there yet?\n"
               << run.err;
    }
    std::vector<Result> results;
    std::string problem;
    ASSERT_TRUE(readReport(run.out, results, problem))
        << problem << "\n(exit status " << run.exit_code << ")\nstdout:\n"
        << run.out << "\nstderr:\n"
        << run.err;

    std::set<std::string> reported;
    for (const Result &r : results) {
        reported.insert(r.check);
        EXPECT_THAT(kAllChecks, ::testing::Contains(r.check))
            << "a check the validator has no such name for: " << describe(r);
        EXPECT_EQ(kStatuses.count(r.status), 1u) << "unknown status: " << describe(r);
        const auto expected =
            std::find_if(c.broken.begin(), c.broken.end(), [&](const Expected &e) { return r.check == e.check; });
        if (expected == c.broken.end()) {
            EXPECT_EQ(kHolds.count(r.status), 1u) << c.name << " must keep this rule: " << describe(r);
            continue;
        }
        const std::string status = expectedStatus(*expected);
        EXPECT_EQ(r.status, status) << c.name << " breaks this rule: " << describe(r);
        if (status != "skipped" && status != "passed") {
            EXPECT_FALSE(r.details.empty()) << "a check that did not pass says why: " << describe(r);
        }
#if defined(_WIN32)
        if (expected->windows_cause != nullptr) {
            EXPECT_THAT(r.details, ::testing::HasSubstr(expected->windows_cause))
                << "the failure names its cause: " << describe(r);
        }
#endif
        // What a module does is never blamed on modhost.
        EXPECT_THAT(r.details, ::testing::Not(::testing::HasSubstr("error in modhost"))) << describe(r);
    }
    for (const std::string &check : kAllChecks) {
        EXPECT_EQ(reported.count(check), 1u) << "no result for " << check << " on " << c.name;
    }
    // 0 when nothing failed, crashed or timed out; 1 when something did.
    const bool any_broken = std::any_of(c.broken.begin(), c.broken.end(),
                                        [](const Expected &e) { return kHolds.count(expectedStatus(e)) == 0; });
    EXPECT_EQ(run.exit_code, any_broken ? 1 : 0) << "modhost validate's exit status for " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Library, Validator, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// `modhost run` holds a session to the same rules: a callback with a record the host never handed
// out (a variable of the module's, null, one of no instance) is the module's fault (status 4),
// shown in the trace and told on standard error.
struct RunCase {
    const char *name;
    const char *script;
    const char *callback; // the callback's trace name
};

class RunForeignRecord : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunForeignRecord, IsAModuleFault) {
    const RunCase &c = GetParam();
    modhost::ChildOptions options;
    options.arguments = {"run", broken(c.name), "-"};
    options.input = std::string("trace on\n") + c.script + "\nquit\n";
    options.timeout_seconds = 120;
    const modhost::ChildResult run = modhost::runChild(TEXTSTASH_MODHOST, options);
    ASSERT_EQ(run.ending, modhost::ChildResult::Ending::Exited) << run.describe() << "\n" << run.err;
    EXPECT_EQ(run.exit_code, 4) << "stdout:\n" << run.out << "\nstderr:\n" << run.err;
    EXPECT_THAT(run.err, ::testing::HasSubstr("module fault: callback")) << run.err;
    EXPECT_THAT(run.out + run.err, ::testing::HasSubstr(c.callback));
}

INSTANTIATE_TEST_SUITE_P(Library, RunForeignRecord,
                         ::testing::Values(RunCase{"open_calls_with_own_variable", "reopen", "AM_PIN_COUNT"},
                                           RunCase{"make_calls_with_null_record", "reopen", "AM_SAMPLE_CLOCK"},
                                           RunCase{"set_text_with_foreign_record", "set LABEL \"x\"",
                                                   "GAM_SET_PIN_TEXT"}),
                         [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A heap fault of a module built without sanitizers shows every time under --memcheck (status 10),
// the same whether the script comes from a file or from standard input; without it the session
// seems sound. Where memcheck cannot run, --memcheck is a usage error that says why.
TEST(Memcheck, AHeapFaultShowsEveryTimeFromAFileAndFromStandardInput) {
    const std::string library = broken("overflows_scratch_by_one");
    const std::string script_text = "set LABEL \"a label\"\nprocess 1\n";
    const std::string script = std::string(BROKEN_MODULES_DIR) + "/overflows_scratch_by_one.modhost";
    { std::ofstream(script, std::ios::binary) << script_text; }
    const auto modhostRun = [&](std::vector<std::string> arguments, std::string input) {
        modhost::ChildOptions options;
        options.arguments = std::move(arguments);
        options.input = std::move(input);
        options.timeout_seconds = 300;
        return modhost::runChild(TEXTSTASH_MODHOST, options);
    };
    const std::string problem = modhost::memcheckProblem();
    if (!problem.empty()) {
        const modhost::ChildResult refused = modhostRun({"run", library, script, "--memcheck"}, "");
        EXPECT_EQ(refused.exit_code, 2) << refused.describe() << refused.err;
        EXPECT_THAT(refused.err, ::testing::HasSubstr("--memcheck runs children under valgrind"));
        GTEST_SKIP() << problem;
    }
    const modhost::ChildResult from_file = modhostRun({"run", library, script, "--memcheck", "--quiet"}, "");
    EXPECT_EQ(from_file.exit_code, modhost::kMemcheckErrorStatus) << from_file.describe() << from_file.err;
    EXPECT_THAT(from_file.err, ::testing::HasSubstr("Invalid write of size 1"));
    const modhost::ChildResult from_input = modhostRun({"run", library, "-", "--memcheck", "--quiet"}, script_text);
    EXPECT_EQ(from_input.exit_code, modhost::kMemcheckErrorStatus) << from_input.describe() << from_input.err;
    EXPECT_THAT(from_input.err, ::testing::HasSubstr("Invalid write of size 1"));

    modhost::ChildOptions options;
    options.arguments = {"validate", library, "--memcheck", "--include", "^gui\\.pin-values$",
                         "--json",   "-",     "--timeout",  "600"};
    options.timeout_seconds = 900;
    options.output_limit = std::size_t{16} << 20;
    const modhost::ChildResult validated = modhost::runChild(TEXTSTASH_MODHOST, options);
    EXPECT_EQ(validated.exit_code, 1) << validated.describe() << validated.err;
    std::vector<Result> results;
    std::string report_problem;
    ASSERT_TRUE(readReport(validated.out, results, report_problem)) << report_problem << validated.out;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, "failed");
    EXPECT_THAT(results[0].details, ::testing::HasSubstr("memcheck found a memory error"));
    // valgrind's report of the first error, whole: the write and the stack it came from.
    EXPECT_THAT(results[0].details, ::testing::ContainsRegex("first error[^\n]*\n==[0-9]+== Invalid write of size 1\n"
                                                             "==[0-9]+==    at 0x"));
}

// `modhost validate LIB --include PATTERN --json - --timeout SECONDS` for a pattern that names one
// check: that check's result (a failed assertion when there is not exactly one).
void validateOne(const char *name, const char *pattern, const char *seconds, Result &result) {
    modhost::ChildOptions options;
    options.arguments = {"validate", broken(name), "--include", pattern, "--json", "-", "--timeout", seconds};
    options.timeout_seconds = 600;
    options.output_limit = std::size_t{16} << 20;
    const modhost::ChildResult run = modhost::runChild(TEXTSTASH_MODHOST, options);
    std::vector<Result> results;
    std::string problem;
    ASSERT_TRUE(readReport(run.out, results, problem)) << problem << run.out << run.err;
    ASSERT_EQ(results.size(), 1u);
    result = results[0];
}

// A check's crash report says where the check was: the block size and the rate last sent, the last
// calls, and the call that had not returned (the one the module crashed in).
TEST(CrashReport, SaysTheLastCallsTheBlockSizeAndTheRate) {
    Result r;
    ASSERT_NO_FATAL_FAILURE(validateOne("crash_on_unknown_opcode", "^dispatch\\.unknown-audio$", "120", r));
    EXPECT_EQ(r.status, "crashed");
    const std::string &d = r.details;
    EXPECT_THAT(d, ::testing::HasSubstr("where the check was: block size 1024, sample rate 44100")) << d;
    EXPECT_THAT(d, ::testing::HasSubstr("its last calls:\n  host -> ")) << d;
    EXPECT_THAT(d, ::testing::HasSubstr("(had not returned) host -> audio dispatch opcode=14 index=0 value=0")) << d;
}

// A check that runs past its time limit because a call into the module never returns is ended by
// its own child, which names that call: the author learns where the module hung, not only that a
// child was ended.
TEST(TimeOutReport, NamesTheCallIntoTheModuleThatHadNotReturned) {
    Result r;
    ASSERT_NO_FATAL_FAILURE(validateOne("hangs_on_one_frame", "^lifecycle\\.settings$", "5", r));
    EXPECT_EQ(r.status, "timed-out");
    const std::string &d = r.details;
    EXPECT_THAT(d, ::testing::HasSubstr("the child ended itself at the check's time limit")) << d;
    EXPECT_THAT(d, ::testing::HasSubstr("the check timed out after 5 s; the call into the module that had not "
                                        "returned (running for at least "))
        << d;
    EXPECT_THAT(d, ::testing::HasSubstr("process offset=0 frames=1  => (no answer: the call did not return)")) << d;
}

} // namespace

namespace {

// Every command that hosts the module in modhost's own process ends with the status of a module's
// crash when the module crashes in it, and says so: never a bare signal, nor on Windows an
// exception code that collides with modhost's own statuses.
TEST(HostingCommands, EndWithTheStatusOfAModulesCrash) {
    const std::string library = broken("gain_crashes_at_zero");
    const std::string base = std::string(BROKEN_MODULES_DIR) + "/gain_crashes_at_zero";
    { std::ofstream(base + ".modhost", std::ios::binary) << "set GAIN 0\n"; }
    {
        const std::vector<float> silence(256, 0.0f);
        std::string error;
        auto writer =
            modhost::SoundFileWriter::create(base + "_in.wav", 1, 44100, modhost::SampleFormat::Float32, error);
        ASSERT_TRUE(writer && writer->write(silence.data(), 256, error) && writer->commit(error)) << error;
    }
    struct Case {
        const char *command;
        std::vector<std::string> arguments;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"run", {"run", library, "-"}, "set GAIN 0\nprocess 64\n"},
        {"render",
         {"render", library, "--in", base + "_in.wav", "--out", base + "_out.wav", "--script", base + ".modhost"},
         ""},
        {"bench", {"bench", library, "--script", base + ".modhost", "--block", "64", "--seconds", "0.1"}, ""},
        {"response", {"response", library, "--script", base + ".modhost"}, ""},
    };
    for (const Case &c : cases) {
        modhost::ChildOptions options;
        options.arguments = c.arguments;
        options.input = c.input;
        options.timeout_seconds = 300;
        const modhost::ChildResult run = modhost::runChild(TEXTSTASH_MODHOST, options);
        ASSERT_EQ(run.ending, modhost::ChildResult::Ending::Exited) << c.command << ": " << run.describe() << run.err;
        EXPECT_EQ(run.exit_code, 8) << c.command << ":\n" << run.err;
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' own report (the fixture is built with them too), with the same status.
        EXPECT_THAT(run.err, ::testing::ContainsRegex("runtime error|AddressSanitizer")) << c.command;
#else
        EXPECT_THAT(run.err, ::testing::HasSubstr("modhost: the module crashed")) << c.command << ":\n" << run.err;
#endif
    }
}

} // namespace
