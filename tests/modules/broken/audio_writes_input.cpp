// The process function uses its input buffer as scratch space. Caught by audio.inputs-untouched.
#include "minimal_audio_module.h"

namespace {
struct Fault : minimal::AudioCorrect {
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = offset; i < offset + frames; ++i) {
            in[i] *= 0.5f;
            out[i] = in[i];
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
