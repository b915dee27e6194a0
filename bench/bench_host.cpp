#include "bench_host.h"

#include <cstring>

namespace bench {

HostState g_host;

intptr_t SE_CALL AudioHost(void *, int32_t opcode, int32_t, int32_t, void *, float) noexcept {
    switch (opcode) {
    case AM_PIN_COUNT: return 4;
    case AM_SAMPLE_CLOCK: return static_cast<intptr_t>(g_host.sample_clock);
    default: return 0;
    }
}

intptr_t SE_CALL GuiHost(void *, int32_t opcode, int32_t, int32_t, void *ptr, float) noexcept {
    switch (opcode) {
    case GAM_GET_PIN_VALUE: std::memcpy(ptr, &g_host.trigger, sizeof g_host.trigger); return 0;
    case GAM_GET_PIN_TEXT: return reinterpret_cast<intptr_t>(g_host.source_text.c_str());
    case GAM_SET_PIN_TEXT:
        // Into storage the host already holds: the copy costs the bytes, not an allocation.
        g_host.stored_text.assign(static_cast<const char *>(ptr));
        return 0;
    default: return 0;
    }
}

} // namespace bench
