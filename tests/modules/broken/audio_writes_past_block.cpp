// The process function writes one output sample past its frames. Caught by audio.guard-zones.
#include "minimal_audio_module.h"

namespace {
struct Fault : minimal::AudioCorrect {
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        minimal::AudioCorrect::process(in, out, offset, frames);
        out[offset + frames] = 0.0f;
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
