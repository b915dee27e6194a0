// Paths beyond ASCII (and beyond any one ANSI code page) open, load and print as UTF-8 on every
// target, through modhost's own command line.
#include "media/SoundFile.h"
#include "platform/ChildProcess.h"
#include "platform/Paths.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

using ::testing::HasSubstr;

namespace {

// Carriage returns are dropped from both streams, so expectations read the same whether the
// program ends its lines with LF or CRLF.
modhost::ChildResult modhostRun(std::vector<std::string> arguments) {
    modhost::ChildOptions options;
    options.arguments = std::move(arguments);
    options.timeout_seconds = 120;
    modhost::ChildResult r = modhost::runChild(TEXTSTASH_MODHOST, options);
    for (std::string *text : {&r.out, &r.err}) {
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    }
    return r;
}

TEST(ModhostPaths, ALibraryScriptAndTraceInAFolderNamedBeyondAsciiWorkAndPrintAsUtf8) {
    namespace fs = std::filesystem;
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // 'd' of "dulos" would join \xB3. The other split names below have the same reason.
    const std::string folder = std::string(TEXTSTASH_TEST_OUTPUT) + "/m\xC3\xB3"
                                                                    "dulos \xC3\xB1 \xE9\x9F\xB3";
    std::error_code ignored;
    // create_directories() answers true only when it makes something, so a folder left by an
    // earlier run would fail the assertion. Starting empty also means a trace found later was
    // written by this run.
    fs::remove_all(modhost::filePath(folder), ignored);
    ASSERT_TRUE(fs::create_directories(modhost::filePath(folder)));
    const std::string library = folder + "/zr_TextStash.sem";
    fs::copy_file(modhost::filePath(TEXTSTASH_SEM), modhost::filePath(library));
    const std::string script = folder + "/s\xC3\xA9"
                                        "ance.modhost";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before a child reads it.
    std::ofstream(modhost::filePath(script), std::ios::binary)
        << "set IO_TEXT \"abc\"\npulse COPY\nexpect BUFFER \"abc\"\n";
    const std::string trace = folder + "/trace \xC3\xBC.jsonl";

    const modhost::ChildResult info = modhostRun({"info", library});
    EXPECT_EQ(info.exit_code, 0) << info.describe() << "\n" << info.err;
    // The path must come back byte for byte as it was passed.
    EXPECT_THAT(info.out, HasSubstr("library " + library + ": 1 module"));

    const modhost::ChildResult run = modhostRun({"run", library, script, "--quiet", "--trace", trace});
    EXPECT_EQ(run.exit_code, 0) << run.describe() << "\n" << run.err;
    EXPECT_TRUE(fs::exists(modhost::filePath(trace))) << trace;

    // Never created, so the run has to refuse it and name it in the message.
    const std::string missing = folder + "/fehlt \xC3\xA4.modhost";
    const modhost::ChildResult refused = modhostRun({"run", library, missing});
    EXPECT_EQ(refused.exit_code, 2) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("fehlt \xC3\xA4.modhost")) << "printed as UTF-8, not escaped";

    // Sound files by such names: written, rendered through a module, read back.
    const std::string in = folder + "/entr\xC3\xA9"
                                    "e \xE9\x9F\xB3.wav",
                      out = folder + "/sa\xC3\xAD"
                                     "da.wav";
    std::string error;
    {
        // The inner scope destroys the writer before the render child opens the file. commit()
        // runs only if write() succeeded, so `error` speaks of the step that failed.
        auto writer = modhost::SoundFileWriter::create(in, 1, 48000, modhost::SampleFormat::Float32, error);
        ASSERT_TRUE(writer) << error;
        const std::vector<float> samples(300, 0.5f);
        ASSERT_TRUE(writer->write(samples.data(), 300, error) && writer->commit(error)) << error;
    }
    const modhost::ChildResult render = modhostRun({"render", TEXTSTASH_GAIN_MODULE, "--in", in, "--out", out});
    EXPECT_EQ(render.exit_code, 0) << render.describe() << "\n" << render.err;
    const auto rendered = modhost::SoundFileReader::open(out, error);
    ASSERT_TRUE(rendered) << error;
    // Only the length is compared, 300 frames in and 300 out; the samples themselves are not
    // looked at.
    EXPECT_EQ(rendered->frames(), 300);
}

} // namespace
