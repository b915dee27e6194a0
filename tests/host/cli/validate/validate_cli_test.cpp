// `modhost validate` as a command line, over placeholder checks: its exit statuses, the text it
// prints, its seed, --list, and the hidden child command.
#include "harness/ResultLine.h"
#include "validate_test_support.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

using modhost::harness::Check;
using modhost::harness::Outcome;
using modhost::harness::Status;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using validate_test::CliRun;
using validate_test::exited;
using validate_test::readFile;

namespace {

const std::string kSem = TEXTSTASH_SEM;
const std::string kOutput = TEXTSTASH_TEST_OUTPUT;

CliRun validate(const std::vector<std::string> &args) { return validate_test::runValidate(args); }

// The anchored pattern picks three checks. The passed one has no line of its own, yet the summary
// still counts it, so the totals add up to 3. Neither a skip nor a warning turns the exit status
// from 0.
TEST(ValidateCli, ExitStatusZeroWhenNothingFailedCrashedOrTimedOutAndOnlyFailedHidesThePassed) {
    const CliRun r =
        validate({"validate", kSem, "--include", "^test\\.(passes|skips|warns)$", "--jobs", "2", "--only-failed"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("test.passes")));
    EXPECT_THAT(r.out, HasSubstr("  skipped    test.skips "));
    EXPECT_THAT(r.out, HasSubstr("      needs a platform this is not\n"));
    EXPECT_THAT(r.out, HasSubstr("  warning    test.warns "));
    EXPECT_THAT(r.out, HasSubstr("\n3 checks: 1 passed, 1 skipped, 1 warning\n"));
}

TEST(ValidateCli, TheDefaultSeedIsNewEachRunPrintedAndTheOneTheChecksGet) {
    std::vector<std::string> seeds;
    for (int i = 0; i < 2; ++i) {
        // No --seed is given, so the run picks one. With the JSON on standard output, the header
        // line that names the seed is looked for on standard error, which keeps the JSON
        // parseable.
        const CliRun r = validate({"validate", kSem, "--include", "^test\\.context$", "--json", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.err, m, std::regex(", seed ([0-9]+), "))) << r.err;
        const nlohmann::json results = nlohmann::json::parse(r.out).at("results");
        // test.context puts the seed it was handed into its details, so this ties the printed seed
        // to the one that reached the check, not just to the header.
        EXPECT_THAT(results.at(0).at("details").get<std::string>(), HasSubstr(" seed=" + m[1].str()));
        seeds.push_back(m[1].str());
    }
    EXPECT_NE(seeds[0], seeds[1]);
}

TEST(ValidateCli, ListNamesAndDescribesEveryCheckAsTextOrJson) {
    const CliRun text = validate({"validate", "--list"});
    EXPECT_EQ(text.status, 0) << text.err;
    // One line break per check means that a name or description with a line break of its own would
    // upset this count.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'),
              static_cast<std::ptrdiff_t>(validate_test::placeholderChecks().size()));
    const CliRun json = validate({"validate", "--list", "--json", "-"});
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json listed = nlohmann::json::parse(json.out);
    // The sizes must agree before the loop indexes listed. The loop then compares by position, so
    // the JSON has to keep the order of placeholderChecks().
    ASSERT_EQ(listed.size(), validate_test::placeholderChecks().size());
    std::size_t i = 0;
    for (const Check &c : validate_test::placeholderChecks()) {
        EXPECT_EQ(listed[i].at("name"), c.name);
        EXPECT_EQ(listed[i].at("description"), c.description);
        EXPECT_THAT(text.out, HasSubstr(std::string(c.name) + "  "));
        EXPECT_THAT(text.out, HasSubstr(std::string("  ") + c.description + "\n"));
        ++i;
    }
}

TEST(ValidateCli, ListShowsOnlyTheChecksIncludeAndExcludePick) {
    // --include picks three names and --exclude takes one away again, leaving two lines. "skips"
    // has no anchors and still removes test.skips: a pattern may match any part of a name.
    const CliRun text =
        validate({"validate", "--list", "--include", "^test\\.(passes|fails|skips)$", "--exclude", "skips"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("test.passes  "));
    EXPECT_THAT(text.out, HasSubstr("test.fails  "));
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 2) << text.out;
    const CliRun json = validate({"validate", "--list", "--json", "-", "--include", "aborts"});
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json listed = nlohmann::json::parse(json.out);
    ASSERT_EQ(listed.size(), 1u) << json.out;
    EXPECT_EQ(listed[0].at("name"), "test.aborts");
    // A broken pattern is a usage error even when only listing, where no check would run.
    EXPECT_EQ(validate({"validate", "--list", "--include", "("}).status, 2);
}

// Each case gives a command line, its exit status and a piece of the message expected on standard
// error. Status 2 is for wrong usage, 3 for a library or module that cannot be loaded, and 6 for a
// report that cannot be written.
TEST(ValidateCli, UsageLoadAndOutputProblemsHaveTheirOwnStatuses) {
    // A copy of the library, for the case that must never write to it.
    const std::string copy = kOutput + "/validate_copy.sem";
    { std::ofstream(copy, std::ios::binary) << readFile(kSem); }
    // The stream that wrote the copy was a temporary, closed at the end of its statement, so the
    // whole file is on disk by now. These bytes are what the check after the loop compares with.
    const std::string original = readFile(copy);
    // Patterns have two separate limits. 50000 + 1 + 50000 characters give the 100001 bytes of the
    // length message, while 400 + 1 + 400 = 801 stay under 1024 and so reach the nesting limit. In
    // the case with two --include options the first pattern must pass, since the message has to
    // name the 33 levels of the second.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"validate"}, 2, "validate needs the module library LIB"},
        {{"validate", kSem, "--include", "("}, 2, "is no regular expression"},
        {{"validate", kSem, "--include", std::string(50000, '(') + "a" + std::string(50000, ')')},
         2,
         "a pattern of --include or --exclude is 100001 bytes long; modhost reads patterns of up to 1024"},
        {{"validate", kSem, "--exclude", std::string(400, '(') + "a" + std::string(400, ')')},
         2,
         "nests its groups 400 deep; modhost reads patterns nested up to 32 deep"},
        // Brackets that are escaped or in a class open no group.
        {{"validate", kSem, "--include", "^" + std::string(40, '[') + "(" + std::string(40, '\\') + "(x)]", "--include",
          std::string(33, '(') + "y" + std::string(33, ')')},
         2,
         "nests its groups 33 deep"},
        {{"validate", "--list", "--include", std::string(33, '(') + "y" + std::string(33, ')')},
         2,
         "nests its groups 33 deep"},
        {{"validate", kSem, "--include", "nothing-matches"}, 2, "no check's name matches"},
        {{"validate", kSem, "--include", "passes", "--exclude", "passes"}, 2, "no check's name matches"},
        {{"validate", kSem, "--jobs", "0"}, 2, "--jobs"},
        {{"validate", kSem, "--timeout", "-1"}, 2, "--timeout"},
        {{"validate", kSem, "--json", "-", "--junit", "-"}, 2, "cannot both go to standard output"},
        {{"validate", copy, "--include", "passes", "--junit", copy}, 2, "is the module library"},
        {{"validate", kSem, "--include", "passes", "--json", kOutput + "/validate_twice.out", "--junit",
          kOutput + "/./validate_twice.out"},
         2,
         "the JUnit report '" + kOutput + "/./validate_twice.out' is also the JSON report being written"},
        {{"validate", "--list", "--junit", "x.xml"}, 2, "--list writes no JUnit report"},
        {{"validate", kOutput + "/no-such-library.sem", "--include", "passes"}, 3, "no-such-library.sem"},
        // A control byte in the path is printed escaped, as everywhere else.
        {{"validate", kOutput + "/no-such\nlibrary.sem", "--include", "passes"},
         3,
         "cannot load library '" + kOutput + "/no-such\\nlibrary.sem'"},
        {{"validate", TEXTSTASH_NOT_A_MODULE, "--include", "passes"}, 3, "is not a module library"},
        {{"validate", kSem, "--module", "7", "--include", "passes"}, 3, "has no module 7"},
        // Numbers as modhost reads them everywhere: a leading 0 is no octal.
        {{"validate", kSem, "--module", "010", "--include", "passes"}, 3, "has no module 10"},
        {{"validate", kSem, "--module", "-1"}, 2, "--module takes a whole number from 0 to 2147483647, not '-1'"},
        {{"validate", kSem, "--jobs", "1e3"}, 2, "--jobs takes a whole number from 1 to 1024, not '1e3'"},
        {{"validate", kSem, "--timeout", "nan"}, 2, "--timeout takes a number from 0 up to 3.4028235e38, not 'nan'"},
        {{"validate", kSem, "--seed", "-1"}, 2, "--seed takes a whole number from 0 to 18446744073709551615"},
        {{"__check", kSem, "test.context", "--seed", "x"}, 2, "--seed takes a whole number"},
        {{"validate", kSem, "--include", "passes", "--json", kOutput + "/no-such-folder/r.json"},
         6,
         "cannot write '" + kOutput + "/no-such-folder/r.json': No such file or directory"},
        // A report that cannot be written is told before any check runs.
        {{"validate", kSem, "--include", "passes", "--json", kOutput},
         6,
         "cannot write '" + kOutput + "': it is a folder"},
        {{"__check", kSem, "no.such.check"}, 2, "there is no check named 'no.such.check'"},
        {{"__check", kSem}, 2, "NAME"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the printed
    // arguments tell which one it was.
    for (const auto &c : cases) {
        const CliRun r = validate(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << "\n" << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
    }
    // The case that named the library as its own JUnit report must have been refused before the
    // file was opened for writing, as opening it would already have emptied it.
    EXPECT_EQ(readFile(copy), original);
    // Two spellings of one path, with and without "./", count as the same file, and the refusal
    // comes before either report is created.
    EXPECT_FALSE(std::ifstream(kOutput + "/validate_twice.out").good());
}

#if !defined(_WIN32)
// Left out on Windows, where a file name cannot hold a line break. The header writes the byte as
// \x0a, while the load error in the table above writes it as \n, so the two expectations differ on
// purpose.
TEST(ValidateCli, TheHeaderLineEscapesALineBreakInTheLibrarysPath) {
    const std::string odd = kOutput + "/line\nbreak.sem";
    // A run that stopped early may have left the file behind, and copy_file would fail on it
    // without overwrite_existing.
    std::filesystem::copy_file(kSem, odd, std::filesystem::copy_options::overwrite_existing);
    const CliRun r = validate({"validate", odd, "--include", "passes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("modhost validate " + kOutput + "/line\\x0abreak.sem (module 0 "));
    std::filesystem::remove(odd);
}
#endif

// An empty string is a value that was given, not a missing one, as when a script passes an unset
// variable in quotes. Each option has to refuse it by name instead of falling back to its default,
// and so does the library argument.
TEST(ValidateCli, AnEmptyValueOfAnyOptionIsAUsageError) {
    for (const char *option :
         {"--module", "--include", "--exclude", "--jobs", "--timeout", "--seed", "--json", "--junit"}) {
        const CliRun r = validate({"validate", kSem, option, ""});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_THAT(r.err, HasSubstr(std::string(option) + ": needs a value, not an empty one")) << option;
    }
    const CliRun empty_library = validate({"validate", "", "--include", "passes"});
    EXPECT_EQ(empty_library.status, 2);
    EXPECT_THAT(empty_library.err, HasSubstr("LIB: needs a value"));
}

TEST(ValidateCli, TheChildCommandRunsOneCheckAndPrintsOneResultLine) {
    const CliRun r = validate({"__check", kSem, "test.context", "--module", "0", "--seed", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The child command runs inside this process here. exited(0, ...) wraps its output as a
    // child's result, so that outcomeOfChild reads the line just as the validator would.
    const Outcome o = modhost::harness::outcomeOfChild(exited(0, r.out));
    EXPECT_EQ(o.status, Status::Warning);
    EXPECT_EQ(o.details, "library=" + kSem + " module=0 seed=3");
    // Hexadecimal is accepted, so 0x0 is module 0, but a leading 0 does not mean octal: 010 is
    // seed 10, not 8.
    const CliRun leading_zero = validate({"__check", kSem, "test.context", "--module", "0x0", "--seed", "010"});
    EXPECT_EQ(modhost::harness::outcomeOfChild(exited(0, leading_zero.out)).details,
              "library=" + kSem + " module=0 seed=10");
    // A check that throws still leaves the child with status 0. The failure travels in the result
    // line, so the exit status alone does not tell whether a check passed.
    const CliRun thrown = validate({"__check", kSem, "test.throws"});
    EXPECT_EQ(thrown.status, 0) << thrown.err;
    EXPECT_THAT(modhost::harness::outcomeOfChild(exited(0, thrown.out)).details,
                StartsWith("modhost failed: exception: placeholder trouble\n"));
}

} // namespace
