#include "commands/RenderCommand.h"

#include "commands/CommandFiles.h"
#include "commands/ExitStatus.h"
#include "commands/FileSignal.h"
#include "commands/RenderBlocks.h"
#include "commands/RenderCompare.h"
#include "commands/RunCommand.h"
#include "instance/AudioEngine.h"
#include "library/ModuleLibrary.h"
#include "media/SignalPlot.h"
#include "media/SoundFileChunks.h"
#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/FileRoles.h"
#include "platform/ProgressBar.h"
#include "platform/TemporaryFile.h"
#include "script/Numbers.h"
#include "script/Script.h"
#include "script/ScriptCommands.h"
#include "script/StreamLineSource.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"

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
constexpr float kMostFileRate = static_cast<float>(kMostRenderRate);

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

int fail(std::ostream &err, int status, const std::string &problem) {
    err << "modhost: " << displayText(problem) << '\n';
    return status;
}

// A session given up before its end: its faults are told, then the problem.
int abandon(Session &session, int status, std::ostream &err, int failure, const std::string &problem) {
    session.finish();
    sessionStatus(session, status, err);
    return fail(err, failure, problem);
}

std::string interrupted(int signal, const std::string &out_file) {
    return "interrupted (signal " + std::to_string(signal) + "): " + out_file + " is not written";
}

// What a render reads: IN, and the script if there is one.
struct RenderInputs {
    std::unique_ptr<SoundFileReader> reader;
    std::unique_ptr<LineSource> lines;
};

// The files checked and the inputs opened before the library loads; answers 0 or the status.
int openInputs(const RenderOptions &o, std::istream &in, RenderInputs &inputs, std::ostream &err) {
    if (!o.plot_file.empty() && !signalPlotsAvailable()) {
        return fail(err, kExitUsage,
                    "--plot: this modhost was built without stb's PNG writer (libstb-dev) and draws no plot");
    }
    // The reference of --compare is read, or with --compare-update written like OUT.
    const std::string no_file;
    const std::string &reference_read = o.compare_update ? no_file : o.compare_file;
    const std::string &reference_written = o.compare_update ? o.compare_file : no_file;
    // One standard input cannot feed two readers: its bytes would be shared out between them.
    if ((o.in_file == "-") + (o.script == "-") + (reference_read == "-") > 1) {
        return fail(err, kExitUsage,
                    "only one of IN, the script and the reference of --compare can come from standard input ('-'): "
                    "give the others as files");
    }
    if (const FilesProblem files = checkCommandFiles(
            {{"the module library", o.library},
             {"the input file", o.in_file},
             {"the script", o.script},
             {"the reference", reference_read}},
            {{"the output file", o.out_file}, {"the plot", o.plot_file}, {"the reference", reference_written}});
        files.status != 0) {
        return fail(err, files.status, files.message);
    }
    std::string problem;
    if (!o.compare_file.empty()) {
        problem = referenceProblem(o);
        if (!problem.empty()) {
            return fail(err, kExitUsage, problem);
        }
    }
    inputs.reader = SoundFileReader::open(o.in_file, problem);
    if (!inputs.reader) {
        return fail(err, kExitUsage, problem);
    }
    if (!o.script.empty()) {
        inputs.lines = openScript(o.script, in, problem);
        if (!inputs.lines) {
            return fail(err, kExitUsage, problem);
        }
    }
    return 0;
}

// What the session of a render made, for its ending.
struct Rendered {
    explicit Rendered(int64_t frames) : marks(frames, kPlotColumns) {}
    std::unique_ptr<SoundFileWriter> writer;
    RenderPlan plan;
    std::optional<SignalEnvelope> in_plot, out_plot;
    SignalMarks marks;
};

// IN's frames block by block through the module into OUT; answers the status that ends the render
// when one does (an interruption, a file that cannot be read or written), else nothing.
std::optional<int> renderFrames(const RenderOptions &o, Session &session, RenderBlocks &blocks, SoundFileReader &reader,
                                Rendered &r, int status, std::ostream &err) {
    // SIGINT, SIGTERM, SIGHUP (Windows: the console's events) stop the render between two
    // blocks; a second one ends modhost at once, the module in a call or not. Either way the
    // temporary file of OUT goes.
    endChildrenOnInterrupt();
    ProgressBar progress("render", reader.frames(), o.progress ? stderr : nullptr);
    const int64_t total = reader.frames();
    ChunkedSoundReader chunks_in(reader);
    ChunkedSoundWriter chunks_out(*r.writer);
    AudioEngine &engine = session.engine();
    std::string problem;
    for (int64_t done = 0; done < total;) {
        if (const int signal = interruption(); signal != 0) {
            progress.finish();
            // OUT's temporary file goes with the writer
            return abandon(session, status, err, kExitInterrupted, interrupted(signal, o.out_file));
        }
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(total - done, session.audio().blockFrames()));
        const float *samples = chunks_in.next(frames, problem);
        if (!samples) {
            return abandon(session, status, err, kExitUsage, problem);
        }
        blocks.take(done, frames, samples);
        float *drained = chunks_out.next(frames, problem);
        if (drained) {
            blocks.run(engine, frames, drained);
        }
        if (!drained || (done + frames == total && !chunks_out.flush(problem))) {
            return abandon(session, status, err, kExitOutput, problem);
        }
        if (r.in_plot) {
            r.in_plot->add(samples, frames);
            r.out_plot->add(drained, frames);
        }
        done += frames;
        progress.update(done);
    }
    progress.finish();
    return std::nullopt;
}

// OUT made for the plan, and the plots when asked; answers the status that ends the render when
// OUT cannot be made, else nothing.
std::optional<int> makeOutput(const RenderOptions &o, Session &session, SoundFileReader &reader, Rendered &r,
                              int status, std::ostream &err) {
    std::string problem;
    r.writer = SoundFileWriter::create(o.out_file, static_cast<int>(r.plan.outputs.size()),
                                       static_cast<int>(r.plan.rate), o.format, problem);
    if (!r.writer) {
        return abandon(session, status, err, kExitOutput, problem);
    }
    if (!o.plot_file.empty()) {
        r.in_plot.emplace("input " + o.in_file, reader.channels(), reader.frames(), kPlotColumns);
        r.out_plot.emplace("output " + o.out_file, static_cast<int>(r.plan.outputs.size()), reader.frames(),
                           kPlotColumns);
    }
    return std::nullopt;
}

// The session of a render: the script, then IN's frames through the module. Answers the status
// that ends the render there (nothing more is written), else nothing, with `status` the session's.
std::optional<int> renderSession(const RenderOptions &o, Session &session, RenderInputs &inputs, RenderBlocks &blocks,
                                 TraceOutput &output, Rendered &r, int &status, std::ostream &out, std::ostream &err) {
    try {
        session.start();
    } catch (const SessionError &e) {
        return fail(err, kExitLoad, e.what());
    }
    SoundFileReader &reader = *inputs.reader;
    AudioEngine &engine = session.engine();
    blocks.feedInputs(engine);
    Script script(session, out, err, [&](bool on) { output.show(on); });
    script.setFileSignalMaker(makeFileSignal);
    refuseInARender(script);
    if (!o.plot_file.empty()) {
        script.onDeferredRun([&](uint64_t sample) { r.marks.mark(sample); });
    }
    if (inputs.lines) {
        status = script.run(*inputs.lines, o.script);
    }
    if (status == kExitUsage) {
        session.finish();
        return sessionStatus(session, status, err);
    }
    if (const std::string problem = planRender(session, blocks, r.plan); !problem.empty()) {
        return abandon(session, status, err, kExitUsage, problem);
    }
    if (reader.channels() > 1 && static_cast<std::size_t>(reader.channels()) > r.plan.inputs.size()) {
        err << "modhost: note: " << displayText(o.in_file) << " has " << reader.channels()
            << " channels and the module " << r.plan.inputs.size()
            << " sample inputs; the channels past them are left out\n";
    }
    // Only `at` commands are left, and none of them shows or expects a signal.
    engine.setMeasuring(false);
    if (const std::optional<int> ended = makeOutput(o, session, reader, r, status, err)) {
        return ended;
    }
    if (const std::optional<int> ended = renderFrames(o, session, blocks, reader, r, status, err)) {
        return ended;
    }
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
    return std::nullopt;
}

// After OUT has its name: the reference compared or written, the plot drawn. Answers the status
// that ends the render there, else nothing.
std::optional<int> compareAndPlot(const RenderOptions &o, Rendered &r, SoundComparison &comparison, std::ostream &err) {
    std::string problem;
    std::optional<SignalEnvelope> difference;
    if (!o.compare_file.empty() && o.compare_update) {
        if (!updateReference(o.out_file, o.compare_file, problem)) {
            return fail(err, kExitOutput, problem);
        }
    } else if (!o.compare_file.empty() &&
               !compareSoundFiles(o.out_file, o.compare_file, o.tolerance, r.in_plot ? &difference : nullptr,
                                  kPlotColumns, comparison, problem)) {
        return fail(err, kExitUsage, problem);
    }
    if (r.in_plot) {
        std::vector<const SignalEnvelope *> plotted = {&*r.in_plot, &*r.out_plot};
        if (difference) {
            difference->scaleToPeak();
            plotted.push_back(&*difference);
        }
        if (!drawSignalPlot(o.plot_file, plotted, r.plan.rate, r.marks.columns(), problem)) {
            return fail(err, kExitOutput, problem);
        }
    }
    return std::nullopt;
}

// The session over: OUT takes its name, the reference and the plot follow, and the summary.
int finishRender(const RenderOptions &o, const SoundFileReader &reader, Rendered &r, int status, std::ostream &out,
                 std::ostream &err) {
    if (status != kExitOk && status != kExitExpectFailed) {
        return fail(err, status, o.out_file + " is not written");
    }
    // A signal after the last block still ends the render as one during it does.
    if (const int signal = interruption(); signal != 0) {
        r.writer.reset();
        return fail(err, kExitInterrupted, interrupted(signal, o.out_file));
    }
    if (r.writer->replacedNotANumber() > 0) {
        err << "modhost: note: " << r.writer->replacedNotANumber()
            << " sample(s) of the module's output were NaN (the first "
            << "at frame " << r.writer->firstNotANumber() << "); " << sampleFormatName(o.format)
            << " holds no NaN, so OUT has 0 there\n";
    }
    std::string problem;
    if (!r.writer->commit(problem, o.sync)) {
        return fail(err, kExitOutput, problem);
    }
    SoundComparison comparison;
    if (const std::optional<int> ended = compareAndPlot(o, r, comparison, err)) {
        return *ended;
    }
    out << "modhost render: " << reader.frames() << " frames of " << reader.channels() << " channel"
        << (reader.channels() == 1 ? "" : "s") << " (" << reader.formatText() << ") at " << floatText(r.plan.rate)
        << " Hz through " << displayText(r.plan.module) << " in blocks of " << r.plan.block << ": "
        << displayText(o.out_file) << ", " << r.plan.outputs.size() << " channel"
        << (r.plan.outputs.size() == 1 ? "" : "s") << " (" << sampleFormatName(o.format) << ")\n";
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

} // namespace

int render(const RenderOptions &o, std::istream &in, std::ostream &out, std::ostream &err) {
    RenderInputs inputs;
    if (const int status = openInputs(o, in, inputs, err); status != 0) {
        return status;
    }
    CallTrace trace;
    // The calls are many and shown only when the script says `trace on`.
    TraceOutput output(trace, out, false);
    std::string problem;
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(o.library, trace, problem);
    if (!library) {
        return fail(err, kExitLoad, problem);
    }
    SessionSettings settings = o.settings;
    if (!o.rate_given) {
        settings.sample_rate = static_cast<float>(inputs.reader->sampleRate());
    }
    int status = kExitOk;
    RenderBlocks blocks(inputs.reader->channels(), o.in_file);
    Rendered rendered(inputs.reader->frames());
    {
        Session session(*library, trace, settings);
        if (const std::optional<int> ended =
                renderSession(o, session, inputs, blocks, output, rendered, status, out, err)) {
            return *ended;
        }
    }
    if (!output.finish()) {
        return fail(err, kExitOutput, output.problem());
    }
    return finishRender(o, *inputs.reader, rendered, status, out, err);
}

} // namespace modhost
