// What modhost reads and writes: its inputs are never written, the trace streams to its sinks,
// every failed write ends the session with its own status, and the 32-bit clock wraps without
// losing a block.
#include "commands/ExitStatus.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "modhost_in_process.h"
#include "test_files.h"
#include "trace/TraceOutput.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

using ::testing::HasSubstr;

namespace {

const std::string kOutput = TEXTSTASH_TEST_OUTPUT;

using Outcome = testing_support::ModhostOutcome;

// A test can pass a stream of its own to stand for standard output, as the failed-write test does;
// the others leave it out and read the text from the outcome.
Outcome modhost(std::vector<std::string> args, std::ostream *out_stream = nullptr) {
    return testing_support::runModhost(std::move(args), "", out_stream);
}

using testing_support::readFile;
using testing_support::writeOutputFile;

// Tries to open the file for reading, so one that is there but cannot be read counts as absent.
bool exists(const std::string &path) { return std::ifstream(path).good(); }

const std::string kSession = "set IO_TEXT \"abc\"\npulse COPY\nexpect BUFFER \"abc\"\n";

TEST(ModhostInputs, ATraceFileThatIsAnInputIsRefusedAndTheInputKept) {
    const std::string script = writeOutputFile("io_script.modhost", kSession);
    // The library is copied, because the cases offer it as the trace file and a guard that let one
    // through would overwrite it.
    const std::string library = kOutput + "/io_library.sem";
    { std::ofstream(library, std::ios::binary) << readFile(TEXTSTASH_SEM); }
    const std::string library_bytes = readFile(library);
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *message;
    };
    // Not const, because the link cases are added below where the platform has them.
    std::vector<Case> cases = {
        {"the script", {"run", library, script, "--trace", script}, "is the session's script"},
        {"the script, spelt otherwise",
         {"run", library, script, "--trace", kOutput + "/./io_script.modhost"},
         "is the session's script"},
        {"the library", {"run", library, script, "--trace", library}, "is the module library"},
    };
#if !defined(_WIN32)
    const std::string link = kOutput + "/io_script_link.modhost";
    // symlink and link fail if the name is taken, so links left by an earlier run are removed
    // first.
    std::remove(link.c_str());
    ASSERT_EQ(symlink(script.c_str(), link.c_str()), 0);
    const std::string hard = kOutput + "/io_library_hard.sem";
    std::remove(hard.c_str());
    // The leading :: is needed because the local variable link hides the function. A hard link has
    // no target path to resolve, so comparing resolved paths would not find it; the two names have
    // to be recognised as one file.
    ASSERT_EQ(::link(library.c_str(), hard.c_str()), 0);
    cases.push_back({"a link to the script", {"run", library, script, "--trace", link}, "is the session's script"});
    cases.push_back({"a hard link to the library", {"run", library, script, "--trace", hard}, "is the module library"});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = modhost(c.args);
        EXPECT_EQ(r.status, modhost::kExitUsage);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_THAT(r.err, HasSubstr("never writes its inputs"));
        // Checked after every case, so a damaged input is reported with the case that did it.
        EXPECT_EQ(readFile(script), kSession);
        EXPECT_EQ(readFile(library), library_bytes);
    }
}

// "-" is not a file name for the trace file or the golden trace: standard output shows the text
// trace and standard input may hold the script. Refused, and no file called "-" is made.
TEST(ModhostInputs, ADashForTheTraceFileOrTheGoldenTraceIsRefused) {
    const std::string script = writeOutputFile("io_dash.modhost", kSession);
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"run", TEXTSTASH_SEM, script, "--trace", "-"}, "the trace file is written to a file, not to standard output"},
        {{"run", TEXTSTASH_SEM, script, "--golden", "-"}, "the golden trace is a file, not standard input or output"},
        {{"run", TEXTSTASH_SEM, script, "--golden", "-", "--golden-update"}, "the golden trace is a file"},
    };
    for (const auto &c : cases) {
        // The working directory may already hold a file called "-", so the test compares before
        // and after instead of demanding that none exists.
        const bool was_there = std::ifstream("-").good();
        const Outcome r = modhost(c.args);
        EXPECT_EQ(r.status, modhost::kExitUsage) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(std::ifstream("-").good(), was_there);
    }
}

TEST(ModhostInputs, AnEmptyValueOfAnyOptionIsAUsageError) {
    const std::string script = writeOutputFile("io_empty_values.modhost", kSession);
    // The empty string is a separate argument after the option, as a script passes it when a
    // quoted variable is empty.
    for (const char *option : {"--module", "--sample-rate", "--block-size", "--trace", "--golden"}) {
        const Outcome r = modhost({"run", TEXTSTASH_SEM, script, option, ""});
        EXPECT_EQ(r.status, modhost::kExitUsage) << option;
        EXPECT_THAT(r.err, HasSubstr(std::string(option) + ": needs a value, not an empty one")) << option;
    }
    // Positional arguments follow the same rule: the library and the script of run, and the
    // library of info. The first list is spelt with its type so that the whole braced list has one
    // element type.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"run", "", script}, {"run", TEXTSTASH_SEM, ""}, {"info", ""}}) {
        const Outcome r = modhost(args);
        EXPECT_EQ(r.status, modhost::kExitUsage) << ::testing::PrintToString(args);
        EXPECT_THAT(r.err, HasSubstr(": needs a value, not an empty one")) << ::testing::PrintToString(args);
    }
}

TEST(ModhostInputs, ALibraryPathWithAControlByteIsPrintedEscaped) {
    // The name holds a real newline and a real ESC byte, and no such file exists, so the load
    // fails and the message has to quote the path. The expected text has both as visible escapes.
    const std::string library = kOutput + "/no\nsuch\x1b.sem";
    const std::string script = writeOutputFile("io_escaped.modhost", kSession);
    for (const std::vector<std::string> &args : {std::vector<std::string>{"info", library}, {"run", library, script}}) {
        const Outcome r = modhost(args);
        EXPECT_EQ(r.status, modhost::kExitLoad) << r.err;
        EXPECT_THAT(r.err, HasSubstr("cannot load library '" + kOutput + "/no\\nsuch\\x1b.sem'")) << r.err;
    }
}

TEST(ModhostInputs, TheTraceFileIsMadeOnlyOnceTheLibraryIsLoaded) {
    const std::string trace = kOutput + "/io_never_made.jsonl";
    // A file left by an earlier run would make the last check fail although this run made none.
    std::remove(trace.c_str());
    const Outcome r =
        modhost({"run", kOutput + "/no_such_library.sem", writeOutputFile("io_s.modhost", kSession), "--trace", trace});
    EXPECT_EQ(r.status, modhost::kExitLoad);
    EXPECT_FALSE(exists(trace));
}

TEST(ModhostTrace, AStreamingTraceKeepsNoCallOnceItIsReported) {
    // Made without a retention, unlike the trace in the audio clock test, which asks for KeepAll
    // to read its records afterwards.
    modhost::CallTrace trace;
    std::ostringstream console;
    modhost::TraceOutput output(trace, console, false);
    const std::string file = kOutput + "/io_stream.jsonl";
    // The file is opened before the library, so calls made while loading are written too. The
    // count at the end depends on that: a call reported earlier would be in trace.count() but not
    // in the file.
    ASSERT_TRUE(output.openFile(file));
    auto library = modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace);
    {
        // The session lives in a block of its own, so it is closed before finish() and anything it
        // reports while closing still reaches the file. It uses the library, which therefore has
        // to outlive it.
        modhost::Session session(*library, trace, modhost::SessionSettings{});
        session.start();
        for (int k = 0; k < 5000; ++k) {
            session.audio().processBlock();
            // Asserted after each block, so the trace's memory cannot grow with the length of the
            // session.
            ASSERT_TRUE(trace.records().empty()) << "after block " << k;
        }
    }
    ASSERT_TRUE(output.finish());
    // Every call reached the file, numbered without a gap.
    std::ifstream in(file);
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) {
        // seq counts from 0 over the whole file, so it equals the number of lines read before this
        // one; a lost, doubled or reordered call shows at its own line.
        EXPECT_EQ(nlohmann::json::parse(line).at("seq").get<std::size_t>(), lines);
        ++lines;
    }
    EXPECT_EQ(lines, trace.count());
    EXPECT_GT(lines, 10000u); // 5000 process calls and their callbacks
}

// A stream that refuses every byte, as standard output on a full disk or a closed pipe does.
class FullBuffer : public std::streambuf {
  protected:
    // The buffer has no space of its own, so single characters come here and longer texts go to
    // xsputn. Answering eof here, and fewer bytes than asked there, is how a stream buffer reports
    // failure; the stream then sets its bad bit.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char *, std::streamsize) override { return 0; }
};

TEST(ModhostOutput, AFailedWriteEndsTheSessionWithItsOwnStatus) {
    // show is added so that the quiet run has something to write; with no output there would be no
    // failed write to find.
    const std::string script = writeOutputFile("io_out.modhost", kSession + "show\n");
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {"run, trace shown", {"run", TEXTSTASH_SEM, script}, "cannot write to standard output"},
        {"run, quiet: only show writes", {"run", TEXTSTASH_SEM, script, "--quiet"}, "cannot write to standard output"},
        {"info", {"info", TEXTSTASH_SEM}, "cannot write to standard output"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made afresh for every case, because a stream that has failed stays failed. The buffer is
        // declared before the stream that uses it and so outlives it.
        FullBuffer full;
        std::ostream out(&full);
        const Outcome r = modhost(c.args, &out);
        EXPECT_EQ(r.status, modhost::kExitOutput);
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
}

#if !defined(_WIN32)
TEST(ModhostOutput, ATraceFileOnAFullDiskIsReported) {
    // /dev/full can be opened but refuses each write as a full disk does, so the error comes from
    // writing and not from opening the file.
    const Outcome r = modhost(
        {"run", TEXTSTASH_SEM, writeOutputFile("io_full.modhost", kSession), "--quiet", "--trace", "/dev/full"});
    EXPECT_EQ(r.status, modhost::kExitOutput);
    EXPECT_THAT(r.err, HasSubstr("cannot write the trace file '/dev/full'"));
}
#endif

TEST(ModhostOptions, BadSettingsAreRefusedWithAShortMessage) {
    const std::string script = writeOutputFile("io_opts.modhost", "process 1\n");
    struct Case {
        std::vector<std::string> options;
        const char *message;
    };
    // nan and inf can be read as numbers and are still refused. 1e39 fits a double but is above
    // the largest float, about 3.4e38. 2147483648 is one more than a signed 32-bit integer holds.
    // An empty message marks a value that must be accepted.
    const Case cases[] = {
        {{"--sample-rate", "nan"}, "--sample-rate takes a positive number"},
        {{"--sample-rate", "1e39"}, "--sample-rate takes a positive number"},
        {{"--sample-rate", "inf"}, "--sample-rate takes a positive number"},
        {{"--sample-rate", "abc"}, "--sample-rate takes a positive number"},
        {{"--sample-rate", "0"}, "--sample-rate takes a positive number"},
        {{"--block-size", "0"}, "--block-size takes a whole number"},
        {{"--block-size", "08"}, ""}, // decimal, not octal: 8 is fine
        {{"--block-size", "2147483648"}, "--block-size takes a whole number"},
        {{"--module", "-1"}, "--module"},
        {{"--trace", "--quiet"}, "needs a value, not the option '--quiet'"},
    };
    for (const Case &c : cases) {
        // Reads two entries, so each case must give an option and a value.
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = {"run", TEXTSTASH_SEM, script, "--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = modhost(args);
        // The accepted case is settled by its status; the checks below are for refusals.
        if (*c.message == '\0') {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, modhost::kExitUsage);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_LT(r.err.size(), 200u) << "a rejection is a short message";
    }
    // Had --trace taken the next option as its value, the trace would have gone to a file called
    // --quiet.
    EXPECT_FALSE(exists("--quiet"));
}

TEST(ModhostOptions, NumbersAreDecimalAsInScripts) {
    const std::string trace = kOutput + "/io_decimal.jsonl";
    // 010 is given both in the script and as an option; read as octal it would be 8, so ten
    // process calls and a block size of 10 show that both are read as decimal.
    const Outcome r = modhost({"run", TEXTSTASH_SEM, writeOutputFile("io_dec.modhost", "process 010\n"), "--quiet",
                               "--block-size", "010", "--trace", trace});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(trace);
    std::string line;
    int processes = 0;
    bool block_size_ten = false;
    while (std::getline(in, line)) {
        const auto j = nlohmann::json::parse(line);
        processes += j.at("kind") == "process" ? 1 : 0;
        // Once found it stays true. The value is looked at only in records of that name, so other
        // records may hold anything there.
        block_size_ten = block_size_ten || (j.at("name") == "DM_SET_BLOCK_SIZE" && j.at("value") == 10);
    }
    EXPECT_EQ(processes, 10);
    EXPECT_TRUE(block_size_ten);
}

TEST(ModhostOutput, TextsFromTheModuleAreShownEscaped) {
    // odd_pins describes a pin whose name holds an ESC sequence that would clear a terminal.
    const Outcome info = modhost({"info", TEXTSTASH_ODD_PINS});
    ASSERT_EQ(info.status, 0) << info.err;
    // The raw byte must be absent from the whole output, and the next check makes sure the name
    // was shown in escaped form and not just dropped.
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
    EXPECT_THAT(info.out, HasSubstr("Esc\\x1b[2J"));
    // The same holds for a session: neither the trace, the shown pins nor any message may let the
    // raw byte through.
    const Outcome run = modhost({"run", TEXTSTASH_ODD_PINS, writeOutputFile("io_esc.modhost", "show\n")});
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

TEST(AudioClock, TheClockWrapsAsThe32BitClockDoesAndNoBlockIsLost) {
    struct Case {
        uint32_t start;
        int32_t block_size;
        int blocks;
    };
    // In the first case two blocks reach 4294967294, so the clock wraps two samples into the
    // third. 0xFFFFFF00 leaves 256 samples before the wrap, so three blocks of 1024 end at 3072 -
    // 256 = 2816. 0xFFFFFC00 leaves exactly 1024, so the first block ends at 0.
    const Case cases[] = {
        {0, 2147483647, 4},      // the wrap falls inside the third block
        {0xFFFFFF00u, 1024, 3},  // the wrap falls inside the first block
        {0xFFFFFC00u, 1024, 2},  // a block ends exactly at the wrap
        {0, 1, 5},               // the smallest block
        {0x7FFFFFFFu, 16384, 2}, // past the signed limit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << ", block size " << c.block_size);
        // KeepAll holds the records so that they can be read after the blocks have run.
        modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
        auto library = modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace);
        modhost::SessionSettings settings;
        settings.block_size = c.block_size;
        modhost::Session session(*library, trace, settings);
        session.start();
        // The clock is set once the session has started, and the trace is cleared after both, so
        // the records below come from the blocks alone.
        session.audio().setSampleClock(c.start);
        trace.clear();
        for (int k = 0; k < c.blocks; ++k) {
            session.audio().processBlock();
        }
        std::vector<int32_t> frames;
        for (const modhost::CallRecord &r : trace.records()) {
            if (r.kind == modhost::CallKind::Process) {
                EXPECT_EQ(r.index, 0); // each block is processed from its start
                frames.push_back(r.value);
            }
        }
        // One entry for each block, each of the full size: a block split at the wrap would add an
        // entry, and a lost one would leave the list short.
        EXPECT_EQ(frames, std::vector<int32_t>(static_cast<std::size_t>(c.blocks), c.block_size));
        // Both factors are made unsigned before they are multiplied, because 2147483647 * 4 would
        // overflow a signed integer. Unsigned arithmetic wraps at 2^32 as the clock should; that
        // case ends at 4294967292.
        EXPECT_EQ(session.audio().sampleClock(), static_cast<uint32_t>(c.start + static_cast<uint32_t>(c.block_size) *
                                                                                     static_cast<uint32_t>(c.blocks)));
    }
}

} // namespace
