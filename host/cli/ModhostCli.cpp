#include "cli/ModhostCli.h"

#include "cli/Prompt.h"
#include "commands/BenchCommand.h"
#include "commands/ExitStatus.h"
#include "commands/InfoCommand.h"
#include "commands/NewCommand.h"
#include "commands/OptionChecks.h"
#include "commands/RenderCommand.h"
#include "commands/ResponseCommand.h"
#include "commands/RunCommand.h"
#include "fuzz/FuzzCli.h"
#include "fuzz/SessionsCommand.h"
#include "platform/ChildProcess.h"
#include "platform/Memcheck.h"
#include "script/Numbers.h"
#include "script/ScriptCommands.h"
#include "trace/TraceFormat.h"
#include "validate/ValidateCli.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdint>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace modhost {

namespace {

// `modhost run ... --memcheck`: the same command again, without --memcheck, under valgrind. The
// script reaches the child the same way whether it is a file or standard input (read whole and
// handed on), so that a replay behaves the same from either.
int runUnderMemcheck(int argc, const char *const *argv, const RunOptions &o, std::istream &in, std::ostream &out,
                     std::ostream &err, bool interactive) {
    if (const std::string problem = memcheckProblem(); !problem.empty()) {
        err << "modhost: " << problem << '\n';
        return kExitUsage;
    }
    const bool from_input = o.script.empty() || o.script == "-";
    if (from_input && interactive) {
        err << "modhost: --memcheck runs a script: give SCRIPT, or the script on standard input\n";
        return kExitUsage;
    }
    ChildOptions options;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) != "--memcheck") {
            options.arguments.push_back(argv[k]);
        }
    }
    if (from_input) {
        std::ostringstream script;
        script << in.rdbuf();
        options.input = script.str();
    }
    options.timeout_seconds = 0;
    options.output_limit = std::size_t{1} << 30;
    std::string program = currentExecutable();
    underMemcheck(program, options.arguments);
    const ChildResult child = runChild(program, std::move(options));
    out << child.out;
    err << child.err;
    out.flush();
    switch (child.ending) {
    case ChildResult::Ending::Exited: return child.exit_code;
    case ChildResult::Ending::Signalled: return 128 + child.signal;
    default:
        err << "modhost: the session under valgrind " << child.describe() << (child.problem.empty() ? "" : ": ")
            << child.problem << '\n';
        return kExitInternal;
    }
}

} // namespace

int modhostMain(int argc, const char *const *argv, std::istream &in, std::ostream &out, std::ostream &err,
                bool interactive) {
    CLI::App app{"modhost: a headless host for audio-host module libraries (.sem)", "modhost"};
    app.require_subcommand(1);
    // Paths such as /work/a.sem are paths, also in a Windows build under Wine.
    app.allow_windows_style_options(false);

    std::string info_library;
    CLI::App *info_command = app.add_subcommand("info", "List the modules of a library and their pins");
    info_command->add_option("LIB", info_library, "the module library")->required()->check(notEmpty());

    std::string new_name, new_dir;
    CLI::App *new_command = app.add_subcommand("new", "Start a module project NAME in DIR (a new or empty folder)");
    new_command->add_option("NAME", new_name, "the module's name: letters, digits and _")
        ->required()
        ->check(notEmpty());
    new_command->add_option("DIR", new_dir, "the folder to write the project into")->required()->check(notEmpty());

    RunOptions o;
    CLI::App *run_command = app.add_subcommand(
        "run", "Host a module and run a session from SCRIPT, standard input, or a prompt on a terminal");
    run_command->add_option("LIB", o.library, "the module library")->required()->check(notEmpty());
    run_command->add_option("SCRIPT", o.script, "session commands, one a line (default: standard input)")
        ->check(notEmpty());
    // Numbers are read by modhost's own rules (decimal, 0x for hex; NaN and out-of-range values
    // refused), the same as in scripts.
    std::string module_text, rate_text, block_text, copies_text;
    run_command->add_option("--module", module_text, "index of the module in the library (default 0)")
        ->check(notAnOption());
    run_command->add_option("--sample-rate", rate_text, "sample rate sent to the audio side (default 44100)")
        ->check(notAnOption());
    run_command->add_option("--block-size", block_text, "block size sent to the audio side (default 1024)")
        ->check(notAnOption());
    run_command
        ->add_option("--copies", copies_text,
                     "copies of the last pin the host holds when it carries IO_REPEAT_LAST (default 0)")
        ->check(notAnOption());
    run_command->add_option("--trace", o.trace_file, "also write every call as JSON Lines to this file")
        ->check(notAnOption());
    run_command->add_flag("--quiet", o.quiet, "start with the trace off (the script may turn it on)");
    CLI::Option *golden_option =
        run_command
            ->add_option("--golden", o.golden_file,
                         "compare every call with this golden trace; status 1 and the first difference if they differ")
            ->check(notAnOption());
    run_command->add_flag("--golden-update", o.golden_update, "write the --golden file from this session instead")
        ->needs(golden_option);
    bool memcheck = false;
    run_command->add_flag("--memcheck", memcheck,
                          "run the session under valgrind's memcheck: every heap fault of the module shows "
                          "(status 10); Linux, a build without AddressSanitizer");
    // The fuzzer's child that runs many sessions in a row; not for people, so not listed.
    SessionsOptions sessions;
    std::string sessions_module, sessions_timeout;
    CLI::App *sessions_command = app.add_subcommand("__sessions", "")->group("");
    sessions_command->add_option("LIB", sessions.library)->required()->check(notEmpty());
    sessions_command->add_option("--module", sessions_module)->check(notAnOption());
    sessions_command->add_option("--timeout", sessions_timeout)->check(notAnOption());
    validate::ValidateCommands validate_commands(app);
    fuzz::FuzzCommands fuzz_commands(app);
    RenderCommand render_command(app);
    BenchCommand bench_command(app);
    ResponseCommand response_command(app);
    run_command->footer(scriptCommandList() +
                        "Exit status: 0 ok, 1 an expect failed or the golden trace differs, 2 usage or script\n"
                        "error, 3 the library cannot be loaded or has no such module, 4 the module broke a rule\n"
                        "of the protocol, 5 out of memory, 6 an output could not be written, 7 internal error,\n"
                        "8 the module crashed, 9 the module called abort(), 10 memcheck found a memory error\n"
                        "(--memcheck).");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    if (run_command->parsed()) {
        std::string problem;
        if (!module_text.empty()) {
            problem = intSetting("--module", module_text, 0, INT32_MAX, o.settings.module);
        }
        if (problem.empty() && !rate_text.empty()) {
            problem = positiveFloatSetting("--sample-rate", rate_text, o.settings.sample_rate);
        }
        if (problem.empty() && !block_text.empty()) {
            problem = intSetting("--block-size", block_text, 1, INT32_MAX, o.settings.block_size);
        }
        if (problem.empty() && !copies_text.empty()) {
            problem = intSetting("--copies", copies_text, 0, Session::kCopyLimit, o.settings.copies);
        }
        if (!problem.empty()) {
            err << "modhost: " << displayText(problem) << '\n';
            return kExitUsage;
        }
        if (memcheck) {
            return runUnderMemcheck(argc, argv, o, in, out, err, interactive);
        }
    }
    if (sessions_command->parsed()) {
        std::string problem;
        if (!sessions_module.empty()) {
            problem = intSetting("--module", sessions_module, 0, INT32_MAX, sessions.module);
        }
        if (problem.empty() && !sessions_timeout.empty()) {
            float seconds = 0.0f;
            problem = positiveFloatSetting("--timeout", sessions_timeout, seconds);
            sessions.timeout_seconds = seconds;
        }
        if (!problem.empty()) {
            err << "modhost: " << displayText(problem) << '\n';
            return kExitUsage;
        }
    }
    try {
        if (sessions_command->parsed()) {
            return runSessions(sessions, in, out, err);
        }
        if (validate_commands.parsed()) {
            return validate_commands.run(out, err);
        }
        if (fuzz_commands.parsed()) {
            return fuzz_commands.run(out, err);
        }
        if (new_command->parsed()) {
            return newModule(new_name, new_dir, out, err);
        }
        if (render_command.parsed()) {
            return render_command.run(in, out, err);
        }
        if (bench_command.parsed()) {
            return bench_command.run(in, out, err);
        }
        if (response_command.parsed()) {
            return response_command.run(in, out, err);
        }
        if (info_command->parsed()) {
            const int status = info(info_library, out, err);
            out.flush();
            if (!out) {
                err << "modhost: cannot write to standard output\n";
                return kExitOutput;
            }
            return status;
        }
        PromptMaker make_prompt;
        if (interactive) {
            // The terminal's own prompt edits lines; streams given by a caller get the plain one.
            make_prompt = [&](std::vector<std::string> names) {
                return &in == &std::cin ? makePrompt(std::move(names), out) : makePlainPrompt(in, out);
            };
        }
        return run(o, in, out, err, make_prompt);
    } catch (const std::bad_alloc &) {
        err << "modhost: out of memory: modhost could not get the memory it needed and stopped\n";
        return kExitOutOfMemory;
    }
}

} // namespace modhost
