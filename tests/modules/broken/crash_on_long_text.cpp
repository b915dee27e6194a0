// The user-interface side keeps whether LABEL was last told of a text longer than 1000 bytes; when
// LEVEL then falls to 0 with such a text held, it writes through a null pointer. Only a session
// that sets a long text and later lets the level fall shows it, so no single validator check does:
// it is the fuzzer's to find, and to shrink to those few lines.
#include "minimal_module.h"

namespace {
// Volatile, so that the compiler makes the write as written instead of reasoning about it.
int *volatile g_scratch = nullptr;

// The fault needs what the side last read of both pins. A session has one user-interface instance
// at a time, so the library's own copy is enough.
bool g_long_label = false;
float g_level = 0.0f;

struct Fault : minimal::Correct {
    template <class Gui> static void pinNotice(Gui &gui, int32_t pin) {
        gui.readOwnPin(pin);
        if (pin == minimal::PIN_LABEL) {
            const auto *text = reinterpret_cast<const char *>(gui.callHost(GAM_GET_PIN_TEXT, pin));
            g_long_label = text != nullptr && std::strlen(text) > 1000;
        } else if (pin == minimal::PIN_LEVEL) {
            const float level = gui.readFloat(pin);
            if (g_long_label && g_level != 0.0f && level == 0.0f) {
                *g_scratch = 1;
            }
            g_level = level;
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
