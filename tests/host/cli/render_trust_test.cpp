// What `modhost render` may be trusted with: it never writes an input, whatever waits under the
// names of its temporary files; it leaves none of them behind, interrupted or not; it renders the
// instance the script leaves running, or refuses what cannot apply in a render, in words; and it
// says what it did to the samples a file format cannot hold.
#include "leftover_files.h"
#include "media/SoundFile.h"
#include "modhost_in_process.h"
#include "platform/ChildProcess.h"
#include "platform/TemporaryFile.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::temporaryFilesOf;

namespace {

using Outcome = testing_support::ModhostOutcome;

Outcome modhost(std::vector<std::string> args) { return testing_support::runModhost(std::move(args)); }

// A folder of the test's own, made empty, so that leftovers in it are this test's.
std::string folder(const std::string &name) {
    const std::string f = std::string(TEXTSTASH_TEST_OUTPUT) + "/render_trust_" + name;
    std::filesystem::remove_all(f);
    std::filesystem::create_directories(f);
    return f;
}

using testing_support::readFile;
using testing_support::writeFile;

// `frames` frames of one channel at 8000 Hz: 0.25 throughout but for `mark` at frame `at`.
void writeInput(const std::string &path, int64_t frames, int64_t at = -1, float mark = 0.0f) {
    std::vector<float> samples(static_cast<std::size_t>(frames), 0.25f);
    if (at >= 0) {
        samples[static_cast<std::size_t>(at)] = mark;
    }
    std::string error;
    auto writer = modhost::SoundFileWriter::create(path, 1, 8000, modhost::SampleFormat::Float32, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->write(samples.data(), frames, error)) << error;
    ASSERT_TRUE(writer->commit(error)) << error;
}

// The samples of a sound file (a WAV file's bytes hold the time it was written, in its PEAK chunk).
std::vector<float> samplesOf(const std::string &path) {
    std::string error;
    auto reader = modhost::SoundFileReader::open(path, error);
    EXPECT_TRUE(reader) << error;
    if (!reader) {
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(reader->frames() * reader->channels()));
    EXPECT_TRUE(reader->read(samples.data(), reader->frames(), error)) << error;
    return samples;
}

std::string goodAudio() { return std::string(BROKEN_MODULES_DIR) + "/good_audio.sem"; }

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

TEST(TemporaryFile, IsMadeNewUnderANameOfItsOwnAndNeverThroughALink) {
    const std::string f = folder("temporary");
    const std::string output = f + "/out.txt", victim = f + "/victim.txt";
    writeFile(victim, "the input");
    // A link under the first name a temporary file of this process would take, and a file under
    // the second.
    std::error_code no_links;
    std::filesystem::create_symlink(victim, output + ".partial-" + std::to_string(processId()) + "-0", no_links);
    writeFile(output + ".partial-" + std::to_string(processId()) + "-1", "someone's");

    std::string problem;
    auto first = modhost::TemporaryFile::createFor(output, problem);
    auto second = modhost::TemporaryFile::createFor(output, problem);
    ASSERT_TRUE(first && second) << problem;
    EXPECT_NE(first->path(), second->path());
    ASSERT_TRUE(first->write("first", 5, problem)) << problem;
    ASSERT_TRUE(second->write("second", 6, problem)) << problem;
    ASSERT_TRUE(second->commit(problem)) << problem;
    EXPECT_EQ(readFile(output), "second");
    ASSERT_TRUE(first->commit(problem)) << problem;
    EXPECT_EQ(readFile(output), "first"); // each run's file whole, never a mix
    EXPECT_EQ(readFile(victim), "the input");
    EXPECT_EQ(readFile(output + ".partial-" + std::to_string(processId()) + "-1"), "someone's");

    // Abandoned, or removed by an interruption's handler, it is gone; the output stays.
    auto third = modhost::TemporaryFile::createFor(output, problem);
    auto fourth = modhost::TemporaryFile::createFor(output, problem);
    ASSERT_TRUE(third && fourth) << problem;
    const std::string third_path = third->path(), fourth_path = fourth->path();
    third.reset();
    modhost::removeTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(third_path));
#if defined(_WIN32)
    // Windows removes a file that is still open once it is closed (the process's end, in earnest).
    fourth.reset();
#endif
    EXPECT_FALSE(std::filesystem::exists(fourth_path));
    fourth.reset();
    EXPECT_EQ(readFile(output), "first");

    EXPECT_FALSE(modhost::TemporaryFile::createFor(f + "/no/such/folder/out.txt", problem));
    EXPECT_FALSE(problem.empty());
}

TEST(RenderTrust, NeverWritesAnInputWhateverLiesUnderTheOldTemporaryName) {
    const std::string f = folder("inputs");
    const std::string in = f + "/in.wav", out = f + "/o.wav", script = f + "/script";
    writeInput(in, 3000);
    writeFile(script, "# nothing but a comment\n");
    const std::string in_bytes = readFile(in), script_bytes = readFile(script);
    // A link where this system makes none (Windows, unprivileged): a copy of IN is the input there.
    std::error_code no_links;
    std::filesystem::create_symlink("in.wav", out + ".partial", no_links);
    if (no_links) {
        std::filesystem::copy_file(in, out + ".partial");
    }
    const struct {
        const char *what;
        std::vector<std::string> args;
    } cases[] = {
        {"OUT.partial a link to IN", {"--in", in, "--out", out}},
        {"IN under OUT's old temporary name", {"--in", out + ".partial", "--out", out}},
        {"the script under it", {"--in", in, "--out", out, "--script", out + ".partial"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what).find("script") != std::string::npos) {
            std::filesystem::remove(out + ".partial");
            std::filesystem::copy_file(script, out + ".partial");
        }
        std::vector<std::string> args = {"render", goodAudio()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = modhost(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(in), in_bytes);
        EXPECT_THAT(temporaryFilesOf(out), testing::ElementsAre("o.wav.partial"));
    }
    EXPECT_EQ(readFile(out + ".partial"), script_bytes);
}

TEST(RenderTrust, RendersTheInstanceTheScriptLeavesOrRefusesInWords) {
    const std::string f = folder("scripts");
    const std::string in = f + "/in.wav", out = f + "/out.wav", plain = f + "/plain.wav";
    writeInput(in, 5000, 1234, 0.5f);
    ASSERT_EQ(modhost({"render", goodAudio(), "--in", in, "--out", plain}).status, 0);
    const std::vector<float> plain_samples = samplesOf(plain);
    const struct {
        const char *script;
        int status;
        const char *said; // in the summary (status 0) or the error
        bool same_as_plain;
    } cases[] = {
        {"reopen\n", 0, "at 8000 Hz", true},
        {"answer AM_PIN_COUNT 1000\nreopen\n", 0, "1 channel", true},
        {"block 64\n", 0, "in blocks of 64:", true},
        {"rate 48000\n", 0, "at 48000 Hz", false},
        {"answer AM_PIN_COUNT 0\nreopen\n", 2, "has no sample output: there is nothing to render", false},
        {"answer AM_PIN_COUNT 1\nreopen\n", 2, "has no sample output: there is nothing to render", false},
        {"close audio\n", 2, "close ends an instance", false},
        {"close both\n", 2, "close ends an instance", false},
        {"process 3\n", 2, "process runs blocks of its own", false},
        {"rate 44100.5\n", 2, "the script set the rate to 44100.5 Hz", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const std::string script = f + "/script";
        writeFile(script, c.script);
        std::filesystem::remove(out);
        const Outcome r = modhost({"render", goodAudio(), "--in", in, "--out", out, "--script", script});
        ASSERT_EQ(r.status, c.status) << r.err;
        EXPECT_THAT(temporaryFilesOf(out), IsEmpty());
        if (c.status != 0) {
            EXPECT_THAT(r.err, HasSubstr(c.said));
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_THAT(r.out, HasSubstr(c.said));
        if (c.same_as_plain) {
            EXPECT_TRUE(samplesOf(out) == plain_samples);
        }
        std::string error;
        auto reader = modhost::SoundFileReader::open(out, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->frames(), 5000);
        EXPECT_EQ(reader->sampleRate(), std::string(c.script) == "rate 48000\n" ? 48000 : 8000);
    }
    // With the trace shown, the summary is still one line of its own.
    writeFile(f + "/script", "trace on\n");
    const Outcome traced = modhost({"render", goodAudio(), "--in", in, "--out", out, "--script", f + "/script"});
    ASSERT_EQ(traced.status, 0) << traced.err;
    ASSERT_GT(traced.out.size(), 1u);
    const std::string last = traced.out.substr(traced.out.rfind('\n', traced.out.size() - 2) + 1);
    EXPECT_THAT(last, testing::StartsWith("modhost render: 5000 frames of 1 channel ("));
    EXPECT_THAT(last, testing::EndsWith("out.wav, 1 channel (float32)\n"));
    EXPECT_THAT(last, HasSubstr(") at 8000 Hz through broken_test in blocks of 1024: "));
    EXPECT_THAT(traced.out, HasSubstr("host -> audio   DM_CLOSE  => 1\nmodhost render: "));
}

TEST(RenderTrust, TakesOnlyRatesAWavFileHolds) {
    const std::string f = folder("rates");
    const std::string in = f + "/in.wav", out = f + "/out.wav";
    writeInput(in, 100);
    for (const char *rate : {"0.5", "44100.7", "4294967296", "16777217"}) {
        SCOPED_TRACE(rate);
        const Outcome r = modhost({"render", goodAudio(), "--in", in, "--out", out, "--rate", rate});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_THAT(r.err,
                    HasSubstr("--rate takes a whole number from 1 to 16777216, not '" + std::string(rate) + "'"));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    const Outcome one = modhost({"render", goodAudio(), "--in", in, "--out", out, "--rate", "1"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_THAT(one.out, HasSubstr("at 1 Hz"));
}

TEST(RenderTrust, ANaNInAnIntegerFileIsWrittenAs0AndSaid) {
    const std::string f = folder("nan");
    const std::string in = f + "/in.wav";
    // Silence makes the module's 0 / 0 a NaN in every sample.
    std::vector<float> silence(300, 0.0f);
    std::string error;
    {
        auto writer = modhost::SoundFileWriter::create(in, 1, 8000, modhost::SampleFormat::Float32, error);
        ASSERT_TRUE(writer && writer->write(silence.data(), 300, error) && writer->commit(error)) << error;
    }
    const std::string nan_module = std::string(BROKEN_MODULES_DIR) + "/audio_nan_output.sem";
    const Outcome as_int = modhost({"render", nan_module, "--in", in, "--out", f + "/int.wav", "--format", "int16"});
    ASSERT_EQ(as_int.status, 0) << as_int.err;
    EXPECT_THAT(as_int.err, HasSubstr("300 sample(s) of the module's output were NaN (the first at frame 0); int16 "
                                      "holds no NaN, so OUT has 0 there"));
    auto reader = modhost::SoundFileReader::open(f + "/int.wav", error);
    ASSERT_TRUE(reader) << error;
    std::vector<float> got(300, 1.0f);
    ASSERT_TRUE(reader->read(got.data(), 300, error)) << error;
    EXPECT_EQ(got, silence);
    // A float file holds the NaN as it is, and nothing needs saying.
    const Outcome as_float = modhost({"render", nan_module, "--in", in, "--out", f + "/float.wav"});
    ASSERT_EQ(as_float.status, 0) << as_float.err;
    EXPECT_THAT(as_float.err, Not(HasSubstr("NaN")));
}

TEST(RenderTrust, OutputsAreCheckedBeforeTheFirstBlock) {
    const std::string f = folder("outputs");
    const std::string in = f + "/in.wav", out = f + "/out.wav";
    writeInput(in, 100);
    const Outcome missing = modhost({"render", goodAudio(), "--in", in, "--out", f + "/no/such/out.wav"});
    EXPECT_EQ(missing.status, 6);
    EXPECT_THAT(missing.err, HasSubstr("cannot write '" + f + "/no/such/out.wav': "));
#if defined(TEXTSTASH_HAVE_PLOTS)
    // The plot's folder is missing: nothing is rendered, OUT is not written.
    const Outcome plot = modhost({"render", goodAudio(), "--in", in, "--out", out, "--plot", f + "/no/plot.png"});
    EXPECT_EQ(plot.status, 6);
    EXPECT_THAT(plot.err, HasSubstr("cannot write '" + f + "/no/plot.png': "));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_THAT(temporaryFilesOf(out), IsEmpty());
#endif
}

#if !defined(_WIN32)
// The module raises the signal itself, at a frame the input picks: the render is interrupted
// between two blocks, or (a second signal while the module hangs in its call) ended at once.
TEST(RenderTrust, ASignalEndsTheRenderWith130AndLeavesNoFile) {
    const std::string f = folder("signals");
    const std::string module = std::string(BROKEN_MODULES_DIR) + "/audio_raises_signals.sem";
    const struct {
        float mark;
        const char *said;
    } cases[] = {
        {0.55f, "modhost: interrupted (signal 2): "},
        {0.65f, "modhost: interrupted (signal 15): "},
        {0.75f, "modhost: interrupted (signal 1): "},
        {0.95f, ""}, // ended inside the module's call: nothing more is said
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mark);
        const std::string in = f + "/in.wav", out = f + "/out.wav";
        writeInput(in, 40000, 3000, c.mark);
        writeFile(out, "kept");
        modhost::ChildOptions options;
        options.arguments = {"render", module, "--in", in, "--out", out};
        options.timeout_seconds = 120;
        const modhost::ChildResult r = modhost::runChild(TEXTSTASH_MODHOST, options);
        ASSERT_EQ(r.ending, modhost::ChildResult::Ending::Exited) << r.describe() << "\n" << r.err;
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.said));
        if (*c.said != '\0') {
            EXPECT_THAT(r.err, HasSubstr(out + " is not written"));
        }
        EXPECT_EQ(readFile(out), "kept");
        EXPECT_THAT(temporaryFilesOf(out), IsEmpty());
    }
}
#endif

} // namespace
