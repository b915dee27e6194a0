// DM_OPEN takes a scratch buffer with new (std::nothrow) and writes to it without looking: when
// that allocation fails, the module writes through null. Caught by host.failing-allocation.
#include "minimal_module.h"

#include <cstdlib>
#include <new>

namespace {
struct Fault : minimal::Correct {
    template <class Audio> static void opened(Audio &) {
#if defined(_WIN32)
        // Windows: the C++ allocation functions of a posix-thread-model build would keep a
        // thread-local slot per load and break another rule; the plain C heap shows the same fault.
        auto *scratch = static_cast<char *>(std::malloc(64));
        static_cast<volatile char *>(scratch)[0] = 1;
        std::free(scratch);
#else
        // Called as a function, not through a new-expression, so the compiler cannot drop it.
        auto *scratch = static_cast<char *>(::operator new[](64, std::nothrow));
        static_cast<volatile char *>(scratch)[0] = 1;
        ::operator delete[](scratch);
#endif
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
