// Every thousandth process call takes a scratch block from the heap and frees it again. Caught by
// process.no-allocation, which runs enough process calls to see it.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {
    template <class Audio> static void processed(Audio &) {
        static unsigned calls = 0;
        if (++calls % 1000 == 0) {
            // Volatile, so that the compiler cannot drop the pair as unused.
            void *volatile scratch = std::malloc(256);
            std::free(scratch);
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
