// Told that its LABEL pin holds a text, the user-interface side writes that text back with
// GAM_SET_PIN_TEXT, naming a record of no instance (one of the library's own, all zeros) instead of
// its own. Caught by discipline.host-calls,
// lifecycle.many-instances and host.careless-answers.
#include "minimal_module.h"

namespace {
SEGuiRecord g_spare_record{};
char g_text[] = "pasted";

struct Fault : minimal::Correct {
    template <class Gui> static void pinNotice(Gui &gui, int32_t pin) {
        gui.readOwnPin(pin);
        if (pin == minimal::PIN_LABEL && gui.labelLength() > 0) {
            gui.callHostWith(&g_spare_record, GAM_SET_PIN_TEXT, pin, 0, g_text);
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
