// The user-interface dispatcher answers 1 to one undefined opcode, 2077, far from the defined ones
// and from any round number; every other undefined opcode is answered with 0. Caught by
// dispatch.unknown-gui.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    template <class Gui> static intptr_t unknownGuiOpcode(Gui &, int32_t opcode) { return opcode == 2077 ? 1 : 0; }
};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<Fault>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
