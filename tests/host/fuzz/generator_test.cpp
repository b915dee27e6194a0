// modhost fuzz's generator: the sessions it makes from a library's pins and a seed.
#include "fuzz/Generator.h"
#include "session_reading.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using fuzz_testing::number;
using fuzz_testing::pinsOf;
using fuzz_testing::wordsOf;
using modhost::PinDescription;

namespace {

TEST(FuzzGenerator, TheSameSeedMakesTheSameSessionAndTheFirstOfARunIsItsSeedsOwn) {
    const std::vector<PinDescription> pins = pinsOf(TEXTSTASH_SEM);
    EXPECT_EQ(modhost::fuzz::generateSession(pins, 12345), modhost::fuzz::generateSession(pins, 12345));
    EXPECT_NE(modhost::fuzz::generateSession(pins, 12345), modhost::fuzz::generateSession(pins, 12346));
    // Session 7 of a run seeded with 100 is the first of a run seeded with its session seed.
    EXPECT_EQ(modhost::fuzz::sessionSeed(modhost::fuzz::sessionSeed(100, 7), 0), modhost::fuzz::sessionSeed(100, 7));
    EXPECT_NE(modhost::fuzz::sessionSeed(100, 7), modhost::fuzz::sessionSeed(100, 8));
}

// Many sessions together hold every command and the values that matter, and none holds what a host
// never sends or a call into an instance it closed.
TEST(FuzzGenerator, SessionsCoverTheHostsCallsAndKeepToWhatAHostMaySend) {
    const std::vector<PinDescription> pins = pinsOf(TEXTSTASH_SEM);
    const int32_t described = static_cast<int32_t>(pins.size());
    std::set<std::string> seen;
    std::size_t longest_text = 0;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        bool audio = true, gui = true;
        int32_t count = described, next_count = described;
        for (const std::string &line : modhost::fuzz::generateSession(pins, seed)) {
            const std::vector<std::string> w = wordsOf(line);
            ASSERT_FALSE(w.empty()) << line;
            const std::string &command = w[0];
            seen.insert(command);
            if (command == "set") {
                ASSERT_EQ(w.size(), 3u) << line;
                if (w[2][0] == '"') {
                    std::string text, problem;
                    ASSERT_TRUE(modhost::parseQuoted(w[2], text, problem)) << problem;
                    longest_text = std::max(longest_text, text.size());
                    if (text.find('\0') != std::string::npos) {
                        seen.insert("text with a zero byte");
                    }
                    if (text.find('\xff') != std::string::npos) {
                        seen.insert("text with a byte that is no UTF-8");
                    }
                    if (text.empty()) {
                        seen.insert("empty text");
                    }
                } else {
                    seen.insert("value " + w[2]);
                }
            } else if (command == "dispatch") {
                ASSERT_TRUE(w.size() == 3 || w.size() == 6) << line;
                const int32_t opcode = number(w[2]);
                EXPECT_NE(opcode, 1) << line;
                if (w[1] == "audio") {
                    EXPECT_TRUE(audio) << "seed " << seed << ": " << line << " after the audio side was closed";
                    EXPECT_TRUE(opcode != 7 && opcode != 10 && opcode != 2 && opcode != 3 && opcode != 0) << line;
                } else {
                    EXPECT_TRUE(gui) << "seed " << seed << ": " << line << " after the user interface was closed";
                    EXPECT_NE(opcode, 0) << line;
                    if (opcode == GDM_PIN_VALUE_CHANGED && w.size() == 6) {
                        EXPECT_LT(number(w[3]), described) << line;
                    }
                }
                seen.insert(line.substr(0, line.find(' ', 9)));
            } else if (command == "event") {
                ASSERT_EQ(w.size(), 6u) << line;
                EXPECT_TRUE(audio) << "seed " << seed << ": " << line << " after the audio side was closed";
                const int32_t type = number(w[2]);
                EXPECT_NE(type, EVT_RUN_FUNCTION) << line;
                if (type == EVT_PIN_STATUS) {
                    // A status for a pin the instance was given.
                    EXPECT_GE(number(w[5]), 0) << line;
                    EXPECT_LT(number(w[5]), count) << "seed " << seed << ": " << line;
                }
            } else if (command == "close") {
                audio = audio && w[1] == "gui";
                gui = gui && w[1] == "audio";
                seen.insert(line);
            } else if (command == "reopen") {
                audio = gui = true;
                count = next_count;
            } else if (command == "answer") {
                if (w[1] == "AM_PIN_COUNT") {
                    next_count = number(w[2]);
                    seen.insert(next_count == 0          ? "pin count 0"
                                : next_count < 0         ? "pin count below 0"
                                : next_count < described ? "pin count fewer"
                                : next_count > 1000      ? "pin count far more"
                                                         : "pin count");
                } else {
                    seen.insert(line);
                }
            } else if (command == "block" || command == "rate") {
                seen.insert(line);
            } else {
                EXPECT_TRUE(command == "pulse" || command == "process") << line;
            }
        }
    }
    for (const char *expected : {"set",
                                 "pulse",
                                 "process",
                                 "event",
                                 "reopen",
                                 "dispatch audio",
                                 "dispatch gui",
                                 "close audio",
                                 "close gui",
                                 "close both",
                                 "answer GAM_GET_PIN_TEXT held",
                                 "answer GAM_GET_PIN_TEXT none",
                                 "answer GAM_GET_PIN_TEXT changing",
                                 "pin count 0",
                                 "pin count below 0",
                                 "pin count fewer",
                                 "pin count far more",
                                 "block 1",
                                 "block 16384",
                                 "rate 768000",
                                 "value nan",
                                 "value -nan",
                                 "value inf",
                                 "value -inf",
                                 "value -0",
                                 "value 1.4e-45",
                                 "value 1e-40",
                                 "value 3.4028235e38",
                                 "empty text",
                                 "text with a zero byte",
                                 "text with a byte that is no UTF-8"}) {
        EXPECT_EQ(seen.count(expected), 1u) << "no session holds " << expected;
    }
    EXPECT_GE(longest_text, std::size_t{1} << 20);
}

TEST(FuzzGenerator, SampleInputsGetEverySignalAndValuesChangeAtSamplePositions) {
    // zr_Gain: IN and OUT sample pins, GAIN (both sides) and MUTE (audio side only).
    const std::vector<PinDescription> pins = pinsOf(TEXTSTASH_GAIN_MODULE);
    std::set<std::string> seen;
    for (uint64_t seed = 0; seed < 300; ++seed) {
        bool audio = true;
        int32_t count = static_cast<int32_t>(pins.size()), next_count = count;
        for (const std::string &line : modhost::fuzz::generateSession(pins, seed)) {
            const std::vector<std::string> w = wordsOf(line);
            if (w[0] == "close") {
                audio = audio && w[1] == "gui";
            } else if (w[0] == "reopen") {
                audio = true;
                count = next_count;
            } else if (w[0] == "answer" && w[1] == "AM_PIN_COUNT") {
                next_count = number(w[2]);
            } else if (w[0] == "set" && w[1] == "IN") {
                // Only while the audio side is open and holds the pin (audio-side pin 0).
                EXPECT_TRUE(audio) << "seed " << seed << ": " << line;
                EXPECT_GT(count, 0) << "seed " << seed << ": " << line;
                seen.insert("feed " + w[2]);
            } else if (w[0] == "set") {
                EXPECT_NE(w[1], "OUT") << line; // an output is the module's to write
            } else if (w[0] == "at") {
                ASSERT_GE(w.size(), 4u) << line;
                EXPECT_EQ(w[1][0], '+') << line;
                EXPECT_TRUE(w[3] == "GAIN" || w[3] == "MUTE") << line;
                seen.insert("at " + w[2]);
            }
        }
    }
    for (const char *expected : {"feed 0", "feed 1", "feed -1", "feed nan", "feed inf", "feed -inf", "feed 1e-40",
                                 "feed -1.4e-45", "feed noise", "feed sine", "feed impulse", "at set", "at pulse"}) {
        EXPECT_EQ(seen.count(expected), 1u) << "no session holds " << expected;
    }
}

TEST(FuzzGenerator, IntegerPinsGetTheIntegerLimitsAndPinsAreNamedSoTheScriptFindsThem) {
    const std::vector<PinDescription> pins = pinsOf(TEXTSTASH_ODD_PINS);
    // Two names that differ only in case are still exact names; one with an escape sequence is
    // no plain word and goes by its index.
    EXPECT_EQ(modhost::fuzz::pinWord(pins, 0), "Gain");
    EXPECT_EQ(modhost::fuzz::pinWord(pins, 1), "GAIN");
    EXPECT_EQ(modhost::fuzz::pinWord(pins, 4), "4");
    std::set<std::string> values;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        for (const std::string &line : modhost::fuzz::generateSession(pins, seed)) {
            const std::vector<std::string> w = wordsOf(line);
            if (w[0] == "set" && (w[1] == "Count" || w[1] == "Small")) {
                values.insert(w[2]);
            }
        }
    }
    for (const char *limit : {"-2147483648", "2147483647", "32767", "-32768", "0", "-1"}) {
        EXPECT_EQ(values.count(limit), 1u) << limit;
    }
    EXPECT_EQ(modhost::fuzz::quoteForScript(std::string("a\"\\\n\t\r\0\x7f\xc3\xa9 #", 12)),
              "\"a\\\"\\\\\\n\\t\\r\\0\\x7f\\xc3\\xa9 #\"");
}

} // namespace
