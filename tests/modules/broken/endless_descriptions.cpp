// DM_GET_PIN_PROPERTIES describes a pin for every index, so the host never learns where the pins
// end. Past its two own pins it describes an extra float pin, valid in itself. Caught by
// pins.descriptions.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    static bool describePin(int32_t index, SEPinProperties &properties) {
        if (minimal::describeOwnPin(index, properties)) {
            return true;
        }
        minimal::describeOwnPin(minimal::PIN_LEVEL, properties);
        properties.name = "EXTRA";
        return true;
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
