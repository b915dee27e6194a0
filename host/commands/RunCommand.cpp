#include "commands/RunCommand.h"

#include "commands/ExitStatus.h"
#include "commands/FileSignal.h"
#include "library/ModuleLibrary.h"
#include "platform/FileRoles.h"
#include "platform/HeapCheck.h"
#include "platform/Interrupt.h"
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
// inputs, which would be emptied before it is read, nor each other.
std::string outputClash(const RunOptions &o) {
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

int run(const RunOptions &o, std::istream &in, std::ostream &out, std::ostream &err, const PromptMaker &make_prompt) {
    if (const std::string clash = outputClash(o); !clash.empty()) {
        err << "modhost: " << displayText(clash) << '\n';
        return kExitUsage;
    }
    const bool from_stdin = o.script.empty() || o.script == "-";
    const bool prompting = from_stdin && make_prompt;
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
            lines = make_prompt(std::move(names));
            out << "modhost: the trace of calls is off; type 'trace on' to see every call\n";
        }
        Script script(session, out, err, [&](bool on) { output.show(on); });
        script.setFileSignalMaker(makeFileSignal);
        script.setTwinMaker([&library](CallTrace &twin_trace, const SessionSettings &settings) {
            auto twin = std::make_unique<Session>(*library, twin_trace, settings);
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
    }
    if (!heapsHoldTogether()) {
        err << kHeapBrokenMessage << ": the heap no longer validates at the end of the session\n";
        return kExitModuleCrash;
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

} // namespace modhost
