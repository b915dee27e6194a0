// The process function works in a scratch array of 4096 samples and ends the process on a longer
// stretch, as a module that assumes the block size never exceeds it would fail. Caught by
// audio.settings (and lifecycle.settings, whose blocks reach 16384 frames too).
#include "minimal_audio_module.h"

namespace {
struct Fault : minimal::AudioCorrect {
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        static float scratch[4096];
        if (frames > 4096) {
            std::abort();
        }
        for (int32_t i = 0; i < frames; ++i) {
            scratch[i] = in[offset + i] * 0.5f;
        }
        std::memcpy(out + offset, scratch, sizeof(float) * static_cast<std::size_t>(frames));
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
