// Golden call traces: the line a call gets, the comparison of a session's calls with a file, the
// file an update writes.
#include "se_protocol.h"
#include "test_files.h"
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

// Fills in what the calls share and leaves the other fields at their defaults. returned is set
// because a record without it is shown as "(did not return)". For an export the opcode field holds
// the host handle, not an opcode.
CallRecord call(Side side, CallKind kind, const char *instance, int32_t opcode) {
    CallRecord r;
    r.side = side;
    r.kind = kind;
    r.instance = instance;
    r.opcode = opcode;
    r.returned = true;
    return r;
}

// A callback with all its parts filled in. The pointer and the record are nonzero so that tests
// can tell an omitted address from a missing one; dropped is the number of bytes cut from the text
// beyond those kept.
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
    // Any nonzero answer of makeModule is shown as "(record)" and zero as "null", so the line
    // tells whether a module was made without giving its address.
    make.result = 0x7fff0010;
    CallRecord no_module = make;
    no_module.result = 0;
    CallRecord properties = call(Side::Library, CallKind::Export, "library", 0);
    properties.function = SE_EXPORT_GET_MODULE_PROPERTIES;
    properties.index = 1;
    // An opcode without a name in the trace is shown by its number alone. The answer is an address
    // here, so it becomes a placeholder.
    CallRecord member_info = call(Side::Audio, CallKind::Dispatch, "audio", 13);
    member_info.result = 0x0804a000;
    CallRecord buffer = call(Side::Audio, CallKind::Callback, "audio", AM_PIN_BUFFER);
    buffer.depth = 1;
    buffer.index = 2;
    buffer.result = 0x0804b000;
    CallRecord rate = call(Side::Audio, CallKind::Dispatch, "audio", DM_SET_SAMPLE_RATE);
    // The float just above 1. Its line must show enough digits to differ from that of a plain 1.
    rate.option = 1.0000001f;
    CallRecord odd = call(Side::Gui, CallKind::Dispatch, "gui", 3);
    odd.index = -7;
    odd.value = 9;
    // Negative zero compares equal to zero, so its sign is only kept if the formatter looks beyond
    // the value; the same goes for the sign of the NaN below.
    odd.option = -0.0f;
    odd.pointer = 0xdead;
    CallRecord nan_option = call(Side::Gui, CallKind::Dispatch, "gui", 4);
    nan_option.option = -std::numeric_limits<float>::quiet_NaN();
    // For a read the text is the answer and stands after the arrow, whereas GAM_SET_PIN_TEXT shows
    // it as an argument before the arrow.
    CallRecord read = call(Side::Gui, CallKind::Callback, "gui", GAM_GET_PIN_TEXT);
    read.depth = 1;
    read.pin = "IO_TEXT";
    read.text = "hi";
    read.result = 0x0804c000;
    CallRecord no_text = read;
    // An absent text is not an empty one: the line then says "(no text)" after the numeric answer.
    no_text.text.reset();
    no_text.result = 0;
    CallRecord value = call(Side::Gui, CallKind::Callback, "gui", GAM_GET_PIN_VALUE);
    value.depth = 1;
    value.index = 1;
    value.pin = "Esc\x1b[2J";
    value.pointer = 0xbeef;
    value.note = "wrote -inf";
    // Process records reuse the general fields: index holds the offset and value the frame count.
    // Their line has no answer part.
    CallRecord process = call(Side::Audio, CallKind::Process, "audio", 0);
    process.index = 16;
    process.value = 1008;
    // For an event the opcode is the type, and index and value are the two integers. The pointer
    // field is a number here, so it is printed as it is and not replaced by the address
    // placeholder.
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
    // The leading number is the call's depth: 0 for calls from the host, 1 for the callbacks made
    // inside them. The text with a zero byte is built with its length, 5, counting the zero, the
    // newline and the quote as one byte each.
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
    // Each entry changes one field of the base record and must change the line. 1e-45f becomes the
    // smallest positive float, which rounding to a few decimals would show as 0. One dropped byte
    // raises the shown length from 6 to 7. A null pointer must differ from a set one even though
    // the address itself is not shown.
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
    // Both replacements are nonzero, as the base values are: only the address changes, not whether
    // there is one.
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
    // The new handle and the new record address are what a second run could bring, and the line
    // must not show either.
    again.opcode = 8193;
    again.result = 0x2000;
    EXPECT_EQ(modhost::formatGolden(make), modhost::formatGolden(again));
}

TEST(GoldenTrace, ATextShowsWholeUpToWhatARecordKeepsThenItsLength) {
    const std::string kept(modhost::kTextKept, 'x');
    EXPECT_THAT(modhost::formatGolden(pinText(kept)), HasSubstr("text=\"" + kept + "\" (1024 bytes) => 0"));
    // The length is the full one, 1024 kept bytes plus 4000 dropped, and the dots mark the cut.
    EXPECT_THAT(modhost::formatGolden(pinText(kept, 4000)), HasSubstr("text=\"" + kept + "\"... (5024 bytes) => 0"));
    // A kept start that ends inside a character shows up to that character.
    const std::string cut = std::string(modhost::kTextKept - 1, 'a') + "\xc3";
    // 0xC3 begins a two-byte character whose second byte was dropped. The line shows the 1023
    // letters before it, but the length still counts it: 1024 + 4 = 1028.
    EXPECT_THAT(modhost::formatGolden(pinText(cut, 4)),
                HasSubstr("text=\"" + std::string(modhost::kTextKept - 1, 'a') + "\"... (1028 bytes)"));
}

using testing_support::outputPath;
using testing_support::readFile;
using testing_support::writeFile;

// Ten calls that differ in their index, as lines and as records.
std::vector<CallRecord> tenCalls() {
    std::vector<CallRecord> calls;
    for (int32_t k = 0; k < 10; ++k) {
        CallRecord r = call(Side::Gui, CallKind::Dispatch, "gui", GDM_PIN_VALUE_CHANGED);
        // The index is the only field that differs, which gives each call a line of its own; a
        // skipped or repeated call therefore shows up as a difference.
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
    // Each comparison overwrites the same file, and the tests build this path again to find it in
    // the messages.
    const std::string path = outputPath("compare.golden");
    writeFile(path, golden);
    GoldenTrace trace(path, false);
    // The order is open, one add for each call, then finish, which gives the outcome. The
    // difference is read after that, when the calls that follow the first mismatch are known too.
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
    // The comment and the empty line go in front of the sixth call. Neither may be matched against
    // a call.
    commented.insert(commented.find("0 host->gui op=7 GDM_PIN_VALUE_CHANGED index=5"), "# a note\n\n");
    EXPECT_EQ(compare(commented, calls), GoldenTrace::Outcome::Same);
    EXPECT_EQ(compare(goldenOf({}), {}), GoldenTrace::Outcome::Same);
}

TEST(GoldenTrace, TheFirstDifferenceIsShownWithItsContextAndLineNumbers) {
    const std::vector<CallRecord> calls = tenCalls();
    std::vector<CallRecord> changed = calls;
    // The index counts from 0, the message from 1.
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

    // With the roles swapped the file has no line for call 9, so the message gives the number of
    // calls it holds instead of a line number.
    ASSERT_EQ(compare(goldenOf(fewer), calls, &shown), GoldenTrace::Outcome::Differs);
    EXPECT_THAT(shown, HasSubstr("at call 9 (the golden trace holds 8 calls)"));
    EXPECT_THAT(shown, HasSubstr("  expected: (the golden trace ends)\n  actual:   " + modhost::formatGolden(calls[8]) +
                                 "\n  then actual:\n    call 10:  " + modhost::formatGolden(calls[9]) +
                                 "\n    (no more calls)\n"));

    // The extreme cases: a file with only its header against ten calls, and ten expected calls
    // against none.
    EXPECT_EQ(compare(goldenOf({}), calls), GoldenTrace::Outcome::Differs);
    EXPECT_EQ(compare(goldenOf(calls), {}), GoldenTrace::Outcome::Differs);
}

TEST(GoldenTrace, AnUpdateWritesTheFileThatTheSameCallsThenMatch) {
    const std::vector<CallRecord> calls = tenCalls();
    const std::string path = outputPath("update.golden");
    // An update must replace the file; contents left over from before would break the exact
    // comparison below.
    writeFile(path, "old contents, replaced\n");
    {
        // In update mode the calls are written instead of compared, and success is reported as
        // Same. The block destroys this object before the file is read back.
        GoldenTrace update(path, true);
        ASSERT_TRUE(update.open()) << update.problem();
        for (const CallRecord &r : calls) {
            update.add(r);
        }
        ASSERT_EQ(update.finish(), GoldenTrace::Outcome::Same) << update.problem();
    }
    // The file must equal the built text byte for byte, with "\n" line ends. The next check then
    // reads it as a golden file, using a copy under the name compare() writes.
    EXPECT_EQ(readFile(path), goldenOf(calls));
    EXPECT_EQ(compare(readFile(path), calls), GoldenTrace::Outcome::Same);
}

TEST(GoldenTrace, AFileThatCannotBeReadOrWrittenIsAProblemNotADifference) {
    // In this and the next two cases open() already fails, before a call is added, and the reason
    // is in problem(). A caller can thus tell a bad file from calls that changed.
    GoldenTrace absent(outputPath("absent.golden"), false);
    EXPECT_FALSE(absent.open());
    EXPECT_THAT(absent.problem(), HasSubstr("cannot read the golden trace '" + outputPath("absent.golden") + "'"));
    GoldenTrace directory(TEXTSTASH_TEST_OUTPUT, false);
    EXPECT_FALSE(directory.open());
    EXPECT_THAT(directory.problem(), HasSubstr("it is a directory"));
    // The parent folder does not exist and is not created by the update.
    GoldenTrace unwritable(outputPath("no-such-folder/x.golden"), true);
    EXPECT_FALSE(unwritable.open());
    EXPECT_THAT(unwritable.problem(), HasSubstr("cannot write the golden trace"));
}

} // namespace
