#include "ModhostCli.h"

#include "FileIdentity.h"
#include "GoldenTrace.h"
#include "Interrupt.h"
#include "ModuleLibrary.h"
#include "Numbers.h"
#include "Prompt.h"
#include "Script.h"
#include "Session.h"
#include "StreamLineSource.h"
#include "TraceFormat.h"
#include "TraceOutput.h"
#include "textstash_version.h"
#include "fuzz/FuzzCli.h"
#include "validate/ValidateCli.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

namespace modhost {

namespace {

std::string flagNames(int32_t flags) {
    static const std::pair<int32_t, const char *> names[] = {{IO_REPEAT_LAST, "IO_REPEAT_LAST"},
                                                             {IO_PRIVATE, "IO_PRIVATE"},
                                                             {IO_UI_COMMUNICATION, "IO_UI_COMMUNICATION"},
                                                             {IO_UI_ALSO_AUDIO, "IO_UI_ALSO_AUDIO"},
                                                             {IO_PATCH_STORE, "IO_PATCH_STORE"}};
    std::string out;
    int32_t rest = flags;
    for (const auto &[bit, name] : names) {
        if ((flags & bit) != 0) {
            out += (out.empty() ? "" : "|") + std::string(name);
            rest &= ~bit;
        }
    }
    if (rest != 0) {
        char extra[16];
        std::snprintf(extra, sizeof extra, "0x%x", static_cast<unsigned>(rest));
        out += (out.empty() ? "" : "|") + std::string(extra);
    }
    return out.empty() ? "none" : out;
}

int info(const std::string &path, std::ostream &out, std::ostream &err) {
    CallTrace trace;
    std::string problem;
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(path, trace, problem);
    if (!library) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitLoad;
    }
    const std::vector<ModuleInfo> modules = library->modules();
    out << "modhost " TEXTSTASH_VERSION "\n";
    out << "library " << path << ": " << modules.size() << (modules.size() == 1 ? " module\n" : " modules\n");
    for (const ModuleInfo &m : modules) {
        char words[96];
        std::snprintf(words, sizeof words, "word_a=0x%x word_b=0x%x common_word=0x%x", static_cast<unsigned>(m.word_a),
                      static_cast<unsigned>(m.word_b), static_cast<unsigned>(m.common_word));
        // Texts from the module are shown escaped: a control byte in a name must not drive the terminal.
        out << "module " << m.index << ": " << displayText(m.name, 200) << "\n  id: " << displayText(m.id, 200)
            << "\n  about: " << displayText(m.about, 200) << "\n  " << words << '\n';
        AudioInstance audio(trace, "audio");
        void *record = library->makeModule(m.index, SE_KIND_AUDIO, AudioInstance::callback(), audio.handle());
        if (record == nullptr) {
            out << "  pins: (the module made no audio-side instance)\n";
            continue;
        }
        audio.attach(static_cast<SEModuleRecord *>(record));
        const std::vector<PinDescription> pins = audio.describePins();
        out << "  pins: " << pins.size() << '\n';
        for (const PinDescription &p : pins) {
            out << "    " << p.index << ' ' << displayText(p.name, 200) << ' ' << (p.direction == DR_OUT ? "out" : "in")
                << ' ' << datatypeName(p.datatype) << ' ' << flagNames(p.flags) << '\n';
        }
        audio.close();
    }
    return kExitOk;
}

// The status of a session that ran: what the script answered, unless the module broke a rule of
// the protocol or the host itself failed, which outweigh an expect.
int sessionStatus(const Session &session, int script_status, std::ostream &err) {
    for (const std::string &fault : session.faults()) {
        err << "modhost: " << displayText(fault) << '\n';
    }
    for (const std::string &failure : session.hostFailures()) {
        err << "modhost: " << displayText(failure) << '\n';
    }
    if (!session.hostFailures().empty()) {
        return kExitOutOfMemory;
    }
    if (!session.faults().empty() && script_status != kExitUsage) {
        return kExitModuleFault;
    }
    return script_status;
}

struct RunOptions {
    std::string library;
    std::string script;
    std::string trace_file;
    std::string golden_file; // compared with the calls, or written from them with golden_update
    bool golden_update = false;
    SessionSettings settings;
    bool quiet = false;
};

// An output (the trace file, a golden trace being written) that is one of the session's inputs
// would be emptied before it is read. `golden` says that the output may not be the golden trace
// either: an input when it is compared, the other output when it is written.
std::string outputClashesWithInput(const RunOptions &o, const std::string &output, const std::string &what,
                                   bool golden) {
    const std::string named = what + " '" + output + "'";
    const std::string golden_clash = o.golden_update ? named + " is also the golden trace being written"
                                                     : named + " is the golden trace; modhost never writes its inputs";
    if (golden && output == o.golden_file) {
        return golden_clash; // caught before either exists
    }
    const std::optional<FileIdentity> file = identifyFile(output);
    if (!file) {
        return {}; // not there yet: it cannot be an input
    }
    if (file == identifyFile(o.library)) {
        return named + " is the module library; modhost never writes its inputs";
    }
    const std::optional<FileIdentity> script =
        o.script.empty() || o.script == "-" ? identifyStandardInput() : identifyFile(o.script);
    if (file == script) {
        return named + " is the session's script; modhost never writes its inputs";
    }
    if (golden && !o.golden_file.empty() && file == identifyFile(o.golden_file)) {
        return golden_clash;
    }
    return {};
}

// An option's value that looks like an option ("--trace --quiet") is a forgotten value, not a
// file called "--quiet". A lone "-" stays a value (standard input).
const CLI::Validator notAnOption(
    [](std::string &value) {
        return value.size() > 1 && value[0] == '-' && !std::isdigit(static_cast<unsigned char>(value[1])) &&
                       value[1] != '.'
                   ? "needs a value, not the option '" + value + "'"
                   : std::string();
    },
    "", "not an option");

// Ends the session's lines as soon as an output cannot be written: nothing more would be seen.
class OutputWatch : public LineSource {
  public:
    OutputWatch(LineSource &lines, const TraceOutput &output, const std::ostream &out)
        : m_lines(lines), m_output(output), m_out(out) {}
    Status next(std::string &line) override {
        return m_output.failed() || !m_out || interrupted() ? Status::End : m_lines.next(line);
    }
    std::string problem() const override { return m_lines.problem(); }
    bool interactive() const override { return m_lines.interactive(); }

  private:
    LineSource &m_lines;
    const TraceOutput &m_output;
    const std::ostream &m_out;
};

int run(const RunOptions &o, std::istream &in, std::ostream &out, std::ostream &err, bool interactive) {
    std::string clash;
    if (!o.trace_file.empty()) {
        clash = outputClashesWithInput(o, o.trace_file, "the trace file", true);
    }
    if (clash.empty() && o.golden_update) {
        clash = outputClashesWithInput(o, o.golden_file, "the golden trace", false);
    }
    if (!clash.empty()) {
        err << "modhost: " << displayText(clash) << '\n';
        return kExitUsage;
    }
    const bool from_stdin = o.script.empty() || o.script == "-";
    const bool prompting = from_stdin && interactive;
    std::unique_ptr<LineSource> lines;
    if (!prompting) {
        std::string problem;
        lines = openScript(from_stdin ? "-" : o.script, in, problem);
        if (!lines) {
            err << "modhost: " << displayText(problem) << '\n';
            return kExitUsage;
        }
    }

    // A golden trace to compare with is an input: read before the library loads.
    std::optional<GoldenTrace> golden;
    if (!o.golden_file.empty()) {
        golden.emplace(o.golden_file, o.golden_update);
        if (!golden->updating() && !golden->open()) {
            err << "modhost: " << displayText(golden->problem()) << '\n';
            return kExitUsage;
        }
    }
    CallTrace trace;
    // At a prompt the start-up calls would bury it: the trace starts off there (`trace on`).
    TraceOutput output(trace, out, !o.quiet && !prompting);

    std::string load_problem;
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(o.library, trace, load_problem);
    if (!library) {
        err << "modhost: " << displayText(load_problem) << '\n';
        return kExitLoad;
    }
    // Only now, with every input read or open, is the trace file created.
    if (!o.trace_file.empty() && !output.openFile(o.trace_file)) {
        err << "modhost: " << displayText(output.problem()) << '\n';
        return kExitOutput;
    }
    if (golden && golden->updating() && !golden->open()) {
        err << "modhost: " << displayText(golden->problem()) << '\n';
        return kExitOutput;
    }
    if (golden) {
        output.setSink(*golden);
    }
    int status = kExitOk;
    {
        Session session(*library, trace, o.settings);
        try {
            session.start();
        } catch (const SessionError &e) {
            err << "modhost: " << displayText(e.what()) << '\n';
            return kExitLoad;
        }
        // At the prompt, Ctrl-C during a command ends the session cleanly: instances closed.
        std::optional<InterruptCatcher> catcher;
        if (prompting) {
            catcher.emplace();
            std::vector<std::string> names;
            for (const PinDescription &p : session.pins()) {
                names.push_back(p.name);
            }
            // The terminal's own prompt edits lines; streams given by a caller get the plain one.
            lines = &in == &std::cin ? makePrompt(std::move(names), out) : makePlainPrompt(in, out);
            out << "modhost: the trace of calls is off; type 'trace on' to see every call\n";
        }
        Script script(session, out, err, [&](bool on) { output.show(on); });
        OutputWatch watched(*lines, output, out);
        status = script.run(watched, from_stdin ? "<stdin>" : o.script);
        if (output.failed() || !out) {
            status = kExitOutput;
        }
        session.finish();
        status = sessionStatus(session, status, err);
    }
    if (!output.finish()) {
        err << "modhost: " << displayText(output.problem()) << '\n';
        return kExitOutput;
    }
    const GoldenTrace::Outcome outcome = golden ? golden->finish() : GoldenTrace::Outcome::Same;
    if (outcome == GoldenTrace::Outcome::Failed) {
        err << "modhost: " << displayText(golden->problem()) << '\n';
        return golden->updating() ? kExitOutput : kExitUsage;
    }
    if (outcome == GoldenTrace::Outcome::Differs) {
        err << "modhost: " << golden->difference() << '\n'; // its lines are escaped already
        status = status == kExitOk ? kExitExpectFailed : status;
    }
    return status;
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
    info_command->add_option("LIB", info_library, "the module library")->required();

    RunOptions o;
    CLI::App *run_command = app.add_subcommand(
        "run", "Host a module and run a session from SCRIPT, standard input, or a prompt on a terminal");
    run_command->add_option("LIB", o.library, "the module library")->required();
    run_command->add_option("SCRIPT", o.script, "session commands, one a line (default: standard input)");
    // Numbers are read by modhost's own rules (decimal, 0x for hex; NaN and out-of-range values
    // refused), the same as in scripts.
    std::string module_text, rate_text, block_text;
    run_command->add_option("--module", module_text, "index of the module in the library (default 0)")
        ->check(notAnOption);
    run_command->add_option("--sample-rate", rate_text, "sample rate sent to the audio side (default 44100)")
        ->check(notAnOption);
    run_command->add_option("--block-size", block_text, "block size sent to the audio side (default 1024)")
        ->check(notAnOption);
    run_command->add_option("--trace", o.trace_file, "also write every call as JSON Lines to this file")
        ->check(notAnOption);
    run_command->add_flag("--quiet", o.quiet, "start with the trace off (the script may turn it on)");
    CLI::Option *golden_option =
        run_command
            ->add_option("--golden", o.golden_file,
                         "compare every call with this golden trace; status 1 and the first difference if they differ")
            ->check(notAnOption);
    run_command->add_flag("--golden-update", o.golden_update, "write the --golden file from this session instead")
        ->needs(golden_option);
    validate::ValidateCommands validate_commands(app);
    fuzz::FuzzCommands fuzz_commands(app);
    run_command->footer("Session commands: set PIN VALUE, pulse PIN, show [PIN], expect PIN VALUE, process N,\n"
                        "trace on|off, dispatch, event, answer, rate, block, close, reopen, help, quit (see help).\n"
                        "Exit status: 0 ok, 1 an expect failed or the golden trace differs, 2 usage or script\n"
                        "error, 3 the library cannot be loaded or has no such module, 4 the module broke a rule\n"
                        "of the protocol, 5 out of memory, 6 an output could not be written, 7 internal error.");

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
        if (!problem.empty()) {
            err << "modhost: " << displayText(problem) << '\n';
            return kExitUsage;
        }
    }
    try {
        if (validate_commands.parsed()) {
            return validate_commands.run(out, err);
        }
        if (fuzz_commands.parsed()) {
            return fuzz_commands.run(out, err);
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
        return run(o, in, out, err, interactive);
    } catch (const std::bad_alloc &) {
        err << "modhost: out of memory: modhost could not get the memory it needed and stopped\n";
        return kExitOutOfMemory;
    }
}

} // namespace modhost
