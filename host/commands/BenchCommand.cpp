#include "commands/BenchCommand.h"

#include "commands/CommandFiles.h"

#include "commands/BenchReport.h"
#include "commands/BenchRun.h"
#include "commands/ExitStatus.h"
#include "commands/MeasuredModule.h"
#include "commands/OptionChecks.h"
#include "platform/AtomicFile.h"
#include "script/Numbers.h"
#include "trace/TraceFormat.h"

#include <CLI/CLI.hpp>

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
                                                     {{"the report", o.json_file}});
        files.status != 0) {
        return fail(files.status, files.message);
    }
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
        SessionSettings settings = o.settings;
        settings.module = o.against_module;
        b = MeasuredModule::open(o.against, settings, o.script, in, out, err, status);
        if (!b) {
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
        status = std::max(status, b_status);
    }
    writeBenchText(summary, out);
    out.flush();
    if (!out) {
        return kExitOutput;
    }
    if (!o.json_file.empty()) {
        std::string problem;
        if (!writeFileAtomically(o.json_file, benchJson(summary), problem)) {
            return fail(kExitOutput, problem);
        }
    }
    return status;
}

struct BenchCommand::Texts {
    std::string module, rate, seconds, against_module;
    std::vector<std::string> blocks;
};

BenchCommand::BenchCommand(CLI::App &app) : m_texts(std::make_unique<Texts>()) {
    m_command = app.add_subcommand("bench", "Time a module's process calls, and find arithmetic on subnormal numbers");
    m_command->add_option("LIB", m_options.library, "the module library")->required()->check(notEmpty());
    m_command->add_option("--module", m_texts->module, "index of the module in the library (default 0)")
        ->check(notAnOption());
    m_command->add_option("--script", m_options.script, "session commands run first (pin values)")
        ->check(notAnOption());
    m_command->add_option("--rate", m_texts->rate, "sample rate (default 44100)")->check(notAnOption());
    m_command
        ->add_option("--block", m_texts->blocks, "a block size to time; again for more (default 16 64 256 1024 4096)")
        ->check(notAnOption())
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    m_command->add_option("--seconds", m_texts->seconds, "time for all the repetitions together (default 5)")
        ->check(notAnOption());
    CLI::Option *against =
        m_command
            ->add_option("--against", m_options.against, "a second module library, timed in alternation with the first")
            ->check(notAnOption());
    m_command->add_option("--against-module", m_texts->against_module, "index of the module in LIB2 (default 0)")
        ->check(notAnOption())
        ->needs(against);
    m_command->add_option("--json", m_options.json_file, "also write the figures as JSON to this file")
        ->check(notAnOption());
    m_command->footer("Exit status: 0 ok, 1 a module computed on subnormal numbers, 2 usage, 3 a library cannot\n"
                      "be loaded, 4 a module broke a rule of the protocol, 5 out of memory, 6 the report could\n"
                      "not be written.");
}

BenchCommand::~BenchCommand() = default;

bool BenchCommand::parsed() const { return m_command->parsed(); }

int BenchCommand::run(std::istream &in, std::ostream &out, std::ostream &err) {
    std::string problem;
    BenchOptions o = m_options;
    if (!m_texts->module.empty()) {
        problem = intSetting("--module", m_texts->module, 0, INT32_MAX, o.settings.module);
    }
    if (problem.empty() && !m_texts->against_module.empty()) {
        problem = intSetting("--against-module", m_texts->against_module, 0, INT32_MAX, o.against_module);
    }
    if (problem.empty() && !m_texts->rate.empty()) {
        problem = positiveFloatSetting("--rate", m_texts->rate, o.settings.sample_rate);
    }
    for (const std::string &text : m_texts->blocks) {
        int32_t block = 0;
        if (problem.empty()) {
            problem = intSetting("--block", text, 1, AudioInstance::kMaxBlockFrames, block);
            o.blocks.push_back(block);
        }
    }
    if (problem.empty() && !m_texts->seconds.empty()) {
        float seconds = 0.0f;
        problem = positiveFloatSetting("--seconds", m_texts->seconds, seconds);
        o.seconds = seconds;
    }
    if (!problem.empty()) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitUsage;
    }
    return bench(o, in, out, err);
}

} // namespace modhost
