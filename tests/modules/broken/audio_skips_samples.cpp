// The process function writes every other output sample only. Caught by audio.outputs-written.
#include "minimal_audio_module.h"

namespace {
struct Fault : minimal::AudioCorrect {
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = offset; i < offset + frames; i += 2) {
            out[i] = in[i] * 0.5f;
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
