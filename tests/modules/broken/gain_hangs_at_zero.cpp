// The gain's size is brought into [0.5, 1) by doubling, for each sample, which never ends for a
// gain of 0: the first process call that works with that gain never returns. Found by
// `modhost fuzz` as a hang of that call (tests/host/fuzz/fuzz_findings_test.cpp).
#include "minimal_gain_module.h"

namespace {
struct Fault : minimal::GainCorrect {
    static float output(float delayed, float gain) {
        // Volatile, so that the compiler keeps the loop as written.
        volatile float size = std::fabs(gain);
        while (size < 0.5f) {
            size = size * 2.0f;
        }
        return delayed * gain;
    }
};
} // namespace

MINIMAL_GAIN_EXPORTS(Fault)
