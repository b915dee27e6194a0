// The clocks, events and pins of the host's audio side as a module on the framework sees them:
// zr_Clock (tests/modules/framework/clock_module) reports, through value outputs that the host reads back
// after every block, what CurrentSample answered in a status event, where its scheduled member ran,
// a text pin's text and its 16- and 8-bit variables; its repeated output shows the copies of an
// IO_REPEAT_LAST pin.
#include "given_lines.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "script/Script.h"

#include <gmock/gmock.h>

#include <cmath>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

struct ClockSession {
    explicit ClockSession(int32_t block = 1000, int32_t copies = 0) {
        settings.block_size = block;
        settings.sample_rate = 8000.0f;
        settings.copies = copies;
        session = std::make_unique<modhost::Session>(*library, trace, settings);
        session->start();
        script = std::make_unique<modhost::Script>(*session, out, err, [](bool) {});
    }
    int run(std::vector<std::string> lines) {
        script_test::GivenLines source(std::move(lines));
        return script->run(source, "clock.modhost");
    }
    int32_t pin(const char *name) const { return session->gui().findPin(name); }
    int32_t intOf(const char *name) const { return session->gui().intValue(pin(name)); }
    std::vector<std::string> faults() const { return session->faults(); }

    modhost::CallTrace trace;
    std::unique_ptr<modhost::ModuleLibrary> library = modhost::ModuleLibrary::open(TEXTSTASH_CLOCK_MODULE, trace);
    modhost::SessionSettings settings;
    std::unique_ptr<modhost::Session> session;
    std::ostringstream out, err;
    std::unique_ptr<modhost::Script> script;
};

float sineAt(uint64_t n) {
    return static_cast<float>(std::sin(6.283185307179586476925286766559 * std::fmod(n * 440.0 / 8000.0, 1.0)));
}

TEST(AudioClocks, CurrentSampleInAStatusEventIsTheSampleOfItsClock) {
    ClockSession c;
    // A feed changed inside a block, and one changed between blocks: either way the module reads
    // the new feed's first sample, at the sample where it starts.
    ASSERT_EQ(c.run({"set IN sine 440", "process 1", "at +100 set IN 0.25", "process 1", "expect SEEN 0.25",
                     "set IN -0.5", "process 1", "expect SEEN -0.5"}),
              0)
        << c.err.str();
    // A value change inside a block and between blocks: the input's sample at that clock.
    ASSERT_EQ(c.run({"set IN sine 440", "at +37 set LOOK 1", "process 1"}), 0) << c.err.str();
    EXPECT_EQ(c.session->gui().floatValue(c.pin("SEEN")), sineAt(37));
    ASSERT_EQ(c.run({"set LOOK 2", "process 1"}), 0) << c.err.str();
    EXPECT_EQ(c.session->gui().floatValue(c.pin("SEEN")), sineAt(1000));
    EXPECT_THAT(c.faults(), IsEmpty());
}

TEST(AudioClocks, AScheduledMemberRunsAtItsClockAndNoEventIsDroppedUnsaid) {
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        int32_t ran_at;    // -1: never ran
        const char *fault; // "" for none
    };
    const Case cases[] = {
        {"from a status event, inside the block", {"set DELAY 10", "process 1"}, 10, ""},
        {"from a status event, blocks later", {"process 1", "set DELAY 2500", "process 4"}, 3500, ""},
        {"from a status event inside a block", {"at +300 set DELAY 0", "process 1"}, 300, ""},
        // From the process function: for the first sample after its stretch it is delivered there.
        {"from the process function, after its stretch",
         {"set AHEAD 1000", "process 1", "set AHEAD 0", "process 1"},
         1000,
         ""},
        // Inside its own stretch: the host can no longer deliver it at its sample, and says so.
        {"from the process function, inside its stretch",
         {"set AHEAD 100", "process 1"},
         -1,
         "during the process call for samples 0 to 999"},
        // Clocks are compared as unsigned numbers: 2^31 samples ahead is ahead, not in the past.
        {"2^31 samples ahead", {"set DELAY -2147483648", "process 2"}, -1, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ClockSession c;
        ASSERT_EQ(c.run(k.lines), 0) << c.err.str(); // a module fault is reported, the script goes on
        EXPECT_EQ(c.intOf("RAN_AT"), k.ran_at);
        if (std::string(k.fault).empty()) {
            EXPECT_THAT(c.faults(), IsEmpty());
        } else {
            ASSERT_EQ(c.faults().size(), 1u);
            EXPECT_THAT(c.faults()[0], HasSubstr(k.fault));
            EXPECT_THAT(c.faults()[0], HasSubstr("can no longer deliver it at its sample"));
        }
    }
    ClockSession far;
    ASSERT_EQ(far.run({"set DELAY -2147483648", "process 1"}), 0) << far.err.str();
    ASSERT_EQ(far.session->audio().pendingEvents().size(), 1u);
    EXPECT_EQ(far.session->audio().pendingEvents()[0].time_stamp, 0x80000000u);
}

TEST(AudioClocks, TextAndNarrowIntegerPinsReachTheModuleAsTheHostHoldsThem) {
    ClockSession c;
    ASSERT_EQ(c.run({"set TEXT \"abc\"", "set SHORT -32768", "set BYTE 127", "process 1", "expect LENGTH 3",
                     "expect SUM -32641"}),
              0)
        << c.err.str();
    // A value the module's variable cannot hold is refused, never wrapped.
    for (const char *line : {"set SHORT 70000", "set SHORT -32769", "set BYTE 300", "set BYTE -129"}) {
        SCOPED_TRACE(line);
        c.err.str("");
        EXPECT_EQ(c.run({line}), 2);
        EXPECT_THAT(c.err.str(), HasSubstr("out of the range"));
    }
    // The module's own outputs are read, not set.
    c.err.str("");
    EXPECT_EQ(c.run({"set SUM 1"}), 2);
    EXPECT_THAT(c.err.str(), HasSubstr("SUM is an output of the audio side"));
    EXPECT_THAT(c.faults(), IsEmpty());
}

TEST(AudioClocks, CopiesOfARepeatedOutputAreTheUsersToChooseAndArePinsLikeAny) {
    for (int32_t copies : {0, 1, 3}) {
        SCOPED_TRACE(copies);
        ClockSession c(1000, copies);
        // The host answers AM_PIN_COUNT with the audio side's pins: all described ones and the copies.
        EXPECT_EQ(c.session->audio().pinCount(), 13 + copies);
        EXPECT_EQ(c.session->engine().sampleOutputs().size(), static_cast<std::size_t>(1 + copies));
        std::vector<std::string> lines = {"set IN 0.5", "process 1", "expect OUT 0.5"};
        for (int32_t k = 1; k <= copies; ++k) {
            lines.push_back("expect OUT+" + std::to_string(k) + " " + std::to_string(0.5 * (k + 1)));
        }
        ASSERT_EQ(c.run(lines), 0) << c.err.str();
        EXPECT_THAT(c.faults(), IsEmpty());
    }
    // Chosen for the instances made next.
    ClockSession c;
    ASSERT_EQ(c.run({"copies 2", "reopen", "set IN 1", "process 1", "expect OUT+2 3"}), 0) << c.err.str();
    EXPECT_EQ(c.run({"copies 65"}), 2);
}

TEST(AudioClocks, ANewInstanceStartsFromSilentBuffers) {
    ClockSession c;
    ASSERT_EQ(c.run({"set IN 0.5", "process 1", "expect OUT 0.5", "set IN 0", "reopen", "process 1", "expect IN 0",
                     "expect OUT 0"}),
              0)
        << c.err.str();
    // A feed given before the instance is made again ends with the old instance.
    ASSERT_EQ(c.run({"set IN 0.25", "reopen", "process 1", "expect OUT 0"}), 0) << c.err.str();
}

TEST(AudioClocks, ASineFeedKeepsItsFrequencyAcrossARateChange) {
    ClockSession c;
    // 1000 Hz at 8000 Hz: a period of 8 samples; at 4000 Hz, one of 4, from the phase reached.
    ASSERT_EQ(c.run({"block 8", "set IN sine 1000", "process 1", "rate 4000", "process 1"}), 0) << c.err.str();
    const std::vector<float> in = c.session->engine().samples(c.pin("IN"), 4);
    ASSERT_EQ(in.size(), 4u);
    EXPECT_NEAR(in[0], 0.0f, 1e-6f); // the phase after 8 samples: a whole period
    EXPECT_NEAR(in[1], 1.0f, 1e-6f); // a quarter of the new period
    EXPECT_NEAR(in[2], 0.0f, 1e-6f);
    EXPECT_NEAR(in[3], -1.0f, 1e-6f);
}

} // namespace
