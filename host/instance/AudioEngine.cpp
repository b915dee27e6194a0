#include "instance/AudioEngine.h"

#include "instance/Interleave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace modhost {

namespace {

// What a pin without samples drains: a buffer of silence.
const float *silence() {
    static const std::vector<float> zeros(static_cast<std::size_t>(AudioEngine::kBufferFrames), 0.0f);
    return zeros.data();
}

bool audioSide(const PinDescription &d) {
    return (d.flags & IO_UI_COMMUNICATION) == 0 || (d.flags & IO_UI_ALSO_AUDIO) != 0;
}

} // namespace

AudioEngine::AudioEngine(AudioInstance &audio, GuiInstance &gui) : m_audio(audio), m_gui(gui) {
    m_audio.setPinCallHandler(
        [this](int32_t opcode, int32_t index, int32_t value, void *ptr) { return pinCall(opcode, index, value, ptr); });
    m_gui.setValueListener([this](int32_t pin) { valueChanged(pin); });
}

AudioEngine::~AudioEngine() {
    m_audio.setPinCallHandler(nullptr);
    m_gui.setValueListener(nullptr);
}

void AudioEngine::attach(const std::vector<PinDescription> &pins, int32_t pin_count, bool first) {
    m_pins.clear();
    m_actions.clear();
    const int32_t n = std::max(pin_count, 0);
    const PinDescription *last = nullptr;
    std::vector<const PinDescription *> copies; // the host pins that copy the last description
    for (const PinDescription &d : pins) {
        if (d.repeats >= 0) {
            copies.push_back(&d);
            continue;
        }
        if (static_cast<int32_t>(m_pins.size()) >= n) {
            break;
        }
        last = &d;
        if (audioSide(d)) {
            AudioPin p;
            p.audio_index = static_cast<int32_t>(m_pins.size());
            p.host_pin = d.index;
            p.description = d;
            m_pins.push_back(p);
        }
    }
    // The framework fills the pins left over with copies of the last description when it asks
    // for that (the description before the one that ended its scan). The host pins made for
    // copies come first; a pin count beyond them (a careless answer) gives copies no host pin.
    if (last != nullptr && audioSide(*last) && (last->flags & IO_REPEAT_LAST) != 0) {
        std::size_t made = 0;
        while (static_cast<int32_t>(m_pins.size()) < n) {
            AudioPin p;
            p.audio_index = static_cast<int32_t>(m_pins.size());
            if (made < copies.size()) {
                p.host_pin = copies[made]->index;
                p.description = *copies[made];
            } else {
                p.description = *last;
                p.description.value_address = nullptr;
                p.description.flags &= ~IO_REPEAT_LAST;
                p.description.name = last->name + "+" + std::to_string(made + 1);
            }
            ++made;
            m_pins.push_back(p);
        }
    }
    m_states.clear();
    m_states.resize(m_pins.size());
    m_drain_pins.clear();
    m_drain.clear();
    std::vector<int32_t> types;
    for (const AudioPin &p : m_pins) {
        types.push_back(p.description.datatype);
    }
    m_audio.setPinTypes(std::move(types));
    // A new instance starts from silence: nothing of an earlier one's samples stays in a buffer.
    m_audio.clearPinBuffers();

    for (const AudioPin &p : m_pins) {
        // An output's value is the module's: the host takes it (the module's default) and never
        // writes it.
        if ((first || !p.input()) && !p.sample()) {
            readValue(p);
        } else {
            writeValue(p);
        }
    }
}

void AudioEngine::readValue(const AudioPin &pin) {
    const void *address = pin.description.value_address;
    if (address == nullptr || pin.host_pin < 0) {
        return;
    }
    uint32_t bits = 0;
    switch (pin.description.datatype) {
    case DT_FLOAT:
    case DT_INT32: std::memcpy(&bits, address, sizeof bits); break;
    case DT_INT16: {
        int16_t v = 0;
        std::memcpy(&v, address, sizeof v);
        bits = static_cast<uint32_t>(static_cast<int32_t>(v));
        break;
    }
    case DT_INT8: {
        int8_t v = 0;
        std::memcpy(&v, address, sizeof v);
        bits = static_cast<uint32_t>(static_cast<int32_t>(v));
        break;
    }
    default: return;
    }
    m_gui.holdBits(pin.host_pin, bits);
}

const AudioPin *AudioEngine::audioPin(int32_t host_pin) const {
    for (const AudioPin &p : m_pins) {
        if (p.host_pin == host_pin && host_pin >= 0) {
            return &p;
        }
    }
    return nullptr;
}

AudioPin *AudioEngine::pinAt(int32_t audio_index) {
    return audio_index >= 0 && static_cast<std::size_t>(audio_index) < m_pins.size() ? &m_pins[audio_index] : nullptr;
}

AudioEngine::SampleState &AudioEngine::state(const AudioPin &pin) {
    return m_states[static_cast<std::size_t>(pin.audio_index)];
}

std::vector<int32_t> AudioEngine::sampleInputs() const {
    std::vector<int32_t> out;
    for (const AudioPin &p : m_pins) {
        if (p.sample() && p.input() && p.host_pin >= 0) {
            out.push_back(p.host_pin);
        }
    }
    return out;
}

std::vector<int32_t> AudioEngine::sampleOutputs() const {
    std::vector<int32_t> out;
    for (const AudioPin &p : m_pins) {
        if (p.sample() && !p.input() && p.host_pin >= 0) {
            out.push_back(p.host_pin);
        }
    }
    return out;
}

float *AudioEngine::samplesOf(const AudioPin &pin) {
    if (!pin.sample()) {
        return nullptr;
    }
    SampleState &s = state(pin);
    if (s.samples == nullptr) {
        s.samples = m_audio.pinBuffer(pin.audio_index).data();
    }
    return s.samples;
}

float *AudioEngine::samplesOf(int32_t host_pin) {
    const AudioPin *p = audioPin(host_pin);
    return p != nullptr ? samplesOf(*p) : nullptr;
}

namespace {
// The part of [from, from + frames) inside a buffer, as [first, last).
struct Span {
    int32_t first, last;
    Span(int32_t from, int64_t frames)
        : first(std::clamp(from, 0, AudioEngine::kBufferFrames)),
          last(static_cast<int32_t>(std::clamp<int64_t>(from + frames, first, AudioEngine::kBufferFrames))) {}
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
};
} // namespace

bool AudioEngine::hasSamples(int32_t host_pin) const {
    const AudioPin *p = audioPin(host_pin);
    return p != nullptr && p->sample();
}

bool AudioEngine::writeSamples(int32_t host_pin, const float *samples, int32_t frames, int32_t from) {
    float *b = samplesOf(host_pin);
    if (b == nullptr) {
        return false;
    }
    const Span span(from, frames);
    if (span.size() > 0) {
        std::memcpy(b + span.first, samples + (span.first - from), sizeof(float) * span.size());
    }
    return true;
}

bool AudioEngine::fillSamples(int32_t host_pin, uint32_t bits, int32_t from, int32_t to) {
    float *b = samplesOf(host_pin);
    if (b == nullptr) {
        return false;
    }
    const Span span(from, static_cast<int64_t>(to) - from);
    for (int32_t k = span.first; k < span.last; ++k) {
        std::memcpy(b + k, &bits, sizeof bits);
    }
    return true;
}

bool AudioEngine::readSamples(int32_t host_pin, float *out, int32_t frames, int32_t from) {
    const float *b = samplesOf(host_pin);
    if (b == nullptr) {
        return false;
    }
    const Span span(from, frames);
    if (span.size() > 0) {
        std::memcpy(out + (span.first - from), b + span.first, sizeof(float) * span.size());
    }
    return true;
}

std::vector<float> AudioEngine::samples(int32_t host_pin, int32_t frames, int32_t from) {
    const float *b = samplesOf(host_pin);
    if (b == nullptr) {
        return {};
    }
    const Span span(from, frames);
    std::vector<float> out(span.size());
    if (span.size() > 0) {
        std::memcpy(out.data(), b + span.first, sizeof(float) * span.size());
    }
    return out;
}

int32_t AudioEngine::findBits(int32_t host_pin, uint32_t bits, bool holding, int32_t from, int32_t to) {
    const float *b = samplesOf(host_pin);
    if (b == nullptr) {
        return -1;
    }
    const Span span(from, static_cast<int64_t>(to) - from);
    for (int32_t k = span.first; k < span.last; ++k) {
        uint32_t held;
        std::memcpy(&held, b + k, sizeof held);
        if ((held == bits) == holding) {
            return k;
        }
    }
    return -1;
}

void AudioEngine::drainInterleaved(const std::vector<int32_t> &pins, int32_t frames, float *frames_out) {
    frames = std::clamp(frames, 0, kBufferFrames);
    // A render drains the same pins block after block: their buffers are looked up once.
    bool same = pins.size() == m_drain_pins.size() && m_drain.size() == pins.size();
    for (std::size_t k = 0; same && k < pins.size(); ++k) {
        same = pins[k] == m_drain_pins[k];
    }
    if (!same) {
        m_drain_pins = pins;
        m_drain.clear();
        for (const int32_t pin : pins) {
            const float *b = samplesOf(pin);
            m_drain.push_back(b != nullptr ? b : silence());
        }
    }
    interleaveChannels(m_drain.data(), static_cast<int>(m_drain.size()), frames_out, frames);
}

void AudioEngine::writeValue(const AudioPin &pin) { writeValue(pin, heldBits(pin)); }

void AudioEngine::writeValue(const AudioPin &pin, uint32_t bits) {
    void *address = pin.description.value_address;
    // A closed instance's variables are gone; the next instance gets the values when it is made.
    if (address == nullptr || !m_audio.alive()) {
        return;
    }
    if (!pin.input() && !pin.sample()) {
        return; // the module's own value: read back after every block
    }
    switch (pin.description.datatype) {
    case DT_FLOAT:
    case DT_INT32: std::memcpy(address, &bits, sizeof bits); break;
    case DT_INT16: {
        const auto v = static_cast<int16_t>(static_cast<int32_t>(bits));
        std::memcpy(address, &v, sizeof v);
        break;
    }
    case DT_INT8: {
        const auto v = static_cast<int8_t>(static_cast<int32_t>(bits));
        std::memcpy(address, &v, sizeof v);
        break;
    }
    case DT_FSAMPLE: {
        float *samples = samplesOf(pin);
        std::memcpy(address, &samples, sizeof samples);
        break;
    }
    case DT_TEXT: {
        // The address of the host's own text, zero-terminated; it stays until the next change,
        // which writes the new one before it is told.
        const HostPin *held = pin.host_pin >= 0 ? m_gui.pin(pin.host_pin) : nullptr;
        const char *text = held != nullptr ? held->text.c_str() : "";
        std::memcpy(address, &text, sizeof text);
        break;
    }
    default: break; // a type without a value the host could write
    }
}

void AudioEngine::sendStatus(const AudioPin &pin, int32_t status) {
    if (!m_audio.alive()) {
        return;
    }
    SEEvent e{};
    e.time_stamp = m_audio.sampleClock();
    e.event_type = EVT_PIN_STATUS;
    e.int_value = status;
    e.ptr_value = pin.audio_index;
    m_audio.deliverEvent(e);
}

void AudioEngine::valueChanged(int32_t host_pin) {
    const AudioPin *p = audioPin(host_pin);
    if (p == nullptr || p->sample() || !p->input()) {
        return; // no pin of the audio side, one whose value is its samples, or the module's output
    }
    tell(*p);
}

void AudioEngine::tell(const AudioPin &pin) {
    if (m_in_block) {
        tellNow(pin, heldBits(pin), state(pin).status);
        return;
    }
    // Between blocks the buffers still hold the last block while the clock is the next one's: the
    // change reaches the audio side at the next block's first sample, once its inputs are in
    // place, with the value (or stream status) it made; several are told there in turn.
    const int32_t audio_index = pin.audio_index;
    const uint32_t bits = heldBits(pin);
    const int32_t status = state(pin).status;
    atOwn(position(), [this, audio_index, bits, status] {
        if (const AudioPin *p = pinAt(audio_index)) {
            tellNow(*p, bits, status);
        }
    });
}

void AudioEngine::tellNow(const AudioPin &pin, uint32_t bits, int32_t status) {
    if (pin.sample()) {
        sendStatus(pin, status);
        return;
    }
    writeValue(pin, bits);
    sendStatus(pin, kStreamOneOff);
}

uint32_t AudioEngine::heldBits(const AudioPin &pin) const {
    const HostPin *held = pin.host_pin >= 0 ? m_gui.pin(pin.host_pin) : nullptr;
    return held != nullptr ? held->bits : 0;
}

void AudioEngine::rateChanged(double rate) {
    for (SampleState &s : m_states) {
        if (s.signal != nullptr) {
            s.signal->setRate(rate);
        }
    }
}

void AudioEngine::hostEvent(uint32_t frames, SEEvent event) {
    event.time_stamp = m_audio.sampleClock() + frames;
    AudioPin *p = event.event_type == EVT_PIN_STATUS ? pinAt(static_cast<int32_t>(event.ptr_value)) : nullptr;
    if (p == nullptr || p->description.value_address == nullptr || p->sample()) {
        m_audio.addEvent(event);
        return;
    }
    const int32_t audio_index = p->audio_index;
    atOwn(position() + frames, [this, audio_index, event]() mutable {
        if (AudioPin *pin = pinAt(audio_index)) {
            writeValue(*pin);
        }
        event.time_stamp = m_audio.sampleClock();
        if (m_audio.alive()) {
            m_audio.deliverEvent(event);
        }
    });
}

void AudioEngine::feed(int32_t host_pin, std::unique_ptr<Signal> signal) {
    const AudioPin *p = audioPin(host_pin);
    if (p == nullptr || !p->sample() || !p->input()) {
        return;
    }
    SampleState &s = state(*p);
    s.signal = std::move(signal);
    if (s.signal == nullptr) {
        return;
    }
    if (m_in_block && m_offset < m_block) {
        // The rest of the running block comes from the new signal.
        s.signal->fill(SignalOut(samplesOf(*p) + m_offset, static_cast<int32_t>(m_block - m_offset)));
    }
    s.status = s.signal->status();
    tell(*p);
}

const Signal *AudioEngine::feedOf(int32_t host_pin) const {
    const AudioPin *p = audioPin(host_pin);
    return p != nullptr && p->sample() ? m_states[static_cast<std::size_t>(p->audio_index)].signal.get() : nullptr;
}

void AudioEngine::at(uint64_t sample, std::function<void()> action) {
    m_actions.push_back(Action{std::max(sample, position()), m_order++, std::move(action), false});
}

void AudioEngine::atOwn(uint64_t sample, std::function<void()> action) {
    m_actions.push_back(Action{std::max(sample, position()), m_order++, std::move(action), true});
}

std::size_t AudioEngine::actionsPending() const {
    return static_cast<std::size_t>(
        std::count_if(m_actions.begin(), m_actions.end(), [](const Action &a) { return !a.own; }));
}

void AudioEngine::runBlock(int32_t frames) {
    frames = m_audio.framesFor(frames);
    const uint32_t start = m_audio.sampleClock();
    m_block = static_cast<uint32_t>(frames);
    m_offset = 0;
    m_in_block = true;
    for (std::size_t k = 0; k < m_pins.size(); ++k) { // m_states[k] is m_pins[k]'s
        SampleState &s = m_states[k];
        if (s.signal != nullptr) { // only a sample input has one
            s.signal->fill(SignalOut(s.samples != nullptr ? s.samples : samplesOf(m_pins[k]), frames));
        }
    }
    while (!m_actions.empty()) {
        // The earliest action due in the rest of the block, the first given among equals.
        auto due = m_actions.end();
        for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
            if (it->sample < m_processed + m_block && (due == m_actions.end() || it->sample < due->sample ||
                                                       (it->sample == due->sample && it->order < due->order))) {
                due = it;
            }
        }
        if (due == m_actions.end()) {
            break;
        }
        const auto at = static_cast<uint32_t>(std::max(due->sample, m_processed + m_offset) - m_processed);
        std::function<void()> run = std::move(due->run);
        m_actions.erase(due);
        if (at > m_offset) {
            m_audio.processFrames(start, m_offset, at);
            m_offset = at;
        }
        m_audio.setClockInBlock(start, start + m_offset);
        run(); // the action may schedule more, at this sample or later
    }
    if (m_offset < m_block || m_block == 0) {
        m_audio.processFrames(start, m_offset, m_block);
    }
    m_audio.setSampleClock(start + m_block);
    m_in_block = false;
    m_processed += m_block;
    m_offset = 0;
    for (std::size_t k = 0; k < m_pins.size(); ++k) {
        const AudioPin &p = m_pins[k];
        if (!p.sample()) {
            if (!p.input()) {
                readValue(p); // what the module's output holds now
            }
            continue;
        }
        SampleState &s = m_states[k];
        if (m_measuring) {
            s.stats.add(s.samples != nullptr ? s.samples : samplesOf(p), frames);
        }
        // A SendAt's clock within this block (or, compared as unsigned numbers, before it).
        if (s.status_due && (s.status_clock - start < m_block || s.status_clock < start)) {
            s.status = s.due_status;
            s.status_due = false;
        }
    }
}

SampleStats AudioEngine::stats(int32_t host_pin) const {
    const AudioPin *p = audioPin(host_pin);
    return p != nullptr && p->sample() ? m_states[static_cast<std::size_t>(p->audio_index)].stats : SampleStats{};
}

void AudioEngine::resetStats() {
    for (SampleState &s : m_states) {
        s.stats = SampleStats{};
    }
}

int32_t AudioEngine::streamStatus(int32_t host_pin) const {
    const AudioPin *p = audioPin(host_pin);
    return p != nullptr ? m_states[static_cast<std::size_t>(p->audio_index)].status : kStreamStatic;
}

intptr_t AudioEngine::pinCall(int32_t opcode, int32_t index, int32_t value, void *ptr) {
    AudioPin *p = pinAt(index);
    if (p == nullptr) {
        return 0; // the instance's own checks report a pin the host does not hold
    }
    SampleState &s = state(*p);
    switch (opcode) {
    case 0: // Send: the pin's stream status from now on
        s.status = value;
        s.status_due = false;
        return 0;
    case 4: // SendAt: the status from the sample clock in the pointer word on
        s.status_due = true;
        s.status_clock = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
        s.due_status = value;
        return 0;
    case 1: return 1; // Query: every pin of the audio side is connected
    default: return 0;
    }
}

} // namespace modhost
