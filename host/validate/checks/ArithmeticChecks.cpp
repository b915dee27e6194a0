// Checks of what a module's process calls compute on, seen through the processor's sticky
// denormal-operand flags (probes/FloatFlags.h) around each call: arithmetic on subnormal numbers
// that no output sample need show and that a processor which handles them at full speed does not
// even show in time.
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include "instance/DirectProcess.h"
#include "probes/FloatFlags.h"

#include <algorithm>

namespace modhost::validate {

namespace {

constexpr int32_t kFrames = 256;

// A stretch of input: noise at `scale` (0 for silence) for `seconds` at 44.1 kHz.
struct Stretch {
    const char *name;
    float scale;
    double seconds;
};
// Normal input for a second, then silence for two, where a decaying state would sink into
// subnormal numbers; then the same after a short full-scale burst.
const Stretch kStretches[] = {{"noise at half scale", 0.5f, 1.0},
                              {"the silence after noise at half scale", 0.0f, 2.0},
                              {"a full-scale burst of noise", 1.0f, 0.05},
                              {"the silence after a full-scale burst", 0.0f, 2.0}};

Outcome noSubnormalArithmetic(const CheckContext &context) {
    Probe probe(context);
    if (!denormalFlagsReadable()) {
        return probe.skip("this processor's denormal-operand flags cannot be read here");
    }
    auto session = probe.startSession();
    AudioEngine &engine = session->engine();
    const std::vector<int32_t> inputs = engine.sampleInputs();
    if (inputs.empty() && engine.sampleOutputs().empty()) {
        return probe.skip("the module has no sample pins");
    }
    engine.setMeasuring(false);
    // One block through the engine delivers what is due; the calls after it go straight to the
    // process entry, with nothing of the host's own between the flags and the call.
    engine.runBlock(kFrames);
    DirectProcess direct(session->audio());
    uint32_t noise = 0x2545F491u;
    std::vector<float> buffer(static_cast<std::size_t>(kFrames));
    for (const Stretch &s : kStretches) {
        const auto blocks = static_cast<int64_t>(s.seconds * 44100.0 / kFrames) + 1;
        for (int64_t b = 1; b <= blocks; ++b) {
            for (const int32_t pin : inputs) {
                for (int32_t k = 0; k < kFrames; ++k) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    buffer[k] = s.scale * (static_cast<float>(static_cast<int32_t>(noise >> 8) - (1 << 23)) /
                                           static_cast<float>(1 << 23));
                }
                engine.writeSamples(pin, buffer.data(), kFrames);
            }
            if (direct.runWatched(kFrames)) {
                return probe.fail("the process call of block " + std::to_string(b) + " of " + s.name + " (" +
                                  std::to_string(kFrames) +
                                  "-frame blocks) computed on a subnormal number (the processor's denormal-operand "
                                  "flag was set): a state that decays below the normal range of floats keeps "
                                  "computing on subnormals, which many processors handle many times slower, though "
                                  "no output sample need show it; flush such a state to 0 once it is far below "
                                  "hearing");
            }
        }
    }
    return probe.faultsOf(*session);
}

} // namespace

std::vector<Check> arithmeticChecks() {
    return {
        {"audio.no-subnormal-arithmetic",
         "The process calls compute on no subnormal number for noise, nor in the silence after it or after a "
         "full-scale burst (the processor's denormal-operand flags, read around each call).",
         noSubnormalArithmetic},
    };
}

} // namespace modhost::validate
