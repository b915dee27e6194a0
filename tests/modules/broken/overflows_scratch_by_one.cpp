// Told of a new LABEL text, the user-interface side copies it into a scratch buffer of 16 bytes and
// ends it with a zero byte one past the buffer's end. The C library's heap checks do not see it
// (the block has room to spare), so the module seems sound until its heap is watched: found by
// `modhost run/validate/fuzz --memcheck` (status 10), every time.
#include "minimal_module.h"

namespace {
// Volatile, so that the compiler neither drops the write nor sees where it lands.
volatile std::size_t g_scratch_size = 16;

struct Fault : minimal::Correct {
    template <class Gui> static void pinNotice(Gui &gui, int32_t pin) {
        gui.readOwnPin(pin);
        if (pin == minimal::PIN_LABEL) {
            const std::size_t size = g_scratch_size;
            auto *scratch = static_cast<volatile char *>(std::malloc(size));
            if (scratch != nullptr) {
                for (std::size_t k = 0; k < size; ++k) {
                    scratch[k] = 'x';
                }
                scratch[g_scratch_size] = '\0'; // one past the end
                std::free(const_cast<char *>(scratch));
            }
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
