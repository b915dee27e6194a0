#include "commands/RenderCommand.h"

#include "commands/ExitStatus.h"
#include "commands/FileSignal.h"
#include "commands/OptionChecks.h"
#include "commands/RenderBlocks.h"
#include "commands/RenderCompare.h"
#include "commands/RunCommand.h"
#include "instance/AudioEngine.h"
#include "library/ModuleLibrary.h"
#include "platform/FileIdentity.h"
#include "platform/Interrupt.h"
#include "platform/ProgressBar.h"
#include "platform/SignalPlot.h"
#include "platform/SoundFileChunks.h"
#include "script/Numbers.h"
#include "script/Script.h"
#include "script/StreamLineSource.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

namespace modhost {

namespace {

constexpr int kPlotColumns = 1200;

// OUT, the plot: outputs, which must be none of the inputs, by any name or link, nor each other.
std::string outputClash(const RenderOptions &o, const std::string &output, const std::string &what) {
    const std::string named = what + " '" + output + "'";
    struct Input {
        const std::string &path;
        const char *what;
    };
    const Input inputs[] = {{o.library, "the module library"}, {o.in_file, "the input file"}, {o.script, "the script"}};
    const std::optional<FileIdentity> file = identifyFile(output);
    for (const Input &i : inputs) {
        if (i.path.empty()) {
            continue;
        }
        if (i.path == output || (file && file == identifyFile(i.path))) {
            return named + " is " + i.what + "; modhost never writes its inputs";
        }
    }
    return {};
}

// --compare REF: a file to read, which the render must not write; with --compare-update, an output
// like OUT.
std::string referenceProblem(const RenderOptions &o) {
    const std::string &ref = o.compare_file;
    const auto same = [&](const std::string &other) {
        return !other.empty() && (other == ref || (identifyFile(ref) && identifyFile(ref) == identifyFile(other)));
    };
    if (same(o.out_file)) {
        return "the reference '" + ref + "' is the output file";
    }
    if (same(o.plot_file)) {
        return "the reference '" + ref + "' is the plot";
    }
    if (o.compare_update) {
        return outputClash(o, ref, "the reference");
    }
    std::string problem;
    if (!SoundFileReader::open(ref, problem)) {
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
        return fail(kExitUsage, "--plot: this modhost was built without stb's PNG writer (libstb-dev) and draws no plot");
    }
    for (const std::string &clash : {outputClash(o, o.out_file, "the output file"),
                                     o.plot_file.empty() ? std::string() : outputClash(o, o.plot_file, "the plot")}) {
        if (!clash.empty()) {
            return fail(kExitUsage, clash);
        }
    }
    if (!o.plot_file.empty() &&
        (o.plot_file == o.out_file || (identifyFile(o.plot_file) && identifyFile(o.plot_file) == identifyFile(o.out_file)))) {
        return fail(kExitUsage, "the plot '" + o.plot_file + "' is the output file");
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
    std::vector<int32_t> inputs, outputs;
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
        inputs = engine.sampleInputs();
        outputs = engine.sampleOutputs();
        if (outputs.empty()) {
            session.finish();
            return fail(kExitUsage, "module " + std::to_string(settings.module) + " (" + session.module().name +
                                        ") has no sample output: there is nothing to render");
        }
        blocks.feedInputs(engine);
        if (reader->channels() > 1 && static_cast<std::size_t>(reader->channels()) > inputs.size()) {
            err << "modhost: note: " << displayText(o.in_file) << " has " << reader->channels()
                << " channels and the module " << inputs.size() << " sample inputs; the channels past them are left out\n";
        }

        Script script(session, out, err, [&](bool on) { output.show(on); });
        script.setFileSignalMaker(makeFileSignal);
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
        // Only `at` commands are left, and none of them shows or expects a signal.
        session.engine().setMeasuring(false);
        writer = SoundFileWriter::create(o.out_file, static_cast<int>(outputs.size()),
                                         static_cast<int>(settings.sample_rate + 0.5f), o.format, problem);
        if (!writer) {
            session.finish();
            sessionStatus(session, status, err);
            return fail(kExitOutput, problem);
        }
        if (!o.plot_file.empty()) {
            in_plot.emplace("input " + o.in_file, reader->channels(), reader->frames(), kPlotColumns);
            out_plot.emplace("output " + o.out_file, static_cast<int>(outputs.size()), reader->frames(), kPlotColumns);
        }

        InterruptCatcher catcher;
        ProgressBar progress("render", reader->frames(), o.progress ? stderr : nullptr);
        const int64_t total = reader->frames();
        ChunkedSoundReader chunks_in(*reader);
        ChunkedSoundWriter chunks_out(*writer);
        for (int64_t done = 0; done < total;) {
            if (interrupted()) {
                session.finish();
                sessionStatus(session, status, err);
                return fail(kExitUsage, "interrupted: " + o.out_file + " is not written");
            }
            const int32_t frames =
                static_cast<int32_t>(std::min<int64_t>(total - done, session.audio().blockFrames()));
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
        if (!drawSignalPlot(o.plot_file, plotted, settings.sample_rate, marks.columns(), problem)) {
            return fail(kExitOutput, problem);
        }
    }
    out << "modhost render: " << reader->frames() << " frames of " << reader->channels() << " channel"
        << (reader->channels() == 1 ? "" : "s") << " (" << reader->formatText() << ") at "
        << floatText(settings.sample_rate) << " Hz through " << library->modules()[settings.module].name
        << " in blocks of " << settings.block_size << ": " << displayText(o.out_file) << ", " << outputs.size()
        << " channel" << (outputs.size() == 1 ? "" : "s") << " (" << sampleFormatName(o.format) << ")\n";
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
    std::string module, rate, block, format, tolerance;
};

RenderCommand::RenderCommand(CLI::App &app) : m_texts(std::make_unique<Texts>()) {
    m_command = app.add_subcommand("render", "Render a sound file (WAV) through a module into another");
    m_command->add_option("LIB", m_options.library, "the module library")->required()->check(notEmpty());
    m_command->add_option("--in", m_options.in_file, "the input sound file; its channels feed the sample inputs")
        ->required()->check(notEmpty());
    m_command->add_option("--out", m_options.out_file, "the WAV file the sample outputs are written to")->required()->check(notEmpty());
    m_command->add_option("--script", m_options.script,
                          "session commands run before the first block; `at SAMPLE COMMAND` when processing reaches SAMPLE")->check(notEmpty());
    m_command->add_option("--block", m_texts->block, "frames a block (default 1024, up to 16384)")->check(notEmpty());
    m_command->add_option("--rate", m_texts->rate, "sample rate (default: the input file's)")->check(notEmpty());
    m_command->add_option("--module", m_texts->module, "index of the module in the library (default 0)")->check(notEmpty());
    m_command->add_option("--format", m_texts->format, "samples of OUT: float32 (default), int16, int24, int32")->check(notEmpty());
    m_command->add_option("--plot", m_options.plot_file, "also draw the input and output signals into this PNG file")->check(notEmpty());
    CLI::Option *compare = m_command->add_option("--compare", m_options.compare_file,
        "compare OUT with this reference file sample for sample; status 1 when they differ")->check(notEmpty());
    m_command->add_option("--tolerance", m_texts->tolerance, "the difference --compare lets pass (default 0: exact)")
        ->check(notEmpty())->needs(compare);
    m_command->add_flag("--compare-update", m_options.compare_update, "write the --compare file from OUT instead")
        ->needs(compare);
    m_command->add_flag("--sync", m_options.sync,
                        "have OUT's bytes reach the disk before it takes its name (a power cut then leaves the old OUT or the new)");
    m_command->footer("Exit status: 0 ok, 1 an expect of the script failed or OUT differs from the --compare\n"
                      "reference, 2 usage or an input that cannot be read, 3 the library cannot be loaded, 4 the\n"
                      "module broke a rule of the protocol (OUT not written), 5 out of memory, 6 OUT, the plot or\n"
                      "the reference (--compare-update) could not be written.");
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
        problem = positiveFloatSetting("--rate", m_texts->rate, o.settings.sample_rate);
        o.rate_given = true;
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
