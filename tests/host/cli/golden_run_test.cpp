// `modhost run --golden` as a script or CI uses it: a session's calls held to a golden trace, and
// the file an update writes.
#include "modhost_in_process.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

using Outcome = testing_support::ModhostOutcome;
using testing_support::outputPath;
using testing_support::readFile;
using testing_support::writeFile;

// Puts the command and the library in front, so a caller's list starts at the script. The list is
// taken by value, so the insert changes this copy and a case's own args can be printed afterwards
// as they were given.
Outcome modhostRun(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", TEXTSTASH_SEM});
    return testing_support::runModhost(std::move(args));
}

const std::string kExample = std::string(TEXTSTASH_EXAMPLES) + "/copy_paste.modhost";
const std::string kExampleGolden = std::string(TEXTSTASH_GOLDEN) + "/copy_paste.golden";

TEST(ModhostGolden, TheExampleMatchesItsGoldenTraceAndAnUpdateWritesThatFile) {
    // Without --golden-update the file is compared and a match adds nothing to standard error; the
    // trace still goes to standard output because --quiet is absent.
    Outcome r = modhostRun({kExample, "--golden", kExampleGolden});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("host -> audio   DM_CLOSE  => 1")); // the trace is shown as before

    const std::string written = outputPath("example.golden");
    // The update writes to an output path and not over the kept golden file. The last check then
    // compares a freshly written trace with the kept one byte for byte, header included.
    r = modhostRun({kExample, "--quiet", "--golden", written, "--golden-update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(written), readFile(kExampleGolden));
}

TEST(ModhostGolden, ADifferentSessionFailsWithStatus1AndTheDifference) {
    // One text changed: the copy carries it, so the first call that differs is the first read.
    const std::string script = outputPath("other_text.modhost");
    std::string text = readFile(kExample);
    // Each round searches from the start again. That ends because the new text does not contain
    // the old one. Both texts are 17 bytes, so the byte counts in the trace stay the same and the
    // text alone differs.
    for (std::size_t at; (at = text.find("Hello, TextStash!")) != std::string::npos;) {
        text.replace(at, 17, "Hello, Somebody!!"); // the expects too: only the golden trace fails
    }
    writeFile(script, text);
    const Outcome r = modhostRun({script, "--quiet", "--golden", kExampleGolden});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("modhost: the calls differ from the golden trace '" + kExampleGolden +
                                 "' at call 22 (line 23 of the file):\n"));
    EXPECT_THAT(r.err, HasSubstr("  expected: 1 gui->host op=7 GAM_GET_PIN_TEXT index=0 pin=\"IO_TEXT\" value=0 "
                                 "option=0 => \"Hello, TextStash!\" (17 bytes)\n"
                                 "  actual:   1 gui->host op=7 GAM_GET_PIN_TEXT index=0 pin=\"IO_TEXT\" value=0 "
                                 "option=0 => \"Hello, Somebody!!\" (17 bytes)\n"));
    // An expect that fails keeps its own status and message; the difference is shown as well.
    const std::string failing = outputPath("failing_expect.modhost");
    // The example itself is unchanged here; the added last line is what fails. A failed expect and
    // a differing trace both answer status 1, so the message is what tells them apart.
    writeFile(failing, readFile(kExample) + "expect BUFFER \"nothing\"\n");
    const Outcome f = modhostRun({failing, "--quiet", "--golden", kExampleGolden});
    EXPECT_EQ(f.status, 1);
    EXPECT_THAT(f.err, HasSubstr("expect failed: BUFFER"));
}

TEST(ModhostGolden, TheGoldenFileIsNeverWrittenAsAnInputAndUpdateNeedsIt) {
    // The guard is tried on a copy, so the kept golden file stays out of the cases and can serve
    // as the reference for the copy afterwards.
    const std::string copy = outputPath("guarded.golden");
    writeFile(copy, readFile(kExampleGolden));
    // Both inputs are read before the first run, so the comparisons after the loop cover every
    // case at once.
    const std::string script_before = readFile(kExample), library_before = readFile(TEXTSTASH_SEM);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Two cases name one file in two spellings, by adding "./" or ".//", which a plain comparison
    // of the strings would miss. The last two need no clash of paths: an update without a golden
    // file, and a golden file that is absent.
    const Case cases[] = {
        {{kExample, "--golden", copy, "--trace", copy},
         "the trace file '" + copy + "' is the golden trace; modhost never writes its inputs"},
        {{kExample, "--golden", outputPath("new.golden"), "--golden-update", "--trace", outputPath("new.golden")},
         "is also the golden trace being written"},
        {{kExample, "--golden", copy, "--golden-update", "--trace", outputPath("./guarded.golden")},
         "the trace file '" + outputPath("./guarded.golden") + "' is also the golden trace being written"},
        {{kExample, "--golden", outputPath("new.golden"), "--golden-update", "--trace", outputPath(".//new.golden")},
         "is also the golden trace being written"},
        {{kExample, "--golden", kExample, "--golden-update"},
         "is the session's script; modhost never writes its inputs"},
        {{kExample, "--golden", TEXTSTASH_SEM, "--golden-update"},
         "is the module library; modhost never writes its inputs"},
        {{kExample, "--golden-update"}, "--golden-update requires --golden"},
        {{kExample, "--golden", outputPath("absent.golden")}, "cannot read the golden trace"},
    };
    for (const Case &c : cases) {
        const Outcome r = modhostRun(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    EXPECT_EQ(readFile(copy), readFile(kExampleGolden));
    EXPECT_EQ(readFile(kExample), script_before);
    EXPECT_EQ(readFile(TEXTSTASH_SEM), library_before);
}

TEST(ModhostGolden, AFileThatIsNoGoldenTraceIsAUsageErrorWithAShortQuote) {
    const std::string header = readFile(kExampleGolden).substr(0, readFile(kExampleGolden).find('\n') + 1);
    // 1 << 20 bytes and 200 * 1024 bytes are both well over the 64 KiB limit, one on the first
    // line and one after a valid header. The third text passes its length, 20, because a string
    // built from the literal alone would stop at the zero byte.
    const struct {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"one endless line of zero bytes", std::string(1 << 20, '\0'),
         "is no golden trace at line 1: the line is longer than 64 KiB, longer than any line a session writes; "
         "it starts '\\x00\\x00"},
        {"one long line after the header", header + std::string(200 * 1024, 'x') + "\n",
         "is no golden trace at line 2: the line is longer than 64 KiB"},
        {"a zero byte in a line", header + std::string("1 host->audio\0 op=0\n", 20),
         "is no golden trace at line 2: it holds the byte 0x00, which a golden trace writes escaped: '1 host->audio"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = outputPath("not_golden.golden");
        writeFile(path, c.text);
        const Outcome r = modhostRun({kExample, "--quiet", "--golden", path});
        // The output is cut to 400 characters, so a failure here does not print a huge quote.
        EXPECT_EQ(r.status, 2) << r.err.substr(0, 400);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // The first input is a mebibyte of zero bytes, each shown as four characters when escaped;
        // the bound fails if the message carries the line in full.
        EXPECT_LT(r.err.size(), 1000u) << "the quote stays short";
    }
}

} // namespace
