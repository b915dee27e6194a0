/*
 * Turns the options of a bench into a run and an exit status. The files are checked before a
 * module is opened, then the first module and, with a second library, the second are opened with
 * the same settings and script. Their measured cells and the overall ratio go into one summary,
 * from which the exit status, the printed table and the JSON report are all derived. Both modules
 * are finished before the table and report are written.
 */
#include "commands/BenchCommand.h"

#include "commands/CommandFiles.h"

#include "commands/BenchReport.h"
#include "commands/BenchRun.h"
#include "commands/ExitStatus.h"
#include "commands/MeasuredModule.h"
#include "script/Numbers.h"
#include "trace/TraceFormat.h"

#include <ostream>

namespace modhost {

namespace {

const std::vector<int32_t> kDefaultBlocks = {16, 64, 256, 1024, 4096};

} // namespace

int bench(const BenchOptions &o, std::istream &in, std::ostream &out, std::ostream &err) {
    auto fail = [&](int status, const std::string &problem) {
        err << "modhost: " << displayText(problem) << '\n';
        return status;
    };
    if (const FilesProblem files = checkCommandFiles({{"the module library", o.library},
                                                      {"the module library of --against", o.against},
                                                      {"the script", o.script}},
                                                     {{"the report", o.json_file, true}});
        files.status != 0) {
        return fail(files.status, files.message);
    }
    // The script is handed to open once for each module, and standard input could be read only by
    // the first.
    if (!o.against.empty() && o.script == "-") {
        return fail(kExitUsage, "--against runs the script in both modules: give it as a file, not on standard input");
    }
    int status = kExitOk;
    const std::unique_ptr<MeasuredModule> a =
        MeasuredModule::open(o.library, o.settings, o.script, in, out, err, status);
    if (!a) {
        return status;
    }
    std::unique_ptr<MeasuredModule> b;
    if (!o.against.empty()) {
        // Only the module index differs in this copy, so both modules are measured at the same
        // sample rate.
        SessionSettings settings = o.settings;
        settings.module = o.against_module;
        b = MeasuredModule::open(o.against, settings, o.script, in, out, err, status);
        if (!b) {
            // The first module is already open here, so it is finished with the status that
            // opening the second one set.
            return a->finish(status, err);
        }
    }
    BenchPlan plan;
    plan.blocks = o.blocks.empty() ? kDefaultBlocks : o.blocks;
    plan.seconds = o.seconds;
    plan.rate = o.settings.sample_rate;

    BenchSummary summary;
    summary.a = {o.library, o.settings.module, a->name()};
    if (b) {
        summary.b = BenchSubjectName{o.against, o.against_module, b->name()};
    }
    summary.rate = plan.rate;
    summary.cells = runBench(plan, *a, b.get());
    summary.ratio = overallRatio(summary.cells);

    status = subnormalArithmetic(summary) ? kExitExpectFailed : kExitOk;
    status = a->finish(status, err);
    if (b) {
        const int b_status = b->finish(status, err);
        // The higher status wins: 1 for subnormal numbers and 4 for a broken protocol rule give 4.
        status = std::max(status, b_status);
    }
    std::ostream &text = tableStream(o.json_file, out, err);
    writeBenchText(summary, text);
    // Flushing first makes a failed write of buffered text show in the stream's state. The output
    // status then replaces whatever the modules earned, and the JSON report is not written.
    text.flush();
    if (!text) {
        return kExitOutput;
    }
    if (std::string problem; !o.json_file.empty() && !writeReport(o.json_file, benchJson(summary), out, problem)) {
        return fail(kExitOutput, problem);
    }
    return status;
}

} // namespace modhost
