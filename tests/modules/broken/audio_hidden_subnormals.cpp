// A one-pole low-pass filter whose state decays into subnormal numbers in silence and stays
// there, while its output is flushed to 0 below 1e-30: no output sample is subnormal, but every
// process call computes on one. Caught by audio.no-subnormal-arithmetic alone.
#include "minimal_audio_module.h"

#include <cmath>

namespace {
float g_state = 0.0f; // one instance at a time in these checks' children
struct Fault : minimal::AudioCorrect {
    template <class Audio> static void opened(Audio &) { g_state = 0.0f; }
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = offset; i < offset + frames; ++i) {
            // Through memory every sample, so that it is rounded to a float on x87 too.
            volatile float next = g_state * 0.9f + in[i] * 0.1f;
            g_state = next;
            out[i] = std::fabs(g_state) < 1e-30f ? 0.0f : g_state;
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
