#include "commands/RenderCommand.h"

#include "commands/CommandFiles.h"
#include "commands/ExitStatus.h"
#include "commands/FileSignal.h"
#include "commands/OptionChecks.h"
#include "commands/RenderBlocks.h"
#include "commands/RenderCompare.h"
#include "commands/RunCommand.h"
#include "instance/AudioEngine.h"
#include "library/ModuleLibrary.h"
#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/FileRoles.h"
#include "platform/ProgressBar.h"
#include "platform/SignalPlot.h"
#include "platform/SoundFileChunks.h"
#include "platform/TemporaryFile.h"
#include "script/Numbers.h"
#include "script/Script.h"
#include "script/ScriptCommands.h"
#include "script/StreamLineSource.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace modhost {

namespace {

constexpr int kPlotColumns = 1200;
// The rates a WAV file holds that a 32-bit float (the rate the module is told) holds exactly.
constexpr float kMostFileRate = 16777216.0f;

bool fileRate(float rate) { return rate >= 1.0f && rate <= kMostFileRate && std::floor(rate) == rate; }

std::string fileRates() {
    return "a whole number of Hz from 1 to " + std::to_string(static_cast<int64_t>(kMostFileRate));
}

struct RenderPlan {
    std::string module; // its name
    std::vector<int32_t> inputs, outputs;
    float rate = 0.0f;
    int32_t block = 0;
};

// After the script: what the render runs, as the session stands now (the script may have set
// the rate, the block size or made the instances again).
std::string planRender(Session &session, RenderBlocks &blocks, RenderPlan &plan) {
    if (!session.audio().alive()) {
        return "the audio-side instance is closed: there is nothing to render";
    }
    AudioEngine &engine = session.engine();
    plan.inputs = engine.sampleInputs();
    plan.outputs = engine.sampleOutputs();
    if (plan.outputs.empty()) {
        return "module " + std::to_string(session.settings().module) + " (" + session.module().name +
               ") has no sample output: there is nothing to render";
    }
    // An instance made again has lost the file's feeds; feeds the script set stay.
    blocks.feedInputs(engine, true);
    plan.module = session.module().name;
    plan.rate = session.settings().sample_rate;
    plan.block = session.audio().blockFrames();
    if (!fileRate(plan.rate)) {
        return "the script set the rate to " + floatText(plan.rate) + " Hz; OUT, a WAV file, needs " + fileRates();
    }
    return {};
}

// --compare REF (without --compare-update): a sound file to read.
std::string referenceProblem(const RenderOptions &o) {
    std::string problem;
    if (!o.compare_update && !SoundFileReader::open(o.compare_file, problem)) {
        return problem;
    }
    return {};
}

} // namespace

int render(const RenderOptions &o, std::istream &in, std::ostream &out, std::ostream &err) {
    auto fail = [&](int status, const std::string &problem) {
        err << "modhost: " << displayText(problem) << '\n';
        return status;
    };
    if (!o.plot_file.empty() && !signalPlotsAvailable()) {
        return fail(kExitUsage,
                    "--plot: this modhost was built without stb's PNG writer (libstb-dev) and draws no plot");
    }
    // The reference of --compare is read, or with --compare-update written like OUT.
    const std::string no_file;
    const std::string &reference_read = o.compare_update ? no_file : o.compare_file;
    const std::string &reference_written = o.compare_update ? o.compare_file : no_file;
    if (const FilesProblem files = checkCommandFiles(
            {{"the module library", o.library},
             {"the input file", o.in_file},
             {"the script", o.script},
             {"the reference", reference_read}},
            {{"the output file", o.out_file}, {"the plot", o.plot_file}, {"the reference", reference_written}});
        files.status != 0) {
        return fail(files.status, files.message);
    }

    std::string problem;
    if (!o.compare_file.empty()) {
        problem = referenceProblem(o);
        if (!problem.empty()) {
            return fail(kExitUsage, problem);
        }
    }
    const std::unique_ptr<SoundFileReader> reader = SoundFileReader::open(o.in_file, problem);
    if (!reader) {
        return fail(kExitUsage, problem);
    }
    std::unique_ptr<LineSource> lines;
    if (!o.script.empty()) {
        lines = openScript(o.script, in, problem);
        if (!lines) {
            return fail(kExitUsage, problem);
        }
    }

    CallTrace trace;
    // The calls are many and shown only when the script says `trace on`.
    TraceOutput output(trace, out, false);
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(o.library, trace, problem);
    if (!library) {
        return fail(kExitLoad, problem);
    }

    SessionSettings settings = o.settings;
    if (!o.rate_given) {
        settings.sample_rate = static_cast<float>(reader->sampleRate());
    }
    RenderBlocks blocks(reader->channels(), o.in_file);
    int status = kExitOk;
    std::unique_ptr<SoundFileWriter> writer;
    RenderPlan plan;
    std::optional<SignalEnvelope> in_plot, out_plot;
    SignalMarks marks(reader->frames(), kPlotColumns);
    {
        Session session(*library, trace, settings);
        try {
            session.start();
        } catch (const SessionError &e) {
            return fail(kExitLoad, e.what());
        }
        AudioEngine &engine = session.engine();
        blocks.feedInputs(engine);

        Script script(session, out, err, [&](bool on) { output.show(on); });
        script.setFileSignalMaker(makeFileSignal);
        refuseInARender(script);
        if (!o.plot_file.empty()) {
            script.onDeferredRun([&](uint64_t sample) { marks.mark(sample); });
        }
        if (lines) {
            status = script.run(*lines, o.script);
        }
        if (status == kExitUsage) {
            session.finish();
            return sessionStatus(session, status, err);
        }
        if (problem = planRender(session, blocks, plan); !problem.empty()) {
            session.finish();
            sessionStatus(session, status, err);
            return fail(kExitUsage, problem);
        }
        if (reader->channels() > 1 && static_cast<std::size_t>(reader->channels()) > plan.inputs.size()) {
            err << "modhost: note: " << displayText(o.in_file) << " has " << reader->channels()
                << " channels and the module " << plan.inputs.size()
                << " sample inputs; the channels past them are left out\n";
        }
        // Only `at` commands are left, and none of them shows or expects a signal.
        engine.setMeasuring(false);
        writer = SoundFileWriter::create(o.out_file, static_cast<int>(plan.outputs.size()), static_cast<int>(plan.rate),
                                         o.format, problem);
        if (!writer) {
            session.finish();
            sessionStatus(session, status, err);
            return fail(kExitOutput, problem);
        }
        if (!o.plot_file.empty()) {
            in_plot.emplace("input " + o.in_file, reader->channels(), reader->frames(), kPlotColumns);
            out_plot.emplace("output " + o.out_file, static_cast<int>(plan.outputs.size()), reader->frames(),
                             kPlotColumns);
        }

        // SIGINT, SIGTERM, SIGHUP (Windows: the console's events) stop the render between two
        // blocks; a second one ends modhost at once, the module in a call or not. Either way the
        // temporary file of OUT goes.
        endChildrenOnInterrupt();
        ProgressBar progress("render", reader->frames(), o.progress ? stderr : nullptr);
        const int64_t total = reader->frames();
        ChunkedSoundReader chunks_in(*reader);
        ChunkedSoundWriter chunks_out(*writer);
        for (int64_t done = 0; done < total;) {
            if (const int signal = interruption(); signal != 0) {
                progress.finish();
                session.finish(); // OUT's temporary file goes with the writer
                sessionStatus(session, status, err);
                return fail(kExitInterrupted,
                            "interrupted (signal " + std::to_string(signal) + "): " + o.out_file + " is not written");
            }
            const int32_t frames = static_cast<int32_t>(std::min<int64_t>(total - done, session.audio().blockFrames()));
            const float *samples = chunks_in.next(frames, problem);
            if (!samples) {
                session.finish();
                sessionStatus(session, status, err);
                return fail(kExitUsage, problem);
            }
            blocks.take(done, frames, samples);
            float *drained = chunks_out.next(frames, problem);
            if (drained) {
                blocks.run(engine, frames, drained);
            }
            if (!drained || (done + frames == total && !chunks_out.flush(problem))) {
                session.finish();
                sessionStatus(session, status, err);
                return fail(kExitOutput, problem);
            }
            if (in_plot) {
                in_plot->add(samples, frames);
                out_plot->add(drained, frames);
            }
            done += frames;
            progress.update(done);
        }
        progress.finish();
        // The `at` commands were reported as they ran; an error among them fails the render.
        if (script.deferredResult() == Script::Result::Error) {
            status = kExitUsage;
        } else if (script.deferredResult() == Script::Result::ExpectFailed && status == kExitOk) {
            status = kExitExpectFailed;
        }
        if (engine.actionsPending() > 0) {
            err << "modhost: note: " << engine.actionsPending()
                << " `at` command(s) of the script lie past the input's end and did not run\n";
        }
        session.finish();
        status = sessionStatus(session, status, err);
    }
    if (!output.finish()) {
        return fail(kExitOutput, output.problem());
    }
    if (status != kExitOk && status != kExitExpectFailed) {
        return fail(status, o.out_file + " is not written");
    }
    // A signal after the last block still ends the render as one during it does.
    if (const int signal = interruption(); signal != 0) {
        writer.reset();
        return fail(kExitInterrupted,
                    "interrupted (signal " + std::to_string(signal) + "): " + o.out_file + " is not written");
    }
    if (writer->replacedNotANumber() > 0) {
        err << "modhost: note: " << writer->replacedNotANumber()
            << " sample(s) of the module's output were NaN (the first "
            << "at frame " << writer->firstNotANumber() << "); " << sampleFormatName(o.format)
            << " holds no NaN, so OUT has 0 there\n";
    }
    if (!writer->commit(problem, o.sync)) {
        return fail(kExitOutput, problem);
    }
    SoundComparison comparison;
    std::optional<SignalEnvelope> difference;
    if (!o.compare_file.empty() && o.compare_update) {
        if (!updateReference(o.out_file, o.compare_file, problem)) {
            return fail(kExitOutput, problem);
        }
    } else if (!o.compare_file.empty() &&
               !compareSoundFiles(o.out_file, o.compare_file, o.tolerance, in_plot ? &difference : nullptr,
                                  kPlotColumns, comparison, problem)) {
        return fail(kExitUsage, problem);
    }
    if (in_plot) {
        std::vector<const SignalEnvelope *> plotted = {&*in_plot, &*out_plot};
        if (difference) {
            difference->scaleToPeak();
            plotted.push_back(&*difference);
        }
        if (!drawSignalPlot(o.plot_file, plotted, plan.rate, marks.columns(), problem)) {
            return fail(kExitOutput, problem);
        }
    }
    out << "modhost render: " << reader->frames() << " frames of " << reader->channels() << " channel"
        << (reader->channels() == 1 ? "" : "s") << " (" << reader->formatText() << ") at " << floatText(plan.rate)
        << " Hz through " << displayText(plan.module) << " in blocks of " << plan.block << ": "
        << displayText(o.out_file) << ", " << plan.outputs.size() << " channel" << (plan.outputs.size() == 1 ? "" : "s")
        << " (" << sampleFormatName(o.format) << ")\n";
    if (!o.compare_file.empty() && o.compare_update) {
        out << "modhost render: " << displayText(o.compare_file) << " written from " << displayText(o.out_file) << '\n';
    } else if (!o.compare_file.empty()) {
        reportComparison(comparison, o.out_file, o.compare_file, o.tolerance, out);
        if (comparison.failed() && status == kExitOk) {
            status = kExitExpectFailed;
        }
    }
    out.flush();
    if (!out) {
        return kExitOutput;
    }
    return status;
}

struct RenderCommand::Texts {
    std::string module, rate, block, format, copies, tolerance;
};

RenderCommand::RenderCommand(CLI::App &app) : m_texts(std::make_unique<Texts>()) {
    m_command = app.add_subcommand("render", "Render a sound file (WAV) through a module into another");
    m_command->add_option("LIB", m_options.library, "the module library")->required()->check(notEmpty());
    m_command->add_option("--in", m_options.in_file, "the input sound file; its channels feed the sample inputs")
        ->required()
        ->check(notEmpty());
    m_command->add_option("--out", m_options.out_file, "the WAV file the sample outputs are written to")
        ->required()
        ->check(notEmpty());
    m_command
        ->add_option("--script", m_options.script,
                     "session commands run before the first block; `at SAMPLE COMMAND` when processing reaches SAMPLE")
        ->check(notEmpty());
    m_command->add_option("--block", m_texts->block, "frames a block (default 1024, up to 16384)")->check(notEmpty());
    m_command->add_option("--rate", m_texts->rate, "sample rate (default: the input file's)")->check(notEmpty());
    m_command->add_option("--module", m_texts->module, "index of the module in the library (default 0)")
        ->check(notEmpty());
    m_command
        ->add_option("--copies", m_texts->copies,
                     "copies of the last pin the host holds when it carries IO_REPEAT_LAST (default 0); "
                     "sample copies are rendered like any pin")
        ->check(notEmpty());
    m_command->add_option("--format", m_texts->format, "samples of OUT: float32 (default), int16, int24, int32")
        ->check(notEmpty());
    m_command->add_option("--plot", m_options.plot_file, "also draw the input and output signals into this PNG file")
        ->check(notEmpty());
    CLI::Option *compare =
        m_command
            ->add_option("--compare", m_options.compare_file,
                         "compare OUT with this reference file sample for sample; status 1 when they differ")
            ->check(notEmpty());
    m_command->add_option("--tolerance", m_texts->tolerance, "the difference --compare lets pass (default 0: exact)")
        ->check(notEmpty())
        ->needs(compare);
    m_command->add_flag("--compare-update", m_options.compare_update, "write the --compare file from OUT instead")
        ->needs(compare);
    m_command->add_flag(
        "--sync", m_options.sync,
        "have OUT's bytes reach the disk before it takes its name (a power cut then leaves the old OUT or the new)");
    m_command->footer("Exit status: 0 ok, 1 an expect of the script failed or OUT differs from the --compare\n"
                      "reference, 2 usage or an input that cannot be read, 3 the library cannot be loaded, 4 the\n"
                      "module broke a rule of the protocol (OUT not written), 5 out of memory, 6 OUT, the plot or\n"
                      "the reference (--compare-update) could not be written, 8 the module crashed, 9 it called\n"
                      "abort(), 130 interrupted (OUT not written).");
}

RenderCommand::~RenderCommand() = default;

bool RenderCommand::parsed() const { return m_command->parsed(); }

int RenderCommand::run(std::istream &in, std::ostream &out, std::ostream &err) {
    std::string problem;
    RenderOptions o = m_options;
    if (!m_texts->module.empty()) {
        problem = intSetting("--module", m_texts->module, 0, INT32_MAX, o.settings.module);
    }
    if (problem.empty() && !m_texts->block.empty()) {
        problem = intSetting("--block", m_texts->block, 1, AudioInstance::kMaxBlockFrames, o.settings.block_size);
    }
    if (problem.empty() && !m_texts->rate.empty()) {
        // OUT is a WAV file: its rate is a whole number of Hz, and the module is told it exactly.
        int32_t rate = 0;
        problem = intSetting("--rate", m_texts->rate, 1, static_cast<int32_t>(kMostFileRate), rate);
        o.settings.sample_rate = static_cast<float>(rate);
        o.rate_given = true;
    }
    if (problem.empty() && !m_texts->copies.empty()) {
        problem = intSetting("--copies", m_texts->copies, 0, Session::kCopyLimit, o.settings.copies);
    }
    if (problem.empty() && !m_texts->tolerance.empty()) {
        problem = nonNegativeFloatSetting("--tolerance", m_texts->tolerance, o.tolerance);
    }
    if (problem.empty() && !m_texts->format.empty() && !parseSampleFormat(m_texts->format, o.format)) {
        problem = "--format takes float32, int16, int24 or int32, not '" + m_texts->format + "'";
    }
    if (!problem.empty()) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitUsage;
    }
    return render(o, in, out, err);
}

} // namespace modhost
