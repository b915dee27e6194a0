// The user-interface dispatcher waits, on every opcode outside 0 to 12, for a reply that never
// comes. Caught by dispatch.unknown-gui, as a time-out.
#include "minimal_module.h"

namespace {
// Volatile: the wait reads it on every turn, so the loop is one the compiler must keep.
volatile int g_reply = 0;

struct Fault : minimal::Correct {
    template <class Gui> static intptr_t unknownGuiOpcode(Gui &, int32_t) {
        while (g_reply == 0) {
        }
        return 0;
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
