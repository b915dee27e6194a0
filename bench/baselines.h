// The baselines: what the same work costs written by hand as plain functions, compiled in a unit
// of their own like the module's code, and called through pointers like the module's entries.
#ifndef TEXTSTASH_BENCH_BASELINES_H
#define TEXTSTASH_BENCH_BASELINES_H

#include "se_protocol.h"

namespace bench {

// An instance as a hand-written C module would keep it: the host callback and a record.
struct PlainInstance {
    SEHostCallback callback;
    SEModuleRecord record;
};

// A process entry that makes host call 10 through the held callback, and nothing else.
void SE_CALL PlainProcess(void *instance, int32_t buffer_offset, int32_t sample_frames);

// A user-interface dispatcher that only switches on the opcode: every opcode answers a constant.
intptr_t SE_CALL SwitchOnlyDispatcher(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                      float option);

} // namespace bench

#endif
