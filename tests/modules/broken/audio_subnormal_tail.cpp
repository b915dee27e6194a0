// A one-pole low-pass filter whose state decays into subnormal numbers in silence, as one without
// a flush to zero does. Caught by audio.no-subnormals.
#include "minimal_audio_module.h"

namespace {
float g_state = 0.0f; // one instance at a time in these checks' children
struct Fault : minimal::AudioCorrect {
    template <class Audio> static void opened(Audio &) { g_state = 0.0f; }
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = offset; i < offset + frames; ++i) {
            volatile float next = g_state * 0.9f + in[i] * 0.1f;
            g_state = next;
            out[i] = g_state;
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
