// The table of script commands against the places that read it: help, the dispatch of a line,
// what `at` defers, what a render refuses and the prompt's completion. Sessions host the built
// zr_TextStash.sem.
#include "cli/Prompt.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "script/ScriptCommands.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using modhost::ScriptCommand;
using modhost::scriptCommands;
using Result = modhost::Script::Result;

// A text pin of zr_TextStash: what a command whose first argument is a pin is given.
const char kTextPin[] = "IO_TEXT";

class TableSession {
  public:
    TableSession()
        : library(modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace)),
          session(*library, trace, modhost::SessionSettings{}), script(session, out, err, [](bool) {}) {
        session.start();
    }
    ~TableSession() { session.finish(); }
    // Runs one line; answers its result, and its message in `message` (emptied first).
    Result run(const std::string &line, std::string &message) {
        err.str("");
        const Result r = script.runLine(line, "t:1");
        message = err.str();
        return r;
    }

    modhost::CallTrace trace;
    std::unique_ptr<modhost::ModuleLibrary> library;
    modhost::Session session;
    std::ostringstream out, err;
    modhost::Script script;
};

// `command` with `count` arguments that get past the checks of their kind: a pin, the first of
// the words it takes, or a number.
std::string lineWith(const ScriptCommand &command, std::size_t count) {
    std::string line(command.name);
    for (std::size_t k = 0; k < count; ++k) {
        line += ' ';
        if (k == 0 && command.pin_first) {
            line += kTextPin;
        } else if (k == 0 && !command.first_words.empty()) {
            line += std::string(command.first_words.front());
        } else {
            line += '1';
        }
    }
    return line;
}

TEST(ScriptCommands, TheTableIsIndexedByItsIdsAndNamesEachCommandOnce) {
    std::set<std::string_view> names;
    for (std::size_t k = 0; k < scriptCommands().size(); ++k) {
        const ScriptCommand &c = scriptCommands()[k];
        EXPECT_EQ(static_cast<std::size_t>(c.id), k) << c.name;
        EXPECT_EQ(&modhost::scriptCommand(c.id), &c) << c.name;
        EXPECT_EQ(modhost::findScriptCommand(c.name), &c) << c.name;
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " is in the table twice";
        EXPECT_NE(c.handler, nullptr) << c.name;
        EXPECT_LE(c.least_arguments, c.most_arguments) << c.name;
        EXPECT_TRUE(std::is_sorted(c.first_words.begin(), c.first_words.end())) << c.name;
        // A line of one word more than any command takes is refused unsplit (ScriptWords).
        if (c.most_arguments != ScriptCommand::kAnyNumber) {
            EXPECT_LT(c.most_arguments + 1, modhost::ScriptWords::kMost) << c.name;
        }
        if (c.at_runs) {
            EXPECT_LT(2 + c.most_arguments + 1, modhost::ScriptWords::kMost) << "at SAMPLE " << c.name;
        }
    }
    EXPECT_EQ(modhost::findScriptCommand("Set"), nullptr); // commands are lower case
    EXPECT_EQ(modhost::findScriptCommand("frobnicate"), nullptr);
}

TEST(ScriptCommands, EveryCommandIsInHelpAndCompletionAndIsDispatched) {
    TableSession s;
    std::string message;
    ASSERT_EQ(s.run("help", message), Result::Ok);
    const std::string help = s.out.str();
    EXPECT_EQ(help, modhost::scriptHelp());
    const modhost::Completion first = modhost::completeWord("", {});
    std::vector<std::string> names;
    for (const ScriptCommand &c : scriptCommands()) {
        const std::string name(c.name);
        names.push_back(name);
        // Told at the start of a line of help, or after another command on it.
        EXPECT_TRUE(std::regex_search(help, std::regex("(\n  |, )" + name + "[ ,\n]"))) << name;
        EXPECT_THAT(first.choices, ::testing::Contains(name));
        EXPECT_EQ(modhost::completeWord(name, {}).word, name + ' ') << name;
        // The bare name reaches its command: it runs, or its command refuses the line itself.
        const Result r = s.run(name, message);
        EXPECT_THAT(message, Not(HasSubstr("unknown command"))) << name;
        EXPECT_EQ(r == Result::Quit, c.id == modhost::ScriptCommandId::Quit || c.id == modhost::ScriptCommandId::Exit)
            << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(first.choices, names);
    EXPECT_EQ(s.run("frobnicate 1", message), Result::Error);
    EXPECT_EQ(message, "t:1: error: unknown command 'frobnicate' (try: help)\n");
    EXPECT_EQ(s.run("Set IO_TEXT \"a\"", message), Result::Error);
    EXPECT_EQ(message, "t:1: error: unknown command 'Set' (try: help)\n");
    // The list of `run --help` names them all too.
    const std::string list = modhost::scriptCommandList();
    for (const std::string &name : names) {
        EXPECT_TRUE(std::regex_search(list, std::regex("[ \n]" + name + "[,\n]"))) << name;
    }
}

TEST(ScriptCommands, ALineOutsideTheArgumentsATableCommandTakesIsRefusedWithItsUsage) {
    TableSession s;
    std::string message;
    for (const ScriptCommand &c : scriptCommands()) {
        std::vector<std::size_t> counts;
        if (c.least_arguments > 0) {
            counts.push_back(c.least_arguments - 1);
        }
        if (c.most_arguments != ScriptCommand::kAnyNumber) {
            counts.push_back(c.most_arguments + 1);
        }
        for (std::size_t count : counts) {
            const std::string line = lineWith(c, count);
            EXPECT_EQ(s.run(line, message), Result::Error) << line;
            EXPECT_EQ(message, "t:1: error: usage: " + std::string(c.usage) + "\n") << line;
        }
    }
}

TEST(ScriptCommands, AtDefersWhatTheTableLetsItAndNamesThoseWhenRefusing) {
    TableSession s;
    std::string message;
    std::string allowed;
    for (const ScriptCommand &c : scriptCommands()) {
        const std::string line = "at 100000 " + lineWith(c, c.least_arguments);
        const Result r = s.run(line, message);
        if (c.at_runs) {
            EXPECT_EQ(r, Result::Ok) << line << ": " << message;
            allowed += (allowed.empty() ? "" : ", ") + std::string(c.name);
        } else {
            EXPECT_EQ(r, Result::Error) << line;
            EXPECT_THAT(message, HasSubstr("at a sample position, not '" + std::string(c.name) + "'")) << line;
        }
    }
    EXPECT_EQ(allowed, "set, pulse, event");
    s.run("at 100000 show", message);
    EXPECT_EQ(message, "t:1: error: at runs set, pulse or event at a sample position, not 'show'\n");
    // The prompt offers the same commands after `at SAMPLE`.
    EXPECT_EQ(modhost::completeWord("at 5 ", {}).choices, (std::vector<std::string>{"event", "pulse", "set"}));
}

TEST(ScriptCommands, ARenderRefusesWhatTheTableSaysWithItsReason) {
    TableSession s;
    modhost::refuseInARender(s.script);
    std::string message;
    std::size_t refused = 0;
    for (const ScriptCommand &c : scriptCommands()) {
        const std::string line = lineWith(c, c.least_arguments);
        s.run(line, message);
        if (!c.render_refusal.empty()) {
            ++refused;
            EXPECT_EQ(message, "t:1: error: " + std::string(c.render_refusal) + "\n") << line;
        } else {
            EXPECT_THAT(message, Not(HasSubstr("a render"))) << line;
        }
    }
    EXPECT_EQ(refused, 2u); // process and close
}

} // namespace
