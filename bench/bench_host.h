// The host the benchmarks run against: it answers every call from storage of its own, as cheaply
// as a host can, and keeps a copy of each text written to it, as the real host does. One host
// for each side, since the two sides' callback codes overlap.
#ifndef TEXTSTASH_BENCH_BENCH_HOST_H
#define TEXTSTASH_BENCH_BENCH_HOST_H

#include "se_protocol.h"

#include <string>

namespace bench {

struct HostState {
    uint32_t sample_clock = 0; // AM_SAMPLE_CLOCK
    float trigger = 0.0f;      // what GAM_GET_PIN_VALUE writes, for every pin
    std::string source_text;   // what GAM_GET_PIN_TEXT answers, for every pin
    std::string stored_text;   // the host's copy of the last GAM_SET_PIN_TEXT
};

extern HostState g_host;

// AM_PIN_COUNT answers 4, AM_SAMPLE_CLOCK the clock, every other code 0.
intptr_t SE_CALL AudioHost(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                           float option) noexcept;
// GAM_GET_PIN_VALUE, GAM_GET_PIN_TEXT and GAM_SET_PIN_TEXT from and into g_host; others answer 0.
intptr_t SE_CALL GuiHost(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr, float option) noexcept;

} // namespace bench

#endif
