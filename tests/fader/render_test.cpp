// zr_Fader through `modhost render`: a signal made here (a sine with impulses), a level change and
// mute falls at known samples from the script's `at` commands, compared with the reference worked
// out in fader_reference.h; the same samples at every block size; render's refusals; and the null
// test of --compare against a reference file.
#include "fader_reference.h"
#include "leftover_files.h"
#include "media/SoundFile.h"
#include "modhost_in_process.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using modhost::SampleFormat;

using Outcome = testing_support::ModhostOutcome;

// Each call stands for one whole command line, so args begins with the subcommand. The tests read
// the exit status, out and err from the outcome it returns.
Outcome modhost(std::vector<std::string> args) { return testing_support::runModhost(std::move(args)); }

// The tests here share one folder and the prefix fader_, so two that use the same name write the
// same file: path("mono.wav") ends in "/fader_mono.wav". Pick a new name for a new test.
std::string path(const std::string &name) { return std::string(TEXTSTASH_TEST_OUTPUT) + "/fader_" + name; }

// Returns a path that the callers pass on as a command argument. The name goes through path(), so
// a text can be put where a sound file is expected by using that file's name.
std::string writeText(const std::string &name, const std::string &text) {
    return testing_support::writeFile(path(name), text);
}

// frames is interleaved and counts samples, not frames: 2000 floats with channels 2 make a file of
// 1000 frames. The ASSERTs leave only this helper, so after a failure here the calling test goes
// on and fails again at the step that needs the file.
void writeWav(const std::string &p, const std::vector<float> &frames, int channels, int rate,
              SampleFormat format = SampleFormat::Float32) {
    std::string error;
    auto writer = modhost::SoundFileWriter::create(p, channels, rate, format, error);
    ASSERT_TRUE(writer) << error;
    // The size is made signed before the division, which gives the frame count; an empty vector
    // gives 0 frames, which one test uses to make an empty file.
    ASSERT_TRUE(writer->write(frames.data(), static_cast<int64_t>(frames.size()) / channels, error)) << error;
    ASSERT_TRUE(writer->commit(error)) << error;
}

// The samples are interleaved, so channel c of frame f is frames[f * channels + c], and
// frames.size() is the frame count times channels. The zero defaults are what a failed open hands
// back.
struct Sound {
    int channels = 0, rate = 0;
    std::vector<float> frames;
};

// Uses EXPECT and an early return because ASSERT needs a function that returns void. If the file
// does not open, the caller gets an empty Sound, and its own size or rate checks then fail too.
Sound readWav(const std::string &p) {
    Sound s;
    std::string error;
    auto reader = modhost::SoundFileReader::open(p, error);
    EXPECT_TRUE(reader) << error;
    if (!reader) {
        return s;
    }
    s.channels = reader->channels();
    s.rate = reader->sampleRate();
    // The vector must have its full size before read, which writes straight into its storage. The
    // frame count is widened before it is multiplied by the channels.
    s.frames.resize(static_cast<std::size_t>(reader->frames()) * s.channels);
    EXPECT_TRUE(reader->read(s.frames.data(), reader->frames(), error)) << error;
    return s;
}

// A 440 Hz sine on the left, 660 Hz on the right, 0.5 high, with an impulse of 0.9 every 1000
// samples (the first at 250) on both.
std::vector<float> sineWithImpulses(int64_t frames, double rate) {
    std::vector<float> v(static_cast<std::size_t>(frames) * 2);
    const double pi = 3.14159265358979323846;
    for (int64_t t = 0; t < frames; ++t) {
        // True at 250, 1250, 2250 and so on, so 24000 frames hold 24 impulses. An impulse replaces
        // the sine's value instead of adding to it, which keeps the peak at 0.9.
        const bool impulse = t % 1000 == 250;
        // Frame t takes the floats 2t and 2t + 1, left then right. The two channels have different
        // pitches, so swapped channels would not pass for each other.
        v[static_cast<std::size_t>(t) * 2] =
            impulse ? 0.9f : static_cast<float>(0.5 * std::sin(2 * pi * 440 * t / rate));
        v[static_cast<std::size_t>(t) * 2 + 1] =
            impulse ? 0.9f : static_cast<float>(0.5 * std::sin(2 * pi * 660 * t / rate));
    }
    return v;
}

// got and reference are both stereo, whatever the input was; in is needed only to scale the
// tolerance, and must hold at least as many frames as the reference. in_channels tells how in is
// interleaved.
void expectMatchesReference(const Sound &got, const std::vector<double> &reference, const std::vector<float> &in,
                            int in_channels) {
    ASSERT_EQ(got.channels, 2);
    // The sizes are compared first, as the loop indexes both vectors by the reference's length.
    ASSERT_EQ(got.frames.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const std::size_t frame = i / 2;
        // Finds the input sample behind output sample i. For i = 7, frame is 3: a stereo input
        // gives in[3 * 2 + 1], its right channel, and a mono input gives in[3] for both outputs.
        const double x = std::fabs(in[frame * in_channels + (in_channels == 1 ? 0 : i % 2)]);
        // float rounding of the gain, the mute factor and their products: a few units in the last
        // place of the input's scale
        const double tolerance = 1e-6 * x * 16 + 1e-30;
        // With an input sample of 0.5 the tolerance is 8e-6. Where the input is zero it falls to
        // 1e-30, so the output there must be practically zero as well.
        ASSERT_NEAR(got.frames[i], reference[i], tolerance) << "frame " << frame << " channel " << i % 2;
    }
}

// Must say the same as kChanges, except for the first level, -3, which the reference gets as an
// argument of its own. None of the four positions is a multiple of 64, so with blocks of 64 or
// 1024 each falls inside a block. The second mute comes 155 frames after the first, well inside a
// 10 ms ramp (480 frames at 48000 Hz).
const std::string kScript = "# the level before the first block, then changes at known samples\n"
                            "set LEVEL -3\n"
                            "at 7001 set LEVEL -12.5\n"
                            "at 12345 pulse MUTE\n"
                            "at 12500 pulse MUTE\n" // unmutes inside the mute's own ramp
                            "at 20000 set LEVEL 6\n";
// The `at` lines of kScript in the same order and at the same positions. A mute fall needs no
// value, so its entries leave that field out.
const std::vector<fader_test::Change> kChanges = {
    {7001, fader_test::Change::Level, -12.5},
    {12345, fader_test::Change::MuteFall},
    {12500, fader_test::Change::MuteFall},
    {20000, fader_test::Change::Level, 6.0},
};

// The reference does not depend on the block size, so it is worked out once and each render is
// held against it.
TEST(FaderRender, MatchesTheReferenceAtEveryBlockSize) {
    const double rate = 48000;
    // Must be longer than 20000 frames for the last level change to be heard; 24000 leaves 4000
    // frames after it.
    const std::vector<float> in = sineWithImpulses(24000, rate);
    const std::string in_path = path("sine.wav");
    // Written as 32-bit floats, the default of writeWav, so the file holds the same values as in.
    // That is why the reference can be worked out from in without reading the file back.
    writeWav(in_path, in, 2, 48000);
    const std::string script = writeText("changes.modhost", kScript);
    const std::vector<double> reference = fader_test::referenceOutput(in, 2, rate, -3.0, kChanges);
    // Blocks of 1 put each change at the start of a block. 16384 is the largest size that --block
    // takes, and cuts the 24000 frames into one full block and a rest of 7616.
    for (const char *block : {"1", "64", "1024", "16384"}) {
        SCOPED_TRACE(std::string("block ") + block);
        const std::string out_path = path(std::string("out_") + block + ".wav");
        const Outcome r = modhost(
            {"render", TEXTSTASH_FADER, "--in", in_path, "--out", out_path, "--script", script, "--block", block});
        // Ends the whole test on a failed render, since there would be no output of this run to
        // compare.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("24000 frames of 2 channels (32-bit float) at 48000 Hz through zr_Fader"));
        const Sound got = readWav(out_path);
        EXPECT_EQ(got.rate, 48000);
        expectMatchesReference(got, reference, in, 2);
    }
}

// Compares the renders with one another and not with a reference, so the check can be exact.
// Rounding the input to 24 bits does no harm, because each render reads the same file. The input
// ends at frame 20000, so the script's last level change touches no sample here.
TEST(FaderRender, TheSameSamplesWhateverTheBlocks) {
    const std::vector<float> in = sineWithImpulses(20000, 44100);
    const std::string in_path = path("same.wav");
    writeWav(in_path, in, 2, 44100, SampleFormat::Int24);
    const std::string script = writeText("same.modhost", kScript);
    // The fixed seed makes the drawn sizes the same on each run with the same standard library, so
    // a failure can be repeated.
    std::mt19937 random(19);
    std::vector<std::string> blocks = {"1", "64", "1024"};
    for (int i = 0; i < 3; ++i) {
        // Brings in sizes that are mostly not powers of two. If a size is drawn twice, or is one
        // of those above, the render is just repeated into the same file.
        blocks.push_back(std::to_string(std::uniform_int_distribution<int>(2, 5000)(random)));
    }
    std::vector<float> first;
    for (const std::string &block : blocks) {
        SCOPED_TRACE("blocks of " + block);
        const std::string out_path = path("same_" + block + ".wav");
        const Outcome r = modhost(
            {"render", TEXTSTASH_FADER, "--in", in_path, "--out", out_path, "--script", script, "--block", block});
        ASSERT_EQ(r.status, 0) << r.err;
        const Sound got = readWav(out_path);
        // An empty first marks the first round. The size check is what makes that work: if a
        // render gave no samples, first would stay empty, each round would count as the first, and
        // nothing would be compared.
        if (first.empty()) {
            first = got.frames;
            ASSERT_EQ(first.size(), in.size());
            continue;
        }
        ASSERT_EQ(got.frames.size(), first.size());
        for (std::size_t s = 0; s < first.size(); ++s) {
            ASSERT_EQ(got.frames[s], first[s]) << "sample " << s / 2 << " channel " << s % 2; // bit for bit
        }
    }
}

TEST(FaderRender, AMonoFileFeedsBothInputsAndTheRateComesFromTheFile) {
    std::vector<float> in(3000);
    for (std::size_t t = 0; t < in.size(); ++t) {
        // A ramp from -0.5 to 0.49 that repeats every 100 samples. Frame 999 gets 0.49 and frame
        // 1500 gets -0.5, so neither of the two samples checked singly below is silent in the
        // input.
        in[t] = static_cast<float>(t % 100) / 100.0f - 0.5f;
    }
    const std::string in_path = path("mono.wav");
    writeWav(in_path, in, 1, 22050, SampleFormat::Int16);
    const Sound in_read = readWav(in_path); // the 16-bit samples as they come back
    const std::string out_path = path("mono_out.wav");
    // The script sets no level, so the reference below is worked out at 0.0 and the mute is the
    // only change.
    const Outcome r = modhost({"render", TEXTSTASH_FADER, "--in", in_path, "--out", out_path, "--script",
                               writeText("mono.modhost", "at 1000 pulse MUTE\n"), "--format", "int32"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Sound got = readWav(out_path);
    EXPECT_EQ(got.rate, 22050);
    // 32-bit integers hold the floats within 2^-24 here
    const std::vector<double> reference =
        fader_test::referenceOutput(in_read.frames, 1, 22050, 0.0, {{1000, fader_test::Change::MuteFall}});
    // The reference has two channels although the input has one, so both sizes are 6000 for 3000
    // frames.
    ASSERT_EQ(got.frames.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // A fixed tolerance is enough as the input is never above 0.5 in size. It leaves room for
        // the integer format's rounding (about 6e-8) and for that of the gain.
        ASSERT_NEAR(got.frames[i], reference[i], 1e-6) << i;
    }
    // The left sample of frame 999, the last one before the mute at 1000. It must be equal, not
    // just near, since nothing has changed the signal yet.
    EXPECT_EQ(got.frames[2 * 999], in_read.frames[999]); // before the mute
    // The right sample of frame 1500. The ramp that starts at 1000 is over by 1221, so the output
    // must be exactly zero although the input there is -0.5.
    EXPECT_EQ(got.frames[2 * 1500 + 1], 0.0f);           // muted after 10 ms (221 frames)
    // --rate overrides the file's rate: the ramp is 10 ms of that rate
    const Outcome fast = modhost({"render", TEXTSTASH_FADER, "--in", in_path, "--out", out_path, "--rate", "1000"});
    ASSERT_EQ(fast.status, 0) << fast.err;
    // This render replaced mono_out.wav, whose earlier samples were already read into got. Only
    // the rate in the new file is looked at.
    EXPECT_EQ(readWav(out_path).rate, 1000);
}

// A script's `at` commands that the input's end leaves unrun are told, and only they: the statuses
// of the file's channels, which the host tells the module at the first block, are not a script's.
TEST(FaderRender, TellsOfTheScriptsAtCommandsThatDidNotRunAndOfNothingElse) {
    const std::string empty = path("empty.wav");
    // No frames at all, so none of the script's three commands can run.
    writeWav(empty, {}, 2, 44100);
    const std::string short_in = path("short.wav");
    // 200 floats in two channels are 100 frames. The command at 50 therefore runs, and those at
    // 150 and 5000 are left, which makes the count 2 in the last case.
    writeWav(short_in, std::vector<float>(200, 0.25f), 2, 44100);
    const std::string past_end =
        writeText("past_end.modhost", "at 50 set LEVEL -3\nat 150 pulse MUTE\nat 5000 pulse MUTE\n");
    // The cases without a script check that the note stays away when there are no `at` commands to
    // tell of, both for an empty input and for one with samples.
    const struct {
        std::string in;
        bool script;
        const char *note; // "" for none
    } cases[] = {
        {empty, false, ""},
        {short_in, false, ""},
        {empty, true, "3 `at` command(s) of the script lie past the input's end"},
        {short_in, true, "2 `at` command(s) of the script lie past the input's end"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"render", TEXTSTASH_FADER, "--in", c.in, "--out", path("past_end_out.wav")};
        if (c.script) {
            args.insert(args.end(), {"--script", past_end});
        }
        const Outcome r = modhost(args);
        // Commands left over do not fail the render: the status stays 0 and the note goes to err.
        ASSERT_EQ(r.status, 0) << r.err;
        // The empty note needs a branch of its own, because HasSubstr("") matches any text and
        // would check nothing.
        if (*c.note == '\0') {
            // Searches for the words without a number, so a note with any count would be caught.
            EXPECT_THAT(r.err, Not(HasSubstr("`at` command"))) << c.in;
        } else {
            EXPECT_THAT(r.err, HasSubstr(c.note)) << c.in;
        }
    }
}

TEST(FaderRender, RefusesWhatItCannotDoAndLeavesNoPartialOutput) {
    const std::string in_path = path("small.wav");
    writeWav(in_path, sineWithImpulses(500, 8000), 2, 8000);
    const std::string cut_path = path("small_cut.wav");
    {
        // The extra parentheses around the first iterator keep the line below from being read as
        // the declaration of a function.
        std::ifstream whole(in_path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        // The 500 stereo float frames take 4000 bytes, so 100 bytes less cuts into the samples
        // while the header still tells the full length. The temporary stream closes at the end of
        // the statement, before any render reads the file.
        std::ofstream(cut_path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 100);
    }
    const std::string out_path = path("refused.wav");
    // The first line is valid and the second is not, so the refusal has to come from reading past
    // a good command.
    const std::string bad_script = writeText("bad.modhost", "set LEVEL -6\nfrobnicate\n");
    // An error that shows only when the `at` command runs, in the middle of the render.
    const std::string late_script = writeText("late.modhost", "at 100 set IN_L file \"" + path("nothing.wav") + "\"\n");
    // args leaves out "render" and the library, which the loop puts in front. message is a part of
    // the text expected in err, not the whole of it.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    // Held as a string because one case also passes the library as --out, to check that it is not
    // written over.
    const std::string lib = TEXTSTASH_FADER;
    // In this table status 2 goes with arguments, inputs and scripts that are refused, 3 with a
    // module number that does not exist and 6 with an output that cannot be written. The block
    // sizes 0 and 16385 lie just outside the range on either side.
    const Case cases[] = {
        {{"--in", path("missing.wav"), "--out", out_path}, 2, "cannot read"},
        {{"--in", cut_path, "--out", out_path}, 2, "cut short"},
        {{"--in", in_path, "--out", in_path}, 2, "is the input file; modhost never writes its inputs"},
        {{"--in", in_path, "--out", lib}, 2, "is the module library; modhost never writes its inputs"},
        {{"--in", in_path, "--out", out_path, "--script", bad_script}, 2, "unknown command 'frobnicate'"},
        {{"--in", in_path, "--out", bad_script, "--script", bad_script}, 2, "is the script"},
        {{"--in", in_path, "--out", out_path, "--script", late_script}, 2, "is not written"},
        {{"--in", in_path, "--out", out_path, "--block", "0"}, 2, "--block takes a whole number from 1 to 16384"},
        {{"--in", in_path, "--out", out_path, "--block", "16385"}, 2, "--block takes a whole number from 1 to 16384"},
        {{"--in", in_path, "--out", out_path, "--block", ""}, 2, "needs a value, not an empty one"},
        {{"--in", in_path, "--out", out_path, "--script", ""}, 2, "needs a value, not an empty one"},
        {{"--in", in_path, "--out", out_path, "--rate", "-5"}, 2, "--rate takes a whole number from 1 to 16777216"},
        {{"--in", in_path, "--out", out_path, "--format", "int8"}, 2, "--format takes float32, int16, int24 or int32"},
        {{"--in", in_path, "--out", out_path, "--module", "1"}, 3, "no module 1"},
        {{"--in", in_path, "--out", path("no/such/folder/out.wav")}, 6, "cannot write"},
        // "-" is never taken as a file of that name, nor can a sound file or a picture go to standard output.
        {{"--in", in_path, "--out", "-"}, 2, "the output file is written to a file, not to standard output"},
        {{"--in", in_path, "--out", out_path, "--plot", "-"},
         2,
         "the plot is written to a file, not to standard output"},
        {{"--in", "-", "--out", out_path, "--script", "-"}, 2, "only one of IN, the script and the reference"},
        {{"--in", in_path, "--out", out_path, "--script", "-", "--compare", "-"}, 2, "can come from standard input"},
        {{"--in", in_path, "--out", out_path, "--compare", "-", "--compare-update"},
         2,
         "the reference is written to a file, not to standard output"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"render", lib};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Joined only for the trace, so that a failure names the arguments of its case.
        std::string joined;
        for (const std::string &a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        // Clears what an earlier case or run may have left; otherwise the check that out_path does
        // not exist would say nothing about this render. A file that is not there is no error for
        // remove.
        std::filesystem::remove(out_path);
        const Outcome r = modhost(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_FALSE(std::filesystem::exists(out_path));
        // A render that stops midway, as with late_script, must also clear away the temporary file
        // it was writing to.
        EXPECT_THAT(testing_support::temporaryFilesOf(out_path), ::testing::IsEmpty());
    }
    // A module without sample outputs has nothing to render.
    const Outcome text = modhost({"render", TEXTSTASH_SEM, "--in", in_path, "--out", out_path});
    EXPECT_EQ(text.status, 2);
    EXPECT_THAT(text.err, HasSubstr("has no sample output: there is nothing to render"));
    EXPECT_FALSE(std::filesystem::exists(out_path));
    // A render that fails keeps an OUT that was there as it was.
    writeText("refused.wav", "kept");
    // refused.wav is out_path under its short name, so this render aims at the text file written
    // just above.
    EXPECT_EQ(modhost({"render", lib, "--in", in_path, "--out", out_path, "--script", bad_script}).status, 2);
    std::ifstream kept(out_path, std::ios::binary);
    // Reads the whole file back, so a file cut to nothing, replaced or added to would show.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "kept");
#if defined(__linux__)
    // A device is written in place, never renamed over: /dev/full stays the device and says why.
    const Outcome full = modhost({"render", lib, "--in", in_path, "--out", "/dev/full"});
    EXPECT_EQ(full.status, 6) << full.err;
    EXPECT_THAT(full.err, HasSubstr("cannot write"));
    // If a finished file had been renamed over the device, this would be a regular file and the
    // check would fail.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
#endif
    // The input by another name is still the input.
    std::error_code ignored;
    // A hard link is a second name for the same file, so comparing the two paths as text would not
    // find that OUT is the input.
    const std::string link = path("small_link.wav");
    // A link left by an earlier run would make create_hard_link fail, and the check below would
    // then be skipped.
    std::filesystem::remove(link, ignored);
    std::filesystem::create_hard_link(in_path, link, ignored);
    // create_hard_link clears the error code when it succeeds. On a file system without hard links
    // the check is left out instead of failing.
    if (!ignored) {
        const Outcome r = modhost({"render", lib, "--in", in_path, "--out", link});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("is the input file"));
    }
}

TEST(FaderRender, TheExampleRenderScript) {
    // 100000 frames at 44100 Hz last about 2.27 s, so both mute falls, at 1 s and 2 s, are inside
    // the input and 11800 frames follow the second.
    const std::vector<float> in = sineWithImpulses(100000, 44100);
    const std::string in_path = path("example_in.wav");
    writeWav(in_path, in, 2, 44100, SampleFormat::Int16);
    // Writing 16-bit samples rounds them, so the reference must start from the values read back
    // and not from in.
    const Sound in_read = readWav(in_path);
    const std::string out_path = path("example_out.wav");
    const Outcome r = modhost({"render", TEXTSTASH_FADER, "--in", in_path, "--out", out_path, "--script",
                               std::string(TEXTSTASH_EXAMPLES) + "/zr_Fader/render.modhost"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The level of -6 and the two positions are repeated here by hand: whoever edits the example
    // script must change them too.
    expectMatchesReference(
        readWav(out_path),
        fader_test::referenceOutput(in_read.frames, 2, 44100, -6.0,
                                    {{44100, fader_test::Change::MuteFall}, {88200, fader_test::Change::MuteFall}}),
        in_read.frames, 2);
}

TEST(FaderRender, PlotsInputAndOutputOrSaysItCannot) {
    const std::string in_path = path("plot_in.wav");
    writeWav(in_path, sineWithImpulses(4000, 8000), 2, 8000);
    const std::string plot = path("plot.png");
    // Removes the picture of an earlier run, which would otherwise break the check in a build
    // without plots that no picture was written.
    std::filesystem::remove(plot);
    const Outcome r =
        modhost({"render", TEXTSTASH_FADER, "--in", in_path, "--out", path("plot_out.wav"), "--plot", plot});
#if defined(TEXTSTASH_HAVE_PLOTS)
    ASSERT_EQ(r.status, 0) << r.err;
    // The picture's height (PNG's header) tells its strips: one a channel of IN and OUT, and
    // with --compare one a channel of the difference.
    const auto pngHeight = [&] {
        // The file is opened anew on each call, because the second render writes its picture to
        // the same path.
        std::ifstream png(plot, std::ios::binary);
        // Zeroed, so that a missing or short file gives a height of 0 and not leftover memory.
        unsigned char head[24] = {};
        png.read(reinterpret_cast<char *>(head), 24);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(head), 4), "\x89PNG");
        // The height is stored with its highest byte first: the bytes 0, 0, 2, 88 make 2 * 256 +
        // 88 = 600.
        return (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    };
    // Must be read before the next render, which replaces the picture.
    const int plain = pngHeight();
    const Outcome compared = modhost({"render", TEXTSTASH_FADER, "--in", in_path, "--out", path("plot_out2.wav"),
                                      "--plot", plot, "--compare", path("plot_out.wav")});
    ASSERT_EQ(compared.status, 0) << compared.err;
    // The first picture has 4 strips and the second 6, and both have 24 rows besides. With strips
    // of h rows the heights are 24 + 4h and 24 + 6h, so they differ by 2h, which is what the right
    // side works out from the second height.
    EXPECT_EQ(pngHeight() - plain, (pngHeight() - 24) / 6 * 2) << "two strips more for the difference";
#else
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--plot: this modhost was built without"));
    EXPECT_FALSE(std::filesystem::exists(plot));
#endif
}

// A render of 1000 frames at 48 kHz, and references made from its output: the same, one sample
// off, shorter, at another rate, of one channel.
TEST(FaderRender, ComparesOutWithAReferenceSampleForSample) {
    const std::string in_path = path("compare_in.wav");
    writeWav(in_path, sineWithImpulses(1000, 48000), 2, 48000);
    const std::string out_path = path("compare_out.wav");
    // Rendered in blocks of 64, while the cases below use blocks of 1000, so "same" also holds
    // only if the block size changes no sample.
    const Outcome first = modhost({"render", TEXTSTASH_FADER, "--in", in_path, "--out", out_path, "--block", "64"});
    ASSERT_EQ(first.status, 0) << first.err;
    const Sound rendered = readWav(out_path);
    // Guards the edits below: index 961 and the last two samples must exist.
    ASSERT_EQ(rendered.frames.size(), 2000u);
    std::vector<float> one_off = rendered.frames;
    // The index counts channels from 0 and the message from 1, so offset 1 is reported as channel
    // 2. The time follows from 480 / 48000 = 0.01 s. The step of 0.25 lies between the tolerances
    // 0.1 and 0.3 that the cases try.
    one_off[2 * 480 + 1] += 0.25f; // frame 480 (10 ms), channel 2
    // Two samples are one stereo frame, which leaves 999.
    std::vector<float> shorter(rendered.frames.begin(), rendered.frames.end() - 2);
    // Has the same 1000 frames as the output, so the channel count is all that stands in the way
    // of comparing.
    std::vector<float> mono(1000, 0.0f);
    struct Case {
        const char *name;
        // A reference to one of the vectors above, not a copy, so those must outlive the table and
        // stay unchanged while it is used.
        const std::vector<float> &frames;
        int channels, rate;
        std::vector<std::string> options;
        int status;
        std::string says;
    };
    // Status 1 covers both a difference beyond the tolerance and files that cannot be compared.
    // The tolerance is printed as the 32-bit float it was read into, hence 0.300000012 for 0.3.
    const Case cases[] = {
        {"same", rendered.frames, 2, 48000, {}, 0, "the same, sample for sample (1000 frames of 2 channels)"},
        {"one_off",
         one_off,
         2,
         48000,
         {},
         1,
         "at frame 480, channel 2 (0.010000 s); 1 of the 2000 samples beyond the tolerance 0\n"},
        {"one_off_tolerated",
         one_off,
         2,
         48000,
         {"--tolerance", "0.3"},
         0,
         "at frame 480, channel 2 (0.010000 s); none of the 2000 samples beyond the tolerance 0.300000012\n"},
        {"one_off_not_tolerated",
         one_off,
         2,
         48000,
         {"--tolerance", "0.1"},
         1,
         "1 of the 2000 samples beyond the tolerance 0.100000001"},
        {"shorter",
         shorter,
         2,
         48000,
         {},
         1,
         "they cannot be compared: the reference holds 999 frames, the output 1000 frames"},
        {"rate",
         rendered.frames,
         2,
         44100,
         {},
         1,
         "they cannot be compared: the reference's rate is 44100 Hz, the output's 48000 Hz"},
        {"mono",
         mono,
         1,
         48000,
         {},
         1,
         "they cannot be compared: the reference holds 1 channel, the output 2 channels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = path(std::string("compare_ref_") + c.name + ".wav");
        // Written as 32-bit floats, the same format as OUT, so no rounding comes between the
        // reference and the samples it was made from.
        writeWav(reference, c.frames, c.channels, c.rate);
        std::vector<std::string> args = {"render", TEXTSTASH_FADER, "--in", in_path,     "--out",
                                         out_path, "--block",       "1000", "--compare", reference};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = modhost(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The verdict is looked for in out, even for the cases that end with status 1; err is
        // shown only to explain a failure.
        EXPECT_THAT(r.out, HasSubstr(c.says));
        EXPECT_TRUE(std::filesystem::exists(out_path)) << "OUT is written whatever the comparison";
    }
    const Outcome missing =
        modhost({"render", TEXTSTASH_FADER, "--in", in_path, "--out", out_path, "--compare", path("no_such_ref.wav")});
    // A reference that cannot be read gives 2, which keeps it apart from the 1 of a comparison
    // that found a difference.
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("cannot read"));
}

TEST(FaderRender, WritesTheReferenceFromACheckedRenderAndNeverAnInput) {
    const std::string in_path = path("update_in.wav");
    writeWav(in_path, sineWithImpulses(700, 8000), 2, 8000);
    const std::string out_path = path("update_out.wav"), reference = path("update_ref.wav");
    // Makes sure the reference compared below comes from this run and that --compare-update can
    // create a file that does not exist.
    std::filesystem::remove(reference);
    const std::string script = writeText("update.modhost", "set LEVEL -6\nat 300 pulse MUTE\n");
    // Ends with --compare and no value, so each command built from it must append the reference's
    // path first and further options after that.
    const std::vector<std::string> render = {"render", TEXTSTASH_FADER, "--in", in_path,    "--out",
                                             out_path, "--script",      script, "--compare"};
    std::vector<std::string> update = render;
    update.insert(update.end(), {reference, "--compare-update"});
    const Outcome written = modhost(update);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_THAT(written.out, HasSubstr("update_ref.wav written from"));
    EXPECT_EQ(readWav(reference).frames, readWav(out_path).frames);
    std::vector<std::string> compare = render;
    // 300 is not a multiple of 7, so the mute falls 6 frames into a block. The reference was made
    // with the default block size and must still match.
    compare.insert(compare.end(), {reference, "--block", "7"});
    const Outcome same = modhost(compare);
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_THAT(same.out, HasSubstr("the same, sample for sample"));
    // The reference to write is the input, the script, OUT: refused, nothing written.
    for (const std::string &input : {in_path, script, out_path}) {
        // Taken anew for each file just before the render that must leave it alone; a reference
        // written over it would be likely to change its size.
        const std::uintmax_t size = std::filesystem::file_size(input);
        std::vector<std::string> args = render;
        // The path completes the --compare that render ends with, so the same file is named in two
        // roles.
        args.insert(args.end(), {input, "--compare-update"});
        const Outcome r = modhost(args);
        EXPECT_EQ(r.status, 2) << input;
        EXPECT_EQ(std::filesystem::file_size(input), size) << input;
    }
}

} // namespace
