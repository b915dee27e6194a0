// getModuleProperties describes the module for every index and never answers 0, so a host that
// counts the modules never stops. Caught by library.scan.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    static bool answersModule(int32_t) { return true; }
};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<Fault>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
