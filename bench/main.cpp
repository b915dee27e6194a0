// The benchmark program: Google Benchmark's own output, then each figure as a ratio to its
// baseline measured in the same run (medians when the run has repetitions).
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/textstash_bench
#include "copy_sizes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Ratio {
    std::string subject;
    std::string baseline;
};

std::vector<Ratio> Ratios() {
    std::vector<Ratio> ratios = {
        {"ProcessEntry", "PlainProcessFunction"},
        {"ProcessEntry", "PlainProcessCatchingFunction"},
        {"NoticeOtherPin", "SwitchOnly"},
        {"NoticeTriggerAt1", "SwitchOnly"},
    };
    for (int64_t size : bench::kCopySizes) {
        const std::string arg = "/" + std::to_string(size);
        ratios.push_back({"CopyNotice" + arg, "MallocMemcpyFree" + arg});
    }
    return ratios;
}

struct Figure {
    double ns = 0;               // real time per operation
    double bytes_per_second = 0; // 0 where the benchmark moves no text
    double allocs_per_op = -1;   // -1 where the benchmark does not count
    bool median = false;
};

// Passes everything on to the console and keeps one figure per benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that a saved run reads as plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median)) {
                continue;
            }
            Figure &figure = m_figures[run.run_name.str()];
            if (figure.median && !median) {
                continue;
            }
            figure.median = median;
            figure.ns = run.GetAdjustedRealTime() * Multiplier(run.time_unit);
            const auto bytes = run.counters.find("bytes_per_second");
            figure.bytes_per_second = bytes != run.counters.end() ? bytes->second.value : 0;
            const auto allocs = run.counters.find("allocs_per_op");
            figure.allocs_per_op = allocs != run.counters.end() ? allocs->second.value : -1;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE *out = stdout;
        std::fflush(out);
        std::fprintf(out, "\n%-22s %-30s %8s %12s %12s %10s %8s\n", "subject", "baseline", "ratio", "subject ns",
                     "baseline ns", "GiB/s", "allocs");
        for (const Ratio &ratio : Ratios()) {
            const auto subject = m_figures.find(ratio.subject);
            const auto baseline = m_figures.find(ratio.baseline);
            if (subject == m_figures.end() || baseline == m_figures.end()) {
                continue; // filtered out of this run
            }
            const Figure &s = subject->second;
            const Figure &b = baseline->second;
            std::fprintf(out, "%-22s %-30s %8.3f %12.2f %12.2f", ratio.subject.c_str(), ratio.baseline.c_str(),
                         s.ns / b.ns, s.ns, b.ns);
            if (s.bytes_per_second > 0) {
                std::fprintf(out, " %10.2f", s.bytes_per_second / (1024.0 * 1024.0 * 1024.0));
            } else {
                std::fprintf(out, " %10s", "");
            }
            if (s.allocs_per_op >= 0) {
                std::fprintf(out, " %8g", s.allocs_per_op);
            }
            std::fprintf(out, "\n");
        }
        std::fflush(out);
    }

  private:
    static double Multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }

    std::map<std::string, Figure> m_figures;
};

// The timing loop alone. Google Benchmark's loop is inline code of this program, compiled with
// it; the library itself is entered only between batches of iterations. This figure (about a
// cycle) shows that, whatever the library's own build, nothing of it runs per operation.
void LoopOnly(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::ClobberMemory();
    }
}
BENCHMARK(LoopOnly);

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
