// modhost as a person or a script uses it: its output, its messages and its exit status.
#include "modhost_in_process.h"
#include "test_files.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Outcome = testing_support::ModhostOutcome;

// Leaving out `input` gives the run an empty standard input; a test that names no script file
// passes its commands there instead.
Outcome modhost(std::vector<std::string> args, const std::string &input = "") {
    return testing_support::runModhost(std::move(args), input);
}

using testing_support::writeOutputFile;

const std::string kExample = std::string(TEXTSTASH_EXAMPLES) + "/copy_paste.modhost";

TEST(Modhost, TheExampleSessionCopiesAndPastesAndShowsTheCalls) {
    const Outcome r = modhost({"run", TEXTSTASH_SEM, kExample});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("host -> gui     GDM_PIN_VALUE_CHANGED pin=1 COPY"));
    // The byte count is the length of the text without a terminator: "Hello," is 6, the space 1,
    // "TextStash" 9 and "!" 1, which makes 17. The column spacing is part of the match, so a
    // change to the trace layout breaks these checks.
    EXPECT_THAT(r.out, HasSubstr("gui     -> host  GAM_SET_PIN_TEXT pin=3 BUFFER \"Hello, TextStash!\" (17 bytes)"));
    EXPECT_THAT(r.out, HasSubstr("gui     -> host  GAM_SET_PIN_TEXT pin=0 IO_TEXT \"Hello, TextStash!\" (17 bytes)"));
    EXPECT_THAT(r.out, HasSubstr("GAM_GET_PIN_VALUE pin=1 COPY"));
    EXPECT_THAT(r.out, HasSubstr("[wrote 0]"));
    EXPECT_THAT(r.out, HasSubstr("BUFFER = \"Hello, TextStash!\" (17 bytes)"));
    // The example runs to the close calls with the trace on.
    EXPECT_THAT(r.out, HasSubstr("host -> gui     GDM_CLOSE  => 1\n  gui     -> host  opcode 22  => 0\n"
                                 "host -> audio   DM_CLOSE  => 1\n"));
    EXPECT_EQ(r.err, "");
}

TEST(Modhost, CommandsFromStandardInputAndAFailedExpect) {
    // With no script path among the arguments the commands come from `input`, and messages then
    // give `<stdin>` as the file name. The failing expect is the third command, hence `:3:`.
    const Outcome r = modhost({"run", TEXTSTASH_SEM, "--quiet"},
                              "set IO_TEXT \"ab\"\npulse COPY\nexpect BUFFER \"xy\"\nexpect COPY 0\nshow BUFFER\n");
    // A failed expect ends in status 1, apart from the 2 of a script or usage error and the 3 of a
    // library that cannot be used.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err,
                HasSubstr("<stdin>:3: expect failed: BUFFER: expected \"xy\" (2 bytes), actual \"ab\" (2 bytes)"));
    EXPECT_THAT(r.out, HasSubstr("BUFFER = \"ab\" (2 bytes)")); // the session ran on after the failure
    EXPECT_THAT(r.out, Not(HasSubstr("GDM_")));
}

TEST(Modhost, ScriptErrorsNameTheirLineAndStopTheSession) {
    struct Case {
        const char *script;
        const char *message;
    };
    const Case cases[] = {
        {"show\nfrobnicate\nshow\n", ":2: error: unknown command 'frobnicate'"},
        {"set NOPE 1\n", ":1: error: unknown pin 'NOPE' (pins: IO_TEXT, COPY, PASTE, BUFFER)"},
        {"# fine\n\nset COPY abc\n", ":3: error: bad value for COPY: 'abc' is not a number"},
        {"set IO_TEXT unquoted\n", ":1: error: bad value for IO_TEXT: a text pin takes a quoted text"},
        {"set IO_TEXT \"bad \\q\"\n", ":1: error: bad value for IO_TEXT: unknown escape \\q"},
        {"set IO_TEXT \"open\n", ":1: error: unterminated text"},
        {"pulse BUFFER\n", ":1: error: pulse needs a float or integer pin"},
        {"process -1\n", ":1: error: process takes a block count"},
        {"trace maybe\n", ":1: error: usage: trace on|off"},
        {"expect COPY\n", ":1: error: usage: expect PIN VALUE"},
        {"set 9 1\n", ":1: error: unknown pin '9'"},
    };
    for (const Case &c : cases) {
        // One file name serves all cases, so each script has to be written just before its own
        // run.
        const std::string path = writeOutputFile("error.modhost", c.script);
        const Outcome r = modhost({"run", TEXTSTASH_SEM, path, "--quiet"});
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_THAT(r.err, HasSubstr(path + c.message)) << c.script;
    }
}

TEST(Modhost, PinsByIndexEscapesAndSpecialFloats) {
    // The doubled backslashes reach the script as escapes for modhost to decode: \t is a tab, \x21
    // is "!", and \0 ends the text, so "gone" is dropped and BUFFER is expected to hold "tab", a
    // tab and "here!". `copy` and index 1 both name COPY, and index 2 is PASTE. By IEEE rules nan
    // differs from itself, so `expect PASTE nan` passes only if expect treats nan as a case of its
    // own.
    const std::string script = "set 0 \"tab\\there\\x21\\0gone\"\n"
                               "set copy 1\nset 1 -inf\n"
                               "expect BUFFER \"tab\\there!\"\n"
                               "set PASTE nan\nexpect PASTE nan\nexpect 2 nan\n";
    const Outcome r = modhost({"run", TEXTSTASH_SEM, writeOutputFile("index.modhost", script), "--quiet"});
    // Status 0 carries the whole test: a failed expect would give 1 and a script error 2.
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Modhost, LibraryAndModuleProblemsExitWithStatus3) {
    Outcome r = modhost({"run", std::string(TEXTSTASH_TEST_OUTPUT) + "/absent.sem", kExample});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr("modhost: cannot load library"));
    r = modhost({"info", TEXTSTASH_NOT_A_MODULE});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr("is not a module library"));
    r = modhost({"run", TEXTSTASH_SEM, kExample, "--module", "1"});
    EXPECT_EQ(r.status, 3);
    // Module numbers start at 0, so a library that has 1 module offers number 0 alone.
    EXPECT_THAT(r.err, HasSubstr("has no module 1 (it has 1)"));
}

TEST(Modhost, UsageErrorsExitWithStatus2AndHelpWith0) {
    EXPECT_EQ(modhost({}).status, 2);
    EXPECT_EQ(modhost({"run"}).status, 2);
    EXPECT_EQ(modhost({"run", TEXTSTASH_SEM, kExample, "--block-size", "0"}).status, 2);
    EXPECT_EQ(modhost({"bogus"}).status, 2);
    const Outcome help = modhost({"run", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--sample-rate"));
    // A missing script counts as a usage error, 2, while a missing library gives 3.
    EXPECT_EQ(modhost({"run", TEXTSTASH_SEM, std::string(TEXTSTASH_TEST_OUTPUT) + "/absent.modhost"}).status, 2);
}

TEST(Modhost, InfoListsTheModuleAndItsPins) {
    const Outcome r = modhost({"info", TEXTSTASH_SEM});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("module 0: zr_TextStash"));
    EXPECT_THAT(r.out, HasSubstr("word_a=0x200 word_b=0x100 common_word=0x8b6"));
    // The leading number is the index that scripts may use in place of the name. IO_TEXT is listed
    // as `out`, yet scripts can still `set` it.
    EXPECT_THAT(r.out, HasSubstr("0 IO_TEXT out DT_TEXT IO_UI_COMMUNICATION"));
    EXPECT_THAT(r.out, HasSubstr("1 COPY in DT_FLOAT IO_UI_COMMUNICATION"));
    EXPECT_THAT(r.out, HasSubstr("2 PASTE in DT_FLOAT IO_UI_COMMUNICATION"));
    EXPECT_THAT(r.out, HasSubstr("3 BUFFER in DT_TEXT IO_UI_COMMUNICATION"));
}

TEST(Modhost, TheJsonTraceHoldsEveryCallOneObjectALine) {
    const std::string json_path = std::string(TEXTSTASH_TEST_OUTPUT) + "/trace.jsonl";
    // --quiet silences the calls on standard output but must leave the trace file complete.
    const Outcome r = modhost({"run", TEXTSTASH_SEM, kExample, "--trace", json_path, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("GDM_")));
    std::ifstream in(json_path);
    std::string line;
    std::vector<nlohmann::json> calls;
    while (std::getline(in, line)) {
        // parse() throws on text that is not one whole JSON value, so an object spread over two
        // lines would fail the test here.
        calls.push_back(nlohmann::json::parse(line));
    }
    // This has to be an ASSERT: front() and back() on an empty vector are undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front()["name"], "getModuleProperties");
    EXPECT_EQ(calls.back()["name"], "DM_CLOSE");
    EXPECT_EQ(calls.back()["result"], 1);
    size_t copies = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
        // Numbering starts at 0 and has no gaps, so a lost or reordered call shows up here.
        EXPECT_EQ(calls[k]["seq"], k);
        // `calls` is not const, so asking for a "pin" that a record lacks yields null, which
        // simply does not match.
        if (calls[k]["name"] == "GAM_SET_PIN_TEXT" && calls[k]["pin"] == "BUFFER") {
            EXPECT_EQ(calls[k]["text"], "Hello, TextStash!");
            EXPECT_EQ(calls[k]["text_length"], 17);
            EXPECT_EQ(calls[k]["direction"], "to_host");
            EXPECT_EQ(calls[k]["instance"], "gui");
            ++copies;
        }
    }
    // Without this count the checks inside the `if` could pass by never running; it also catches a
    // second copy.
    EXPECT_EQ(copies, 1u);
}

} // namespace

namespace {

// A library cut short is refused before the platform's loader maps it (which would end modhost
// with a bus error), by both commands that load one.
TEST(Modhost, ALibraryCutShortCannotBeLoadedAndExitsWithStatus3) {
    std::ostringstream whole;
    whole << std::ifstream(TEXTSTASH_SEM, std::ios::binary).rdbuf();
    const std::string sem = whole.str();
    // More than 6000 bytes makes both cuts, 3000 and half the size, shorter than the file. It also
    // stops the test when the library could not be read and `sem` is empty.
    ASSERT_GT(sem.size(), 6000u);
    for (const std::size_t cut : {std::size_t{3000}, sem.size() / 2}) {
        // The cut is part of the file name, which keeps the two shortened libraries apart.
        const std::string path = writeOutputFile("cut-" + std::to_string(cut) + ".sem", sem.substr(0, cut));
        const std::string message = "modhost: cannot load library '" + path + "': the file is cut short: ";
        // The message is matched in two pieces, leaving the wording between them open.
        const std::string has = "but the file has " + std::to_string(cut) + " bytes\n";

        Outcome r = modhost({"run", path, kExample});
        EXPECT_EQ(r.status, 3) << cut;
        EXPECT_THAT(r.err, HasSubstr(message)) << cut;
        EXPECT_THAT(r.err, HasSubstr(has)) << cut;
        // --quiet is left out of this run, so a call into the library would have a chance to show
        // in the output.
        EXPECT_THAT(r.out, Not(HasSubstr("getModuleProperties"))) << cut;

        r = modhost({"info", path});
        EXPECT_EQ(r.status, 3) << cut;
        EXPECT_THAT(r.err, HasSubstr(message)) << cut;
        EXPECT_THAT(r.err, HasSubstr(has)) << cut;
        EXPECT_THAT(r.out, Not(HasSubstr("module 0"))) << cut;
    }
}

TEST(Modhost, NewRefusesNamesItsProjectCouldNotBuildOrLoad) {
    // `name` is a std::string because the 300-character case is built at run time. "Install" shows
    // that case is ignored while the message keeps the spelling typed, and "se_sdk2_extra" that a
    // reserved beginning is enough to be refused.
    const struct {
        std::string name;
        const char *said;
    } cases[] = {
        {"test", "CMake keeps the target name 'test' for itself"},
        {"all", "CMake keeps the target name 'all' for itself"},
        {"Install", "CMake keeps the target name 'Install' for itself"},
        {"modhost", "the framework's own build and package name their targets modhost..."},
        {"se_sdk2_extra", "the framework's own build and package name their targets se_sdk2..."},
        {"CON", "Windows opens the device CON"},
        {"lpt1", "Windows opens the device lpt1"},
        {std::string(300, 'a'), "it has 300 characters"},
        {"2fast", "use letters, digits and _"},
    };
    const std::string dir = std::string(TEXTSTASH_TEST_OUTPUT) + "/new_refused";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = modhost({"new", c.name, dir});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr("modhost new: the name '" + c.name + "' cannot name a module"));
        EXPECT_THAT(r.err, HasSubstr(c.said));
        // A refusal must come before anything is written. All cases share `dir`, so it must not
        // exist when the test starts, and one stray folder would fail the later cases too.
        EXPECT_FALSE(std::filesystem::exists(dir));
    }
    // A name of the same shape that is free: the family's prefix is the author's to use.
    const Outcome made = modhost({"new", "zr_Comb", dir});
    EXPECT_EQ(made.status, 0) << made.err;
    // Removing the folder restores what the next run of this test relies on.
    std::filesystem::remove_all(dir);
}

} // namespace
