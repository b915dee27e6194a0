// AudioInstance: the host's side of one audio-side instance.
//
// It hands makeModule the callback and a host handle, drives the instance through its
// SEModuleRecord (dispatcher, process entry, event entry), answers the audio callback codes, keeps
// the sample clock, and records every call in the trace. What it receives is checked: a callback
// that comes with another record than the instance's own, or an event handed over with a null
// pointer, is kept as a module fault instead of being acted on.
#ifndef MODHOST_AUDIOINSTANCE_H
#define MODHOST_AUDIOINSTANCE_H

#include "instance/CallScope.h"
#include "library/ModuleLibrary.h"
#include "trace/CallTrace.h"
#include "se_protocol.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace modhost {

struct PinDescription {
    int32_t index = 0;
    std::string name;
    int32_t direction = DR_IN;
    int32_t datatype = 0;
    int32_t flags = 0;
};

class AudioInstance final : public CallTarget {
  public:
    explicit AudioInstance(CallTrace &trace, std::string name = "audio");
    ~AudioInstance();
    AudioInstance(const AudioInstance &) = delete;
    AudioInstance &operator=(const AudioInstance &) = delete;

    // For makeModule: the host callback and this instance's handle.
    static SEHostCallback callback();
    int32_t handle() const { return m_handle; }
    // Asks `library` to make module `module` of `kind` for this instance; a callback that comes
    // while makeModule runs is this instance's. Answers makeModule's answer (not attached).
    SEModuleRecord *make(ModuleLibrary &library, int32_t module, int32_t kind = SE_KIND_AUDIO);
    // The record makeModule answered; from now on the host owns the instance.
    void attach(SEModuleRecord *record);
    SEModuleRecord *record() const { return m_record; }
    bool alive() const { return m_record != nullptr; }
    const std::string &name() const { return m_name; }

    // Host to module.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr, float option = 0.0f);
    // Both answer what the dispatcher answered.
    intptr_t setSampleRate(float rate) { return dispatch(DM_SET_SAMPLE_RATE, 0, 0, nullptr, rate); }
    intptr_t setBlockSize(int32_t frames);
    void open() { dispatch(DM_OPEN); }
    // DM_CLOSE; the record is invalid afterwards, and the events still due are dropped.
    intptr_t close();
    // DM_GET_PIN_PROPERTIES for 0, 1, ... until the instance answers 0.
    std::vector<PinDescription> describePins(int32_t limit = 1024);
    // One block: delivers the events due in it at their sample clocks, calls the process entry
    // for the stretches between them, and advances the sample clock by the block size. The clock
    // is the protocol's 32-bit one: it wraps past 0xFFFFFFFF, and a block that spans the wrap is
    // processed like any other.
    void processBlock();
    // Calls the event entry with `event` as it stands (the clock is not moved).
    void deliverEvent(SEEvent event);
    // An event of the host's own: processBlock delivers it when the clock reaches its time, as it
    // does the module's own. Events still due when the instance closes are dropped with it.
    void addEvent(const SEEvent &event) { m_events.push_back(event); }

    // Host state the callbacks answer from.
    uint32_t sampleClock() const { return m_sample_clock; }
    void setSampleClock(uint32_t clock) { m_sample_clock = clock; }
    int32_t blockSize() const { return m_block_size; }
    void setPinCount(int32_t count) { m_pin_count = count; }
    int32_t pinCount() const { return m_pin_count; }
    // The answer to callback codes the host has no rule of its own for (0, 1, 4, 10 ...).
    void setAnswer(int32_t opcode, intptr_t answer) { m_answers[opcode] = answer; }
    void setBufferClock(int32_t pin, uint32_t clock) { m_buffer_clocks[pin] = clock; }
    // The sample buffer the host hands out for a pin (AM_PIN_BUFFER), block-size floats.
    std::vector<float> &pinBuffer(int32_t pin);
    const std::vector<SEEvent> &pendingEvents() const { return m_events; }
    int processFunctionChanges() const { return m_process_function_changes; }
    // Rules of the protocol the module broke, as messages, and the short name of each rule
    // ("own-record", "pin-index", ...), in the same order.
    const std::vector<std::string> &faults() const { return m_faults; }
    const std::vector<std::string> &faultRules() const { return m_fault_rules; }

    void strayCallback(const char *rule, const std::string &message, const void *record, int32_t opcode,
                       int32_t index, int32_t value, void *ptr, float option) override;

  private:
    static intptr_t SE_CALL Callback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                     float option) noexcept;
    static intptr_t handleCallback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr, float option);
    intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr);
    void callProcess(int32_t offset, int32_t frames);
    void fault(const char *rule, std::string message);
    // The rules every callback is held to, whatever its opcode.
    void checkCallback(const void *record, int32_t opcode, int32_t index, void *ptr);
    CallRecord call(CallKind kind, int32_t opcode, int32_t index, int32_t value, void *ptr, float option) const;

    CallTrace &m_trace;
    std::string m_name;
    int32_t m_handle;
    SEModuleRecord *m_record = nullptr;
    uint32_t m_sample_clock = 0;
    int32_t m_block_size = 1024;
    int32_t m_pin_count = 0;
    std::map<int32_t, intptr_t> m_answers;
    std::map<int32_t, uint32_t> m_buffer_clocks;
    std::map<int32_t, std::vector<float>> m_buffers;
    std::vector<SEEvent> m_events;
    std::vector<std::string> m_faults;
    std::vector<std::string> m_fault_rules;
    int m_process_function_changes = 0;
};

} // namespace modhost

#endif
