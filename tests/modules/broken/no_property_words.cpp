// A correct module that leaves its three property words at 0, as a module does that forgot them:
// library.property-words warns.
#include "minimal_module.h"

namespace {
struct Fault : minimal::Correct {};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    const int32_t answer = minimal::getModuleProperties<Fault>(index, properties);
    properties->word_a = 0;
    properties->word_b = 0;
    properties->common_word = 0;
    return answer;
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
