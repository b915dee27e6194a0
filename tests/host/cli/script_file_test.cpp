// modhost run's SCRIPT, through the whole program: what it may name, and a script as the bytes it
// holds.
#include "modhost_in_process.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Outcome = testing_support::ModhostOutcome;

// Puts "run" and the library path ahead of the given arguments, so a test passes only what follows
// them: the script's name, then options. input becomes the program's standard input.
Outcome modhostRun(std::vector<std::string> args, const std::string &input = "") {
    args.insert(args.begin(), {"run", TEXTSTASH_SEM});
    return testing_support::runModhost(std::move(args), input);
}

TEST(ScriptFile, ADirectoryIsNoScript) {
    const Outcome r = modhostRun({TEXTSTASH_TEST_OUTPUT, "--quiet"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(std::string("cannot read script '") + TEXTSTASH_TEST_OUTPUT + "': it is a directory"));
    EXPECT_THAT(r.err, Not(HasSubstr("DM_OPEN")));
}

TEST(ScriptFile, ADashReadsStandardInput) {
    // The third line fails on purpose: status 1 and "<stdin>:3" show that every line was read and
    // that piped scripts get a name for messages.
    const Outcome r = modhostRun({"-", "--quiet"}, "set IO_TEXT \"piped\"\nshow IO_TEXT\nexpect COPY 3\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("IO_TEXT = \"piped\" (5 bytes)"));
    EXPECT_THAT(r.err, HasSubstr("<stdin>:3: expect failed"));
}

TEST(ScriptFile, CrLfAndA1AByteReadAsOnLinux) {
    const std::string script = "set IO_TEXT \"a\x1a"
                               "b\"\r\n"
                               "expect IO_TEXT \"a\\x1ab\"\r\n"
                               "pulse COPY\r\n"
                               "expect BUFFER \"a\\x1ab\"\r\n"
                               "expect COPY 7\r\n"; // the last line ran: status 1
    const Outcome r = modhostRun({testing_support::writeOutputFile("crlf.modhost", script), "--quiet"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("crlf.modhost:5: expect failed: COPY: expected 7, actual 0"));
}

} // namespace
