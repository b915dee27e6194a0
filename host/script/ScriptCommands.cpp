/*
 * Builds the table of session commands once and answers from it: finding a command by id or name,
 * refusing a line with its usage, and composing the help, the wrapped list of names and the
 * refusals of a render. Three functions each supply a run of rows, written as a chain of calls
 * that ends by naming the handler, and scriptCommands() joins them on first use. The joined order
 * must match ScriptCommandId, because ids serve as indexes. The order of the help is separate and
 * comes from the place number of each help line.
 */
#include "script/ScriptCommands.h"

#include <algorithm>

namespace modhost {

namespace {

using Id = ScriptCommandId;
constexpr std::size_t kAny = ScriptCommand::kAnyNumber;

// A row of the table, told a field at a time.
class Row {
  public:
    // Anything a row does not set keeps the default of ScriptCommand: no arguments, no flags, no
    // render refusal. Names, usages and help are kept as views, so they must be literals or other
    // text that lives as long as the table.
    Row(Id id, std::string_view name, std::string_view usage) {
        m_command.id = id;
        m_command.name = name;
        m_command.usage = usage;
    }
    // Appends, so a command may have several lines, and their places may lie apart.
    Row &help(int place, std::string_view text) {
        m_command.help.push_back({place, text});
        return *this;
    }
    // Counts arguments without the command's name, whereas ScriptWords::count includes it:
    // takes(1, 1) goes with requireWords(line, 2).
    Row &takes(std::size_t least, std::size_t most) {
        m_command.least_arguments = least;
        m_command.most_arguments = most;
        return *this;
    }
    Row &pinFirst() {
        m_command.pin_first = true;
        return *this;
    }
    Row &firstWords(std::vector<std::string_view> words) {
        m_command.first_words = std::move(words);
        return *this;
    }
    Row &atRuns() {
        m_command.at_runs = true;
        return *this;
    }
    Row &twinToo() {
        m_command.twin_too = true;
        return *this;
    }
    // The text doubles as the flag: refuseInARender passes over a row whose reason is empty, so an
    // empty string here would refuse nothing.
    Row &renderRefuses(std::string_view reason) {
        m_command.render_refusal = reason;
        return *this;
    }
    // Ends the chain, since it returns the finished command and not the Row. The copy is needed
    // because the Row is a temporary that is gone once the expression ends.
    ScriptCommand handledBy(ScriptCommand::Handler handler) {
        m_command.handler = handler;
        return m_command;
    }

  private:
    ScriptCommand m_command;
};

const char kHelpHead[] = "commands (one a line, # starts a comment; PIN is a name, in any case, or an index):\n";
// The backslashes are doubled so that the help shows the escapes as a script would write them.
const char kHelpTail[] = "numbers: 12, -3, 0x1f; 1.5, -2e-3, inf, nan. texts: \"a\\tb\\n\\x41\\0\\\\\\\"\"\n";

// The width `run --help` wraps its list of commands at.
constexpr std::size_t kListWidth = 92;

} // namespace

// The rows, in three parts; a friend of Script, whose handlers they name.
class ScriptCommandTable {
  public:
    // The commands of pins, of processing and of the trace.
    static std::vector<ScriptCommand> pinCommands();
    // Those that drive the instances as a host may.
    static std::vector<ScriptCommand> hostCommands();
    // Those that judge the samples or end the session.
    static std::vector<ScriptCommand> sessionCommands();
};

// Rows for Set to Trace, in the order of the enum. The argument bounds span the value and the
// sample forms together: `set PIN 1` has two arguments and `set IN sine 440` three, while `expect
// OUT peak 0.5 0.01` reaches four. The handler has to check the exact form.
std::vector<ScriptCommand> ScriptCommandTable::pinCommands() {
    return {
        Row(Id::Set, "set", "set PIN VALUE")
            .help(1, "set PIN VALUE     a number for a float or integer pin, \"text\" for a text pin")
            .help(7, "set IN VALUE|sine FREQ|impulse|noise SEED|file PATH   feed a sample input")
            .takes(2, 3)
            .pinFirst()
            .atRuns()
            .twinToo()
            .handledBy(&Script::runSet),
        Row(Id::Pulse, "pulse", "pulse PIN")
            .help(2, "pulse PIN         set it to 1, then to 0")
            .takes(1, 1)
            .pinFirst()
            .atRuns()
            .twinToo()
            .handledBy(&Script::runPulse),
        Row(Id::Show, "show", "show [PIN]")
            .help(3, "show [PIN]        the values the host holds")
            .help(8, "show OUT, expect OUT [peak|rms] VALUE [TOLERANCE]   the samples of the last process")
            .takes(0, 1)
            .pinFirst()
            .handledBy(&Script::runShow),
        Row(Id::Expect, "expect", "expect PIN VALUE")
            .help(4, "expect PIN VALUE  fail the session unless the pin holds VALUE")
            .takes(2, 4)
            .pinFirst()
            .handledBy(&Script::runExpect),
        Row(Id::Process, "process", "process N")
            .help(5, "process N         run N blocks of the audio side")
            .takes(1, 1)
            .renderRefuses("process runs blocks of its own; a render's blocks are IN's frames, from the first to the "
                           "last (at SAMPLE COMMAND acts at a frame of them)")
            .handledBy(&Script::runProcess),
        Row(Id::At, "at", "at SAMPLE|+FRAMES set|pulse|event ...")
            .help(6, "at SAMPLE COMMAND set, pulse or event when processing reaches SAMPLE (+N: N samples on)")
            .takes(2, kAny)
            .twinToo()
            .handledBy(&Script::runAt),
        Row(Id::Trace, "trace", "trace on|off")
            .help(9, "trace on|off      show every call crossing the boundary")
            .takes(1, 1)
            .firstWords({"off", "on"})
            .handledBy(&Script::runTrace),
    };
}

// Rows for Dispatch to Reopen, in the order of the enum. Each is passed to the twin as well, since
// a twin whose instances were driven differently could not be held to the same output. `block` and
// `reopen` have no help of their own because the lines of `rate` and `close` tell them.
std::vector<ScriptCommand> ScriptCommandTable::hostCommands() {
    return {
        Row(Id::Dispatch, "dispatch", "dispatch audio|gui OPCODE [INDEX [VALUE [OPTION]]]")
            .help(10, "dispatch audio|gui OPCODE [INDEX [VALUE [OPTION]]]   one dispatcher call, as given")
            .takes(2, 5)
            .firstWords({"audio", "gui"})
            .twinToo()
            .handledBy(&Script::dispatch),
        Row(Id::Event, "event", "event TIME TYPE INT INT2 PTR")
            .help(11, "event TIME TYPE INT INT2 PTR   an event, due TIME samples after the clock")
            .takes(5, 5)
            .atRuns()
            .twinToo()
            .handledBy(&Script::event),
        Row(Id::Answer, "answer", "answer AM_PIN_COUNT N | answer GAM_GET_PIN_TEXT held|none|changing")
            .help(12, "answer AM_PIN_COUNT N   the pin count answered from the next reopen on")
            .help(14, "answer GAM_GET_PIN_TEXT held|none|changing   how text reads are answered")
            .takes(2, 2)
            .firstWords({"AM_PIN_COUNT", "GAM_GET_PIN_TEXT"})
            .twinToo()
            .handledBy(&Script::answer),
        Row(Id::Copies, "copies", "copies N")
            .help(13, "copies N   copies of an IO_REPEAT_LAST last pin from the next reopen on (NAME+1 ...)")
            .takes(1, 1)
            .twinToo()
            .handledBy(&Script::copies),
        Row(Id::Rate, "rate", "rate HZ")
            .help(15, "rate HZ, block N  a new sample rate or block size")
            .takes(1, 1)
            .twinToo()
            .handledBy(&Script::rate),
        Row(Id::Block, "block", "block N").takes(1, 1).twinToo().handledBy(&Script::block),
        Row(Id::Close, "close", "close audio|gui|both")
            .help(16, "close audio|gui|both, reopen   close instances; make both again")
            .takes(1, 1)
            .firstWords({"audio", "both", "gui"})
            .twinToo()
            .renderRefuses("close ends an instance, and a render runs the instances until IN's last frame")
            .handledBy(&Script::close),
        Row(Id::Reopen, "reopen", "reopen").takes(0, 0).twinToo().handledBy(&Script::reopen),
    };
}

// Rows for Judge to Exit, in the order of the enum. None is passed to the twin. `quit` and `exit`
// share one handler, and the help line of `help` names all three.
std::vector<ScriptCommand> ScriptCommandTable::sessionCommands() {
    return {
        Row(Id::Judge, "judge", "judge on|off")
            .help(17, "judge on|off      hold every process call's samples to the rules of sample buffers")
            .takes(1, 1)
            .firstWords({"off", "on"})
            .handledBy(&Script::judge),
        Row(Id::Twin, "twin", "twin on")
            .help(18, "twin on           a second session given every line, its blocks split otherwise: the")
            .help(19, "                  same output samples or a fault")
            .takes(1, 1)
            .firstWords({"on"})
            .handledBy(&Script::twin),
        Row(Id::Help, "help", "help").help(20, "help, quit, exit").takes(0, kAny).handledBy(&Script::runHelp),
        Row(Id::Quit, "quit", "quit").takes(0, kAny).handledBy(&Script::runQuit),
        Row(Id::Exit, "exit", "exit").takes(0, kAny).handledBy(&Script::runQuit),
    };
}

const std::vector<ScriptCommand> &scriptCommands() {
    // Initialised on the first call and constant from then on, so references and pointers into it
    // stay valid while the program runs.
    static const std::vector<ScriptCommand> table = [] {
        std::vector<ScriptCommand> rows = ScriptCommandTable::pinCommands();
        // The order of the parts matters: the pin commands fill 0 to 6, the host commands 7 to 14
        // and the session commands 15 to 19. Swapping two parts would make scriptCommand() return
        // the wrong rows.
        for (const std::vector<ScriptCommand> &part :
             {ScriptCommandTable::hostCommands(), ScriptCommandTable::sessionCommands()}) {
            rows.insert(rows.end(), part.begin(), part.end());
        }
        return rows;
    }();
    return table;
}

// Indexes with no search and no range check, so a new command needs its row and its enumerator at
// the same place: Judge is 15, and row 15 must be `judge`.
const ScriptCommand &scriptCommand(ScriptCommandId id) { return scriptCommands()[static_cast<std::size_t>(id)]; }

// The pointer returned leads into the shared table, so callers may keep it but do not own it.
const ScriptCommand *findScriptCommand(std::string_view name) {
    for (const ScriptCommand &command : scriptCommands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

void refuseUsage(const ScriptLine &line) { throw ScriptProblem{"usage: " + std::string(line.command.usage)}; }

// The match is exact, so surplus words are refused as well as missing ones.
void requireWords(const ScriptLine &line, std::size_t count) {
    if (line.words.count != count) {
        refuseUsage(line);
    }
}

std::string scriptHelp() {
    std::vector<HelpLine> lines;
    for (const ScriptCommand &command : scriptCommands()) {
        lines.insert(lines.end(), command.help.begin(), command.help.end());
    }
    // std::sort does not keep the order of equal elements, so each place should be used once in
    // the whole table. Sorting is what puts the second line of `set`, at 7, after those of
    // `process` and `at`, at 5 and 6.
    std::sort(lines.begin(), lines.end(), [](const HelpLine &a, const HelpLine &b) { return a.place < b.place; });
    std::string text = kHelpHead;
    for (const HelpLine &line : lines) {
        text += "  ";
        text += line.text;
        text += '\n';
    }
    return text + kHelpTail;
}

std::string scriptCommandList() {
    std::string text, line = "Session commands:";
    const std::vector<ScriptCommand> &commands = scriptCommands();
    for (std::size_t k = 0; k < commands.size(); ++k) {
        // The leading space and the comma belong to the word, so both count towards the width; the
        // last name gets no comma.
        const std::string word = ' ' + std::string(commands[k].name) + (k + 1 < commands.size() ? "," : "");
        // With the present table the first line reaches 88 characters at "answer,", and " copies,"
        // would make it 96, so it wraps there. substr(1) drops the space so that the new line
        // starts with the name.
        if (line.size() + word.size() > kListWidth) {
            text += line + '\n';
            line = word.substr(1);
        } else {
            line += word;
        }
    }
    // The line still being filled has not been added to `text` yet, so it is joined here.
    return text + line + "\n(see help).\n";
}

// Hands over the rows that carry a reason, at present `process` and `close`. A command added later
// is covered once its row calls renderRefuses.
void refuseInARender(Script &script) {
    for (const ScriptCommand &command : scriptCommands()) {
        if (!command.render_refusal.empty()) {
            script.refuse(std::string(command.name), std::string(command.render_refusal));
        }
    }
}

} // namespace modhost
