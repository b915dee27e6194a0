#include "AudioInstance.h"

#include "HandleRegistry.h"

#include <algorithm>
#include <new>

namespace modhost {

using Registry = HandleRegistry<AudioInstance>;

AudioInstance::AudioInstance(CallTrace &trace, std::string name)
    : m_trace(trace), m_name(std::move(name)), m_handle(Registry::add(this)) {}

AudioInstance::~AudioInstance() {
    if (alive()) {
        close();
    }
    Registry::remove(m_handle);
}

SEHostCallback AudioInstance::callback() { return &AudioInstance::Callback; }

void AudioInstance::attach(SEModuleRecord *record) { m_record = record; }

CallRecord AudioInstance::call(CallKind kind, int32_t opcode, int32_t index, int32_t value, void *ptr,
                               float option) const {
    return makeCall(Side::Audio, kind, m_name, m_record, opcode, index, value, ptr, option);
}

intptr_t AudioInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float option) {
    if (!alive()) {
        m_faults.push_back("host error: dispatch " + std::to_string(opcode) + " to a closed instance");
        return 0;
    }
    SEModuleRecord *record = m_record;
    return traced(m_trace, call(CallKind::Dispatch, opcode, index, value, ptr, option),
                  [&] { return record->dispatcher(record, opcode, index, value, ptr, option); });
}

void AudioInstance::setBlockSize(int32_t frames) {
    m_block_size = frames;
    dispatch(DM_SET_BLOCK_SIZE, 0, frames);
}

intptr_t AudioInstance::close() {
    const intptr_t result = dispatch(DM_CLOSE);
    m_record = nullptr;
    return result;
}

std::vector<PinDescription> AudioInstance::describePins(int32_t limit) {
    std::vector<PinDescription> pins;
    for (int32_t i = 0; i < limit && alive(); ++i) {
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
        pins.push_back(std::move(pin));
    }
    return pins;
}

void AudioInstance::callProcess(int32_t offset, int32_t frames) {
    SEModuleRecord *record = m_record;
    traced(m_trace, call(CallKind::Process, 0, offset, frames, nullptr, 0.0f), [&] {
        record->process_function(record->instance, offset, frames);
        return intptr_t{0};
    });
}

void AudioInstance::deliverEvent(SEEvent event) {
    if (!alive()) {
        return;
    }
    SEModuleRecord *record = m_record;
    CallRecord r = call(CallKind::Event, event.event_type, event.int_value, event.int_value2, nullptr, 0.0f);
    r.pointer = static_cast<uintptr_t>(event.time_stamp);
    traced(m_trace, std::move(r), [&] {
        record->event_function(record->instance, &event);
        return intptr_t{0};
    });
}

void AudioInstance::processBlock() {
    if (!alive()) {
        return;
    }
    // Positions in the block are offsets from its start, so that the arithmetic holds when the
    // 32-bit clock wraps inside the block.
    const uint32_t start = m_sample_clock;
    const uint32_t frames = static_cast<uint32_t>(std::max(m_block_size, 0));
    uint32_t done = 0; // frames of this block already processed
    const auto offset = [&](const SEEvent &e) { return e.time_stamp - start; };
    while (alive()) {
        // The earliest event due in the rest of this block, the first added among equals; events
        // added while the block runs take their turn too.
        auto due = m_events.end();
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (offset(*it) >= done && offset(*it) < frames && (due == m_events.end() || offset(*it) < offset(*due))) {
                due = it;
            }
        }
        if (due == m_events.end()) {
            break;
        }
        const SEEvent event = *due;
        m_events.erase(due);
        const uint32_t at = offset(event);
        if (at > done) {
            callProcess(static_cast<int32_t>(done), static_cast<int32_t>(at - done));
            done = at;
        }
        m_sample_clock = start + done;
        deliverEvent(event);
    }
    if (alive() && done < frames) {
        callProcess(static_cast<int32_t>(done), static_cast<int32_t>(frames - done));
    }
    m_sample_clock = start + frames;
}

std::vector<float> &AudioInstance::pinBuffer(int32_t pin) {
    std::vector<float> &buffer = m_buffers[pin];
    if (buffer.size() < static_cast<std::size_t>(std::max(m_block_size, 1))) {
        buffer.resize(static_cast<std::size_t>(std::max(m_block_size, 1)), 0.0f);
    }
    return buffer;
}

intptr_t SE_CALL AudioInstance::Callback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                         float option) {
    auto *module_record = static_cast<SEModuleRecord *>(record);
    AudioInstance *self = module_record != nullptr ? Registry::find(module_record->host_handle) : nullptr;
    if (self == nullptr) {
        return 0; // not a record of ours: nothing to answer from
    }
    CallRecord r = self->call(CallKind::Callback, opcode, index, value, ptr, option);
    r.record = reinterpret_cast<uintptr_t>(record);
    if (self->m_record != nullptr && record != self->m_record) {
        self->m_faults.push_back("module fault: callback " + std::to_string(opcode) +
                                 " came with another record than the instance's own");
    }
    // Nothing may be thrown back into the module: a failure of the host's own is kept and ends
    // the session once the module's call has returned.
    return traced(self->m_trace, std::move(r), [&]() -> intptr_t {
        try {
            return self->answer(opcode, index, value, ptr);
        } catch (const std::bad_alloc &) {
            self->m_host_failures.push_back("modhost ran out of memory while answering callback " +
                                            std::to_string(opcode));
        } catch (const std::exception &e) {
            self->m_host_failures.push_back("modhost failed while answering callback " + std::to_string(opcode) + ": " +
                                            e.what());
        }
        return 0;
    });
}

intptr_t AudioInstance::answer(int32_t opcode, int32_t index, int32_t, void *ptr) {
    switch (opcode) {
    case AM_SAMPLE_CLOCK: return static_cast<intptr_t>(m_sample_clock);
    case AM_PIN_BUFFER: return reinterpret_cast<intptr_t>(pinBuffer(index).data());
    case AM_BUFFER_CLOCK: {
        auto it = m_buffer_clocks.find(index);
        return static_cast<intptr_t>(it != m_buffer_clocks.end() ? it->second : m_sample_clock);
    }
    case AM_PIN_COUNT: return m_pin_count;
    case AM_ADD_EVENT:
        if (ptr == nullptr) {
            m_faults.push_back("module fault: AM_ADD_EVENT without an event");
            return 0;
        }
        // The event lives only during this call: keep a copy.
        m_events.push_back(*static_cast<const SEEvent *>(ptr));
        return 0;
    case AM_PROCESS_FUNCTION_CHANGED:
        ++m_process_function_changes; // the process entry is re-read from the record at every call
        return 0;
    default: {
        auto it = m_answers.find(opcode);
        return it != m_answers.end() ? it->second : 0;
    }
    }
}

} // namespace modhost
