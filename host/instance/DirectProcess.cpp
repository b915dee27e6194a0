#include "instance/DirectProcess.h"

#include "instance/CallScope.h"
#include "probes/FloatFlags.h"

namespace modhost {

namespace {

void SE_CALL emptyProcess(void *, int32_t, int32_t) {}

// One loop for the module's record and the empty one. The record goes through an empty asm, so
// the compiler can neither see the empty entry nor make a copy of the loop for it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void runBlocks(AudioInstance &audio, CallTarget *target, const SEModuleRecord *record, int32_t frames, int64_t count) {
#if defined(__GNUC__)
    __asm__ __volatile__("" : "+r"(record));
#endif
    uint32_t clock = audio.sampleClock();
    {
        // One scope for the run: the host is in a call of the instance from the first block to
        // the last, and entering a scope (thread-local storage) costs more than a small block.
        const CallScope scope(target);
        for (int64_t k = 0; k < count; ++k) {
            const SEProcessFunction process = record->process_function;
            if (process == nullptr) {
                break;
            }
            audio.setSampleClock(clock);
            process(record->instance, 0, frames);
            clock += static_cast<uint32_t>(frames);
        }
    }
    audio.setSampleClock(clock);
}

} // namespace

bool DirectProcess::ready() const { return m_audio.alive() && m_audio.record()->process_function != nullptr; }

void DirectProcess::run(int32_t frames, int64_t count) {
    if (ready()) {
        runBlocks(m_audio, &m_audio, m_audio.record(), m_audio.framesFor(frames), count);
    }
}

void DirectProcess::runEmpty(int32_t frames, int64_t count) {
    SEModuleRecord empty{};
    empty.process_function = &emptyProcess;
    runBlocks(m_audio, &m_audio, &empty, m_audio.framesFor(frames), count);
}

bool DirectProcess::runWatched(int32_t frames) {
    if (!ready()) {
        return false;
    }
    clearDenormalFlags();
    runBlocks(m_audio, &m_audio, m_audio.record(), m_audio.framesFor(frames), 1);
    return denormalOperandSeen();
}

} // namespace modhost
