// AudioInstance: the host's side of one audio-side instance.
//
// It hands makeModule the callback and a host handle, drives the instance through its
// SEModuleRecord (dispatcher, process entry, event entry), answers the audio callback codes, keeps
// the sample clock, and records every call in the trace. What it receives is checked: a callback
// that comes with another record than the instance's own, or an event handed over with a null
// pointer, is kept as a module fault instead of being acted on.
#ifndef MODHOST_AUDIOINSTANCE_H
#define MODHOST_AUDIOINSTANCE_H

#include "instance/CallbackOwner.h"
#include "library/ModuleLibrary.h"
#include "se_protocol.h"
#include "trace/CallTrace.h"
#include "trace/TraceFormat.h"

#include <cstdint>
#include <functional>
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
    // Where the module keeps the pin's value (its description's value_address), or null.
    void *value_address = nullptr;
    // A host pin that is a copy of the last description, which carries IO_REPEAT_LAST (the user
    // chooses how many the host holds): that description's index. -1 for a described pin.
    int32_t repeats = -1;
};

// Stream statuses, the int_value of an EVT_PIN_STATUS event and the value of a module's Send or
// SendAt of a pin.
enum StreamStatus : int32_t {
    kStreamStatic = 0,   // every sample from here on holds the same value
    kStreamOneOff = 1,   // the value changed once, here; the framework takes the pin back to static
    kStreamChanging = 2, // the samples change from one to the next
};
// Their names: streamStatusName (trace/TraceFormat.h).

class AudioInstance final : public CallTarget {
  public:
    // The longest block the host runs once it has handed out a sample buffer, in frames: every
    // buffer holds that many samples, and a larger block size then means blocks of this length.
    // An instance without any buffer runs blocks of the block size, whatever it is.
    static constexpr int32_t kMaxBlockFrames = 16384;
    // Samples after the longest block in every buffer, which a module must leave alone.
    static constexpr int32_t kGuardFrames = 64;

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
    // Part of a block that starts at sample clock `start`: delivers the events due from `from` to
    // `to` (offsets from the start) and processes the stretches between them. The clock is left at
    // start + to. processBlock is one call of it for the whole block.
    void processFrames(uint32_t start, uint32_t from, uint32_t to);
    // The frames of the next block: the block size, or kMaxBlockFrames if that is less and the
    // instance holds a sample buffer.
    int32_t blockFrames() const { return framesFor(m_block_size); }
    // A block of `frames` frames as the host runs it (0 for a negative count), by that rule.
    int32_t framesFor(int32_t frames) const;
    // Calls the event entry with `event` as it stands (the clock is not moved).
    void deliverEvent(SEEvent event);
    // An event of the host's own: processBlock delivers it when the clock reaches its time, as it
    // does the module's own. Events still due when the instance closes are dropped with it.
    void addEvent(const SEEvent &event) { m_events.push_back(event); }

    // Host state the callbacks answer from.
    uint32_t sampleClock() const { return m_sample_clock; }
    void setSampleClock(uint32_t clock) {
        m_sample_clock = clock;
        m_block_start = clock;
    }
    // Inside a block that starts at `block_start`: the sample clock moves to `clock`, and every
    // buffer's position 0 stays the block's first sample (AM_BUFFER_CLOCK).
    void setClockInBlock(uint32_t block_start, uint32_t clock) {
        m_sample_clock = clock;
        m_block_start = block_start;
    }
    int32_t blockSize() const { return m_block_size; }
    void setPinCount(int32_t count) { m_pin_count = count; }
    int32_t pinCount() const { return m_pin_count; }
    // The answer to callback codes the host has no rule of its own for (0, 1, 4, 10 ...).
    void setAnswer(int32_t opcode, intptr_t answer) { m_answers[opcode] = answer; }
    void setBufferClock(int32_t pin, uint32_t clock) { m_buffer_clocks[pin] = clock; }
    // The sample buffer the host hands out for audio-side pin `pin` (AM_PIN_BUFFER):
    // kMaxBlockFrames + kGuardFrames floats, made at the first request and kept at its address
    // for the life of this object, so that no block size ever runs past it.
    std::vector<float> &pinBuffer(int32_t pin);
    bool hasPinBuffer(int32_t pin) const { return m_buffers.count(pin) != 0; }
    // Silence in every buffer handed out (a new instance starts from silent inputs and outputs).
    void clearPinBuffers();
    // The data type of each audio-side pin, by its index: AM_PIN_BUFFER and AM_BUFFER_CLOCK for a
    // pin that is not a sample pin are a module fault (still answered, so the module runs on).
    void setPinTypes(std::vector<int32_t> datatypes) { m_pin_types = std::move(datatypes); }
    // Who answers the pin callbacks 0 (Send), 1 (Query) and 4 (SendAt); without one they are
    // answered by setAnswer.
    using PinCallHandler = std::function<intptr_t(int32_t opcode, int32_t index, int32_t value, void *ptr)>;
    void setPinCallHandler(PinCallHandler handler) { m_pin_calls = std::move(handler); }

    const std::vector<SEEvent> &pendingEvents() const { return m_events; }
    int processFunctionChanges() const { return m_process_function_changes; }
    // Rules of the protocol the module broke, as messages, and the short name of each rule
    // ("own-record", "pin-index", ...), in the same order.
    const std::vector<std::string> &faults() const { return m_faults; }
    const std::vector<std::string> &faultRules() const { return m_fault_rules; }

    void strayCallback(const char *rule, const std::string &message, const CallbackArgs &call) override;

    // Called around every call of the process entry with its (offset, frames): `before` just
    // before it, `after` once it has returned. Null for none.
    using ProcessWatch = std::function<void(int32_t offset, int32_t frames)>;
    void setProcessWatch(ProcessWatch before, ProcessWatch after) {
        m_process_before = std::move(before);
        m_process_after = std::move(after);
    }
    // A rule the host found broken in what the module did with its buffers, kept with the others.
    void sampleFault(const char *rule, std::string message) { fault(rule, std::move(message)); }

  private:
    static intptr_t SE_CALL Callback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                     float option) noexcept;
    template <class Self> friend intptr_t routeCallback(const CallbackSide &side, const CallbackArgs &call);
    CallRecord callbackRecord(const CallbackArgs &call) const;
    // A callback of this instance's own: its answer, traced.
    intptr_t answerOwned(CallRecord record, const CallbackArgs &call);
    intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr);
    void callProcess(int32_t offset, int32_t frames);
    // Why the host cannot take an event the module adds (AM_ADD_EVENT), or "".
    std::string eventProblem(const SEEvent &event) const;
    // A fault when `index` names a pin of the audio side that is not a sample pin.
    void checkSamplePin(int32_t opcode, int32_t index);
    void fault(const char *rule, std::string message);
    // The rules every callback is held to, whatever its opcode.
    void checkCallback(const void *record, int32_t opcode, int32_t index);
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
    uint32_t m_block_start = 0; // the clock of position 0 of every buffer in the block that runs
    // While the process entry runs: the frames of the stretch it processes from m_sample_clock on.
    bool m_processing = false;
    uint32_t m_stretch_frames = 0;
    std::vector<int32_t> m_pin_types;
    PinCallHandler m_pin_calls;
    ProcessWatch m_process_before, m_process_after;

    std::vector<SEEvent> m_events;
    std::vector<std::string> m_faults;
    std::vector<std::string> m_fault_rules;
    int m_process_function_changes = 0;
};

} // namespace modhost

#endif
