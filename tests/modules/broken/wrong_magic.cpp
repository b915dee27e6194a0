// The audio-side record carries the user-interface record's magic word: 0x5345504D where the host
// looks for 0x5345504C. Caught by records.audio.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    static constexpr uint32_t kAudioMagic = SE_GUI_RECORD_MAGIC;
};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<Fault>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
