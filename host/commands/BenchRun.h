// BenchRun: the measurements of `modhost bench`. A module's process calls are timed alone
// (instance/DirectProcess) on input buffers the bench has filled before, for three inputs at each
// block size; a second module, when given, is timed in alternation with the first, repetition for
// repetition, so that both see the same machine. Before the times of each input and block size a
// pass of blocks watches the processor's denormal-operand flags after every call, which finds
// arithmetic on subnormal numbers whether or not this processor slows down for it.
#ifndef MODHOST_COMMANDS_BENCHRUN_H
#define MODHOST_COMMANDS_BENCHRUN_H

#include "commands/BenchStatistics.h"
#include "commands/MeasuredModule.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace modhost {

enum class BenchInput {
    Noise,      // uniform noise at half scale, new for every repetition
    Silence,    // zeros, from the state the module is in
    AfterBurst, // zeros after a burst of full-scale noise (2048 frames) in each repetition
};
// "noise", "silence", "silence after a burst".
const char *benchInputName(BenchInput input);
// "noise", "silence", "after-burst": the name in the JSON report.
const char *benchInputKey(BenchInput input);

// The figures of one module at one input and block size.
struct BenchFigures {
    Spread ns_per_frame;                    // over the repetitions
    std::optional<int64_t> subnormal_block; // the first block (from 1) of the watched pass that computed on a subnormal
};

struct BenchCell {
    BenchInput input = BenchInput::Noise;
    int32_t block = 0;
    int repetitions = 0;
    int64_t blocks_per_repetition = 0;
    BenchFigures a;
    std::optional<BenchFigures> b;        // with a second module
    RatioInterval ratio;                  // b over a, pair by pair
    double loop_ns_per_call = 0.0;        // the host's loop around one call, with an empty process entry
    std::vector<double> a_times, b_times; // ns a frame of each repetition, in the order run
};

struct BenchPlan {
    std::vector<int32_t> blocks;
    double seconds = 5.0; // for all the timed repetitions together
    float rate = 44100.0f;
};

// Runs every input at every block size; `b` may be null.
std::vector<BenchCell> runBench(const BenchPlan &plan, MeasuredModule &a, MeasuredModule *b);

// The frames of silence the watched pass covers after a burst, and of noise and silence: two and
// one seconds at the rate.
int64_t watchedFrames(BenchInput input, float rate);

} // namespace modhost

#endif
