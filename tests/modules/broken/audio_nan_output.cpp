// The process function divides by the input, which silence makes 0: NaN for 0 / 0. Caught by
// audio.finite.
#include "minimal_audio_module.h"

namespace {
struct Fault : minimal::AudioCorrect {
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = offset; i < offset + frames; ++i) {
            // Volatile, so that the compiler keeps the division as written.
            volatile float x = in[i];
            out[i] = x / x * 0.5f * x;
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
