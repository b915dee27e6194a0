// On every pin notice the user-interface side also reads the value of pin 7, a pin the module does
// not have. Caught by gui.pin-values and discipline.host-calls.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    template <class Gui> static void pinNotice(Gui &gui, int32_t pin) {
        gui.readOwnPin(pin);
        gui.readFloat(7);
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
