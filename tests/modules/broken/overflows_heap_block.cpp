// Told of a new LABEL text, the user-interface side keeps the start of it in a block of 16 bytes
// that it allocated, but first clears the 64 bytes that a label was once given: the zeros land
// past the block, over the heap's own record of the block after it (the host's, as often as not),
// so the heap breaks at a later allocation or release, most often the host's own. Found by
// `modhost fuzz` as the module's crash on the targets whose heap checks its records
// (tests/host/fuzz/fuzz_findings_test.cpp).
#include "minimal_module.h"

namespace {
// Volatile, so that the compiler neither drops the writes nor sees where they land.
volatile std::size_t g_block_size = 16;
constexpr std::size_t kLabelRoom = 64;
char *g_copy = nullptr;

struct Fault : minimal::Correct {
    template <class Gui> static void pinNotice(Gui &gui, int32_t pin) {
        gui.readOwnPin(pin);
        if (pin != minimal::PIN_LABEL) {
            return;
        }
        const auto *text = reinterpret_cast<const char *>(gui.callHost(GAM_GET_PIN_TEXT, pin));
        std::free(g_copy);
        g_copy = static_cast<char *>(std::malloc(g_block_size));
        if (g_copy == nullptr) {
            return;
        }
        volatile char *to = g_copy;
        for (std::size_t k = 0; k < kLabelRoom; ++k) {
            to[k] = '\0';
        }
        for (std::size_t k = 0; k + 1 < g_block_size && text != nullptr && text[k] != '\0'; ++k) {
            to[k] = text[k];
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
