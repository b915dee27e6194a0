// The audio side takes a 4 KiB work buffer at every DM_OPEN and never gives it back: DM_CLOSE frees
// the instance alone. Caught by lifecycle.cycles.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    template <class Audio> static void opened(Audio &) {
        // Written through a volatile pointer, so that the allocation stays in the optimised build.
        unsigned char *volatile work = static_cast<unsigned char *>(std::malloc(4096));
        if (work != nullptr) {
            std::memset(work, 0, 4096);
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
