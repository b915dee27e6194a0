// makeModule takes kind 3 for the audio side and answers an audio-side record for it, where an
// unknown kind must answer null. Caught by library.unknown-module.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    static bool makesAudio(int32_t kind) { return kind == SE_KIND_AUDIO || kind == 3; }
};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<Fault>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
