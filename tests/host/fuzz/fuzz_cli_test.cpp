// What modhost fuzz prints and reads: commands quoted for a shell, paths, durations.
#include "fuzz/Campaign.h"
#include "fuzz/Finding.h"
#include "fuzz/FuzzCommand.h"
#include "fuzz/ShellWord.h"

#include <gmock/gmock.h>

#include <string>

using ::testing::HasSubstr;

namespace {

TEST(FuzzCli, PrintedCommandsAreQuotedForAShellAndPathsKeepOneSeparator) {
    // Plain paths stay bare; a space, quote, $ or backtick puts the word in single quotes, where a
    // shell expands nothing. A single quote cannot stand inside those, so it's.sem closes them,
    // adds an escaped quote and opens them again. Empty text becomes '' so that the argument is
    // not lost.
    const struct {
        const char *text, *word;
    } words[] = {
        {"build/native/module/zr_TextStash.sem", "build/native/module/zr_TextStash.sem"},
        {"C:/modules/a-b_c.sem", "C:/modules/a-b_c.sem"},
        {"my modules/a.sem", "'my modules/a.sem'"},
        {"it's.sem", "'it'\\''s.sem'"},
        {"a\"b$c`d.sem", "'a\"b$c`d.sem'"},
        {"", "''"},
    };
    for (const auto &w : words) {
        EXPECT_EQ(modhost::fuzz::shellWord(w.text), w.word);
    }
    // A separator is added only where the folder does not already end in one.
    EXPECT_EQ(modhost::fuzz::joinPath("findings", "crashed-1.modhost"), "findings/crashed-1.modhost");
    EXPECT_EQ(modhost::fuzz::joinPath("findings/", "crashed-1.modhost"), "findings/crashed-1.modhost");
#if defined(_WIN32)
    // The separator added follows the one the folder is written with, so no path mixes the two.
    EXPECT_EQ(modhost::fuzz::joinPath("C:\\out\\win32", "crashed-1.modhost"), "C:\\out\\win32\\crashed-1.modhost");
    EXPECT_EQ(modhost::fuzz::joinPath("C:/out/win32", "crashed-1.modhost"), "C:/out/win32/crashed-1.modhost");
#endif
    // The script's own replay line, for a library whose path holds a space.
    modhost::fuzz::CampaignSettings settings;
    settings.library = "my modules/a.sem";
    const modhost::fuzz::Finding finding{modhost::harness::Status::Crashed, "crashed: abort()", false};
    // The seed 7 comes back as "--seed 7 --runs 1", a run of that one session. No path for the
    // script is passed in, so its replay line says THIS_FILE.
    const std::string script = modhost::fuzz::findingScript({"process 1"}, finding, settings, 7, "shrunk");
    EXPECT_THAT(script, HasSubstr("# replay: modhost run 'my modules/a.sem' THIS_FILE\n"));
    EXPECT_THAT(script, HasSubstr("(modhost fuzz 'my modules/a.sem' --seed 7 --runs 1"));
}

TEST(FuzzCli, DurationsAreSecondsOrCarryTheirUnit) {
    // A bare number is seconds; a unit multiplies, and fractions are allowed: 1.5h is 1.5 * 3600 =
    // 5400.
    const std::pair<const char *, double> good[] = {
        {"90", 90}, {"30s", 30}, {"10m", 600}, {"1.5h", 5400}, {".5s", 0.5}};
    for (const auto &[text, seconds] : good) {
        double read = 0;
        EXPECT_TRUE(modhost::fuzz::parseDuration(text, read)) << text;
        EXPECT_DOUBLE_EQ(read, seconds) << text;
    }
    // Zero, negative and non-finite times are refused, as are a unit alone, a space before the
    // unit, an unknown unit and hexadecimal. 1e39 is finite as a double but exceeds the largest
    // float.
    for (const char *bad : {"", "0", "-5m", "m", "10 m", "10min", "inf", "nan", "1e39", "0x10"}) {
        // Preset to a value that is not zero, so that a refusal which still wrote to its output
        // would show.
        double read = 7;
        EXPECT_FALSE(modhost::fuzz::parseDuration(bad, read)) << bad;
        EXPECT_EQ(read, 7) << bad;
    }
}

} // namespace
