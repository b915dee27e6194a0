// modhost fuzz's shrinker: a finding's script cut down to the lines that show it, each in its
// simplest form.
#include "fuzz/Generator.h"
#include "fuzz/Shrinker.h"
#include "session_reading.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using fuzz_testing::number;
using fuzz_testing::wordsOf;
using ::testing::StartsWith;

namespace {

// A stand-in for a session's child: the finding shows when the script sets LABEL to at least
// 1001 bytes, later pulses LEVEL, holds an event and processes at least 3 blocks.
std::vector<bool> showsTheStandInFinding(const std::vector<modhost::fuzz::ScriptLines> &candidates) {
    std::vector<bool> out;
    for (const auto &script : candidates) {
        bool long_text = false, pulse = false, event = false, process = false;
        for (const std::string &line : script) {
            const std::vector<std::string> w = wordsOf(line);
            std::string text, problem;
            if (w.size() == 3 && w[0] == "set" && w[1] == "LABEL" && modhost::parseQuoted(w[2], text, problem)) {
                long_text = text.size() >= 1001;
            } else if (line == "pulse LEVEL") {
                pulse = pulse || long_text;
            } else if (w[0] == "event") {
                event = true;
            } else if (w[0] == "process" && number(w[1]) >= 3) {
                process = true;
            }
        }
        out.push_back(pulse && event && process);
    }
    return out;
}

modhost::fuzz::ScriptLines standInSession() {
    modhost::fuzz::ScriptLines script;
    for (int k = 0; k < 40; ++k) {
        script.push_back(k % 3 == 0 ? "set LEVEL 0.25" : k % 3 == 1 ? "process 1" : "dispatch gui 4 5 6 7");
    }
    std::string text;
    for (int k = 0; k < 3000; ++k) {
        text.push_back(static_cast<char>('a' + k % 26));
    }
    script[10] = "set LABEL " + modhost::fuzz::quoteForScript(text);
    script[25] = "pulse LEVEL";
    script[30] = "event 700 2 99 -12 5";
    script[33] = "process 7";
    return script;
}

TEST(FuzzShrinker, KeepsOnlyTheLinesThatMatterInTheirSimplestForm) {
    const modhost::fuzz::ScriptLines expected = {"set LABEL \"" + std::string(1001, 'x') + "\"", "pulse LEVEL",
                                                 "event 0 2 0 0 5", "process 3"};
    // However many candidates run at once, the first in order wins: the same result.
    for (std::size_t parallel : {1u, 4u, 9u}) {
        modhost::fuzz::Shrinker shrinker(showsTheStandInFinding, parallel, 1000);
        EXPECT_EQ(shrinker.shrink(standInSession()), expected) << parallel << " at once";
        EXPECT_LE(shrinker.tries(), 1000u);
        EXPECT_GT(shrinker.tries(), 0u);
    }
}

TEST(FuzzShrinker, StopsAtItsBudgetWithAScriptThatStillShowsTheFinding) {
    for (std::size_t budget : {0u, 3u, 20u}) {
        std::size_t tried = 0;
        modhost::fuzz::Shrinker shrinker(
            [&](const std::vector<modhost::fuzz::ScriptLines> &candidates) {
                tried += candidates.size();
                return showsTheStandInFinding(candidates);
            },
            4, budget);
        const modhost::fuzz::ScriptLines shrunk = shrinker.shrink(standInSession());
        EXPECT_EQ(tried, budget);
        EXPECT_EQ(shrinker.tries(), budget);
        EXPECT_EQ(showsTheStandInFinding({shrunk}), std::vector<bool>{true}) << budget;
        EXPECT_LT(shrunk.size(), budget == 0 ? 41u : 40u);
    }
}

TEST(FuzzShrinker, SimplerLinesAreSimplestFirstAndLeaveWhatDecidesLegality) {
    using modhost::fuzz::simplerLines;
    EXPECT_THAT(simplerLines("set LEVEL 0.73"),
                ::testing::ElementsAre("set LEVEL 0", "set LEVEL 1", "pulse LEVEL", "set LEVEL 0.7", "set LEVEL -1"));
    EXPECT_THAT(simplerLines("set LEVEL 0"), ::testing::ElementsAre("set LEVEL 1", "pulse LEVEL"));
    // A trigger value: a fall, -1, then rounder numbers, then half of it; never one less simple.
    const std::vector<std::string> trigger = simplerLines("set LEVEL -1.6339905");
    ASSERT_EQ(trigger.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(trigger.begin(), trigger.begin() + 6),
                ::testing::ElementsAre("set LEVEL 0", "set LEVEL 1", "pulse LEVEL", "set LEVEL -1", "set LEVEL -2",
                                       "set LEVEL -1.6"));
    EXPECT_THAT(trigger[6], ::testing::StartsWith("set LEVEL -0.816"));
    const std::vector<std::string> huge = simplerLines("set LEVEL -2.54e+31");
    ASSERT_GE(huge.size(), 5u);
    EXPECT_THAT(
        std::vector<std::string>(huge.begin(), huge.begin() + 5),
        ::testing::ElementsAre("set LEVEL 0", "set LEVEL 1", "pulse LEVEL", "set LEVEL -1", "set LEVEL -3e+31"));
    // Rates and block sizes become round or small: the usual rates too where they are simpler.
    EXPECT_THAT(simplerLines("rate 507625"), ::testing::ElementsAre("rate 1000", "rate 500000", "rate 48000",
                                                                    "rate 510000", "rate 44100", "rate 253812"));
    EXPECT_THAT(simplerLines("block 5460"),
                ::testing::ElementsAre("block 1", "block 5000", "block 5500", "block 2730"));
    EXPECT_THAT(simplerLines("block 7"), ::testing::ElementsAre("block 1", "block 3"));
    EXPECT_THAT(simplerLines("dispatch gui 3 5 6 1.5"), ::testing::ElementsAre("dispatch gui 3"));
    EXPECT_THAT(simplerLines("process 9"), ::testing::ElementsAre("process 0", "process 1", "process 4"));
    EXPECT_THAT(simplerLines("process 1"), ::testing::ElementsAre("process 0"));
    // The type and the pin of an event stay: a pin status must name a pin the instance has.
    EXPECT_THAT(simplerLines("event 8 0 3 0 2"),
                ::testing::ElementsAre("event 0 0 0 0 2", "event 0 0 3 0 2", "event 1 0 3 0 2", "event 4 0 3 0 2",
                                       "event 8 0 0 0 2", "event 8 0 1 0 2"));
    for (const char *none :
         {"pulse LEVEL", "reopen", "close gui", "block 1", "rate 1", "set LABEL \"abc\"", "dispatch audio 13"}) {
        EXPECT_THAT(simplerLines(none), ::testing::IsEmpty()) << none;
    }
}

} // namespace
