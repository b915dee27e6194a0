// The user-interface side greets the host with opcode 22 (a call that names no pin, which
// zr_TextStash makes at GDM_START) while makeModule (kind 2) is still constructing it, before the
// host holds its record. Caught by records.quiet-construction.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    template <class Gui> static void guiConstructed(Gui &gui) { gui.callHost(22); }
};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<Fault>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
