// The broken module libraries are broken in the one way each should be, and good_minimal in none:
// fixture_probe drives each library through the same host calls and reports what it saw, and
// every fact must be the one good_minimal shows, except the facts that the library's fault
// changes, which must show the fault.
#include "platform/ChildProcess.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Facts = std::map<std::string, std::string>;

std::string libraryPath(const std::string &name) { return std::string(BROKEN_MODULES_DIR) + "/" + name + ".sem"; }

modhost::ChildResult probe(const std::string &name, const char *task, double timeout_seconds) {
    modhost::ChildOptions options;
    options.arguments = {libraryPath(name), task};
    options.timeout_seconds = timeout_seconds;
    return modhost::runChild(FIXTURE_PROBE, options);
}

// "name: value" lines.
Facts parseFacts(const std::string &out) {
    Facts facts;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            facts[line.substr(0, colon)] = line.substr(colon + 2);
        }
        start = end + 1;
    }
    return facts;
}

// How a dispatcher took the opcodes that the protocol does not define: its answers, or the end of
// the probe that sent them.
std::string unknownOpcodeOutcome(const modhost::ChildResult &result) {
    if (result.ending == modhost::ChildResult::Ending::TimedOut) {
        return "timed-out";
    }
    if (result.ending != modhost::ChildResult::Ending::Exited || result.exit_code != 0) {
        return "crashed";
    }
    const Facts facts = parseFacts(result.out);
    const auto it = facts.find("unknown");
    return it != facts.end() ? it->second : "no answer in: " + result.out;
}

// Every fact of a library. The unknown opcodes go to a probe of their own for each side, since
// they may end it or never return.
Facts factsOf(const std::string &name) {
    const modhost::ChildResult result = probe(name, "facts", 300);
    EXPECT_EQ(result.ending, modhost::ChildResult::Ending::Exited) << name << ": " << result.describe() << result.err;
    EXPECT_EQ(result.exit_code, 0) << name << ": " << result.err;
    Facts facts = parseFacts(result.out);
    facts["audio.unknown"] = unknownOpcodeOutcome(probe(name, "audio-unknown", 20));
    facts["gui.unknown"] = unknownOpcodeOutcome(probe(name, "gui-unknown", 10));
    return facts;
}

// What good_minimal shows: each fact as the host protocol wants it.
Facts goodFacts() {
    Facts facts = {
        {"scan", "0"},
        {"module", "name=broken_test id=broken_test about=A minimal module for the validator's own tests "
                   "words=0x200,0x100,0x8b6"},
        {"kinds", "0/1 0/2"},
        {"audio.record", "magic=0x5345504c version=1 host_handle=ok instance=set reserved=0 entries=set"},
        {"gui.record", "magic=0x5345504d version=1 host_handle=ok instance=set reserved=0 dispatcher=set"},
        {"construction.calls", "audio=0 gui=0"},
        {"pins", "0..1"},
        {"pins.own", "0 LEVEL in type=6 flags=0x400; 1 LABEL in type=1 flags=0x10400"},
        {"pins.untouched-on-false", "yes"},
        {"audio.dispatch", "2:0 3:0 0:0 4:0 5:0 8:0 9:0 11:0 12:0"},
        {"audio.opcode13", "1 8 member=process adjustment=0 1002"},
        {"audio.close", "1"},
        {"audio.calls", "14"}, // AM_PIN_COUNT at DM_OPEN, nothing else
        {"gui.dispatch", "0:0 2:0 3:0 4:0 5:0 6:0 8:0 9:0 10:0 11:0 12:0"},
        {"gui.notices", "14@0 7@1"}, // LEVEL read as a value, LABEL as a text; pin 5 is not its own
        {"gui.close", "1"},
        {"records.foreign", "0"},
        {"cycles.heap", "blocks=0 kib=0"},
        {"audio.unknown", "answered 0 0 0 0 calls=0"},
        {"gui.unknown", "answered 0 0 0 0 calls=0"},
    };
#if defined(_WIN32)
    facts["process.allocations"] = "not counted here";
    facts["load-cycles"] = "tls=0 blocks=0 handles=0";
#else
    facts["process.allocations"] = "allocations=0 frees=0";
#endif
    return facts;
}

struct Fixture {
    const char *name;
    Facts fault; // the facts that differ from good_minimal's, as the fault makes them
    bool shown_on_windows = true;
};

std::vector<Fixture> makeFixtures() {
    std::vector<Fixture> all = {
        {"good_minimal", {}},
        {"wrong_magic",
         {{"audio.record", "magic=0x5345504d version=1 host_handle=ok instance=set reserved=0 entries=set"}}},
        {"host_call_in_constructor", {{"construction.calls", "audio=0 gui=1"}}},
        {"crash_on_unknown_opcode", {{"audio.unknown", "crashed"}}},
        {"leak_on_close", {{"cycles.heap", "blocks=20 kib=80"}}},
        // Only Linux counts allocations that are given back at once.
        {"alloc_in_process", {{"process.allocations", "allocations=100 frees=100"}}, false},
        {"endless_descriptions", {{"pins", "-2..1099"}}},
        {"description_gap", {{"pins", "0..1 3"}}},
        // The second audio side and both user-interface sides call with the first audio side's record.
        {"foreign_record", {{"records.foreign", "3"}}},
        {"reads_missing_pin", {{"gui.notices", "14@0 14@7 7@1 14@7 14@7"}}},
        {"hangs_on_unknown_opcode", {{"gui.unknown", "timed-out"}}},
        {"endless_modules", {{"scan", "-2147483648 -1 0 1 2 999 5000 2147483647"}}},
        {"makes_unknown_kind", {{"kinds", "0/1 0/2 0/3"}}},
    };
#if defined(_WIN32)
    // Each load of the library opens an instance, and leaks with it.
    for (Fixture &fixture : all) {
        if (std::string(fixture.name) == "leak_on_close") {
            fixture.fault["load-cycles"] = "tls=0 blocks=30 handles=0";
        }
    }
#endif
    return all;
}

const std::vector<Fixture> &fixtures() {
    static const std::vector<Fixture> all = makeFixtures();
    return all;
}

// gtest names a case by its library rather than by its bytes.
void PrintTo(const Fixture &fixture, std::ostream *out) { *out << fixture.name; }

class BrokenFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(BrokenFixture, DiffersFromTheCorrectModuleOnlyByItsFault) {
    const Fixture &fixture = GetParam();
#if defined(_WIN32)
    if (!fixture.shown_on_windows) {
        GTEST_SKIP() << fixture.name << "'s fault is measured on Linux only";
    }
#endif
    Facts expected = goodFacts();
    for (const auto &[name, value] : fixture.fault) {
        ASSERT_EQ(expected.count(name), 1u) << "no such fact: " << name;
        ASSERT_NE(expected[name], value) << name << ": the fault must change this fact";
        expected[name] = value;
    }
    const Facts seen = factsOf(fixture.name);
    for (const auto &[name, value] : expected) {
        const auto it = seen.find(name);
        ASSERT_NE(it, seen.end()) << fixture.name << " shows no fact '" << name << "'";
        EXPECT_EQ(it->second, value) << fixture.name << ": " << name
                                     << (fixture.fault.count(name) != 0 ? " (its fault)" : " (as good_minimal)");
    }
    for (const auto &[name, value] : seen) {
        EXPECT_EQ(expected.count(name), 1u)
            << fixture.name << " shows a fact the test does not know: " << name << ": " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Library, BrokenFixture, ::testing::ValuesIn(fixtures()),
                         [](const ::testing::TestParamInfo<Fixture> &info) { return std::string(info.param.name); });

} // namespace
