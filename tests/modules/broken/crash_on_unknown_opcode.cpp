// The audio dispatcher looks every opcode above 13 up in a table of answers that it never made,
// reading through a null pointer. Caught by dispatch.unknown-audio, as a crash.
#include "minimal_module.h"

namespace {
// Volatile, so that the compiler makes the read as written instead of reasoning about it.
intptr_t *volatile g_answers = nullptr;

struct Fault : minimal::Correct {
    template <class Audio> static intptr_t unknownAudioOpcode(Audio &, int32_t opcode) {
        return g_answers[static_cast<uint32_t>(opcode) % 64];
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
