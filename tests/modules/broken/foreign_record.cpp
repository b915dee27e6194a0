// Every host call carries the record of the first instance made (of either side) that is still
// alive, instead of the calling instance's own: the library keeps one instance for the whole
// library. Alone, an instance still calls with its own record. Caught by discipline.host-calls,
// lifecycle.many-instances and host.careless-answers.
#include "minimal_module.h"

namespace {
// Cleared when that instance is closed, so that no call carries a record that is gone.
void *g_first_record = nullptr;

struct Fault : minimal::Correct {
    static void made(void *record) {
        if (g_first_record == nullptr) {
            g_first_record = record;
        }
    }
    static void closing(void *record) {
        if (g_first_record == record) {
            g_first_record = nullptr;
        }
    }
    static void *callbackRecord(void *own) { return g_first_record != nullptr ? g_first_record : own; }
};
} // namespace

extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    return minimal::getModuleProperties<Fault>(index, properties);
}

extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                   int32_t host_handle) {
    return minimal::makeModule<Fault>(index, kind, callback, host_handle);
}
