// ScriptCommands: the one table of a session script's commands. The session's help, the dispatch
// of each line, what a render refuses, the prompt's completion, `run --help`'s list of commands
// and the fuzzer's sessions all read it: a command added here is known to all of them.
#ifndef MODHOST_SCRIPTCOMMANDS_H
#define MODHOST_SCRIPTCOMMANDS_H

#include "script/Script.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace modhost {

// Every command, in the order of the table (scriptCommands()[k].id is the k-th).
enum class ScriptCommandId {
    Set,
    Pulse,
    Show,
    Expect,
    Process,
    At,
    Trace,
    Dispatch,
    Event,
    Answer,
    Copies,
    Rate,
    Block,
    Close,
    Reopen,
    Judge,
    Twin,
    Help,
    Quit,
    Exit
};

// One line of the session's help. `place` orders the lines of all commands: the forms a command
// has for sample pins are told after those of every value pin.
struct HelpLine {
    int place;
    std::string_view text; // without its indent and its '\n'
};

// A line on its way to its command.
struct ScriptLine {
    const ScriptWords &words;
    std::string_view text;    // the whole line
    const std::string &where; // "file:line" for messages
    const ScriptCommand &command;
};

struct ScriptCommand {
    static constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();
    using Handler = Script::Result (Script::*)(const ScriptLine &);

    ScriptCommandId id = ScriptCommandId::Set;
    std::string_view name;
    std::string_view usage;     // as a `usage:` message gives it
    std::vector<HelpLine> help; // none where another command's line tells this one ("rate HZ, block N")
    // The words that may follow the name: every form's, for value and sample pins alike.
    std::size_t least_arguments = 0, most_arguments = 0;
    bool pin_first = false;                    // its first argument names a pin
    std::vector<std::string_view> first_words; // what its first argument is one of (trace on|off), sorted
    bool at_runs = false;                      // `at SAMPLE` may defer it
    bool twin_too = false;                     // the twin of `twin on` is given the line as well
    std::string_view render_refusal;           // why a render refuses it; empty where a render runs it
    Handler handler = nullptr;
};

// The table, indexed by ScriptCommandId.
const std::vector<ScriptCommand> &scriptCommands();
const ScriptCommand &scriptCommand(ScriptCommandId id);
// The command named `name` (exactly: commands are lower case), or nullptr.
const ScriptCommand *findScriptCommand(std::string_view name);

// Refuse a line with its command's usage ("usage: pulse PIN"): always, or unless it has `count`
// words (the name among them).
[[noreturn]] void refuseUsage(const ScriptLine &line);
void requireWords(const ScriptLine &line, std::size_t count);

// The session's help text (the `help` command).
std::string scriptHelp();
// The names of every command, for `modhost run --help`: "Session commands: set, pulse, ...
// (see help).", wrapped, ending in a newline.
std::string scriptCommandList();
// Makes `script` refuse what a render cannot run (its blocks are its input's frames), each with
// the table's reason.
void refuseInARender(Script &script);

} // namespace modhost

#endif
