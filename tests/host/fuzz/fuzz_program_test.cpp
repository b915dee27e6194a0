// modhost fuzz, the whole program: on a module broken in a way only a sequence of calls shows
// (crash_on_long_text), on one that breaks a rule at every notice (reads_missing_pin), on audio
// modules with one fault each and on zr_TextStash, which must show nothing; and modhost run on what
// it wrote.
#include "fuzz/Finding.h"
#include "fuzz/FuzzCommand.h"
#include "fuzz/Generator.h"
#include "harness/Check.h"
#include "platform/ChildProcess.h"
#include "session_reading.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;
using fuzz_testing::pinsOf;
using modhost::ChildResult;
using modhost::PinDescription;
using testing_support::readFile;

ChildResult modhost(std::vector<std::string> arguments) {
    modhost::ChildOptions options;
    options.arguments = std::move(arguments);
    options.timeout_seconds = 600;
    options.output_limit = std::size_t{16} << 20;
    ChildResult r = modhost::runChild(TEXTSTASH_MODHOST, options);
    // A Windows program ends its lines of text with \r\n.
    for (std::string *text : {&r.out, &r.err}) {
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    }
    return r;
}

// One separator throughout, as modhost prints the paths it makes in it.
std::string freshFolder(const std::string &name) {
    const std::string folder = std::string(TEXTSTASH_TEST_OUTPUT) + "/" + name;
    fs::remove_all(folder);
    return folder;
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> filesOf(const std::string &folder) {
    std::map<std::string, std::string> files;
    if (fs::exists(folder)) {
        for (const fs::directory_entry &e : fs::directory_iterator(folder)) {
            files[e.path().filename().string()] = readFile(e.path().string());
        }
    }
    return files;
}

// The script lines of a file that are commands, not comments or blank.
std::vector<std::string> commandLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

// The shrunk scripts a run wrote, by name.
std::vector<std::string> shrunkScripts(const std::map<std::string, std::string> &files) {
    std::vector<std::string> names;
    for (const auto &[name, text] : files) {
        if (name.find(".session.") == std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// The results of a report, which must be one whole object of a run that was not interrupted.
nlohmann::json resultsOf(const std::string &text) {
    const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
    EXPECT_TRUE(report.is_object() && report.contains("results")) << text;
    if (!report.is_object() || !report.contains("results")) {
        return nlohmann::json::array();
    }
    EXPECT_EQ(report.at("command"), "fuzz");
    EXPECT_EQ(report.at("interrupted"), false);
    return report.at("results");
}

nlohmann::json reportOf(const std::string &path) { return resultsOf(readFile(path)); }

std::string describe(const ChildResult &r) { return r.describe() + "\n" + r.out + r.err; }

const std::string kCrashOnLongText = std::string(BROKEN_MODULES_DIR) + "/crash_on_long_text.sem";
// Enough sessions for seed 1 to reach the first that shows the fault on every target.
const char kRuns[] = "16";

TEST(FuzzProgram, FindsTheFaultOfASequenceAndWritesAShortScriptThatRunReplays) {
    const std::string out = freshFolder("fuzz-long-text");
    const std::string json = out + ".json";
    const ChildResult run = modhost(
        {"fuzz", kCrashOnLongText, "--runs", kRuns, "--seed", "1", "--jobs", "4", "--out", out, "--json", json});
    ASSERT_EQ(run.ending, ChildResult::Ending::Exited) << describe(run);
    ASSERT_EQ(run.exit_code, 1) << describe(run);
    EXPECT_THAT(run.out, HasSubstr(std::string(kRuns) + " sessions: "));

    const nlohmann::json report = reportOf(json);
    ASSERT_EQ(report.size(), 1u) << report.dump(1); // one distinct finding, however many sessions showed it
    EXPECT_EQ(report[0]["status"], "crashed");
    const std::string details = report[0]["details"];
    const std::string identity = details.substr(0, details.find('\n'));

    const std::map<std::string, std::string> files = filesOf(out);
    const std::vector<std::string> scripts = shrunkScripts(files);
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_EQ(files.size(), 2u); // and the whole session beside it
    const std::vector<std::string> lines = commandLines(files.at(scripts[0]));
    EXPECT_LE(lines.size(), 5u) << files.at(scripts[0]);
    // The fault needs a text of more than 1000 bytes: the shortest that shows it.
    EXPECT_THAT(lines, ::testing::Contains("set LABEL \"" + std::string(1001, 'x') + "\""));
    EXPECT_THAT(files.at(scripts[0]), HasSubstr("# modhost fuzz: " + identity + "\n"));

    // modhost run ends the written script with the same finding.
    const std::string script = out + "/" + scripts[0];
    const ChildResult replay = modhost({"run", kCrashOnLongText, script, "--quiet"});
    const std::optional<modhost::fuzz::Finding> seen = modhost::fuzz::findingOf(replay);
    ASSERT_TRUE(seen) << describe(replay);
    EXPECT_EQ(seen->identity, identity) << describe(replay);
    EXPECT_THAT(details, HasSubstr("replay: modhost run " + kCrashOnLongText + " " + script));
    // The report names the session, its seed, the replay script and the command that replays it.
    const std::string seed =
        scripts[0].substr(scripts[0].find('-') + 1, scripts[0].find('.') - scripts[0].find('-') - 1);
    EXPECT_EQ(report[0]["seed"], std::stoull(seed));
    EXPECT_TRUE(report[0]["session"].is_number_unsigned()) << report[0].dump();
    EXPECT_EQ(report[0]["replay_path"], script);
    EXPECT_EQ(report[0]["replay_command"], modhost::fuzz::replayCommand(kCrashOnLongText, 0, script));
    EXPECT_GE(report[0]["found_ms"].get<int64_t>(), 0);
    // The calls of the replay up to the crash, the long text told to the user-interface side among
    // them, and nothing but calls.
    const nlohmann::json &tail = report[0]["trace_tail"];
    ASSERT_FALSE(tail.empty()) << report[0].dump(1);
    bool label_told = false;
    for (const nlohmann::json &call : tail) {
        const std::string line = call.get<std::string>();
        EXPECT_TRUE(std::regex_search(line, std::regex("^ *(host -> |[a-z]+ +-> host  )"))) << line;
        label_told = label_told || line.find("GAM_GET_PIN_TEXT pin=1 LABEL") != std::string::npos;
    }
    EXPECT_TRUE(label_told) << tail.dump(1);
}

TEST(FuzzProgram, TheSameSeedWritesTheSameScriptsAndASessionSeedMakesItsSessionAgain) {
    std::map<std::string, std::string> runs[2];
    for (int k = 0; k < 2; ++k) {
        const std::string out = freshFolder("fuzz-again-" + std::to_string(k));
        const ChildResult run = modhost(
            {"fuzz", kCrashOnLongText, "--runs", kRuns, "--seed", "1", "--jobs", k == 0 ? "4" : "3", "--out", out});
        ASSERT_EQ(run.exit_code, 1) << describe(run);
        runs[k] = filesOf(out);
    }
    EXPECT_EQ(runs[0], runs[1]);
    ASSERT_FALSE(runs[0].empty());

    // The finding's name carries its session seed; a run of that seed alone makes the session again.
    const std::string name = shrunkScripts(runs[0]).at(0);
    const std::string seed = name.substr(name.find('-') + 1, name.find('.') - name.find('-') - 1);
    const std::string out = freshFolder("fuzz-one-session");
    const ChildResult one =
        modhost({"fuzz", kCrashOnLongText, "--runs", "1", "--seed", seed, "--jobs", "4", "--out", out});
    ASSERT_EQ(one.exit_code, 1) << describe(one);
    EXPECT_THAT(one.out, HasSubstr("1 session: 0 passed, 1 crashed"));
    EXPECT_EQ(filesOf(out), runs[0]);
}

// A child that runs sessions in a row ends each as a child of its own would: the same kind of
// finding or none and the same exit status, session by session, also for the sessions after one
// that crashed it (given to the next child).
TEST(FuzzProgram, SessionsInARowEndAsEachAloneAndACrashedChildLeavesTheRestUnheard) {
    const std::vector<PinDescription> pins = pinsOf(kCrashOnLongText.c_str());
    std::vector<std::string> scripts;
    for (uint64_t k = 0; k < 16; ++k) {
        std::string text;
        for (const std::string &line : modhost::fuzz::generateSession(pins, modhost::fuzz::sessionSeed(1, k), {})) {
            text += line + "\n";
        }
        scripts.push_back(text);
    }
    const auto kind = [](const ChildResult &r) {
        const std::optional<modhost::fuzz::Finding> f = modhost::fuzz::findingOf(r);
        return (f ? std::string(modhost::harness::statusName(f->status)) : std::string("(none)")) + ", " + r.describe();
    };
    std::vector<std::string> alone;
    for (const std::string &script : scripts) {
        alone.push_back(
            kind(modhost::runChild(TEXTSTASH_MODHOST, modhost::fuzz::sessionChild(kCrashOnLongText, 0, script, 600))));
    }
    ASSERT_NE(std::count(alone.begin(), alone.end(), "(none), exit status 0"), 16)
        << "seed 1 shows the fault in its first 16";

    std::vector<std::string> in_a_row;
    std::size_t children = 0;
    while (in_a_row.size() < scripts.size()) {
        const std::vector<std::string> rest(scripts.begin() + static_cast<std::ptrdiff_t>(in_a_row.size()),
                                            scripts.end());
        const ChildResult child =
            modhost::runChild(TEXTSTASH_MODHOST, modhost::fuzz::sessionsChild(kCrashOnLongText, 0, rest, 600));
        const std::vector<ChildResult> endings = modhost::fuzz::sessionsOf(child, rest.size());
        ASSERT_FALSE(endings.empty());
        ASSERT_LE(endings.size(), rest.size());
        for (std::size_t j = 0; j < endings.size(); ++j) {
            in_a_row.push_back(kind(endings[j]));
            // A crash ends the child: nothing after it is heard of.
            if (in_a_row.back().rfind("(none)", 0) != 0) {
                EXPECT_EQ(j + 1, endings.size()) << child.describe();
            }
        }
        ++children;
    }
    EXPECT_EQ(in_a_row, alone);
    EXPECT_LT(children, scripts.size()); // clean sessions shared a child
}

TEST(FuzzProgram, AModuleThatBreaksARuleIsAFindingThatRunReplaysWithStatus4) {
    const std::string library = std::string(BROKEN_MODULES_DIR) + "/reads_missing_pin.sem";
    const std::string out = freshFolder("fuzz-missing-pin");
    const ChildResult run =
        modhost({"fuzz", library, "--runs", "3", "--seed", "5", "--jobs", "3", "--out", out, "--json", "-"});
    ASSERT_EQ(run.exit_code, 1) << describe(run);
    const nlohmann::json report = resultsOf(run.out);
    ASSERT_EQ(report.size(), 1u) << run.out;
    EXPECT_EQ(report[0]["status"], "failed");
    EXPECT_THAT(report[0]["details"].get<std::string>(),
                StartsWith("broke a rule: callback N names pin N, which the host does not hold\n"));
    // With --json - the text goes to standard error. It numbers the session as the JSON report
    // does (its number in the run, not its seed, which differ for a run seed other than 1), and
    // tells the seed beside it.
    const std::string number = std::to_string(report[0]["session"].get<uint64_t>());
    EXPECT_THAT(run.err, HasSubstr("failed     session " + number + " "));
    EXPECT_THAT(run.err, HasSubstr("session seed " + std::to_string(report[0]["seed"].get<uint64_t>()) + ";"));
    EXPECT_NE(report[0]["session"], report[0]["seed"]);
    // The call that broke the rule is among the last calls the report keeps.
    EXPECT_THAT(report[0]["trace_tail"].dump(), HasSubstr("GAM_GET_PIN_VALUE index=7")) << report[0].dump(1);

    const std::map<std::string, std::string> files = filesOf(out);
    const std::vector<std::string> scripts = shrunkScripts(files);
    ASSERT_EQ(scripts.size(), 1u);
    // Any one notice shows it: one line.
    EXPECT_EQ(commandLines(files.at(scripts[0])).size(), 1u) << files.at(scripts[0]);
    const ChildResult replay = modhost({"run", library, (fs::path(out) / scripts[0]).string(), "--quiet"});
    EXPECT_EQ(replay.exit_code, 4) << describe(replay);
    EXPECT_THAT(replay.err, HasSubstr("module fault: callback 14 names pin 7"));
}

TEST(FuzzProgram, TextStashShowsNothing) {
    const std::string out = freshFolder("fuzz-textstash");
    const ChildResult run =
        modhost({"fuzz", TEXTSTASH_SEM, "--runs", "50", "--seed", "1", "--jobs", "4", "--out", out});
    ASSERT_EQ(run.ending, ChildResult::Ending::Exited) << describe(run);
    EXPECT_EQ(run.exit_code, 0) << describe(run);
    EXPECT_THAT(run.out, HasSubstr("50 sessions: 50 passed\n"));
    EXPECT_THAT(run.out, HasSubstr("0 distinct findings"));
    EXPECT_FALSE(fs::exists(out));
}

// A gain module written as a module author writes one, driven with signals and value changes at
// sample positions: no finding, since the host keeps every buffer inside its promise.
TEST(FuzzProgram, TheGainModuleShowsNothing) {
    const std::string out = freshFolder("fuzz-gain");
    const ChildResult run =
        modhost({"fuzz", TEXTSTASH_GAIN_MODULE, "--runs", "60", "--seed", "7", "--jobs", "4", "--out", out});
    ASSERT_EQ(run.ending, ChildResult::Ending::Exited) << describe(run);
    EXPECT_EQ(run.exit_code, 0) << describe(run);
    EXPECT_THAT(run.out, HasSubstr("60 sessions: 60 passed\n"));
    EXPECT_FALSE(fs::exists(out));
}

// Audio modules with one fault each in what they do to the samples, written straight on the
// protocol: each is found (the host judges every process call's samples, and a twin session with
// its blocks split otherwise must give the same output), shrunk to a few lines, and the replay
// ends with the same fault. The correct ones show nothing.
TEST(FuzzProgram, EachAudioFaultIsFoundAndShrunkToAReplayOfAFewLines) {
    const struct {
        const char *fixture;
        const char *shown; // in the finding's details
        const char *line;  // a line the replay needs, or null
    } cases[] = {
        {"audio_skips_samples", "still holds the NaN pattern", "judge on"},
        {"audio_writes_past_block", "past the call's last sample", "judge on"},
        {"audio_writes_input", "a module does not write its input buffers", "judge on"},
        {"audio_nan_output", "outputs stay finite", "judge on"},
        {"gain_nan_at_zero", "outputs stay finite", "judge on"},
        {"gain_ignores_offset", "in its twin", "twin on"},
        {"gain_late_change", "in its twin", "twin on"},
        {"gain_rate_ignored", "in its twin", "twin on"},
        {"audio_block_dependent", "in its twin", "twin on"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string library = std::string(BROKEN_MODULES_DIR) + "/" + c.fixture + ".sem";
        const std::string out = freshFolder(std::string("fuzz-") + c.fixture);
        const ChildResult run = modhost({"fuzz", library, "--duration", "30", "--max-findings", "1", "--seed", "1",
                                         "--jobs", "2", "--out", out, "--json", "-"});
        ASSERT_EQ(run.exit_code, 1) << describe(run);
        const nlohmann::json report = resultsOf(run.out);
        ASSERT_EQ(report.size(), 1u) << run.out;
        EXPECT_EQ(report[0]["status"], "failed");
        EXPECT_THAT(report[0]["details"].get<std::string>(), HasSubstr(c.shown)) << report[0].dump(1);
        const std::vector<std::string> scripts = shrunkScripts(filesOf(out));
        ASSERT_EQ(scripts.size(), 1u);
        const std::string script = (fs::path(out) / scripts[0]).string();
        const std::vector<std::string> lines = commandLines(readFile(script));
        EXPECT_LE(lines.size(), 8u) << readFile(script);
        EXPECT_THAT(lines, ::testing::Contains(c.line)) << readFile(script);
        const ChildResult replay = modhost({"run", library, script, "--quiet"});
        EXPECT_EQ(replay.exit_code, 4) << describe(replay);
        EXPECT_THAT(replay.err, HasSubstr(c.shown)) << describe(replay);
    }
}

TEST(FuzzProgram, CorrectAudioModulesShowNothing) {
    for (const char *fixture : {"good_audio", "good_gain"}) {
        SCOPED_TRACE(fixture);
        const std::string out = freshFolder(std::string("fuzz-") + fixture);
        const ChildResult run = modhost({"fuzz", std::string(BROKEN_MODULES_DIR) + "/" + fixture + ".sem", "--runs",
                                         "400", "--seed", "11", "--jobs", "2", "--out", out});
        ASSERT_EQ(run.ending, ChildResult::Ending::Exited) << describe(run);
        EXPECT_EQ(run.exit_code, 0) << describe(run);
        EXPECT_THAT(run.out, HasSubstr("400 sessions: 400 passed\n"));
        EXPECT_FALSE(fs::exists(out));
    }
}

// A module that cannot take the longest block is found, and the finding names its block size.
TEST(FuzzProgram, AModuleThatFailsOnLongBlocksIsFound) {
    const std::string out = freshFolder("fuzz-small-scratch");
    const ChildResult run = modhost({"fuzz", std::string(BROKEN_MODULES_DIR) + "/audio_small_scratch.sem", "--runs",
                                     "60", "--seed", "3", "--jobs", "4", "--out", out});
    ASSERT_EQ(run.ending, ChildResult::Ending::Exited) << describe(run);
    EXPECT_EQ(run.exit_code, 1) << describe(run);
    const auto files = filesOf(out);
    const std::vector<std::string> scripts = shrunkScripts(files);
    ASSERT_FALSE(scripts.empty()) << describe(run);
    const std::vector<std::string> lines = commandLines(files.at(scripts.front()));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
        return l.rfind("block ", 0) == 0 && std::stoi(l.substr(6)) > 4096;
    })) << files.at(scripts.front());
}

TEST(FuzzProgram, UsageErrorsAndLibrariesThatCannotBeFuzzed) {
    // A copy of the library, which no report may overwrite, and a file where a folder belongs.
    const std::string copy = (fs::path(TEXTSTASH_TEST_OUTPUT) / "fuzz_copy.sem").string();
    { std::ofstream(copy, std::ios::binary) << readFile(TEXTSTASH_SEM); }
    const std::string original = readFile(copy);
    const std::string plain_file = (fs::path(TEXTSTASH_TEST_OUTPUT) / "fuzz_plain_file").string();
    { std::ofstream(plain_file) << "x"; }
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"fuzz", copy, "--runs", "1", "--json", copy},
         2,
         "the JSON report '" + copy + "' is the module library; modhost never writes its inputs"},
        {{"fuzz", copy, "--runs", "1", "--json", (fs::path(TEXTSTASH_TEST_OUTPUT) / "." / "fuzz_copy.sem").string()},
         2,
         "is the module library"},
        {{"fuzz", TEXTSTASH_SEM, "--runs", "1", "--out", plain_file},
         6,
         "cannot write '" + plain_file + "': '" + plain_file + "' is not a folder"},
        {{"fuzz", TEXTSTASH_SEM, "--runs", "1", "--out", plain_file + "/below"}, 6, "' is not a folder"},
        {{"fuzz", TEXTSTASH_SEM, "--runs", "1", "--json",
          std::string(TEXTSTASH_TEST_OUTPUT) + "/no-such-folder/r.json"},
         6,
         "cannot write '" + std::string(TEXTSTASH_TEST_OUTPUT) + "/no-such-folder/r.json': No such file or directory"},
        {{"fuzz", TEXTSTASH_SEM, "--duration", "soon"}, 2, "--duration takes a positive time such as 90"},
        {{"fuzz", TEXTSTASH_SEM, "--duration", "0"}, 2, "--duration takes a positive time"},
        {{"fuzz", TEXTSTASH_SEM, "--runs", "0"}, 2, "--runs takes a whole number from 1 to 2147483647, not '0'"},
        {{"fuzz", TEXTSTASH_SEM, "--jobs", "1025"}, 2, "--jobs takes a whole number from 1 to 1024, not '1025'"},
        {{"fuzz", TEXTSTASH_SEM, "--timeout", "inf"}, 2, "--timeout takes a positive number up to 3.4028235e38"},
        {{"fuzz", TEXTSTASH_SEM, "--seed", "-1"}, 2, "--seed takes a whole number from 0 to 18446744073709551615"},
        {{"fuzz", TEXTSTASH_SEM, "--module", "x"}, 2, "--module takes a whole number"},
        // Numbers read as everywhere in modhost: a leading 0 is no octal.
        {{"fuzz", TEXTSTASH_SEM, "--runs", "010", "--seed", "012", "--jobs", "0x4", "--timeout", "030"},
         0,
         "seed 12, 4 jobs\n10 sessions: 10 passed\n"},
        {{"fuzz"}, 2, "LIB"},
        {{"fuzz", TEXTSTASH_SEM, "--module", "3", "--runs", "1"}, 3, "has no module 3 (it has 1)"},
        {{"fuzz", TEXTSTASH_NOT_A_MODULE, "--runs", "1"}, 3, ""},
        {{"fuzz", (fs::path(TEXTSTASH_TEST_OUTPUT) / "no-such.sem").string(), "--runs", "1"}, 3, "no-such.sem"},
    };
    for (const Case &c : cases) {
        const ChildResult r = modhost(c.arguments);
        EXPECT_EQ(r.exit_code, c.status) << c.arguments.back() << "\n" << describe(r);
        EXPECT_THAT(r.out + r.err, HasSubstr(c.message)) << c.arguments.back();
        // Refused before any session ran.
        if (c.status == 2 || c.status == 6) {
            EXPECT_THAT(r.out, Not(HasSubstr("sessions in"))) << c.arguments.back();
        }
    }
    EXPECT_EQ(readFile(copy), original);
    for (const char *option :
         {"--module", "--duration", "--runs", "--seed", "--jobs", "--out", "--timeout", "--json"}) {
        const ChildResult r = modhost({"fuzz", TEXTSTASH_SEM, option, ""});
        EXPECT_EQ(r.exit_code, 2) << option << "\n" << describe(r);
        EXPECT_THAT(r.err, HasSubstr(std::string(option) + ": needs a value, not an empty one")) << option;
    }
}

#if defined(__linux__)
// The children of a process, as Linux lists them.
std::vector<pid_t> childrenOf(unsigned long pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    for (pid_t child; list >> child;) {
        out.push_back(child);
    }
    return out;
}

bool endedWithin(pid_t pid, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string id, name, state;
        if ((kill(pid, 0) != 0 && errno == ESRCH) || (stat >> id >> name >> state && state == "Z")) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(FuzzProgram, AnInterruptedRunEndsItsSessionsSaysSoAndEndsWithStatus130) {
    // Sessions of this module hang on an unknown opcode; with a long time-out they run until ended.
    const std::string out = freshFolder("fuzz-interrupted");
    modhost::ChildOptions options;
    options.arguments = {"fuzz", std::string(BROKEN_MODULES_DIR) + "/hangs_on_unknown_opcode.sem", "--runs", "40",
                         "--jobs", "2", "--timeout", "600",
                         // The hung sessions run on until the interrupt, not ended by the call limit.
                         "--call-timeout", "600", "--seed", "1", "--out", out};
    options.timeout_seconds = 0;
    modhost::ChildProcess fuzz(TEXTSTASH_MODHOST, options);
    ASSERT_TRUE(fuzz.start()) << fuzz.result().problem;
    std::vector<pid_t> sessions;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sessions.size() < 2 && std::chrono::steady_clock::now() < until && !fuzz.wait(50)) {
        sessions = childrenOf(fuzz.processId());
    }
    ASSERT_EQ(sessions.size(), 2u) << "two sessions never ran side by side";
    // Hung, or at least running: let them settle into their sessions before the interruption.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sessions = childrenOf(fuzz.processId());
    ASSERT_EQ(kill(static_cast<pid_t>(fuzz.processId()), SIGINT), 0);
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fuzz.wait(100) && std::chrono::steady_clock::now() < patience) {
    }
    const ChildResult &r = fuzz.result();
    ASSERT_EQ(r.ending, ChildResult::Ending::Exited) << describe(r);
    EXPECT_EQ(r.exit_code, 130) << describe(r);
    EXPECT_THAT(r.out, HasSubstr("modhost: interrupted (signal 2): the sessions still running were ended"));
    EXPECT_THAT(r.out, Not(HasSubstr("crashed"))) << "a session the interruption ended is no finding";
    for (pid_t session : sessions) {
        EXPECT_TRUE(endedWithin(session, 60)) << "session " << session << " outlived modhost fuzz";
    }
}
#endif

} // namespace

namespace {

// A finding that later sessions show again is told once: the repeats are counted (in the summary
// and the report's "repeats"), never printed one by one.
TEST(FuzzProgram, RepeatsOfAKnownFindingAreCountedNotPrinted) {
    const std::string out = freshFolder("fuzz-repeats");
    const ChildResult run =
        modhost({"fuzz", kCrashOnLongText, "--runs", "40", "--seed", "1", "--jobs", "4", "--out", out, "--json", "-"});
    ASSERT_EQ(run.exit_code, 1) << describe(run);
    const nlohmann::json report = resultsOf(run.out);
    ASSERT_EQ(report.size(), 1u) << run.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.err, m, std::regex("40 sessions: ([0-9]+) passed, ([0-9]+) crashed"))) << run.err;
    const uint64_t crashed = std::stoull(m[2].str());
    ASSERT_GT(crashed, 1u) << run.err;
    EXPECT_EQ(report[0]["repeats"], crashed - 1);
    EXPECT_THAT(run.err, HasSubstr(" again in " + std::to_string(crashed - 1) + " later session"));
    // One result shown in the text: the first; the others only counted.
    const std::string text = run.err;
    std::size_t shown = 0;
    for (std::size_t at = text.find("  crashed    session "); at != std::string::npos;
         at = text.find("  crashed    session ", at + 1)) {
        ++shown;
    }
    EXPECT_EQ(shown, 1u) << text;
}

TEST(FuzzProgram, MaxFindingsEndsTheRunOnceThatManyAreKnown) {
    const std::string out = freshFolder("fuzz-max-findings");
    const ChildResult run = modhost({"fuzz", kCrashOnLongText, "--runs", "100000", "--seed", "1", "--jobs", "4",
                                     "--max-findings", "1", "--out", out, "--json", "-"});
    ASSERT_EQ(run.exit_code, 1) << describe(run);
    EXPECT_EQ(resultsOf(run.out).size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.err, m, std::regex("([0-9]+) sessions in "))) << run.err;
    EXPECT_LT(std::stoull(m[1].str()), 1000u) << run.err;
    EXPECT_EQ(modhost({"fuzz", kCrashOnLongText, "--max-findings", "0"}).exit_code, 2);
}

} // namespace

namespace {

// A module that never returns from a one-frame block: the session is a time-out finding, shrunk
// with a short time-out to the few lines that show it.
TEST(FuzzProgram, AHangIsFoundAndShrunkToTheLinesThatShowIt) {
    const std::string library = std::string(BROKEN_MODULES_DIR) + "/hangs_on_one_frame.sem";
    const std::string out = freshFolder("fuzz-hang");
    const ChildResult run = modhost({"fuzz", library, "--runs", "8", "--seed", "1", "--jobs", "4", "--max-findings",
                                     "1", "--out", out, "--json", "-"});
    ASSERT_EQ(run.exit_code, 1) << describe(run);
    const nlohmann::json report = resultsOf(run.out);
    ASSERT_EQ(report.size(), 1u) << run.out;
    EXPECT_EQ(report[0]["status"], "timed-out");
    const std::map<std::string, std::string> files = filesOf(out);
    const std::vector<std::string> scripts = shrunkScripts(files);
    ASSERT_EQ(scripts.size(), 1u);
    const std::vector<std::string> lines = commandLines(files.at(scripts[0]));
    EXPECT_LE(lines.size(), 3u) << files.at(scripts[0]);
    for (const std::string &line : lines) {
        EXPECT_LT(line.size(), 100u) << "a long text that the hang does not need: " << files.at(scripts[0]);
    }
}

} // namespace

namespace {

// A callback with a record of no instance is a broken rule in the sessions' children too.
TEST(FuzzProgram, ACallbackWithAForeignRecordIsAFinding) {
    const std::string library = std::string(BROKEN_MODULES_DIR) + "/set_text_with_foreign_record.sem";
    const std::string out = freshFolder("fuzz-foreign-record");
    const ChildResult run = modhost({"fuzz", library, "--runs", "16", "--seed", "1", "--jobs", "4", "--max-findings",
                                     "1", "--out", out, "--json", "-"});
    ASSERT_EQ(run.exit_code, 1) << describe(run);
    const nlohmann::json report = resultsOf(run.out);
    ASSERT_EQ(report.size(), 1u) << run.out;
    EXPECT_EQ(report[0]["status"], "failed");
    EXPECT_THAT(report[0]["details"].get<std::string>(),
                StartsWith("broke a rule: callback N came with another record than the instance's own"));
}

} // namespace
