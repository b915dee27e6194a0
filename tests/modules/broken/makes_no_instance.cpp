// The library lists its module but makeModule answers null for every kind: no instance is ever
// made. Every check that needs an instance fails, and says that the module is at fault.
#include "minimal_module.h"

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<minimal::Correct>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t, int32_t, SEHostCallback, int32_t) { return nullptr; }
