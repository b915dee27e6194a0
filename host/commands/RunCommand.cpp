#include "commands/RunCommand.h"

#include "commands/ExitStatus.h"
#include "commands/FileSignal.h"
#include "library/ModuleLibrary.h"
#include "platform/FileRoles.h"
#include "platform/Interrupt.h"
#include "probes/HeapCheck.h"
#include "script/Script.h"
#include "script/StreamLineSource.h"
#include "trace/GoldenTrace.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"

#include <optional>
#include <ostream>
#include <utility>

namespace modhost {

namespace {

// The session's outputs (the trace file, a golden trace being written) may be neither one of its
// inputs, which would be emptied before it is read, nor each other; and they are files: "-" is
// never taken as one of that name (standard output carries the text trace, standard input the
// script).
std::string outputClash(const RunOptions &o) {
    if (o.trace_file == "-") {
        return "the trace file is written to a file, not to standard output (where the trace is shown): give its "
               "name for '-' (./- for a file named -)";
    }
    if (o.golden_file == "-") {
        return "the golden trace is a file, not standard input or output: give its name for '-' (./- for a file "
               "named -)";
    }
    FileRoles roles;
    roles.addInput("the module library", o.library);
    if (o.script.empty() || o.script == "-") {
        roles.addStandardInput("the session's script");
    } else {
        roles.addInput("the session's script", o.script);
    }
    if (!o.golden_file.empty() && !o.golden_update) {
        roles.addInput("the golden trace", o.golden_file);
    }
    std::string clash;
    if (o.golden_update) {
        clash = roles.addOutput("the golden trace", o.golden_file);
    }
    if (clash.empty() && !o.trace_file.empty()) {
        clash = roles.addOutput("the trace file", o.trace_file);
    }
    return clash;
}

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

} // namespace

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

namespace {

int fail(std::ostream &err, int status, const std::string &problem) {
    err << "modhost: " << displayText(problem) << '\n';
    return status;
}

// The session itself, on a library loaded, its status in `status`; answers the status that ends
// the run at once when the session cannot start, else nothing. No lines: the prompt's.
std::optional<int> runSession(const RunOptions &o, ModuleLibrary &library, CallTrace &trace, TraceOutput &output,
                              std::unique_ptr<LineSource> lines, int &status, std::ostream &out, std::ostream &err,
                              const PromptMaker &make_prompt) {
    const bool from_stdin = o.script.empty() || o.script == "-";
    Session session(library, trace, o.settings);
    try {
        session.start();
    } catch (const SessionError &e) {
        return fail(err, kExitLoad, e.what());
    }
    // At the prompt, Ctrl-C during a command ends the session cleanly: instances closed.
    std::optional<InterruptCatcher> catcher;
    if (!lines) {
        catcher.emplace();
        std::vector<std::string> names;
        for (const PinDescription &p : session.pins()) {
            names.push_back(p.name);
        }
        lines = make_prompt(std::move(names));
        out << "modhost: the trace of calls is off; type 'trace on' to see every call\n";
    }
    Script script(session, out, err, [&](bool on) { output.show(on); });
    script.setFileSignalMaker(makeFileSignal);
    script.setTwinMaker([&library](CallTrace &twin_trace, const SessionSettings &settings) {
        auto twin = std::make_unique<Session>(library, twin_trace, settings);
        twin->start();
        return twin;
    });
    OutputWatch watched(*lines, output, out);
    status = script.run(watched, from_stdin ? "<stdin>" : o.script);
    if (output.failed() || !out) {
        status = kExitOutput;
    }
    session.finish();
    status = sessionStatus(session, status, err);
    return std::nullopt;
}

// The golden trace's verdict on a session that ended with `status`.
int goldenStatus(GoldenTrace &golden, int status, std::ostream &err) {
    const GoldenTrace::Outcome outcome = golden.finish();
    if (outcome == GoldenTrace::Outcome::Failed) {
        err << "modhost: " << displayText(golden.problem()) << '\n';
        return golden.updating() ? kExitOutput : kExitUsage;
    }
    if (outcome == GoldenTrace::Outcome::Differs) {
        err << "modhost: " << golden.difference() << '\n'; // its lines are escaped already
        return status == kExitOk ? kExitExpectFailed : status;
    }
    return status;
}

} // namespace

int run(const RunOptions &o, std::istream &in, std::ostream &out, std::ostream &err, const PromptMaker &make_prompt) {
    if (const std::string clash = outputClash(o); !clash.empty()) {
        return fail(err, kExitUsage, clash);
    }
    const bool from_stdin = o.script.empty() || o.script == "-";
    const bool prompting = from_stdin && make_prompt;
    std::unique_ptr<LineSource> lines;
    std::string problem;
    if (!prompting) {
        lines = openScript(from_stdin ? "-" : o.script, in, problem);
        if (!lines) {
            return fail(err, kExitUsage, problem);
        }
    }
    // A golden trace to compare with is an input: read before the library loads.
    std::optional<GoldenTrace> golden;
    if (!o.golden_file.empty()) {
        golden.emplace(o.golden_file, o.golden_update);
        if (!golden->updating() && !golden->open()) {
            return fail(err, kExitUsage, golden->problem());
        }
    }
    CallTrace trace;
    // At a prompt the start-up calls would bury it: the trace starts off there (`trace on`).
    TraceOutput output(trace, out, !o.quiet && !prompting);
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(o.library, trace, problem);
    if (!library) {
        return fail(err, kExitLoad, problem);
    }
    // Only now, with every input read or open, is the trace file created.
    if (!o.trace_file.empty() && !output.openFile(o.trace_file)) {
        return fail(err, kExitOutput, output.problem());
    }
    if (golden && golden->updating() && !golden->open()) {
        return fail(err, kExitOutput, golden->problem());
    }
    if (golden) {
        output.setSink(*golden);
    }
    int status = kExitOk;
    if (const std::optional<int> ended =
            runSession(o, *library, trace, output, std::move(lines), status, out, err, make_prompt)) {
        return *ended;
    }
    if (!heapsHoldTogether()) {
        err << kHeapBrokenMessage << ": the heap no longer validates at the end of the session\n";
        return kExitModuleCrash;
    }
    if (!output.finish()) {
        return fail(err, kExitOutput, output.problem());
    }
    return golden ? goldenStatus(*golden, status, err) : status;
}

} // namespace modhost
