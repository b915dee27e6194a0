// The correct minimal module, built with the C++ runtime of MinGW's posix thread model (the win32
// build's own compilers) and with exceptions in use (one thrown and caught at every DM_OPEN): the
// Windows library then links winpthread in, which takes a thread-local slot at every load and
// never gives it back. Caught by library.load-cycles (Windows), whose message names that cause.
// On Linux it breaks no rule.
#include "minimal_module.h"

#include <stdexcept>

namespace {
// Not inlined, so that the throw and its handler stay in the optimised build.
[[gnu::noinline]] void mayThrow(volatile int *when) {
    if (*when != 0) {
        throw std::runtime_error("thrown at DM_OPEN");
    }
}

struct Fault : minimal::Correct {
    template <class Audio> static void opened(Audio &) {
        volatile int always = 1;
        try {
            mayThrow(&always);
        } catch (const std::exception &) {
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
