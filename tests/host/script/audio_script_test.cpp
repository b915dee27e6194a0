// The script's commands for audio, on zr_Gain (tests/modules/framework/gain_module): sample inputs fed by
// signals, what a sample pin held, commands at sample positions, and the messages of each.
#include "given_lines.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "script/Script.h"
#include "trace/TraceFormat.h"

#include <gmock/gmock.h>

#include <sstream>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

struct GainScript {
    explicit GainScript(int32_t block = 1000) {
        settings.block_size = block;
        settings.sample_rate = 8000.0f;
        session = std::make_unique<modhost::Session>(*library, trace, settings);
        session->start();
        script = std::make_unique<modhost::Script>(*session, out, err, [](bool) {});
    }
    int run(std::vector<std::string> lines) {
        script_test::GivenLines source(std::move(lines));
        return script->run(source, "gain.modhost");
    }
    modhost::CallTrace trace;
    std::unique_ptr<modhost::ModuleLibrary> library = modhost::ModuleLibrary::open(TEXTSTASH_GAIN_MODULE, trace);
    modhost::SessionSettings settings;
    std::unique_ptr<modhost::Session> session;
    std::ostringstream out, err;
    std::unique_ptr<modhost::Script> script;
};

TEST(AudioScript, ASetGainReachesTheAudioSideAndExpectJudgesTheSamples) {
    GainScript g;
    EXPECT_EQ(g.run({"set IN 0.5", "process 1", "expect OUT 0.5", "set GAIN 0.25", "process 2", "expect OUT 0.125",
                     "expect OUT peak 0.125", "expect OUT rms 0.125 1e-7"}),
              0)
        << g.err.str();
    EXPECT_THAT(g.err.str(), IsEmpty());
    // A wrong value fails the session with status 1 and says what the samples were.
    GainScript h;
    EXPECT_EQ(h.run({"set IN 0.5", "process 1", "expect OUT 0.4 0.01"}), 1);
    EXPECT_THAT(h.err.str(), HasSubstr("gain.modhost:3: expect failed: OUT: expected every sample within 0.01 of "
                                       "0.4, actual from 0.5 to 0.5 over 1000 samples"));
}

TEST(AudioScript, AtActsAtItsSampleInsideABlock) {
    // Blocks of 1000 frames; the gain changes at sample 1500 and the mute trigger fires at 2250.
    GainScript g;
    EXPECT_EQ(g.run({"set IN 1", "at 1500 set GAIN 0.5", "process 1", "at +1250 pulse MUTE", "process 2", "show OUT"}),
              0)
        << g.err.str();
    // Over the last two blocks: 500 samples of 1, 750 of 0.5, then 750 muted.
    const double rms = std::sqrt((500.0 + 750.0 * 0.25) / 2000.0);
    EXPECT_THAT(g.out.str(), HasSubstr("OUT = peak 1, rms " + modhost::floatText(static_cast<float>(rms)) +
                                       " over 2000 samples; first 1 1 1 1 1 1 1 1"));
    // The third block: samples 2000 to 2999.
    const std::vector<float> out = g.session->engine().samples(1, 1000);
    ASSERT_EQ(out.size(), 1000u);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[249], 0.5f); // sample 2249
    EXPECT_EQ(out[250], 0.0f); // sample 2250
    EXPECT_EQ(out[999], 0.0f);
}

TEST(AudioScript, AHandWrittenStatusEventCarriesTheHeldValue) {
    // GAIN is audio-side pin 2: its status event at sample 500 brings the value set (held) before.
    GainScript g;
    g.session->gui().holdBits(2, 0x3E800000u); // 0.25, held without telling anyone
    EXPECT_EQ(g.run({"set IN 1", "event 500 0 1 0 2", "process 1"}), 0) << g.err.str();
    const std::vector<float> out = g.session->engine().samples(1, 501);
    ASSERT_EQ(out.size(), 501u);
    EXPECT_EQ(out[499], 1.0f);
    EXPECT_EQ(out[500], 0.25f);
}

TEST(AudioScript, SignalsFeedTheInputAndShowTellsWhichOne) {
    GainScript g(8);
    EXPECT_EQ(g.run({"set IN impulse", "process 1", "show IN", "expect OUT peak 1", "expect OUT rms 0.35355339",
                     "set IN noise 3", "process 4", "show IN", "set IN sine 500", "process 1", "show OUT"}),
              0)
        << g.err.str();
    EXPECT_THAT(g.out.str(), HasSubstr("IN = impulse: peak 1, rms 0.35355338 over 8 samples; first 1 0 0 0 0 0 0 0; "
                                       "changing"));
    EXPECT_THAT(g.out.str(), HasSubstr("IN = noise 3: "));
    // 500 Hz at 8000 Hz: sin(n pi / 8), whose squares over 8 samples sum to 4.
    std::string first;
    for (int n = 0; n < 8; ++n) {
        first += " " + modhost::floatText(static_cast<float>(std::sin(n * 3.14159265358979323846 / 8)));
    }
    EXPECT_THAT(g.out.str(), HasSubstr("OUT = peak 1, rms 0.70710677 over 8 samples; first" + first + "; changing"));
}

TEST(AudioScript, MessagesSayWhatIsWrongWithTheRightVerb) {
    struct Case {
        std::vector<std::string> lines;
        const char *message;
    };
    const Case cases[] = {
        {{"set OUT 1"}, "OUT is a sample output: the module writes its samples (show OUT and expect OUT read them)"},
        {{"set IN loud"}, "bad value for IN: 'loud' is not a number"},
        {{"set IN sine -5"}, "sine takes a frequency of 0 Hz or more, not '-5'"},
        {{"set IN file in.wav"}, "this modhost reads no sound files"},
        {{"set IN square 5"}, "usage: set IN VALUE | set IN sine FREQ"},
        {{"expect OUT"}, "usage: expect PIN VALUE"},
        {{"expect OUT 1 2 3"}, "usage: expect OUT [peak|rms] VALUE [TOLERANCE]"},
        {{"expect OUT nan"}, "the value expected of OUT takes a finite number, not 'nan'"},
        {{"expect OUT 0 -1"}, "the tolerance takes a number of 0 or more, not '-1'"},
        {{"at 10 show OUT"}, "at runs set, pulse or event at a sample position, not 'show'"},
        {{"at -1 set GAIN 1"}, "at takes a sample position from 0 up"},
        {{"at 5 set LOUDNESS 1"}, "unknown pin 'LOUDNESS'"},
        {{"process 1", "at 999 set GAIN 1"}, "sample 999 has been processed already (processing is at 1000)"},
        {{"at +x set GAIN 1"}, "or +N samples from now, not '+x'"},
        // A command that `at` deferred is reported when it runs, with its line.
        {{"at 5 set GAIN many", "process 1"}, "gain.modhost:1 (at sample 5): error: bad value for GAIN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.back());
        GainScript g;
        EXPECT_EQ(g.run(c.lines), 2);
        EXPECT_THAT(g.err.str(), HasSubstr(c.message));
    }
    // No sample has been processed yet: expect says so.
    GainScript g;
    EXPECT_EQ(g.run({"expect OUT 0"}), 1);
    EXPECT_THAT(g.err.str(), HasSubstr("expect failed: OUT: expected every sample within 1e-06 of 0, actual "
                                       "no samples (process N runs blocks)"));
}

TEST(AudioScript, AFileFeedGoesThroughTheHook) {
    GainScript g(4);
    std::string asked;
    g.script->setFileSignalMaker([&](const std::string &path, std::size_t input) {
        asked = path + " #" + std::to_string(input);
        return modhost::constantSignal(0.25f);
    });
    EXPECT_EQ(g.run({"set IN file \"my take.wav\"", "process 1", "expect OUT 0.25"}), 0) << g.err.str();
    EXPECT_EQ(asked, "my take.wav #0");
}

} // namespace
