// DM_GET_PIN_PROPERTIES answers for pins 0, 1 and 3 but not for 2: a gap in the descriptions.
// Caught by pins.descriptions.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    static bool describePin(int32_t index, SEPinProperties &properties) {
        if (index == 3) {
            minimal::describeOwnPin(minimal::PIN_LEVEL, properties);
            properties.name = "EXTRA";
            return true;
        }
        return minimal::describeOwnPin(index, properties);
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
