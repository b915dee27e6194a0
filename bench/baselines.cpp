/*
 * Hand-written functions for the benchmarks to time against. Two forward a single host call
 * through the callback kept in their instance, one of them guarding it with a catch; the
 * dispatcher answers from its switch and reads nothing but the opcode.
 */
#include "baselines.h"

namespace bench {

void SE_CALL PlainProcess(void *instance, int32_t, int32_t) {
    auto *self = static_cast<PlainInstance *>(instance);
    self->callback(&self->record, 10, 0, 0, nullptr, 0.0f);
}

void SE_CALL PlainProcessCatching(void *instance, int32_t, int32_t) noexcept {
    auto *self = static_cast<PlainInstance *>(instance);
    // An exception leaving a noexcept function would end the program through std::terminate, so it
    // is swallowed here.
    try {
        self->callback(&self->record, 10, 0, 0, nullptr, 0.0f);
    } catch (...) {
    }
}

intptr_t SE_CALL SwitchOnlyDispatcher(void *, int32_t opcode, int32_t, int32_t, void *, float) {
    switch (opcode) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 0;
    case 8: return 8;
    case 9: return 9;
    case 10: return 10;
    case 11: return 11;
    case 12: return 12;
    default: return 0;
    }
}

} // namespace bench
