// The output fades in over each stretch the host processes, so that it depends on the block size.
// Caught by audio.block-size-independence, as a warning.
#include "minimal_audio_module.h"

namespace {
struct Fault : minimal::AudioCorrect {
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            out[offset + i] = in[offset + i] * static_cast<float>(i + 1) / static_cast<float>(frames);
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
