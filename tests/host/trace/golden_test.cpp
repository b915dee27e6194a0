// Golden call traces: the line a call gets, the comparison of a session's calls with a file, the
// file an update writes, and `modhost run --golden` as a script or CI uses it.
#include "cli/ModhostCli.h"
#include "se_protocol.h"
#include "trace/GoldenTrace.h"
#include "trace/TraceFormat.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using modhost::CallKind;
using modhost::CallRecord;
using modhost::GoldenTrace;
using modhost::Side;

CallRecord call(Side side, CallKind kind, const char *instance, int32_t opcode) {
    CallRecord r;
    r.side = side;
    r.kind = kind;
    r.instance = instance;
    r.opcode = opcode;
    r.returned = true;
    return r;
}

CallRecord pinText(std::string text, std::size_t dropped = 0) {
    CallRecord r = call(Side::Gui, CallKind::Callback, "gui", GAM_SET_PIN_TEXT);
    r.depth = 1;
    r.index = 3;
    r.pin = "BUFFER";
    r.pointer = 0x1234;
    r.record = 0x5678;
    r.text = std::move(text);
    r.text_dropped = dropped;
    return r;
}

TEST(GoldenTrace, EachKindOfCallHasOneLineWithoutAddressesOrHandles) {
    CallRecord make = call(Side::Library, CallKind::Export, "library", 4097); // the host handle
    make.function = SE_EXPORT_MAKE_MODULE;
    make.value = SE_KIND_GUI;
    make.result = 0x7fff0010;
    CallRecord no_module = make;
    no_module.result = 0;
    CallRecord properties = call(Side::Library, CallKind::Export, "library", 0);
    properties.function = SE_EXPORT_GET_MODULE_PROPERTIES;
    properties.index = 1;
    CallRecord member_info = call(Side::Audio, CallKind::Dispatch, "audio", 13);
    member_info.result = 0x0804a000;
    CallRecord buffer = call(Side::Audio, CallKind::Callback, "audio", AM_PIN_BUFFER);
    buffer.depth = 1;
    buffer.index = 2;
    buffer.result = 0x0804b000;
    CallRecord rate = call(Side::Audio, CallKind::Dispatch, "audio", DM_SET_SAMPLE_RATE);
    rate.option = 1.0000001f;
    CallRecord odd = call(Side::Gui, CallKind::Dispatch, "gui", 3);
    odd.index = -7;
    odd.value = 9;
    odd.option = -0.0f;
    odd.pointer = 0xdead;
    CallRecord nan_option = call(Side::Gui, CallKind::Dispatch, "gui", 4);
    nan_option.option = -std::numeric_limits<float>::quiet_NaN();
    CallRecord read = call(Side::Gui, CallKind::Callback, "gui", GAM_GET_PIN_TEXT);
    read.depth = 1;
    read.pin = "IO_TEXT";
    read.text = "hi";
    read.result = 0x0804c000;
    CallRecord no_text = read;
    no_text.text.reset();
    no_text.result = 0;
    CallRecord value = call(Side::Gui, CallKind::Callback, "gui", GAM_GET_PIN_VALUE);
    value.depth = 1;
    value.index = 1;
    value.pin = "Esc\x1b[2J";
    value.pointer = 0xbeef;
    value.note = "wrote -inf";
    CallRecord process = call(Side::Audio, CallKind::Process, "audio", 0);
    process.index = 16;
    process.value = 1008;
    CallRecord event = call(Side::Audio, CallKind::Event, "audio", 21);
    event.pointer = 1040; // the time stamp
    event.index = -1;
    event.value = 2;
    CallRecord hung = call(Side::Audio, CallKind::Dispatch, "audio", DM_OPEN);
    hung.returned = false;

    struct Case {
        CallRecord record;
        const char *expected;
    };
    const Case cases[] = {
        {make, "0 host->library makeModule index=0 kind=2 => (record)"},
        {no_module, "0 host->library makeModule index=0 kind=2 => null"},
        {properties, "0 host->library getModuleProperties index=1 => 0"},
        {member_info, "0 host->audio op=13 index=0 value=0 option=0 => (address)"},
        {buffer, "1 audio->host op=7 AM_PIN_BUFFER index=2 value=0 option=0 => (address)"},
        {rate, "0 host->audio op=2 DM_SET_SAMPLE_RATE index=0 value=0 option=1.0000001 => 0"},
        {odd, "0 host->gui op=3 index=-7 value=9 option=-0 ptr=(address) => 0"},
        {nan_option, "0 host->gui op=4 index=0 value=0 option=-nan => 0"},
        {read, "1 gui->host op=7 GAM_GET_PIN_TEXT index=0 pin=\"IO_TEXT\" value=0 option=0 => \"hi\" (2 bytes)"},
        {no_text, "1 gui->host op=7 GAM_GET_PIN_TEXT index=0 pin=\"IO_TEXT\" value=0 option=0 => 0 (no text)"},
        {pinText(std::string("a\0b\n\"", 5)),
         "1 gui->host op=6 GAM_SET_PIN_TEXT index=3 pin=\"BUFFER\" value=0 option=0 "
         "ptr=(address) text=\"a\\x00b\\n\\\"\" (5 bytes) => 0"},
        {value, "1 gui->host op=14 GAM_GET_PIN_VALUE index=1 pin=\"Esc\\x1b[2J\" value=0 option=0 ptr=(address) => 0 "
                "[wrote -inf]"},
        {process, "0 host->audio process offset=16 frames=1008"},
        {event, "0 host->audio event type=21 time_stamp=1040 int_value=-1 int_value2=2"},
        {hung, "0 host->audio op=0 DM_OPEN index=0 value=0 option=0 => (did not return)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(modhost::formatGolden(c.record), c.expected);
    }
}

TEST(GoldenTrace, ALineKeepsEveryArgumentAndAnswerAndDropsWhatChangesBetweenRuns) {
    CallRecord base = pinText("copied");
    base.note = "a note";
    const std::string line = modhost::formatGolden(base);
    using Change = std::function<void(CallRecord &)>;
    const std::pair<const char *, Change> kept[] = {
        {"depth", [](CallRecord &r) { r.depth = 2; }},
        {"instance", [](CallRecord &r) { r.instance = "gui2"; }},
        {"direction", [](CallRecord &r) { r.kind = CallKind::Dispatch; }},
        {"opcode", [](CallRecord &r) { r.opcode = 8; }},
        {"index", [](CallRecord &r) { r.index = 0; }},
        {"value", [](CallRecord &r) { r.value = 1; }},
        {"option", [](CallRecord &r) { r.option = 1e-45f; }},
        {"option's sign", [](CallRecord &r) { r.option = -0.0f; }},
        {"pin", [](CallRecord &r) { r.pin = "BUFFEr"; }},
        {"text", [](CallRecord &r) { r.text = "copieD"; }},
        {"no text", [](CallRecord &r) { r.text.reset(); }},
        {"length", [](CallRecord &r) { r.text_dropped = 1; }},
        {"note", [](CallRecord &r) { r.note = "a notE"; }},
        {"answer", [](CallRecord &r) { r.result = 1; }},
        {"a null pointer", [](CallRecord &r) { r.pointer = 0; }},
        {"no answer", [](CallRecord &r) { r.returned = false; }},
    };
    for (const auto &[what, change] : kept) {
        CallRecord r = base;
        change(r);
        EXPECT_NE(modhost::formatGolden(r), line) << what;
    }
    const std::pair<const char *, Change> dropped[] = {
        {"pointer", [](CallRecord &r) { r.pointer = 0x9999; }},
        {"record", [](CallRecord &r) { r.record = 0x1; }},
    };
    for (const auto &[what, change] : dropped) {
        CallRecord r = base;
        change(r);
        EXPECT_EQ(modhost::formatGolden(r), line) << what;
    }
    // The host's handle and the record makeModule answers.
    CallRecord make = call(Side::Library, CallKind::Export, "library", 4097);
    make.function = SE_EXPORT_MAKE_MODULE;
    make.result = 0x1000;
    CallRecord again = make;
    again.opcode = 8193;
    again.result = 0x2000;
    EXPECT_EQ(modhost::formatGolden(make), modhost::formatGolden(again));
}

TEST(GoldenTrace, ATextShowsWholeUpToWhatARecordKeepsThenItsLength) {
    const std::string kept(modhost::kTextKept, 'x');
    EXPECT_THAT(modhost::formatGolden(pinText(kept)), HasSubstr("text=\"" + kept + "\" (1024 bytes) => 0"));
    EXPECT_THAT(modhost::formatGolden(pinText(kept, 4000)), HasSubstr("text=\"" + kept + "\"... (5024 bytes) => 0"));
    // A kept start that ends inside a character shows up to that character.
    const std::string cut = std::string(modhost::kTextKept - 1, 'a') + "\xc3";
    EXPECT_THAT(modhost::formatGolden(pinText(cut, 4)),
                HasSubstr("text=\"" + std::string(modhost::kTextKept - 1, 'a') + "\"... (1028 bytes)"));
}

std::string outputPath(const std::string &name) { return std::string(TEXTSTASH_TEST_OUTPUT) + "/" + name; }

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string readFile(const std::string &path) {
    std::ostringstream whole;
    whole << std::ifstream(path, std::ios::binary).rdbuf();
    return whole.str();
}

// Ten calls that differ in their index, as lines and as records.
std::vector<CallRecord> tenCalls() {
    std::vector<CallRecord> calls;
    for (int32_t k = 0; k < 10; ++k) {
        CallRecord r = call(Side::Gui, CallKind::Dispatch, "gui", GDM_PIN_VALUE_CHANGED);
        r.index = k;
        calls.push_back(r);
    }
    return calls;
}

std::string goldenOf(const std::vector<CallRecord> &calls, const char *line_end = "\n") {
    std::string text = std::string(modhost::kGoldenHeader) + line_end;
    for (const CallRecord &r : calls) {
        text += modhost::formatGolden(r) + line_end;
    }
    return text;
}

GoldenTrace::Outcome compare(const std::string &golden, const std::vector<CallRecord> &calls,
                             std::string *difference = nullptr) {
    const std::string path = outputPath("compare.golden");
    writeFile(path, golden);
    GoldenTrace trace(path, false);
    EXPECT_TRUE(trace.open()) << trace.problem();
    for (const CallRecord &r : calls) {
        trace.add(r);
    }
    const GoldenTrace::Outcome outcome = trace.finish();
    if (difference != nullptr) {
        *difference = trace.difference();
    }
    return outcome;
}

TEST(GoldenTrace, TheSameCallsMatchAlsoFromACrLfFileWithComments) {
    const std::vector<CallRecord> calls = tenCalls();
    EXPECT_EQ(compare(goldenOf(calls), calls), GoldenTrace::Outcome::Same);
    EXPECT_EQ(compare(goldenOf(calls, "\r\n"), calls), GoldenTrace::Outcome::Same);
    std::string commented = goldenOf(calls);
    commented.insert(commented.find("0 host->gui op=7 GDM_PIN_VALUE_CHANGED index=5"), "# a note\n\n");
    EXPECT_EQ(compare(commented, calls), GoldenTrace::Outcome::Same);
    EXPECT_EQ(compare(goldenOf({}), {}), GoldenTrace::Outcome::Same);
}

TEST(GoldenTrace, TheFirstDifferenceIsShownWithItsContextAndLineNumbers) {
    const std::vector<CallRecord> calls = tenCalls();
    std::vector<CallRecord> changed = calls;
    changed[6].value = 1; // call 7, line 8 of the file
    std::string shown;
    ASSERT_EQ(compare(goldenOf(calls), changed, &shown), GoldenTrace::Outcome::Differs);
    const std::string path = outputPath("compare.golden");
    EXPECT_THAT(shown,
                HasSubstr("the calls differ from the golden trace '" + path +
                          "' at call 7 (line 8 of the file):\n"
                          "    line 5:  " +
                          modhost::formatGolden(calls[3]) + "\n    line 6:  " + modhost::formatGolden(calls[4]) +
                          "\n    line 7:  " + modhost::formatGolden(calls[5]) +
                          "\n"
                          "  expected: " +
                          modhost::formatGolden(calls[6]) + "\n  actual:   " + modhost::formatGolden(changed[6]) +
                          "\n  then expected:\n    line 9:  " + modhost::formatGolden(calls[7])));
    EXPECT_THAT(shown, HasSubstr("  then actual:\n    call 8:  " + modhost::formatGolden(changed[7])));
    EXPECT_THAT(shown, Not(HasSubstr("line 4:"))); // only a few lines of context
    EXPECT_THAT(shown, Not(HasSubstr("call 11")));
}

TEST(GoldenTrace, ASessionThatEndsEarlyOrRunsOnDiffers) {
    const std::vector<CallRecord> calls = tenCalls();
    const std::vector<CallRecord> fewer(calls.begin(), calls.begin() + 8);
    std::string shown;
    ASSERT_EQ(compare(goldenOf(calls), fewer, &shown), GoldenTrace::Outcome::Differs);
    EXPECT_THAT(shown, HasSubstr("at call 9 (line 10 of the file)"));
    EXPECT_THAT(shown, HasSubstr("  expected: " + modhost::formatGolden(calls[8]) + "\n  actual:   (no more calls)\n"));
    EXPECT_THAT(shown, HasSubstr("  then expected:\n    line 11:  " + modhost::formatGolden(calls[9]) +
                                 "\n    (the golden trace ends)\n"));

    ASSERT_EQ(compare(goldenOf(fewer), calls, &shown), GoldenTrace::Outcome::Differs);
    EXPECT_THAT(shown, HasSubstr("at call 9 (the golden trace holds 8 calls)"));
    EXPECT_THAT(shown, HasSubstr("  expected: (the golden trace ends)\n  actual:   " + modhost::formatGolden(calls[8]) +
                                 "\n  then actual:\n    call 10:  " + modhost::formatGolden(calls[9]) +
                                 "\n    (no more calls)\n"));

    EXPECT_EQ(compare(goldenOf({}), calls), GoldenTrace::Outcome::Differs);
    EXPECT_EQ(compare(goldenOf(calls), {}), GoldenTrace::Outcome::Differs);
}

TEST(GoldenTrace, AnUpdateWritesTheFileThatTheSameCallsThenMatch) {
    const std::vector<CallRecord> calls = tenCalls();
    const std::string path = outputPath("update.golden");
    writeFile(path, "old contents, replaced\n");
    {
        GoldenTrace update(path, true);
        ASSERT_TRUE(update.open()) << update.problem();
        for (const CallRecord &r : calls) {
            update.add(r);
        }
        ASSERT_EQ(update.finish(), GoldenTrace::Outcome::Same) << update.problem();
    }
    EXPECT_EQ(readFile(path), goldenOf(calls));
    EXPECT_EQ(compare(readFile(path), calls), GoldenTrace::Outcome::Same);
}

TEST(GoldenTrace, AFileThatCannotBeReadOrWrittenIsAProblemNotADifference) {
    GoldenTrace absent(outputPath("absent.golden"), false);
    EXPECT_FALSE(absent.open());
    EXPECT_THAT(absent.problem(), HasSubstr("cannot read the golden trace '" + outputPath("absent.golden") + "'"));
    GoldenTrace directory(TEXTSTASH_TEST_OUTPUT, false);
    EXPECT_FALSE(directory.open());
    EXPECT_THAT(directory.problem(), HasSubstr("it is a directory"));
    GoldenTrace unwritable(outputPath("no-such-folder/x.golden"), true);
    EXPECT_FALSE(unwritable.open());
    EXPECT_THAT(unwritable.problem(), HasSubstr("cannot write the golden trace"));
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome modhostRun(std::vector<std::string> args) {
    args.insert(args.begin(), {"modhost", "run", TEXTSTASH_SEM});
    std::vector<const char *> argv;
    for (const std::string &a : args) {
        argv.push_back(a.c_str());
    }
    std::istringstream in;
    std::ostringstream out, err;
    const int status = modhost::modhostMain(static_cast<int>(argv.size()), argv.data(), in, out, err, false);
    return {status, out.str(), err.str()};
}

const std::string kExample = std::string(TEXTSTASH_EXAMPLES) + "/copy_paste.modhost";
const std::string kExampleGolden = std::string(TEXTSTASH_GOLDEN) + "/copy_paste.golden";

TEST(ModhostGolden, TheExampleMatchesItsGoldenTraceAndAnUpdateWritesThatFile) {
    Outcome r = modhostRun({kExample, "--golden", kExampleGolden});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("host -> audio   DM_CLOSE  => 1")); // the trace is shown as before

    const std::string written = outputPath("example.golden");
    r = modhostRun({kExample, "--quiet", "--golden", written, "--golden-update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(written), readFile(kExampleGolden));
}

TEST(ModhostGolden, ADifferentSessionFailsWithStatus1AndTheDifference) {
    // One text changed: the copy carries it, so the first call that differs is the first read.
    const std::string script = outputPath("other_text.modhost");
    std::string text = readFile(kExample);
    for (std::size_t at; (at = text.find("Hello, TextStash!")) != std::string::npos;) {
        text.replace(at, 17, "Hello, Somebody!!"); // the expects too: only the golden trace fails
    }
    writeFile(script, text);
    const Outcome r = modhostRun({script, "--quiet", "--golden", kExampleGolden});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("modhost: the calls differ from the golden trace '" + kExampleGolden +
                                 "' at call 22 (line 23 of the file):\n"));
    EXPECT_THAT(r.err, HasSubstr("  expected: 1 gui->host op=7 GAM_GET_PIN_TEXT index=0 pin=\"IO_TEXT\" value=0 "
                                 "option=0 => \"Hello, TextStash!\" (17 bytes)\n"
                                 "  actual:   1 gui->host op=7 GAM_GET_PIN_TEXT index=0 pin=\"IO_TEXT\" value=0 "
                                 "option=0 => \"Hello, Somebody!!\" (17 bytes)\n"));
    // An expect that fails keeps its own status and message; the difference is shown as well.
    const std::string failing = outputPath("failing_expect.modhost");
    writeFile(failing, readFile(kExample) + "expect BUFFER \"nothing\"\n");
    const Outcome f = modhostRun({failing, "--quiet", "--golden", kExampleGolden});
    EXPECT_EQ(f.status, 1);
    EXPECT_THAT(f.err, HasSubstr("expect failed: BUFFER"));
}

TEST(ModhostGolden, TheGoldenFileIsNeverWrittenAsAnInputAndUpdateNeedsIt) {
    const std::string copy = outputPath("guarded.golden");
    writeFile(copy, readFile(kExampleGolden));
    const std::string script_before = readFile(kExample), library_before = readFile(TEXTSTASH_SEM);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{kExample, "--golden", copy, "--trace", copy},
         "the trace file '" + copy + "' is the golden trace; modhost never writes its inputs"},
        {{kExample, "--golden", outputPath("new.golden"), "--golden-update", "--trace", outputPath("new.golden")},
         "is also the golden trace being written"},
        {{kExample, "--golden", copy, "--golden-update", "--trace", outputPath("./guarded.golden")},
         "the trace file '" + outputPath("./guarded.golden") + "' is also the golden trace being written"},
        {{kExample, "--golden", outputPath("new.golden"), "--golden-update", "--trace", outputPath(".//new.golden")},
         "is also the golden trace being written"},
        {{kExample, "--golden", kExample, "--golden-update"},
         "is the session's script; modhost never writes its inputs"},
        {{kExample, "--golden", TEXTSTASH_SEM, "--golden-update"},
         "is the module library; modhost never writes its inputs"},
        {{kExample, "--golden-update"}, "--golden-update requires --golden"},
        {{kExample, "--golden", outputPath("absent.golden")}, "cannot read the golden trace"},
    };
    for (const Case &c : cases) {
        const Outcome r = modhostRun(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    EXPECT_EQ(readFile(copy), readFile(kExampleGolden));
    EXPECT_EQ(readFile(kExample), script_before);
    EXPECT_EQ(readFile(TEXTSTASH_SEM), library_before);
}

TEST(ModhostGolden, AFileThatIsNoGoldenTraceIsAUsageErrorWithAShortQuote) {
    const std::string header = readFile(kExampleGolden).substr(0, readFile(kExampleGolden).find('\n') + 1);
    const struct {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"one endless line of zero bytes", std::string(1 << 20, '\0'),
         "is no golden trace at line 1: the line is longer than 64 KiB, longer than any line a session writes; "
         "it starts '\\x00\\x00"},
        {"one long line after the header", header + std::string(200 * 1024, 'x') + "\n",
         "is no golden trace at line 2: the line is longer than 64 KiB"},
        {"a zero byte in a line", header + std::string("1 host->audio\0 op=0\n", 20),
         "is no golden trace at line 2: it holds the byte 0x00, which a golden trace writes escaped: '1 host->audio"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = outputPath("not_golden.golden");
        writeFile(path, c.text);
        const Outcome r = modhostRun({kExample, "--quiet", "--golden", path});
        EXPECT_EQ(r.status, 2) << r.err.substr(0, 400);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_LT(r.err.size(), 1000u) << "the quote stays short";
    }
}

} // namespace
