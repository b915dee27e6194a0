// The process function hands the host an event for the middle of the stretch it is processing:
// not earlier than the clock, yet for a sample already being processed, so the host can no longer
// deliver it there. Caught by discipline.host-calls.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    template <class Audio> static void processedFrames(Audio &audio, int32_t frames) {
        if (frames < 2) {
            return;
        }
        SEEvent event{};
        event.time_stamp = static_cast<uint32_t>(audio.callHost(AM_SAMPLE_CLOCK)) + static_cast<uint32_t>(frames / 2);
        event.event_type = 6; // a type that changes nothing when it comes back
        audio.callHost(AM_ADD_EVENT, 0, 0, &event);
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
