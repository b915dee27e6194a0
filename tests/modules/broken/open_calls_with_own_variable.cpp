// At DM_OPEN the audio side asks the pin count with the address of a variable of its own as the
// record, instead of its record: the host must tell it from the records it handed out without
// reading anything there. Caught by discipline.host-calls,
// lifecycle.many-instances and host.careless-answers.
#include "minimal_module.h"

namespace {
int32_t g_pin_count_asked = 0;

struct Fault : minimal::Correct {
    template <class Audio> static void opened(Audio &audio) {
        g_pin_count_asked = static_cast<int32_t>(audio.callHostWith(&g_pin_count_asked, AM_PIN_COUNT));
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
