// makeModule asks the host for the sample clock with a null record before it makes the audio side:
// a module calls the host only once it has its record. Caught by records.quiet-construction.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    static void making(SEHostCallback host, int32_t kind) {
        if (kind == SE_KIND_AUDIO) {
            host(nullptr, AM_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f);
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
