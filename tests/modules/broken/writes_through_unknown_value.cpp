// The audio dispatcher takes the value of undefined opcode 500 as the address of an answer it
// writes there. With the value 65536, an address Wine maps, it went unnoticed on Windows; the
// values no process maps show it everywhere. Caught by dispatch.unknown-audio, as a crash.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    template <class F, class Audio>
    static intptr_t unknownAudioCall(Audio &, int32_t opcode, int32_t, int32_t value, void *) {
        if (opcode == 500) {
            *reinterpret_cast<volatile int32_t *>(static_cast<intptr_t>(value)) = 1;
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
