// The baselines: what the same work costs written by hand as plain functions, compiled in a unit
// of their own like the module's code, and called through pointers like the module's entries.
#ifndef TEXTSTASH_BENCH_BASELINES_H
#define TEXTSTASH_BENCH_BASELINES_H

#include "se_protocol.h"

namespace bench {

// The value read back through a volatile: the compiler cannot know it, so a function pointer
// made opaque this way is called as the host calls the module's entries, through the pointer.
template <class T> T Opaque(T value) {
    volatile T slot = value;
    return slot;
}

// An instance as a hand-written C module would keep it: the host callback and a record.
struct PlainInstance {
    SEHostCallback callback;
    SEModuleRecord record;
};

// A process entry that makes host call 10 through the held callback, and nothing else. The
// compiler makes the host call a jump: the host's callback returns straight to the host.
void SE_CALL PlainProcess(void *instance, int32_t buffer_offset, int32_t sample_frames);

// The same, under the rule every entry of the framework keeps: nothing unwinds into the host. The
// entry stays on the stack during the host call, to catch, so the host call is a call.
void SE_CALL PlainProcessCatching(void *instance, int32_t buffer_offset, int32_t sample_frames) noexcept;

// A user-interface dispatcher that only switches on the opcode: every opcode answers a constant.
intptr_t SE_CALL SwitchOnlyDispatcher(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                      float option);

} // namespace bench

#endif
