// The command lines of the commands that host one session or none: `info`, `new`, `run` and the
// fuzzer's child `__sessions`.
#include "cli/CommandTable.h"
#include "cli/OptionChecks.h"
#include "cli/Prompt.h"
#include "commands/ExitStatus.h"
#include "commands/InfoCommand.h"
#include "commands/NewCommand.h"
#include "commands/RunCommand.h"
#include "fuzz/SessionsCommand.h"
#include "platform/ChildProcess.h"
#include "probes/Memcheck.h"
#include "script/ScriptCommands.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <utility>

namespace modhost {

namespace {

class InfoLine : public CommandLine {
  public:
    explicit InfoLine(CLI::App &command) : CommandLine(command) { libraryArgument(command, m_options.library); }
    int run(const Invocation &call) override {
        // Output may sit in the stream's buffer, so a full disk or closed pipe can show only at
        // the flush. The stream is therefore tested after flushing, and a failed write replaces
        // whatever status info() gave.
        const int status = info(m_options, call.out, call.err);
        call.out.flush();
        if (!call.out) {
            call.err << "modhost: cannot write to standard output\n";
            return kExitOutput;
        }
        return status;
    }

  private:
    InfoOptions m_options;
};

class NewLine : public CommandLine {
  public:
    explicit NewLine(CLI::App &command) : CommandLine(command) {
        command.add_option("NAME", m_options.name, "the module's name: letters, digits and _")
            ->required()
            ->check(notEmpty());
        command.add_option("DIR", m_options.dir, "the folder to write the project into")->required()->check(notEmpty());
    }
    // Both values are plain text that needs no number reading, so the parsed options go to
    // newModule() as they are.
    int run(const Invocation &call) override { return newModule(m_options, call.out, call.err); }

  private:
    NewOptions m_options;
};

// `modhost run ... --memcheck`: the same command again, without --memcheck, under valgrind. The
// script reaches the child the same way whether it is a file or standard input (read whole and
// handed on), so that a replay behaves the same from either.
int runUnderMemcheck(const RunOptions &o, const Invocation &call) {
    // An empty text means memcheck can be used. This comes before any input is read or child
    // started.
    if (const std::string problem = memcheckProblem(); !problem.empty()) {
        call.err << "modhost: " << problem << '\n';
        return kExitUsage;
    }
    // A script left out and a script given as `-` both mean standard input.
    const bool from_input = o.script.empty() || o.script == "-";
    // The child gets its script as one finished text, so there is nothing to prompt for. On a
    // terminal the read below would wait silently until the person ended the input.
    if (from_input && call.interactive) {
        call.err << "modhost: --memcheck runs a script: give SCRIPT, or the script on standard input\n";
        return kExitUsage;
    }
    ChildOptions options;
    // Starts at 1 because argv[0] is the program's name. The flag has to be dropped: a child that
    // still carried it would start valgrind on yet another copy of itself, and so on.
    for (int k = 1; k < call.argc; ++k) {
        if (std::string(call.argv[k]) != "--memcheck") {
            options.arguments.push_back(call.argv[k]);
        }
    }
    if (from_input) {
        // Standard input is read to its end here, before the child starts; an empty input gives an
        // empty script.
        std::ostringstream script;
        script << call.in.rdbuf();
        options.input = script.str();
    }
    options.timeout_seconds = 0;
    options.output_limit = std::size_t{1} << 30;
    std::string program = currentExecutable();
    // Changes the program and its arguments in place, so it must come after the arguments are
    // gathered and before runChild() takes the options by move.
    underMemcheck(program, options.arguments);
    const ChildResult child = runChild(program, std::move(options));
    // The child's two outputs were collected separately, so all of its standard output is written
    // first and then all of its standard error; how they were interleaved is not kept.
    call.out << child.out;
    call.err << child.err;
    call.out.flush();
    switch (child.ending) {
    case ChildResult::Ending::Exited: return child.exit_code;
    // The shell's convention for a process ended by a signal: SIGSEGV, 11 on Linux, becomes 139.
    case ChildResult::Ending::Signalled: return 128 + child.signal;
    default:
        // Any other ending left no status of the session to pass on, so it is reported as an
        // internal error with the child's own description.
        call.err << "modhost: the session under valgrind " << child.describe() << (child.problem.empty() ? "" : ": ")
                 << child.problem << '\n';
        return kExitInternal;
    }
}

// Beyond parsing, this class decides where the session runs: in this process through
// modhost::run(), or in a child under valgrind through runUnderMemcheck().
class RunLine : public CommandLine {
  public:
    explicit RunLine(CLI::App &command) : CommandLine(command) {
        libraryArgument(command, m_options.library);
        command.add_option("SCRIPT", m_options.script, "session commands, one a line (default: standard input)")
            ->check(notEmpty());
        moduleOption(command, m_module, notAnOption());
        command.add_option("--sample-rate", m_rate, "sample rate sent to the audio side (default 44100)")
            ->check(notAnOption());
        command.add_option("--block-size", m_block, "block size sent to the audio side (default 1024)")
            ->check(notAnOption());
        command
            .add_option("--copies", m_copies,
                        "copies of the last pin the host holds when it carries IO_REPEAT_LAST (default 0)")
            ->check(notAnOption());
        command.add_option("--trace", m_options.trace_file, "also write every call as JSON Lines to this file")
            ->check(notAnOption());
        command.add_flag("--quiet", m_options.quiet, "start with the trace off (the script may turn it on)");
        // Kept in a variable so that --golden-update can require it: there is no file to write
        // without --golden.
        CLI::Option *golden =
            command
                .add_option(
                    "--golden", m_options.golden_file,
                    "compare every call with this golden trace; status 1 and the first difference if they differ")
                ->check(notAnOption());
        command
            .add_flag("--golden-update", m_options.golden_update, "write the --golden file from this session instead")
            ->needs(golden);
        command.add_flag("--memcheck", m_memcheck,
                         "run the session under valgrind's memcheck: every heap fault of the module shows "
                         "(status 10); Linux, a build without AddressSanitizer");
        command.footer(scriptCommandList() +
                       "Exit status: 0 ok, 1 an expect failed or the golden trace differs, 2 usage or script\n"
                       "error, 3 the library cannot be loaded or has no such module, 4 the module broke a rule\n"
                       "of the protocol, 5 out of memory, 6 an output could not be written, 7 internal error,\n"
                       "8 the module crashed, 9 the module called abort(), 10 memcheck found a memory error\n"
                       "(--memcheck).");
    }
    int run(const Invocation &call) override {
        RunOptions o = m_options;
        OptionReader read;
        read.integer("--module", m_module, 0, INT32_MAX, o.settings.module);
        read.positive("--sample-rate", m_rate, o.settings.sample_rate);
        // Any positive size is accepted here, while render and bench stop at
        // AudioInstance::kMaxBlockFrames.
        read.integer("--block-size", m_block, 1, INT32_MAX, o.settings.block_size);
        read.integer("--copies", m_copies, 0, Session::kCopyLimit, o.settings.copies);
        if (!read.ok()) {
            return read.fail(call.err);
        }
        // Placed after the number checks, so a bad value is refused at once and not by a child
        // under valgrind. The child reads the same arguments again for itself, which is why only
        // o's script is used there.
        if (m_memcheck) {
            return runUnderMemcheck(o, call);
        }
        // Stays empty unless the input is interactive, so a script from a file or a pipe is given
        // no prompt.
        PromptMaker make_prompt;
        if (call.interactive) {
            // The terminal's own prompt edits lines; streams given by a caller get the plain one.
            make_prompt = [&call](std::vector<std::string> names) {
                // Comparing addresses tells whether the caller's stream is std::cin itself, since
                // makePrompt() takes no input stream and would ignore any other one. The lambda
                // holds `call` by reference, which is valid because it is used within this run().
                return &call.in == &std::cin ? makePrompt(std::move(names), call.out)
                                             : makePlainPrompt(call.in, call.out);
            };
        }
        // The qualification is required: inside the class, plain `run` finds this member and not
        // the free function.
        return modhost::run(o, call.in, call.out, call.err, make_prompt);
    }

  private:
    RunOptions m_options;
    std::string m_module, m_rate, m_block, m_copies;
    bool m_memcheck = false;
};

// The fuzzer's child that runs many sessions in a row.
class SessionsLine : public CommandLine {
  public:
    // The options are declared without descriptions because the fuzzer starts this command, not a
    // person.
    explicit SessionsLine(CLI::App &command) : CommandLine(command) {
        command.add_option("LIB", m_options.library)->required()->check(notEmpty());
        command.add_option("--module", m_module)->check(notAnOption());
        command.add_option("--timeout", m_timeout)->check(notAnOption());
        command.add_option("--call-timeout", m_call_timeout)->check(notAnOption());
        command.add_flag("--trace", m_options.trace);
    }
    int run(const Invocation &call) override {
        SessionsOptions o = m_options;
        OptionReader read;
        read.integer("--module", m_module, 0, INT32_MAX, o.module);
        // Both timeouts must be above zero when given; leaving one out keeps the default of
        // SessionsOptions.
        read.positive("--timeout", m_timeout, o.timeout_seconds);
        read.positive("--call-timeout", m_call_timeout, o.call_timeout_seconds);
        if (!read.ok()) {
            return read.fail(call.err);
        }
        return runSessions(o, call.in, call.out, call.err);
    }

  private:
    SessionsOptions m_options;
    std::string m_module, m_timeout, m_call_timeout;
};

} // namespace

CommandEntry infoEntry() {
    return {"info", "List the modules of a library and their pins", false, declareLine<InfoLine>(), HostsModule::Yes};
}

// The one entry here without HostsModule::Yes: it writes a project and loads no module.
CommandEntry newEntry() {
    return {"new", "Start a module project NAME in DIR (a new or empty folder)", false, declareLine<NewLine>()};
}

CommandEntry runEntry() {
    return {"run", "Host a module and run a session from SCRIPT, standard input, or a prompt on a terminal", false,
            declareLine<RunLine>(), HostsModule::Yes};
}

CommandEntry sessionsEntry() { return {"__sessions", "", true, declareLine<SessionsLine>(), HostsModule::Yes}; }

} // namespace modhost
