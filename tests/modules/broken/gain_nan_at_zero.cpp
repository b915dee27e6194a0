// The output is normalised through the gain's sign as gain / gain * gain, which is NaN for a gain
// of exactly 0. Caught by audio.edge-values.
#include "minimal_gain_module.h"

namespace {
struct Fault : minimal::GainCorrect {
    static float output(float delayed, float gain) {
        // Volatile, so that the compiler keeps the division as written.
        volatile float g = gain;
        return delayed * (g / g) * g;
    }
};
} // namespace

MINIMAL_GAIN_EXPORTS(Fault)
