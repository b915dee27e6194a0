// zr_Fader through `modhost run` scripts: values reaching the audio side through their value
// addresses, signals fed to the inputs (constants and a WAV file), mute falls at sample
// positions, the output's stream status, and which side hears of which pin.
#include "media/SoundFile.h"
#include "modhost_in_process.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Outcome = testing_support::ModhostOutcome;

// The "-" makes modhost read the script from standard input, which runModhost fills with script.
// Options go last, after the fixed arguments.
Outcome run(const std::string &script, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"run", TEXTSTASH_FADER, "-", "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    return testing_support::runModhost(std::move(args), script);
}

TEST(FaderSession, ValuesAndSignalsReachTheAudioSide) {
    const std::string wav = std::string(TEXTSTASH_TEST_OUTPUT) + "/fader_quarter.wav";
    {
        std::string error;
        auto writer = modhost::SoundFileWriter::create(wav, 1, 44100, modhost::SampleFormat::Float32, error);
        ASSERT_TRUE(writer) << error;
        // 2048 frames fill two of the 1024-frame blocks that the script processes, so the file
        // runs out in the middle of its "process 2".
        const std::vector<float> quarter(2048, 0.25f);
        ASSERT_TRUE(writer->write(quarter.data(), 2048, error));
        ASSERT_TRUE(writer->commit(error));
    }
    // A level of -20 is a gain of 0.1, so 0.5 becomes 0.05 and 0.25 becomes 0.025. The "process 2"
    // covers frames 1024 to 3071, and its peak of 0.025 on OUT_R comes from the first of the two
    // blocks, before the file ends. The last pulse acts at 4096, so the ramp back up is over at
    // 4537, inside the block that ends at 5120.
    const Outcome r = run("set LEVEL -20\n"
                          "set IN_L 0.5\n"
                          "set IN_R file \"" +
                          wav +
                          "\"\n"
                          "process 1\n"
                          "expect OUT_L 0.05 1e-8\n"
                          "expect OUT_R 0.025 1e-8\n"
                          "at 2100 pulse MUTE\n"
                          "process 2\n" // to 3072: the file ends at 2048, silence after it
                          "expect OUT_R peak 0.025 1e-8\n"
                          "process 1\n" // the ramp of 441 frames ended at 2541
                          "expect OUT_L 0\n"
                          "pulse MUTE\n" // back up over the next 441 frames
                          "process 1\n"
                          "expect OUT_L peak 0.05 1e-8\n"
                          "expect OUT_R 0\n");
    // Both texts are shown on a failure, so that what the script printed before it failed can be
    // read too.
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

TEST(FaderSession, AStereoFileFeedsEachInputItsChannel) {
    const std::string wav = std::string(TEXTSTASH_TEST_OUTPUT) + "/fader_stereo.wav";
    {
        std::string error;
        auto writer = modhost::SoundFileWriter::create(wav, 2, 44100, modhost::SampleFormat::Float32, error);
        ASSERT_TRUE(writer) << error;
        std::vector<float> frames;
        for (int i = 0; i < 1024; ++i) {
            // The channels differ in size and sign, so swapping or mixing them would show. Both
            // values are exact in binary floating point, which allows the tolerance of 0 below.
            frames.insert(frames.end(), {0.125f, -0.75f});
        }
        ASSERT_TRUE(writer->write(frames.data(), 1024, error));
        ASSERT_TRUE(writer->commit(error));
    }
    // Both inputs name the same file: IN_L must take its first channel and IN_R its second. No
    // level is set, and the samples are expected to pass unchanged.
    const Outcome r = run("set IN_L file \"" + wav + "\"\nset IN_R file \"" + wav +
                          "\"\nprocess 1\n"
                          "expect OUT_L 0.125 0\nexpect OUT_R -0.75 0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const Outcome missing = run("set IN_L file \"" + wav + ".missing\"\n");
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("cannot read " + wav + ".missing"));
}

TEST(FaderSession, AStaticInputGivesAStaticOutput) {
    // Blocks of 256 frames: the mute's ramp (441 frames) runs past the first block after it.
    const Outcome r = run("set IN_L 0.5\nset IN_R -0.5\nprocess 1\nshow OUT_L\n"
                          "pulse MUTE\nprocess 1\nshow OUT_L\nprocess 1\nshow OUT_R\n",
                          {"--block-size", "256"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> shown;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 matches only at the start of the line, so other output that merely
        // mentions a pin is left out.
        if (line.rfind("OUT_", 0) == 0) {
            shown.push_back(line);
        }
    }
    // Stops here if a line is missing, since the checks below index the three lines in the order
    // of the script's show commands.
    ASSERT_EQ(shown.size(), 3u) << r.out;
    EXPECT_THAT(shown[0], HasSubstr("; static"));
    EXPECT_THAT(shown[1], HasSubstr("; changing")); // the ramp
    EXPECT_THAT(shown[2], HasSubstr("; static"));   // muted at 441, and static again
}

TEST(FaderSession, OnlyLevelIsToldToTheUserInterfaceSide) {
    // The trace is turned on before the first change. The script also pulses MUTE and sets IN_L,
    // so the missing messages below are not just a lack of changes.
    const Outcome r = run("trace on\nset LEVEL -6\npulse MUTE\nset IN_L 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("GDM_PIN_VALUE_CHANGED pin=4 LEVEL"));
    EXPECT_THAT(r.out, Not(HasSubstr("GDM_PIN_VALUE_CHANGED pin=5")));
    EXPECT_THAT(r.out, Not(HasSubstr("GDM_PIN_VALUE_CHANGED pin=0")));
}

TEST(FaderSession, TheExampleSessionRuns) {
    // Opened in binary so that the script reaches modhost with the bytes it has on disk.
    std::ifstream file(std::string(TEXTSTASH_EXAMPLES) + "/zr_Fader/fader.modhost", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A file that cannot be opened leaves the text empty. Without this check an empty script would
    // be run in place of the example.
    ASSERT_FALSE(text.str().empty());
    const Outcome r = run(text.str());
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

} // namespace
