// The fuzzer's generator against the table of script commands: every command has a rule, and the
// sessions hold only commands of the table, each with as many arguments as the table lets it.
#include "fuzz/Generator.h"
#include "script/ScriptCommands.h"
#include "script/ScriptSyntax.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using modhost::ScriptCommand;
using modhost::ScriptCommandId;
using modhost::fuzz::GeneratorRule;

// Pins of every kind a session writes for: sample input and output, float, integers, a text.
std::vector<modhost::PinDescription> everyKindOfPin() {
    struct Pin {
        const char *name;
        int32_t datatype, direction, flags;
    };
    const Pin pins[] = {{"In", DT_FSAMPLE, DR_IN, 0},  {"Out", DT_FSAMPLE, DR_OUT, 0},
                        {"Gain", DT_FLOAT, DR_IN, 0},  {"Mode", DT_INT32, DR_IN, 0},
                        {"Small", DT_INT8, DR_IN, 0},  {"Text", DT_TEXT, DR_IN, IO_UI_COMMUNICATION},
                        {"Level", DT_FLOAT, DR_OUT, 0}};
    std::vector<modhost::PinDescription> out;
    for (const Pin &p : pins) {
        modhost::PinDescription d;
        d.index = static_cast<int32_t>(out.size());
        d.name = p.name;
        d.datatype = p.datatype;
        d.direction = p.direction;
        d.flags = p.flags;
        out.push_back(d);
    }
    return out;
}

// Whether `count` arguments are as many as `command` takes.
bool takes(const ScriptCommand &command, std::size_t count) {
    return count >= command.least_arguments && count <= command.most_arguments;
}

TEST(GeneratorRules, EveryCommandOfTheTableHasARule) {
    for (const ScriptCommand &c : modhost::scriptCommands()) {
        EXPECT_NE(modhost::fuzz::generatorRule(c.id), GeneratorRule::None)
            << c.name << " has no rule in the fuzzer's generator (fuzz/Generator.cpp, generatorRule)";
    }
}

TEST(GeneratorRules, SessionsHoldTheCommandsTheRulesWriteWithTheArgumentsTheTableLets) {
    const std::vector<modhost::PinDescription> pins = everyKindOfPin();
    modhost::fuzz::GeneratorSettings settings;
    settings.most_text_bytes = 4096;
    std::set<ScriptCommandId> seen;
    for (uint64_t seed = 0; seed < 300; ++seed) {
        for (const std::string &line : modhost::fuzz::generateSession(pins, seed, settings)) {
            modhost::ScriptWords w;
            std::string problem;
            ASSERT_TRUE(modhost::splitWords(line, w, problem)) << line << ": " << problem;
            ASSERT_GT(w.count, 0u) << "an empty line";
            const ScriptCommand *c = modhost::findScriptCommand(w.word[0]);
            ASSERT_NE(c, nullptr) << line;
            EXPECT_EQ(modhost::fuzz::generatorRule(c->id), GeneratorRule::Writes) << line;
            EXPECT_TRUE(takes(*c, w.count - 1)) << line;
            seen.insert(c->id);
            if (c->id == ScriptCommandId::At) {
                const ScriptCommand *deferred = modhost::findScriptCommand(w.word[2]);
                ASSERT_NE(deferred, nullptr) << line;
                EXPECT_TRUE(deferred->at_runs) << line;
                EXPECT_TRUE(takes(*deferred, w.count - 3)) << line;
            }
        }
    }
    for (const ScriptCommand &c : modhost::scriptCommands()) {
        if (modhost::fuzz::generatorRule(c.id) == GeneratorRule::Writes) {
            EXPECT_EQ(seen.count(c.id), 1u) << c.name << " is written by no session";
        }
    }
}

} // namespace
