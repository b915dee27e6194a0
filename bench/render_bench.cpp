// `modhost render` file to file against a plain libsndfile loop doing the same work, in one run:
// a minute of stereo float samples at 44.1 kHz through zr_Fader at -6 dB into a float WAV file.
//   PlainLoop              what a hand-written program does: reads the file 16384 frames at a
//                          time, multiplies every sample by the fader's gain, writes the chunk;
//   Render/<block>         `modhost render` itself (the function the command line calls) with the
//                          script `set LEVEL -6`, at blocks of 1, 64, 1024 and 16384 frames;
//   RenderSynced/1024      the same with --sync (OUT's bytes reach the disk before the rename);
//   RenderPlotted/1024     the same with --plot (the picture of IN and OUT).
// After Google Benchmark's table: each figure's median and its ratio to PlainLoop, the plot's
// cost as a ratio to the render without it, and the
// host's own cost a block: what a render at block 1 costs beyond one at 16384, shared among the
// blocks it has more.
//   cmake --preset bench && cmake --build --preset bench --target render_bench
//   build/bench/bench/render_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "commands/RenderCommand.h"
#include "media/SoundFile.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 60LL * kRate;
constexpr int64_t kChunk = 16384;
const char *const kIn = "render_bench_in.wav";
const char *const kOut = "render_bench_out.wav";
const char *const kScript = "render_bench.modhost";

// The input (two sines) and the script, written once.
bool Prepare() {
    static const bool done = [] {
        std::vector<float> frames(static_cast<std::size_t>(kFrames) * 2);
        for (int64_t t = 0; t < kFrames; ++t) {
            frames[static_cast<std::size_t>(t) * 2] = static_cast<float>(0.5 * std::sin(t * 0.0627));
            frames[static_cast<std::size_t>(t) * 2 + 1] = static_cast<float>(0.5 * std::sin(t * 0.0941));
        }
        std::string error;
        auto writer = modhost::SoundFileWriter::create(kIn, 2, kRate, modhost::SampleFormat::Float32, error);
        if (!writer || !writer->write(frames.data(), kFrames, error) || !writer->commit(error)) {
            std::fprintf(stderr, "render_bench: %s\n", error.c_str());
            return false;
        }
        std::ofstream(kScript) << "set LEVEL -6\n";
        return true;
    }();
    return done;
}

void PlainLoop(benchmark::State &state) {
    if (!Prepare()) {
        state.SkipWithError("no input");
        return;
    }
    const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    std::vector<float> chunk(static_cast<std::size_t>(kChunk) * 2);
    for (auto _ : state) {
        SF_INFO in_info{};
        SNDFILE *in = sf_open(kIn, SFM_READ, &in_info);
        SF_INFO out_info{};
        out_info.channels = in_info.channels;
        out_info.samplerate = in_info.samplerate;
        out_info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE *out = sf_open(kOut, SFM_WRITE, &out_info);
        if (!in || !out) {
            state.SkipWithError("cannot open the files");
            break;
        }
        for (sf_count_t got; (got = sf_readf_float(in, chunk.data(), kChunk)) > 0;) {
            const std::size_t n = static_cast<std::size_t>(got) * 2;
            for (std::size_t i = 0; i < n; ++i) {
                chunk[i] *= gain;
            }
            sf_writef_float(out, chunk.data(), got);
        }
        sf_close(out);
        sf_close(in);
    }
}
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void RenderWith(benchmark::State &state, bool sync, bool plot) {
    if (!Prepare()) {
        state.SkipWithError("no input");
        return;
    }
    modhost::RenderOptions o;
    o.library = ZR_FADER;
    o.in_file = kIn;
    o.out_file = kOut;
    o.script = kScript;
    o.progress = false;
    o.sync = sync;
    if (plot) {
        o.plot_file = "render_bench.png";
    }
    o.settings.block_size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::istringstream in;
        std::ostringstream out, err;
        if (modhost::render(o, in, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}
void Render(benchmark::State &state) { RenderWith(state, false, false); }
void RenderSynced(benchmark::State &state) { RenderWith(state, true, false); }
void RenderPlotted(benchmark::State &state) { RenderWith(state, false, true); }
BENCHMARK(Render)->Arg(1)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderSynced)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderPlotted)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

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
            std::string name = run.run_name.str();
            const std::size_t suffix = name.find("/real_time");
            if (suffix != std::string::npos) {
                name.erase(suffix);
            }
            if (median || m_ms.count(name) == 0 || !m_median[name]) {
                m_ms[name] = run.GetAdjustedRealTime();
                m_median[name] = median;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double loop = m_ms["PlainLoop"];
        std::FILE *out = stdout;
        std::fprintf(out, "\n%-22s %10s %8s\n", "a minute, stereo", "ms", "ratio");
        for (const char *name : {"PlainLoop", "Render/1", "Render/64", "Render/1024", "Render/16384",
                                 "RenderSynced/1024", "RenderPlotted/1024"}) {
            if (m_ms.count(name) != 0) {
                std::fprintf(out, "%-22s %10.2f %8.3f\n", name, m_ms[name], loop > 0 ? m_ms[name] / loop : 0.0);
            }
        }
        if (m_ms.count("RenderPlotted/1024") != 0 && m_ms.count("Render/1024") != 0) {
            std::fprintf(out, "render with --plot / without: %.3f\n", m_ms["RenderPlotted/1024"] / m_ms["Render/1024"]);
        }
        if (m_ms.count("Render/1") != 0 && m_ms.count("Render/16384") != 0) {
            const double blocks = static_cast<double>(kFrames) - std::ceil(static_cast<double>(kFrames) / 16384.0);
            std::fprintf(out, "host's cost a block: %.3f us\n",
                         (m_ms["Render/1"] - m_ms["Render/16384"]) * 1000.0 / blocks);
        }
        std::remove(kIn);
        std::remove(kOut);
        std::remove(kScript);
        std::remove("render_bench.png");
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
