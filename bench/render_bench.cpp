// A minute of stereo audio through zr_Fader at 1024-frame blocks, timed for the whole minute:
//   ModuleProcessAlone   the module's own process calls, called straight through the record on
//                        the host's buffers: the module's share;
//   MoveSamplesAlone     the samples a render moves and nothing else: each block's interleaved
//                        input frames copied into two channel buffers, two buffers interleaved
//                        into output frames (the same functions the render uses);
//   EngineRenderMinute   the render's blocks as `modhost render` runs them (RenderBlocks: inputs
//                        taken from the block's frames, the engine, the calls traced, outputs
//                        interleaved), without the files: the block's input frames stay as a
//                        reader left them;
//   RenderMinuteToFiles  `modhost render` itself, from a WAV file to a WAV file.
// The ratios to ModuleProcessAlone follow Google Benchmark's table (medians with repetitions).
//   cmake --preset bench && cmake --build --preset bench --target render_bench
//   build/bench/bench/render_bench --benchmark_repetitions=7
#include "commands/RenderBlocks.h"
#include "commands/RenderCommand.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "platform/SoundFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kBlock = 1024;
constexpr int kRate = 44100;
constexpr int64_t kFrames = 60LL * kRate;

// A minute of two channels, each its own sine, planar.
const std::vector<float> &Minute(int channel) {
    static const std::vector<float> channels[2] = {[] {
                                                       std::vector<float> v(kFrames);
                                                       for (int64_t t = 0; t < kFrames; ++t) {
                                                           v[t] = static_cast<float>(0.5 * std::sin(t * 0.0627));
                                                       }
                                                       return v;
                                                   }(),
                                                   [] {
                                                       std::vector<float> v(kFrames);
                                                       for (int64_t t = 0; t < kFrames; ++t) {
                                                           v[t] = static_cast<float>(0.5 * std::sin(t * 0.0941));
                                                       }
                                                       return v;
                                                   }()};
    return channels[channel];
}

struct Hosted {
    modhost::CallTrace trace;
    std::unique_ptr<modhost::ModuleLibrary> library;
    std::unique_ptr<modhost::Session> session;
    Hosted() {
        std::string problem;
        library = modhost::ModuleLibrary::tryOpen(ZR_FADER, trace, problem);
        if (!library) {
            std::fprintf(stderr, "render_bench: %s\n", problem.c_str());
            std::exit(1);
        }
        modhost::SessionSettings settings;
        settings.sample_rate = kRate;
        settings.block_size = kBlock;
        session = std::make_unique<modhost::Session>(*library, trace, settings);
        session->start();
    }
    ~Hosted() { session->finish(); }
};

void ModuleProcessAlone(benchmark::State &state) {
    Hosted h;
    modhost::AudioEngine &engine = h.session->engine();
    const std::vector<int32_t> ins = engine.sampleInputs();
    SEModuleRecord *record = h.session->audio().record();
    float *in[2] = {engine.buffer(ins[0]), engine.buffer(ins[1])};
    for (int c = 0; c < 2; ++c) {
        std::memcpy(in[c], Minute(c).data(), sizeof(float) * kBlock);
    }
    for (auto _ : state) {
        for (int64_t done = 0; done < kFrames; done += kBlock) {
            const int32_t frames = static_cast<int32_t>(std::min<int64_t>(kBlock, kFrames - done));
            record->process_function(record->instance, 0, frames);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ModuleProcessAlone)->Unit(benchmark::kMillisecond);

// One block of the minute's frames, interleaved, as a reader leaves them.
std::vector<float> FirstBlockFrames() {
    std::vector<float> frames(static_cast<std::size_t>(kBlock) * 2);
    for (int32_t i = 0; i < kBlock; ++i) {
        frames[static_cast<std::size_t>(i) * 2] = Minute(0)[i];
        frames[static_cast<std::size_t>(i) * 2 + 1] = Minute(1)[i];
    }
    return frames;
}

void MoveSamplesAlone(benchmark::State &state) {
    const std::vector<float> in = FirstBlockFrames();
    std::vector<float> left(kBlock), right(kBlock), out(static_cast<std::size_t>(kBlock) * 2);
    const float *const buffers[2] = {left.data(), right.data()};
    for (auto _ : state) {
        for (int64_t done = 0; done < kFrames; done += kBlock) {
            const int32_t frames = static_cast<int32_t>(std::min<int64_t>(kBlock, kFrames - done));
            modhost::copyChannel(in.data(), 2, left.data(), frames);
            modhost::copyChannel(in.data() + 1, 2, right.data(), frames);
            benchmark::ClobberMemory();
            modhost::interleaveChannels(buffers, 2, out.data(), frames);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(MoveSamplesAlone)->Unit(benchmark::kMillisecond);

void EngineRenderMinute(benchmark::State &state) {
    Hosted h;
    modhost::AudioEngine &engine = h.session->engine();
    engine.setMeasuring(false); // as a render runs it once its script has run
    const std::vector<float> first = FirstBlockFrames();
    modhost::RenderBlocks blocks(2, "a minute");
    for (auto _ : state) {
        blocks.feedInputs(engine); // from the minute's start again
        for (int64_t done = 0; done < kFrames; done += kBlock) {
            const int32_t frames = static_cast<int32_t>(std::min<int64_t>(kBlock, kFrames - done));
            float *samples = blocks.prepare(done, frames);
            if (done == 0) {
                std::copy(first.begin(), first.end(), samples);
            }
            benchmark::DoNotOptimize(blocks.run(engine, frames));
        }
    }
}
BENCHMARK(EngineRenderMinute)->Unit(benchmark::kMillisecond);

void RenderMinuteToFiles(benchmark::State &state) {
    const std::string in_path = "render_bench_in.wav", out_path = "render_bench_out.wav";
    {
        std::string error;
        auto writer = modhost::SoundFileWriter::create(in_path, 2, kRate, modhost::SampleFormat::Float32, error);
        std::vector<float> frames(static_cast<std::size_t>(kFrames) * 2);
        for (int64_t t = 0; t < kFrames; ++t) {
            frames[static_cast<std::size_t>(t) * 2] = Minute(0)[t];
            frames[static_cast<std::size_t>(t) * 2 + 1] = Minute(1)[t];
        }
        if (!writer || !writer->write(frames.data(), kFrames, error) || !writer->commit(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    modhost::RenderOptions o;
    o.library = ZR_FADER;
    o.in_file = in_path;
    o.out_file = out_path;
    o.progress = false;
    for (auto _ : state) {
        std::istringstream in;
        std::ostringstream out, err;
        if (modhost::render(o, in, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
}
BENCHMARK(RenderMinuteToFiles)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time (the median when there are repetitions) and prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median)) {
                continue;
            }
            if (median || m_ms.count(run.run_name.str()) == 0 || !m_median[run.run_name.str()]) {
                m_ms[run.run_name.str()] = run.GetAdjustedRealTime();
                m_median[run.run_name.str()] = median;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double alone = m_ms["ModuleProcessAlone"];
        std::FILE *out = stdout;
        std::fprintf(out, "\n%-22s %12s %10s\n", "a minute, stereo", "ms", "ratio");
        for (const char *name : {"ModuleProcessAlone", "MoveSamplesAlone", "EngineRenderMinute", "RenderMinuteToFiles"}) {
            if (m_ms.count(name) != 0) {
                std::fprintf(out, "%-22s %12.3f %10.2f\n", name, m_ms[name], alone > 0 ? m_ms[name] / alone : 0.0);
            }
        }
    }

  private:
    std::map<std::string, double> m_ms;
    std::map<std::string, bool> m_median;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
