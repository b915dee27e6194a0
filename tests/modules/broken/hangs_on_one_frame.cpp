// The process entry never returns from a block of one frame (a loop that waits for a second frame
// that never comes). Found by `modhost fuzz` as a time-out (tests/host/fuzz/fuzz_program_test.cpp).
#include "minimal_module.h"

namespace {
// Volatile, so that the compiler keeps the loop as written.
volatile int32_t g_frames_seen = 0;

struct Fault : minimal::Correct {
    template <class Audio> static void processedFrames(Audio &, int32_t frames) {
        g_frames_seen = frames;
        while (g_frames_seen == 1) {
        }
    }
};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<Fault>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
