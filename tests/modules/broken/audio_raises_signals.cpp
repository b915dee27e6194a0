// A module that sends its own process the signals a person or a system sends a host: the moment
// comes from the input, so a test picks it. An input sample of 0.5 to 0.6 raises SIGINT, 0.6 to
// 0.7 SIGTERM, 0.7 to 0.8 SIGHUP, and the process call carries on; from 0.9 up it raises SIGINT
// twice and then hangs in the call, as a module that never returns would. For render's tests of
// interruption (tests/host/commands/render_trust_test.cpp); Windows has no such signals, so there
// it only halves the input.
#include "minimal_audio_module.h"

#include <csignal>

namespace {
struct Fault : minimal::AudioCorrect {
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = offset; i < offset + frames; ++i) {
            out[i] = in[i] * 0.5f;
#if !defined(_WIN32)
            const float x = in[i];
            if (x >= 0.9f) {
                std::raise(SIGINT);
                std::raise(SIGINT);
                for (volatile bool hang = true; hang;) {
                }
            } else if (x >= 0.5f && x < 0.8f) {
                std::raise(x < 0.6f ? SIGINT : x < 0.7f ? SIGTERM : SIGHUP);
            }
#endif
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
