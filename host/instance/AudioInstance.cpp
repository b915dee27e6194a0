/*
 * Carries calls between the host and one audio-side module instance, in both directions. Host
 * calls go through the record's dispatcher, event and process entries under a CallScope and are
 * traced; the module's calls come back through one static callback and end in answer(). A block is
 * cut at the queued events, so that each is delivered between two process calls at its own sample.
 * The sample clock, the block start and the event queue are shared by both directions: the
 * processing loop moves them while answer() reads and extends them. A record must be attached
 * before blocks are processed, and close() drops it.
 */
#include "instance/AudioInstance.h"

#include "instance/CallbackOwner.h"
#include "instance/HandleRegistry.h"
#include "instance/HostFailures.h"

#include <algorithm>
#include <new>

namespace modhost {

using Registry = HandleRegistry<AudioInstance>;

AudioInstance::AudioInstance(CallTrace &trace, std::string name)
    : m_trace(trace), m_name(std::move(name)), m_handle(Registry::add(this)) {}

// The module is closed while the handle is still registered, since it may call back during
// DM_CLOSE; only then is the handle taken out.
AudioInstance::~AudioInstance() {
    if (alive()) {
        close();
    }
    Registry::remove(m_handle);
}

SEHostCallback AudioInstance::callback() { return &AudioInstance::Callback; }

// The record is returned and not kept here, so the caller has to pass it to attach(). The module
// may already call back while it is being made, which the Making scope marks.
SEModuleRecord *AudioInstance::make(ModuleLibrary &library, int32_t module, int32_t kind) {
    const CallScope scope(this, CallScope::Kind::Making);
    return static_cast<SEModuleRecord *>(library.makeModule(module, kind, callback(), m_handle));
}

void AudioInstance::attach(SEModuleRecord *record) { m_record = record; }

CallRecord AudioInstance::call(CallKind kind, int32_t opcode, int32_t index, int32_t value, void *ptr,
                               float option) const {
    return makeCall(Side::Audio, kind, m_name, m_record, opcode, index, value, ptr, option);
}

// A call to a closed instance is noted as the host's own error, not the module's, and answers 0.
// The message and its rule are pushed together, so that both lists keep the same length.
intptr_t AudioInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float option) {
    if (!alive()) {
        m_faults.push_back("host error: dispatch " + std::to_string(opcode) + " to a closed instance");
        m_fault_rules.push_back("host");
        return 0;
    }
    SEModuleRecord *record = m_record;
    const CallScope scope(this);
    return traced(m_trace, call(CallKind::Dispatch, opcode, index, value, ptr, option),
                  [&] { return record->dispatcher(record, opcode, index, value, ptr, option); });
}

// The size is stored before the module hears of it, so a callback made during the dispatch already
// meets the new one.
intptr_t AudioInstance::setBlockSize(int32_t frames) {
    m_block_size = frames;
    return dispatch(DM_SET_BLOCK_SIZE, 0, frames);
}

// DM_CLOSE has to go out first, because dispatch() needs the record. A second close() would only
// add a host error.
intptr_t AudioInstance::close() {
    const intptr_t result = dispatch(DM_CLOSE);
    m_record = nullptr;
    // They were the instance's (a scheduled member names its code): none may reach one made later.
    m_events.clear();
    return result;
}

// Asks for pins from index 0 up until the module answers 0, the limit is reached or the instance
// is gone. A limit of 0 gives an empty list.
std::vector<PinDescription> AudioInstance::describePins(int32_t limit) {
    std::vector<PinDescription> pins;
    for (int32_t i = 0; i < limit && alive(); ++i) {
        // Zeroed for every pin, so a field the module leaves unset reads as zero or null and not
        // as the previous pin's value.
        SEPinProperties properties{};
        if (dispatch(DM_GET_PIN_PROPERTIES, i, 0, &properties) == 0) {
            break;
        }
        PinDescription pin;
        pin.index = i;
        pin.name = properties.name != nullptr ? properties.name : "";
        pin.direction = properties.direction;
        pin.datatype = properties.datatype;
        pin.flags = properties.flags;
        pin.value_address = properties.value_address;
        pins.push_back(std::move(pin));
    }
    return pins;
}

// Processes one stretch; `offset` counts from the block's start, not from the sample clock. The
// caller has set the clock to the stretch's first sample, on which eventProblem() relies.
void AudioInstance::callProcess(int32_t offset, int32_t frames) {
    SEModuleRecord *record = m_record;
    // The host reads the entry afresh for every call: a module may have changed it.
    if (record->process_function == nullptr) {
        fault("process-entry", "the record's process entry is null");
        return;
    }
    // Both hooks run outside the call scope and with the processing flag down, and neither runs
    // when the entry is null.
    if (m_process_before) {
        m_process_before(offset, frames);
    }
    {
        const CallScope scope(this);
        // Set while the process entry runs, and cleared however the call ends.
        struct Processing {
            bool &flag;
            ~Processing() { flag = false; }
        } processing{m_processing};
        m_processing = true;
        // With the sample clock this gives the span that eventProblem() refuses new events for.
        m_stretch_frames = static_cast<uint32_t>(frames);
        if (!m_trace.wanted()) {
            // A trace that is off: the call is counted, and no record of it is made block after block.
            m_trace.skip();
            record->process_function(record->instance, offset, frames);
        } else {
            traced(m_trace, call(CallKind::Process, 0, offset, frames, nullptr, 0.0f), [&] {
                record->process_function(record->instance, offset, frames);
                return intptr_t{0};
            });
        }
    }
    if (m_process_after) {
        m_process_after(offset, frames);
    }
}

// Returns an empty text for an event that can be kept, or else the reason it is dropped. With the
// clock at 100 and a stretch of 64 frames being processed, stamps 100 to 163 are refused and 164
// is accepted; outside a process call, 100 itself is still accepted.
std::string AudioInstance::eventProblem(const SEEvent &event) const {
    // Sample clocks are compared as unsigned numbers, as the protocol compares them.
    if (event.time_stamp < m_sample_clock) {
        return "AM_ADD_EVENT at sample " + std::to_string(event.time_stamp) + ", earlier than the clock (" +
               std::to_string(m_sample_clock) + "); the host delivers no event for a sample already past";
    }
    // The subtraction cannot wrap, because stamps below the clock have returned above.
    if (m_processing && event.time_stamp - m_sample_clock < m_stretch_frames) {
        const uint32_t last = m_sample_clock + (m_stretch_frames - 1);
        return "AM_ADD_EVENT at sample " + std::to_string(event.time_stamp) + " during the process call for samples " +
               std::to_string(m_sample_clock) + " to " + std::to_string(last) +
               ", which that call is processing: the host can no longer deliver it at its sample (an event added "
               "while processing is for sample " +
               std::to_string(last + 1u) + " or later); the event is dropped";
    }
    return {};
}

// Only records a fault; the callback is answered all the same. An index outside the known pin
// types is passed over here, as checkCallback() tests the index against the pin count.
void AudioInstance::checkSamplePin(int32_t opcode, int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_pin_types.size() || m_pin_types[index] == DT_FSAMPLE) {
        return;
    }
    fault("sample-pin", std::string(opcode == AM_PIN_BUFFER ? "AM_PIN_BUFFER" : "AM_BUFFER_CLOCK") + " for pin " +
                            std::to_string(index) + ", which is no sample pin (data type " +
                            std::to_string(m_pin_types[index]) + "): only DT_FSAMPLE pins have a sample buffer");
}

// Takes the event by value: the module gets a pointer to a copy that lasts just for this call,
// whatever happens to the queue meanwhile.
void AudioInstance::deliverEvent(SEEvent event) {
    if (!alive()) {
        return;
    }
    SEModuleRecord *record = m_record;
    if (record->event_function == nullptr) {
        fault("process-entry", "the record's event entry is null");
        return;
    }
    const CallScope scope(this);
    // A call record has no fields for events, so the type stands in as opcode, the two integers as
    // index and value, and the time stamp and pointer value go into `pointer` and `word`.
    CallRecord r = call(CallKind::Event, event.event_type, event.int_value, event.int_value2, nullptr, 0.0f);
    r.pointer = static_cast<uintptr_t>(event.time_stamp);
    r.word = event.ptr_value;
    traced(m_trace, std::move(r), [&] {
        record->event_function(record->instance, &event);
        return intptr_t{0};
    });
}

// Negative counts become 0. The cap applies once any pin buffer exists, since only then could a
// long block run past one.
int32_t AudioInstance::framesFor(int32_t frames) const {
    frames = std::max(frames, 0);
    return m_buffers.empty() ? frames : std::min(frames, kMaxBlockFrames);
}

void AudioInstance::processBlock() {
    if (!alive()) {
        return;
    }
    const uint32_t start = m_sample_clock;
    const uint32_t frames = static_cast<uint32_t>(blockFrames());
    processFrames(start, 0, frames);
    m_sample_clock = start + frames;
    // Between blocks the block start already names the next block, which is what AM_BUFFER_CLOCK
    // then answers by default.
    m_block_start = m_sample_clock;
}

// Processes positions [from, to) of the block that starts at clock `start`. With 0 to 64 and
// events at 10, 10 and 40, it processes 0 to 10, delivers two events, processes 10 to 40, delivers
// the third and processes 40 to 64. An event at `to` stays queued for the next part.
void AudioInstance::processFrames(uint32_t start, uint32_t from, uint32_t to) {
    // Positions in the block are offsets from its start, so that the arithmetic holds when the
    // 32-bit clock wraps inside the block.
    m_block_start = start;
    uint32_t done = from; // frames of this block already processed
    m_sample_clock = start + done;
    // Unsigned subtraction gives the right offset across a wrap: start 4294967290 and stamp 4 give
    // 10.
    const auto offset = [&](const SEEvent &e) { return e.time_stamp - start; };
    while (alive()) {
        // The earliest event due in the rest of this part, the first added among equals; events
        // added while it runs take their turn too.
        auto due = m_events.end();
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            // The strict comparison keeps the first added of equal events; `<=` would reverse
            // their order.
            if (offset(*it) >= done && offset(*it) < to && (due == m_events.end() || offset(*it) < offset(*due))) {
                due = it;
            }
        }
        if (due == m_events.end()) {
            break;
        }
        // Copied and erased before any module code runs, because a callback may add to the queue
        // and leave `due` invalid.
        const SEEvent event = *due;
        m_events.erase(due);
        const uint32_t at = offset(event);
        // Skipped when the event falls where processing already stands, so the module never gets
        // an empty stretch.
        if (at > done) {
            callProcess(static_cast<int32_t>(done), static_cast<int32_t>(at - done));
            done = at;
        }
        // Moved only after the stretch has run: during the process call the clock reads the
        // stretch's first sample, during the event the event's own.
        m_sample_clock = start + done;
        deliverEvent(event);
    }
    if (alive() && done < to) {
        callProcess(static_cast<int32_t>(done), static_cast<int32_t>(to - done));
    }
    m_sample_clock = start + to;
}

// The full length is allocated at the first request, so the address handed to the module stays
// good however the block size changes later.
std::vector<float> &AudioInstance::pinBuffer(int32_t pin) {
    std::vector<float> &buffer = m_buffers[pin];
    if (buffer.empty()) {
        buffer.assign(static_cast<std::size_t>(kMaxBlockFrames + kGuardFrames), 0.0f);
    }
    return buffer;
}

// Zeroes the samples in place, guard zone included; dropping the buffers instead would leave the
// module with dead addresses.
void AudioInstance::clearPinBuffers() {
    for (auto &entry : m_buffers) {
        std::fill(entry.second.begin(), entry.second.end(), 0.0f);
    }
}

void AudioInstance::fault(const char *rule, std::string message) {
    m_faults.push_back("module fault: " + std::move(message));
    m_fault_rules.push_back(rule);
}

namespace {
bool isAudioCallback(int32_t opcode) {
    switch (opcode) {
    case 0:
    case 1:
    case AM_SAMPLE_CLOCK:
    case 4:
    case AM_PIN_BUFFER:
    case AM_BUFFER_CLOCK:
    case 10:
    case AM_PIN_COUNT:
    case AM_ADD_EVENT:
    case AM_PROCESS_FUNCTION_CHANGED: return true;
    default: return false;
    }
}
// The audio callback codes whose index names a pin.
bool namesAudioPin(int32_t opcode) {
    return opcode == 0 || opcode == 1 || opcode == 4 || opcode == AM_PIN_BUFFER || opcode == AM_BUFFER_CLOCK;
}
} // namespace

// Notes at most one fault after the caller check, as every code that names a pin is also a known
// one. With 3 pins, index 2 passes and index 3 is a fault.
void AudioInstance::checkCallback(const void *record, int32_t opcode, int32_t index) {
    if (!checkCaller(m_record, record, this, opcode,
                     [this](const char *rule, std::string message) { fault(rule, std::move(message)); })) {
        return;
    }
    // Allocates only for a broken rule, as checkCaller.
    const auto call = [opcode] { return "callback " + std::to_string(opcode); };
    if (!isAudioCallback(opcode)) {
        fault("opcode", call() + " is not an audio-side callback code the host knows");
    }
    if (namesAudioPin(opcode) && (index < 0 || index >= m_pin_count)) {
        fault("pin-index", call() + " names pin " + std::to_string(index) + ", but the instance has " +
                               std::to_string(m_pin_count) + " pins");
    }
}

intptr_t SE_CALL AudioInstance::Callback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                         float option) noexcept {
    // Nothing may be thrown back into the module: a failure of the host's own is kept and ends
    // the session once the module's call has returned.
    return answerGuarded(opcode, [&] {
        return routeCallback<AudioInstance>({"the audio side's", "a user-interface instance"},
                                            {record, opcode, index, value, ptr, option});
    });
}

CallRecord AudioInstance::callbackRecord(const CallbackArgs &c) const { return callbackCall(Side::Audio, m_name, c); }

intptr_t AudioInstance::answerOwned(CallRecord r, const CallbackArgs &c) {
    return traced(m_trace, std::move(r), [&] { return answer(c.opcode, c.index, c.value, c.ptr); });
}

// The call is recorded but never reaches answer(), so it changes neither the queue nor the
// buffers.
void AudioInstance::strayCallback(const char *rule, const std::string &message, const CallbackArgs &c) {
    fault(rule, message);
    traceUnanswered(m_trace, callbackRecord(c));
}

// Codes that no case returns for, including 0, 1 and 4 when no pin handler is set, fall through to
// the table of preset answers, and to 0 without an entry.
intptr_t AudioInstance::answer(int32_t opcode, int32_t index, int32_t value, void *ptr) {
    switch (opcode) {
    case AM_SAMPLE_CLOCK: return static_cast<intptr_t>(m_sample_clock);
    case AM_PIN_BUFFER: checkSamplePin(opcode, index); return reinterpret_cast<intptr_t>(pinBuffer(index).data());
    case AM_BUFFER_CLOCK: {
        checkSamplePin(opcode, index);
        // A clock set for this pin wins over the block start. In a block from 1000, during an
        // event at offset 10, AM_SAMPLE_CLOCK answers 1010 and this answers 1000 by default.
        auto it = m_buffer_clocks.find(index);
        return static_cast<intptr_t>(it != m_buffer_clocks.end() ? it->second : m_block_start);
    }
    case 0:
    case 1:
    case 4:
        if (m_pin_calls) {
            return m_pin_calls(opcode, index, value, ptr);
        }
        break;
    case AM_PIN_COUNT: return m_pin_count;
    case AM_ADD_EVENT:
        if (ptr == nullptr) {
            fault("argument", "AM_ADD_EVENT without an event");
            return 0;
        }
        {
            // The event lives only during this call: keep a copy, or say why it cannot be kept.
            const SEEvent &event = *static_cast<const SEEvent *>(ptr);
            std::string problem = eventProblem(event);
            if (!problem.empty()) {
                fault("event-time", std::move(problem));
                return 0;
            }
            // No sorting is needed, as processFrames() searches the whole queue each time; an
            // event added during a block for a later sample of it is still delivered there.
            m_events.push_back(event);
        }
        return 0;
    case AM_PROCESS_FUNCTION_CHANGED:
        ++m_process_function_changes; // the process entry is re-read from the record at every call
        return 0;
    default: break;
    }
    auto it = m_answers.find(opcode);
    return it != m_answers.end() ? it->second : 0;
}

} // namespace modhost
