#include "commands/BenchRun.h"

#include "instance/DirectProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace modhost {

namespace {

constexpr int32_t kBurstFrames = 2048;
constexpr int kMinRepetitions = 5;
constexpr int kMaxRepetitions = 2001;
// A repetition runs at least this long with the first module, so that the clock's own step
// (a tenth of a microsecond on Windows) stays below a thousandth of it.
constexpr double kMinRepetitionNs = 200e3;
constexpr int64_t kMaxBlocksPerRepetition = int64_t{1} << 20;

// The host leaves the inputs to the bench, which writes them between calls; the module is told
// that they change.
class HeldSignal : public Signal {
  public:
    void fill(SignalOut) override {}
    int32_t status() const override { return kStreamChanging; }
    std::string describe() const override { return "the bench's samples"; }
};

double nowNs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// One module on the bench.
class Subject {
  public:
    explicit Subject(MeasuredModule &module) : m_module(module), m_direct(module.session().audio()) {
        for (const int32_t pin : module.engine().sampleInputs()) {
            module.engine().feed(pin, std::make_unique<HeldSignal>());
            m_inputs.push_back(pin);
        }
    }

    // A new block size: the module is told, and one block runs through the engine, which
    // delivers what is due.
    void start(BenchInput input, int32_t block) {
        m_module.session().setBlockSize(block);
        if (input == BenchInput::Noise) {
            noise(block, 0.5f);
        } else {
            silence(block);
        }
        m_module.engine().runBlock(block);
    }

    void noise(int32_t frames, float scale) {
        m_samples.resize(static_cast<std::size_t>(std::max(frames, 0)));
        for (const int32_t pin : m_inputs) {
            for (float &x : m_samples) {
                m_noise ^= m_noise << 13;
                m_noise ^= m_noise >> 17;
                m_noise ^= m_noise << 5;
                x = scale *
                    (static_cast<float>(static_cast<int32_t>(m_noise >> 8) - (1 << 23)) / static_cast<float>(1 << 23));
            }
            m_module.engine().writeSamples(pin, m_samples.data(), frames);
        }
    }
    void silence(int32_t frames) {
        m_samples.assign(static_cast<std::size_t>(std::max(frames, 0)), 0.0f);
        for (const int32_t pin : m_inputs) {
            m_module.engine().writeSamples(pin, m_samples.data(), frames);
        }
    }

    // Fills the inputs for a repetition of `input`, running the burst first for AfterBurst.
    void prepare(BenchInput input, int32_t block) {
        switch (input) {
        case BenchInput::Noise: noise(block, 0.5f); break;
        case BenchInput::Silence: silence(block); break;
        case BenchInput::AfterBurst:
            noise(block, 1.0f);
            m_direct.run(block, (kBurstFrames + block - 1) / block);
            silence(block);
            break;
        }
    }

    // ns a frame of `blocks` blocks.
    double time(BenchInput input, int32_t block, int64_t blocks) {
        prepare(input, block);
        const double start = nowNs();
        m_direct.run(block, blocks);
        const double end = nowNs();
        return (end - start) / static_cast<double>(blocks * block);
    }
    // ns a call of the loop with an empty entry.
    double timeLoop(int32_t block, int64_t blocks) {
        blocks = std::max<int64_t>(blocks, 4096); // the clock's own cost spread thin
        const double start = nowNs();
        m_direct.runEmpty(block, blocks);
        return (nowNs() - start) / static_cast<double>(blocks);
    }

    std::optional<int64_t> watch(BenchInput input, int32_t block, float rate) {
        prepare(input, block);
        const int64_t blocks = std::max<int64_t>(4, watchedFrames(input, rate) / block);
        for (int64_t k = 1; k <= blocks; ++k) {
            if (input == BenchInput::Noise) {
                noise(block, 0.5f);
            }
            if (m_direct.runWatched(block)) {
                return k;
            }
        }
        return std::nullopt;
    }

  private:
    MeasuredModule &m_module;
    DirectProcess m_direct;
    std::vector<int32_t> m_inputs;
    std::vector<float> m_samples; // an input's block, before it goes to the input's buffer
    uint32_t m_noise = 0x2545F491u;
};

} // namespace

const char *benchInputName(BenchInput input) {
    switch (input) {
    case BenchInput::Noise: return "noise";
    case BenchInput::Silence: return "silence";
    case BenchInput::AfterBurst: return "silence after a burst";
    }
    return "";
}

const char *benchInputKey(BenchInput input) {
    return input == BenchInput::AfterBurst ? "after-burst" : benchInputName(input);
}

int64_t watchedFrames(BenchInput input, float rate) {
    const double seconds = input == BenchInput::AfterBurst ? 2.0 : 1.0;
    return static_cast<int64_t>(std::ceil(seconds * static_cast<double>(rate)));
}

std::vector<BenchCell> runBench(const BenchPlan &plan, MeasuredModule &a, MeasuredModule *b) {
    Subject first(a);
    std::unique_ptr<Subject> second = b != nullptr ? std::make_unique<Subject>(*b) : nullptr;
    // Silence first, from the state the script left, so that it is not the silence after noise.
    const BenchInput inputs[] = {BenchInput::Silence, BenchInput::Noise, BenchInput::AfterBurst};
    const double cells = static_cast<double>(plan.blocks.size() * 3);
    const double budget_ns = plan.seconds * 1e9 / cells;
    std::vector<BenchCell> out;
    for (const BenchInput input : inputs) {
        for (const int32_t block : plan.blocks) {
            BenchCell cell;
            cell.input = input;
            cell.block = block;
            first.start(input, block);
            cell.a.subnormal_block = first.watch(input, block, plan.rate);
            if (second) {
                second->start(input, block);
                cell.b.emplace();
                cell.b->subnormal_block = second->watch(input, block, plan.rate);
            }
            // As many blocks a repetition as make it long enough to time.
            int64_t blocks = 1;
            while (blocks < kMaxBlocksPerRepetition &&
                   first.time(input, block, blocks) * static_cast<double>(blocks * block) < kMinRepetitionNs) {
                blocks *= 2;
            }
            cell.blocks_per_repetition = blocks;
            const double started = nowNs();
            while (cell.repetitions < kMaxRepetitions &&
                   (cell.repetitions < kMinRepetitions || nowNs() - started < budget_ns)) {
                cell.a_times.push_back(first.time(input, block, blocks));
                if (second) {
                    cell.b_times.push_back(second->time(input, block, blocks));
                }
                ++cell.repetitions;
            }
            cell.a.ns_per_frame = spreadOf(cell.a_times);
            if (second) {
                cell.b->ns_per_frame = spreadOf(cell.b_times);
                cell.ratio = ratioOf(cell.a_times, cell.b_times);
            }
            std::vector<double> loop;
            for (int k = 0; k < kMinRepetitions; ++k) {
                loop.push_back(first.timeLoop(block, blocks));
            }
            cell.loop_ns_per_call = spreadOf(loop).median;
            out.push_back(std::move(cell));
        }
    }
    return out;
}

} // namespace modhost
